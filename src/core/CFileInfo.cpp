#include "core/CFileInfo.h"

#include "core/VbError.h"
#include "core/modErrHandler.h"
#include "platform/DateFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString loc(const char* member) {
    return QStringLiteral("CFileInfo.") + QLatin1String(member);
}

double toDateNumber(const statx_timestamp& ts) {
    // Whole seconds, local time (as the file pane shows them).
    return DateFormat::toDateNumber(QDateTime::fromSecsSinceEpoch(ts.tv_sec));
}

timespec toTimespec(double dateNumber) {
    const QDateTime local = DateFormat::fromDateNumber(dateNumber);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(local.toSecsSinceEpoch());
    ts.tv_nsec = 0;
    return ts;
}

} // namespace

qint64 CFileInfo::size() const {
    return (static_cast<qint64>(static_cast<quint32>(fileSizeHigh_)) << 32) | static_cast<quint32>(fileSize_);
}

void CFileInfo::setFullPathName(const QString& newVal) {
    try {
        if (newVal.isEmpty())
            return; // no absolute form: nothing changes
        fullPathName_ = QDir::cleanPath(QFileInfo(newVal).absoluteFilePath());
        Refresh();
    } catch (...) {
        modErrHandler::ErrorInCaught(loc("FullPathName(newVal)"), {newVal});
    }
}

