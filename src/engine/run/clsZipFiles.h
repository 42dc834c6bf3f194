#pragma once
#include "platform/ZipWriter.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Collects the paths of one archive and its options, and builds it through our Zip layer.
// The run makes one object per archive: set ZipFileName and UpdatingZip, AddFile each
// path, MakeZipFile, release.
class clsZipFiles {
public:
    clsZipFiles();

    bool RecurseFolders = false;
    QString ZipFileName;
    bool Encrypted = false;          // kept, never handed on
    bool IncludeSystemFiles = false; // kept, never handed on
    QString RootDirectory = QStringLiteral("\\");
    bool UpdatingZip = false;

    // Paths added, without the placeholder the list starts with.
    int ZipFileCount() const { return static_cast<int>(names_.size()) - 1; }
    // Adds a path unless it is listed already. Paths that differ only in case are
    // different files here and both are kept.
    void AddFile(const QString& sFileName);
    // Removes a listed path; an unlisted one changes nothing.
    void RemoveFile(const QString& sFileName);
    // 0 when the archive was written; otherwise the Zip layer's result (BadParameters with
    // OverLimit() over the 7000-file limit, Memory when the build threw).
    qint32 MakeZipFile();
    // The last MakeZipFile was given more paths than one archive takes.
    bool OverLimit() const { return overLimit_; }
    QString GetLastMessage() const;
    // Why the last MakeZipFile failed, with the system's reason; empty after a success.
    QString LastError() const { return lastError_; }
    // The added paths the last MakeZipFile could not take into the archive, each
    // "path: why" (gone since it was added, or no regular file).
    const QStringList& LeftOut() const { return leftOut_; }
    // The same paths alone, in the same order.
    const QStringList& LeftOutPaths() const { return leftOutPaths_; }
    // The paths in the archive that were written to at every read: their entries hold what
    // the last read got (ZipWriter).
    const QStringList& ChangedWhileRead() const { return changed_; }

    // How the build itself is run: by default right here; the run hands it to a worker
    // thread and lets events through meanwhile. Only the archive build runs inside it.
    std::function<void(const std::function<void()>& build)> runBuild;
    // Share of the build done, 0..1; called on the thread that runs the build.
    std::function<void(double)> onProgress;
    // Asked on the threads that build, between pieces: true stops the build at once
    // (ZipWriter::Aborted, no archive written).
    std::function<bool()> cancelRequested;
    // Threads and piece sizes of the Zip layer (the root folder comes from RootDirectory).
    ZipWriter::Options writerOptions;

    static constexpr int kMaxFiles = 7000;
    static const QString kPlaceholder; // "querty"
    static const QString kLimitText;   // why an archive over the limit was not made

private:
    QStringList names_;
    QString lastError_;
    QStringList leftOut_;
    QStringList leftOutPaths_;
    QStringList changed_;
    QSet<QString> listed_;
    bool overLimit_ = false;
};

namespace modZip {

// The messages of the last archive build, one per line.
extern QString ZipMessageBuffer;

// Builds the archive zipName from names (names[0] is the placeholder and names no file)
// with the Zip layer. Folder recursion, updating or freshening an archive, encryption,
// system files, moving or deleting entries, growing, and line-end conversions are not
// offered: asking for them gives ZipWriter::BadParameters. Returns the Zip layer's result;
// the names it could not take, when queued or when built, go to leftOut ("path: why") and
// leftOutPaths, those written to at every read to changed, when given.
qint32 BuildZipArchive(qint32 count, const QString& zipName, const QStringList& names, qint32 junkFolders,
                       qint32 recurse, qint32 update, qint32 freshen, const QString& rootDir, qint32 encrypt,
                       qint32 system, qint32 noDirEntries, qint32 verbose, qint32 quiet, qint32 crlfToLf,
                       qint32 lfToCrlf, qint32 grow, qint32 force, qint32 move, qint32 deleteEntries,
                       const ZipWriter::Options& writerOptions = {},
                       const std::function<void(const std::function<void()>&)>& runBuild = {},
                       const std::function<void(double)>& onProgress = {}, QString* error = nullptr,
                       const std::function<bool()>& cancelRequested = {}, QStringList* leftOut = nullptr,
                       QStringList* leftOutPaths = nullptr, QStringList* changed = nullptr);

} // namespace modZip
