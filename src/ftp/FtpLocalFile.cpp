#include "ftp/FtpLocalFile.h"

#include "core/VbError.h"

#include "platform/ReplacingFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
[[noreturn]] void raiseFileError(qint32 number, const QString& detail) {
    QString text;
    switch (number) {
    case 53:
        text = QStringLiteral("File not found");
        break;
    case 57:
        text = QStringLiteral("Device I/O error");
        break;
    default:
        text = QStringLiteral("Path/File access error");
        break;
    }
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    throw VbError(number, text);
}
} // namespace

FtpLocalFile::~FtpLocalFile() {
    discard();
}

bool FtpLocalFile::LocalFileExists(const QString& path) {
    const QFileInfo fi(path);
    return fi.exists() && !fi.isDir();
}

std::unique_ptr<FtpLocalFile> FtpLocalFile::openDownload(const QString& path, bool overwrite,
                                                         qint64& resumeOffset) {
    std::unique_ptr<FtpLocalFile> f(new FtpLocalFile);
    f->m_path = path;
    resumeOffset = 0;
    const QFileInfo fi(path);
    if (fi.isDir())
        raiseFileError(75, path);
    if (!overwrite && fi.exists() && fi.size() > 0) {
        f->m_file = std::make_unique<QFile>(path);
        if (!f->m_file->open(QIODevice::ReadWrite | QIODevice::Unbuffered))
            raiseFileError(75, f->m_file->errorString());
        f->m_originalLength = f->m_file->size();
        if (!f->m_file->seek(f->m_originalLength))
            raiseFileError(75, f->m_file->errorString());
        resumeOffset = f->m_originalLength;
        return f;
    }
    f->m_fresh = std::make_unique<ReplacingFile>(path);
    if (!f->m_fresh->open())
        raiseFileError(75, f->m_fresh->errorString());
    return f;
}

std::unique_ptr<FtpLocalFile> FtpLocalFile::openUpload(const QString& path, qint64& length) {
    std::unique_ptr<FtpLocalFile> f(new FtpLocalFile);
    f->m_path = path;
    if (!LocalFileExists(path))
        raiseFileError(53, path);
    f->m_file = std::make_unique<QFile>(path);
    // Read in large blocks straight into the caller's buffer, without a buffer of its own.
    if (!f->m_file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        raiseFileError(75, f->m_file->errorString());
    length = f->m_file->size();
    f->m_done = true; // nothing to undo for a source
    return f;
}

void FtpLocalFile::write(const QByteArray& bytes) {
    if (m_fresh) {
        if (!m_fresh->write(bytes.constData(), bytes.size()))
            raiseFileError(57, m_fresh->errorString());
        return;
    }
    if (!m_file)
        raiseFileError(57, QString());
    // Straight to the file (opened unbuffered), so that a failed write is seen here with
    // the system's reason, and nothing is left waiting in a buffer that would keep the
    // file from being cut back.
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_file->handle(), data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            raiseFileError(57, QStringLiteral("Could not write %1: %2")
                                   .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
        data += n;
        left -= n;
    }
}

void FtpLocalFile::read(qint64 position, qint64 count, QByteArray& into) {
    if (!m_file || (m_file->pos() != position && !m_file->seek(position)))
        raiseFileError(57, m_file ? m_file->errorString() : QString());
    into.resize(count);
    if (m_file->read(into.data(), count) != count)
        raiseFileError(57, m_file->errorString());
}

void FtpLocalFile::commit() {
    if (m_done)
        return;
    if (m_fresh) {
        // Access bits as a new file gets them, or those of the file it replaces.
        if (!m_fresh->commit(-1, QDateTime()))
            raiseFileError(57, m_fresh->errorString());
    } else if (m_file) {
        if (::fdatasync(m_file->handle()) != 0)
            raiseFileError(57, QStringLiteral("Could not flush %1: %2")
                                   .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
        // The writes went past Qt's buffer, so the close only gives the handle back; a
        // failure there is still a failed download.
        m_file->unsetError();
        m_file->close();
        if (m_file->error() != QFileDevice::NoError)
            raiseFileError(57, m_file->errorString());
    }
    m_done = true;
}

void FtpLocalFile::discard() {
    if (m_done) {
        if (m_file)
            m_file->close();
        return;
    }
    m_done = true;
    if (m_fresh) {
        m_fresh->discard();
        m_fresh.reset(); // the temporary file goes with it
    } else if (m_file) {
        if (m_originalLength >= 0 && ::ftruncate(m_file->handle(), m_originalLength) == 0)
            ::fdatasync(m_file->handle());
        m_file->close();
    }
}
