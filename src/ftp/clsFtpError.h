#pragma once
#include <QString>

// The FTP client's last failure: a number, a description and a source. It only stores;
// a reader takes the field it needs.
struct clsFtpError {
    qint32 Number = 0;
    QString Description;
    QString Source;
};

// Error numbers of the FTP client.
namespace FtpErrors {
constexpr qint32 ftpErrReplyBase = 16000;     // + the reply code the running step does not accept
constexpr qint32 ftpErrNoDirectory = 16001;   // a 257 reply to PWD without a quoted path
constexpr qint32 ftpErrListingFormat = 16002; // a listing that cannot be read
constexpr qint32 ftpErrBadReply = 16003;      // control text that is no FTP reply, or too long
constexpr qint32 ftpErrIncomplete = 16004;    // a download whose length is not the one stated
constexpr qint32 ftpErrBusy = 16007;          // an operation was asked for while another runs

inline const QString kNoDirectoryText =
    QStringLiteral("Cannot retrieve the current directory path. Unexpected server response.");
inline const QString kListingFormatText = QStringLiteral("Unknown listing format.");
inline const QString kBadReplyText = QStringLiteral("Invalid server reply.");
inline const QString kReplySource = QStringLiteral("ZurOvirirI.clsFtpClient");

// The description of an FTP reply code; empty for codes outside the table.
QString ReplyText(qint32 code);

// The reply code of a failure the server answered (100 to 599); 0 for the client's own
// errors (16001 to 16007, socket and run-time errors), which are no answer of the server.
inline qint32 ServerReplyCode(const clsFtpError& e) {
    const qint32 code = e.Number - ftpErrReplyBase;
    return e.Source == kReplySource && code >= 100 && code <= 599 ? code : 0;
}
} // namespace FtpErrors
