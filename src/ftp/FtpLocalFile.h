#pragma once
#include <QByteArray>
#include <QString>

#include <memory>

class QFile;
class QSaveFile;

// The local side of one FTP transfer.
//
// A download that starts afresh writes to a temporary file beside the target, which takes
// the target's name only when the download has completed: a failed or cancelled download
// leaves no partial file under that name, and a file it replaces stays as it was until
// then. A download that resumes appends to the existing target and, when it does not
// complete, cuts the target back to its old length.
//
// Failures are raised as VbError (53 file not found, 75 path/file access error, 57 device
// I/O error).
class FtpLocalFile {
public:
    ~FtpLocalFile();
    FtpLocalFile(const FtpLocalFile&) = delete;
    FtpLocalFile& operator=(const FtpLocalFile&) = delete;

    // Opens the target of a download. With overwrite false an existing non-empty file is
    // resumed: resumeOffset is its length. Otherwise resumeOffset is 0.
    static std::unique_ptr<FtpLocalFile> openDownload(const QString& path, bool overwrite,
                                                      qint64& resumeOffset);
    // Opens the source of an upload for reading; length is its size.
    static std::unique_ptr<FtpLocalFile> openUpload(const QString& path, qint64& length);

    // Whether the path names an existing file (not a folder).
    static bool LocalFileExists(const QString& path);

    void write(const QByteArray& bytes);
    // Reads exactly `count` bytes from `position` of an upload source into `into`, which
    // keeps its storage from one call to the next when nobody else shares it.
    void read(qint64 position, qint64 count, QByteArray& into);
    // Completes a download: the data reaches the disk and the target's name.
    void commit();
    // Ends the transfer without completing it (nothing raised).
    void discard();

private:
    FtpLocalFile() = default;

    QString m_path;
    std::unique_ptr<QSaveFile> m_fresh; // download afresh
    std::unique_ptr<QFile> m_file;      // resumed download, or upload source
    qint64 m_originalLength = -1;       // resumed download: the length to go back to
    qint64 m_unwritten = 0;             // written since the disk was last asked to catch up
    static constexpr qint64 kWritebackStep = 8 * 1024 * 1024;
    bool m_done = false;
};
