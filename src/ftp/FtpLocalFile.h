#pragma once
#include <QByteArray>
#include <QString>

#include <memory>

class QFile;
class ReplacingFile;

// The local side of one FTP transfer.
//
// A download that starts afresh writes to a temporary file beside the target (0600 from its
// first byte), which takes the target's name only when the download has completed and all
// of it is on disk: a failed or cancelled download, or one the disk could not hold, leaves
// no partial file under that name, and a file it replaces stays as it was. A download that
// resumes appends to the existing target and, when it does not complete, cuts the target
// back to its old length. Every write and the flush are checked; a failure carries the
// system's reason.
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

    // Whether an error number is one this class raises (a failure of the local file).
    static bool isLocalFileError(qint32 number) { return number == 53 || number == 57 || number == 75; }

    // Whether the path names an existing file (not a folder).
    static bool LocalFileExists(const QString& path);

    void write(const QByteArray& bytes);
    // Reads exactly `count` bytes from `position` of an upload source.
    QByteArray read(qint64 position, qint64 count);
    // Completes a download: the data reaches the disk and the target's name.
    void commit();
    // Ends the transfer without completing it (nothing raised).
    void discard();

private:
    FtpLocalFile() = default;

    QString m_path;
    std::unique_ptr<ReplacingFile> m_fresh; // download afresh
    std::unique_ptr<QFile> m_file;          // resumed download, or upload source
    qint64 m_originalLength = -1;           // resumed download: the length to go back to
    bool m_done = false;
};
