/*
 * Keeps one archive's entry list and options, and hands both to mUnzip::VBUnzip. During Directory,
 * the binding fills the list through AddDirectoryEntry. Through the Raise methods, it reaches
 * whatever handlers the caller has set. Directory and Unzip both copy the archive and folder into
 * the options record before each call, and setZipFile empties the list.
 */
#include "restore/cUnzip.h"

#include "core/VbError.h"
#include "restore/UnzipReader.h"

namespace {
// Used by entry and entryRef, so any bad index raises the same error 9 as a VbError.
[[noreturn]] void subscriptOutOfRange() {
    throw VbError(9, QStringLiteral("Subscript out of range"), QStringLiteral("cUnzip"));
}
} // namespace

const cUnzip::UnzipEntry& cUnzip::entry(qint32 lIndex) const {
    // Indices run from 1 to FileCount: index 3 reads entries_[2], while 0 or FileCount + 1 raises
    // error 9.
    if (lIndex < 1 || lIndex > entries_.size())
        subscriptOutOfRange();
    return entries_[lIndex - 1];
}

cUnzip::UnzipEntry& cUnzip::entryRef(qint32 lIndex) {
    if (lIndex < 1 || lIndex > entries_.size())
        subscriptOutOfRange();
    return entries_[lIndex - 1];
}

void cUnzip::setZipFile(const QString& sFIle) {
    zipFile_ = sFIle;
    entries_.clear();
}

QString cUnzip::BuildEntryPath(const QString& sFolder, const QString& sName) {
    // An empty folder, or one holding a lone NUL character, counts as no folder: folder "docs" and
    // name "a.txt" give "docs/a.txt", and no folder gives "a.txt".
    if (sFolder.isEmpty() || sFolder == QString(QChar(0)))
        return sName;
    return sFolder + QLatin1Char('/') + sName;
}

void cUnzip::Directory() {
    options_.ZipFile = zipFile_;
    // With no folder and ListOnly set, the call only lists; entries_ is not cleared here, so new
    // entries are appended to those already listed.
    options_.UnzipFolder.clear();
    options_.ListOnly = 1;
    lastResult_ = mUnzip::VBUnzip(*this, options_, 0, {}, 0, {});
}

bool cUnzip::Unzip() {
    if (zipFile_.isEmpty())
        return false;
    QStringList include;
    for (const UnzipEntry& e : entries_)
        if (e.selected)
            include << BuildEntryPath(e.folder, e.name);
    // When every entry is chosen the list is emptied, so an empty include (count 0) is passed
    // alike for none listed, none chosen and all chosen.
    if (include.size() == entries_.size())
        include.clear();
    options_.ZipFile = zipFile_;
    options_.UnzipFolder = unzipFolder_;
    options_.ListOnly = 0;
    lastResult_ = mUnzip::VBUnzip(*this, options_, static_cast<qint32>(include.size()), include, 0, {});
    return lastResult_ != 0;
}

void cUnzip::GetVersion(qint32& lMajor, qint32& lMinor, qint32& lRevision, QDateTime& dDate,
                        QString& sExtraInfo) const {
    Q_UNUSED(dDate);
    const QStringList parts = UnzipReader::libraryVersion().split(QLatin1Char('.'));
    // Each dotted part is cut to its low 8 bits, and a missing part reads 0, so "1.7" gives 1, 7,
    // 0.
    const auto part = [&parts](int i) { return i < parts.size() ? (parts[i].toInt() & 0xFF) : 0; };
    lMajor = part(0);
    lMinor = part(1);
    lRevision = part(2);
    sExtraInfo = QString(10, QLatin1Char(' '));
}

void cUnzip::AddDirectoryEntry(const QString& sName, const QString& sFolder, const QDateTime& dDate,
                               qint64 lSize, qint64 lPacked, quint32 lCRC, bool bEncrypted, qint32 lFactor,
                               const QString& sMethod) {
    if (sName.isEmpty() || sName == QString(QChar(0)))
        return;
    UnzipEntry e;
    e.name = sName;
    e.folder = sFolder;
    e.date = dDate;
    e.size = lSize;
    e.packed = lPacked;
    e.crc = lCRC;
    e.encrypted = bEncrypted;
    e.factor = lFactor;
    e.method = sMethod;
    // A new entry starts chosen, so Unzip takes everything until the caller deselects some.
    e.selected = true;
    entries_.append(e);
}

void cUnzip::RaiseOverwritePrompt(const QString& sFIle, qint32& eResponse) {
    if (OverwritePrompt)
        OverwritePrompt(sFIle, eResponse);
}

void cUnzip::RaiseProgress(qint32 lCount, const QString& sMsg) {
    if (Progress)
        Progress(lCount, sMsg);
}

bool cUnzip::RaiseCancel(const QString& sMsg) {
    bool bCancel = false;
    // With no handler, bCancel stays false and the run goes on.
    if (Cancel)
        Cancel(sMsg, bCancel);
    return bCancel;
}