void CFileInfo::Refresh() {
    try {
        const QByteArray native = QFile::encodeName(fullPathName_);
        struct statx st {};
        if (fullPathName_.isEmpty() ||
            ::statx(AT_FDCWD, native.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
            fileExists_ = false;
            return;
        }
        fileExists_ = true;
        pathExists_ = true;

        const quint64 bytes = st.stx_size;
        fileSize_ = static_cast<qint32>(static_cast<quint32>(bytes & 0xFFFFFFFFu));
        fileSizeHigh_ = static_cast<qint32>(static_cast<quint32>(bytes >> 32));

        const int slash = fullPathName_.lastIndexOf('/');
        filename_ = fullPathName_.mid(slash + 1);
        const bool isDir = S_ISDIR(st.stx_mode);
        qint32 attributes = 0;
        if (!(st.stx_mode & S_IWUSR))
            attributes |= kReadOnly;
        if (filename_.startsWith('.'))
            attributes |= kHidden;
        if (isDir)
            attributes |= kDirectory;
        attributes_ = attributes ? attributes : kNormal;

        lastAccessTime_ = toDateNumber(st.stx_atime);
        modifyTime_ = toDateNumber(st.stx_mtime);
        // Without a recorded birth time, the last write is the earliest time known.
        creationTime_ = (st.stx_mask & STATX_BTIME) ? toDateNumber(st.stx_btime) : modifyTime_;

        if (slash >= 0) {
            filePath_ = ProperCasePath(fullPathName_.left(slash + 1));
            if (!filePath_.endsWith('/'))
                filePath_ += '/';
        }
        fullPathName_ = filePath_ + filename_;

        const int dot = filename_.lastIndexOf('.');
        fileExtension_ = dot >= 0 ? filename_.mid(dot + 1) : QString();

        // No separate short names here: the name upper-cased, the full path as it stands.
        shortName_ = filename_.toUpper();
        shortPathName_ = fullPathName_;
        shortPath_ = shortPathName_.left(shortPathName_.size() - shortName_.size());

        const quint64 onDisk = static_cast<quint64>(st.stx_blocks) * 512u;
        compressedFileSize_ = static_cast<qint32>(static_cast<quint32>(onDisk & 0xFFFFFFFFu));
        compressedFileSizeHigh_ = static_cast<qint32>(static_cast<quint32>(onDisk >> 32));

        static const QMimeDatabase mimeDb;
        const QMimeType mime = isDir ? mimeDb.mimeTypeForName(QStringLiteral("inode/directory"))
                                     : mimeDb.mimeTypeForFile(fullPathName_, QMimeDatabase::MatchExtension);
        displayName_ = filename_;
        typeName_ = (mime.isValid() && !mime.isDefault()) ? mime.comment().trimmed() : QString();
        icon_ = isDir ? QStringLiteral("folder")
                      : (mime.isValid() ? mime.iconName() : QStringLiteral("application-octet-stream"));
        if (typeName_.isEmpty())
            typeName_ = (fileExtension_.toUpper() + QStringLiteral(" File")).trimmed();
    } catch (...) {
        modErrHandler::ErrorInCaught(loc("Refresh"));
    }
}

QString CFileInfo::ProperCasePath(const QString& PathIn) const {
    try {
        // Names are stored in the case given: the path stands when it is a folder.
        if (PathIn == QLatin1String("/"))
            return PathIn;
        QString path = PathIn;
        if (path.endsWith('/'))
            path.chop(1);
        return QFileInfo(path).isDir() ? path : QString();
    } catch (...) {
        modErrHandler::ErrorInCaught(loc("ProperCasePath(PathIn)"), {PathIn});
        return {};
    }
}

bool CFileInfo::SetTime(double NewTime, int WhichTime) {
    try {
        if (!fileExists_)
            return false;
        timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
        if (WhichTime == 1)
            times[0] = toTimespec(NewTime);
        else if (WhichTime == 2)
            times[1] = toTimespec(NewTime);
        else
            return false; // a creation time cannot be set on this system
        return ::utimensat(AT_FDCWD, QFile::encodeName(fullPathName_).constData(), times, 0) == 0;
    } catch (...) {
        modErrHandler::ErrorInCaught(loc("SetTime(NewTime,WhichTime)"), {NewTime, WhichTime});
        return false;
    }
}

bool CFileInfo::SetAttr(qint32 NewAttr) {
    try {
        if (!fileExists_)
            return false;
        // Hidden follows the name and cannot change; system and archive do not exist here.
        if (bool(NewAttr & kHidden) != bool(attributes_ & kHidden) || (NewAttr & (kSystem | kArchive)))
            return false;
        const QByteArray native = QFile::encodeName(fullPathName_);
        struct stat st {};
        if (::stat(native.constData(), &st) != 0)
            return false;
        mode_t mode = st.st_mode & 07777;
        if (NewAttr & kReadOnly)
            mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
        else if (!(mode & S_IWUSR))
            mode |= S_IWUSR;
        return mode == (st.st_mode & 07777) || ::chmod(native.constData(), mode) == 0;
    } catch (...) {
        modErrHandler::ErrorInCaught(loc("SetAttr(NewAttr)"), {NewAttr});
        return false;
    }
}

void CFileInfo::setCreationTime(double newVal) {
    try {
        if (SetTime(newVal, 0))
            Refresh();
    } catch (...) {
        modErrHandler::ErrorInCaught(loc("CreationTime(newVal)"), {newVal});
    }
}

void CFileInfo::setLastAccessTime(double newVal) {
    try {
        if (SetTime(newVal, 1))
            Refresh();
    } catch (...) {
        modErrHandler::ErrorInCaught(loc("LastAccessTime(newVal)"), {newVal});
    }
}

void CFileInfo::setModifyTime(double newVal) {
    try {
        if (SetTime(newVal, 2))
            Refresh();
    } catch (...) {
        modErrHandler::ErrorInCaught(loc("ModifyTime(newVal)"), {newVal});
    }
}

void CFileInfo::setAttributes(qint32 newVal) {
    try {
        if (newVal == attributes_)
            return;
        if (SetAttr(newVal))
            Refresh();
    } catch (...) {
        modErrHandler::ErrorInCaught(loc("Attributes(newVal)"), {newVal});
    }
}

void CFileInfo::setBit(qint32 bit, bool on, const char* location) {
    try {
        // "Normal" stands alone: it goes as soon as another bit is set.
        const qint32 base = attributes_ & ~kNormal;
        setAttributes(on ? (base | bit) : (base & ~bit));
    } catch (...) {
        modErrHandler::ErrorInCaught(loc(location), {on});
    }
}

void CFileInfo::setAttrReadOnly(bool newVal) {
    setBit(kReadOnly, newVal, "attrReadOnly(newVal)");
}
void CFileInfo::setAttrHidden(bool newVal) {
    setBit(kHidden, newVal, "attrHidden(newVal)");
}
void CFileInfo::setAttrSystem(bool newVal) {
    setBit(kSystem, newVal, "attrSystem(newVal)");
}
void CFileInfo::setAttrArchive(bool newVal) {
    setBit(kArchive, newVal, "attrArchive(newVal)");
}
bool CFileInfo::attrReadOnly() const {
    return attributes_ & kReadOnly;
}
bool CFileInfo::attrHidden() const {
    return attributes_ & kHidden;
}
bool CFileInfo::attrSystem() const {
    return attributes_ & kSystem;
}
bool CFileInfo::attrArchive() const {
    return attributes_ & kArchive;
}
bool CFileInfo::attrTemporary() const {
    return attributes_ & kTemporary;
}
bool CFileInfo::attrCompressed() const {
    return attributes_ & kCompressed;
}

QString CFileInfo::FormatFileDate(double dt) const {
    try {
        const QDateTime d = DateFormat::fromDateNumber(dt);
        return DateFormat::shortDate(d.date()) + ' ' + DateFormat::longTime(d.time());
    } catch (...) {
        modErrHandler::ErrorInCaught(loc("FormatFileDate(dt)"), {dt});
        return {};
    }
}

QString CFileInfo::FormatFileSize(double Size) {
    try {
        const double kb = Size / 1024.0;
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        if (Size < 1024.0)
            return QStringLiteral("1.0 KB");
        if (kb < 100.0)
            return english.toString(kb, 'f', 1) + QStringLiteral(" KB");
        if (kb < 10000000.0)
            return english.toString(static_cast<qlonglong>(std::llround(kb))) + QStringLiteral(" KB");
        return {};
    } catch (...) {
        modErrHandler::ErrorInCaught(loc("FormatFileSize(Size)"), {Size});
        return {};
    }
}
