#include "ftp/FtpLocalFile.h"

#include "core/VbError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>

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
        if (!f->m_file->open(QIODevice::ReadWrite))
            raiseFileError(75, f->m_file->errorString());
        f->m_originalLength = f->m_file->size();
        if (!f->m_file->seek(f->m_originalLength))
            raiseFileError(75, f->m_file->errorString());
        resumeOffset = f->m_originalLength;
        return f;
    }
    f->m_fresh = std::make_unique<QSaveFile>(path);
    f->m_fresh->setDirectWriteFallback(false);
    if (!f->m_fresh->open(QIODevice::WriteOnly))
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
    QFileDevice* dev = m_fresh ? static_cast<QFileDevice*>(m_fresh.get()) : m_file.get();
    if (!dev || dev->write(bytes) != bytes.size())
        raiseFileError(57, dev ? dev->errorString() : QString());
    m_unwritten += bytes.size();
    if (m_unwritten >= kWritebackStep) {
        if (!dev->flush())
            raiseFileError(57, dev->errorString());
#ifdef SYNC_FILE_RANGE_WRITE
        // The system starts putting what came so far on the disk while more arrives, so
        // that completing the download waits for the last part only. A hint that only
        // moves the writing earlier: the writes and the completion are checked as ever.
        const qint64 end = dev->pos();
        ::sync_file_range(dev->handle(), end - m_unwritten, m_unwritten, SYNC_FILE_RANGE_WRITE);
#endif
        m_unwritten = 0;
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
        if (!m_fresh->commit())
            raiseFileError(57, m_fresh->errorString());
    } else if (m_file) {
        if (!m_file->flush())
            raiseFileError(57, m_file->errorString());
        m_file->close();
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
        m_fresh->cancelWriting();
        m_fresh.reset(); // the temporary file goes with it
    } else if (m_file) {
        m_file->flush();
        if (m_originalLength >= 0)
            m_file->resize(m_originalLength);
        m_file->close();
    }
}
