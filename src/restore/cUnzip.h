#pragma once
#include "restore/mUnzip.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One ZIP archive to list or unpack. Its user sets ZipFile and UnzipFolder (and the
// options), optionally lists the archive with Directory and chooses entries with
// FileSelected, and calls Unzip. With no entry listed, no entry chosen, or every entry
// chosen, Unzip extracts every entry of the archive; only a true subset is named.
//
// Entries are numbered from 1 to FileCount; an index outside that range raises error 9.
// FileDirectory keeps "/" as its separator.
class cUnzip {
public:
    // Events (set a handler to receive them; without one the defaults apply):
    // an entry is about to be processed; set bCancel to stop the run.
    std::function<void(const QString& sMsg, bool& bCancel)> Cancel;
    // a file is about to be replaced; eResponse starts at 100 (do not replace) and goes
    // back as the answer (102 replace, 103 replace all, 104 replace none).
    std::function<void(const QString& sFIle, qint32& eResponse)> OverwritePrompt;
    // a message of the layer; lCount is always 1.
    std::function<void(qint32 lCount, const QString& sMsg)> Progress;
    // Called between pieces of data while Unzip runs (not an event of the original class).
    std::function<void()> KeepAlive;
    // Asked between pieces of data while Unzip runs, on the thread that runs it: true
    // stops the extraction (not an event of the original class).
    std::function<bool()> StopRequested;
    // False: the files written are not flushed to disk, neither each nor at the end; their
    // user flushes them once they are where they belong (not an option of the original
    // class).
    bool FlushWritten = true;

    // Options (stored as 1 or 0 in the options record).
    bool ExtractOnlyNewer() const { return options_.ExtractOnlyNewer != 0; }
    void setExtractOnlyNewer(bool bState) { options_.ExtractOnlyNewer = bState ? 1 : 0; }
    bool SpaceToUnderScore() const { return options_.SpaceToUnderScore != 0; }
    void setSpaceToUnderScore(bool bState) { options_.SpaceToUnderScore = bState ? 1 : 0; }
    bool PromptToOverwrite() const { return options_.PromptToOverwrite != 0; }
    void setPromptToOverwrite(bool bState) { options_.PromptToOverwrite = bState ? 1 : 0; }
    qint32 MessageLevel() const { return options_.MessageLevel; }
    void setMessageLevel(qint32 eLevel) { options_.MessageLevel = eLevel; }
    bool TestZip() const { return options_.TestZip != 0; }
    void setTestZip(bool bState) { options_.TestZip = bState ? 1 : 0; }
    bool UseFolderNames() const { return options_.UseFolderNames != 0; }
    void setUseFolderNames(bool bState) { options_.UseFolderNames = bState ? 1 : 0; }
    bool OverwriteExisting() const { return options_.OverwriteExisting != 0; }
    void setOverwriteExisting(bool bState) { options_.OverwriteExisting = bState ? 1 : 0; }
    bool ConvertCRToCRLF() const { return options_.ConvertCRToCRLF != 0; }
    void setConvertCRToCRLF(bool bState) { options_.ConvertCRToCRLF = bState ? 1 : 0; }
    bool CaseSensitiveFileNames() const { return options_.CaseSensitiveFileNames != 0; }
    void setCaseSensitiveFileNames(bool bState) { options_.CaseSensitiveFileNames = bState ? 1 : 0; }
    const UnzipOptions& options() const { return options_; }

    // Entries.
    qint32 FileCount() const { return static_cast<qint32>(entries_.size()); }
    QString Filename(qint32 lIndex) const { return entry(lIndex).name; }
    QString FileDirectory(qint32 lIndex) const { return entry(lIndex).folder; }
    qint64 FileSize(qint32 lIndex) const { return entry(lIndex).size; }         // unpacked bytes
    qint64 FilePackedSize(qint32 lIndex) const { return entry(lIndex).packed; } // packed bytes
    qint32 FileCompressionRatio(qint32 lIndex) const { return entry(lIndex).factor; }
    QDateTime FileDate(qint32 lIndex) const { return entry(lIndex).date; }
    quint32 FileCRC(qint32 lIndex) const { return entry(lIndex).crc; }
    QString FileCompressionMethod(qint32 lIndex) const { return entry(lIndex).method; }
    bool FileEncrypted(qint32 lIndex) const { return entry(lIndex).encrypted; }
    bool FileSelected(qint32 lIndex) const { return entry(lIndex).selected; }
    void setFileSelected(qint32 lIndex, bool bState) { entryRef(lIndex).selected = bState; }

    // Lists the archive, appending its file entries to those already listed.
    void Directory();
    // Extracts the chosen entries into UnzipFolder. Answers true when the layer reported
    // any result but 0, false on success and when ZipFile is empty (nothing is done then).
    // LastResult and LastError tell what happened.
    bool Unzip();

    QString UnzipFolder() const { return unzipFolder_; }
    void setUnzipFolder(const QString& sFolder) { unzipFolder_ = sFolder; }
    QString ZipFile() const { return zipFile_; }
    // Sets the archive and empties the entry list.
    void setZipFile(const QString& sFIle);

    // The version of the layer underneath; dDate is left as it is.
    void GetVersion(qint32& lMajor, qint32& lMinor, qint32& lRevision, QDateTime& dDate,
                    QString& sExtraInfo) const;

    // The result of the last Directory or Unzip (0 on success) and its failures, one per
    // line. Not members of the original class: the restore run reports them.
    qint32 LastResult() const { return lastResult_; }
    QString LastError() const { return lastError_; }

    // For the binding (mUnzip) only.
    void AddDirectoryEntry(const QString& sName, const QString& sFolder, const QDateTime& dDate, qint64 lSize,
                           qint64 lPacked, quint32 lCRC, bool bEncrypted, qint32 lFactor,
                           const QString& sMethod);
    void RaiseOverwritePrompt(const QString& sFIle, qint32& eResponse);
    void RaiseProgress(qint32 lCount, const QString& sMsg);
    bool RaiseCancel(const QString& sMsg);
    void setLastErrors(const QString& text) { lastError_ = text; }

private:
    struct UnzipEntry {
        QString name;
        QString folder;
        qint64 size = 0;
        qint64 packed = 0;
        qint32 factor = 0;
        QString method;
        QDateTime date;
        quint32 crc = 0;
        bool encrypted = false;
        bool selected = false;
    };
    const UnzipEntry& entry(qint32 lIndex) const;
    UnzipEntry& entryRef(qint32 lIndex);
    static QString BuildEntryPath(const QString& sFolder, const QString& sName);

    QString zipFile_;
    QString unzipFolder_;
    QList<UnzipEntry> entries_;
    UnzipOptions options_;
    qint32 lastResult_ = 0;
    QString lastError_;
};
