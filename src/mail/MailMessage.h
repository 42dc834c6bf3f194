#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

// The message data that follows "DATA": headers, the fixed English text, and the
// attachments, as a MIME multipart message with Base64 parts or as plain text with
// UUEncode blocks. Lines end with CRLF; the dot rule of the wire is applied by the sender.
namespace MailMessage {

struct Identity {
    QString productName; // AppProductName
    QString companyName; // AppCompanyName
    QString comments;    // AppComments, the web-site address
    int major = 0;
    int minor = 0;
    static Identity current(); // from the process-wide product identity
};

struct Inputs {
    Identity identity;
    QString from;           // MailFrom
    QString to;             // MailTo
    bool testMode = false;  // MailTestMode
    bool uuencode = false;  // the per-user setting Encoding is exactly "UUEncode"
    QDateTime now;          // the program's clock: the Date header and the text's date line
    QString attachmentList; // MailAttachmentList: paths joined by CRLF
    QString messageId;      // without "<" and ">"; empty: a new one for each message
};

inline const QString kBoundary = QStringLiteral("KVSOFT");

// Only the exact text "UUEncode" selects the UUEncode form; anything else means MIME.
bool IsUUEncode(const QString& encodingSetting);
// The name shown on the "Attachment Encoding:" line.
QString EncodingName(bool uuencode);

// The piece of a path after its last "/" (all of it without one; "" when it ends in "/").
QString FileNameFromPath(const QString& path);
// The content type of a file name by its extension (all after the first ".", dots removed).
QString ContentTypeForFile(const QString& name);
// The file name as it may stand in a quoted filename= parameter and on a "begin" line:
// control characters, double quotes and backslashes become "_".
QString SafeAttachmentName(const QString& name);
// The entries of an attachment list: split at CRLF, empty ones skipped.
QStringList AttachmentEntries(const QString& list);
// The text less its leading and trailing blanks (spaces only).
QString TrimBlanks(const QString& text);

QStringList SignatureLines(const Identity& identity);
QStringList TextLines(const Inputs& in);

// A new message-id for a message from this sender (without "<" and ">").
QString NewMessageId(const Inputs& in);
// Whether the UUEncode form's body (the text and the names on the "begin" lines) goes out
// quoted-printable in UTF-8; otherwise it is plain US-ASCII.
bool UUBodyIsQuoted(const Inputs& in);

// The texts of the MIME form. The text part is US-ASCII as it stands, or UTF-8 in
// quoted-printable when it holds anything else.
QByteArray MimeFirstText(const Inputs& in);
// Up to and with the empty line. charset: the one a text attachment's bytes are in (empty
// for other types).
QByteArray MimeAttachmentHeader(const QString& trimmedEntry, const QString& charset = {});
QByteArray MimeLastText();
// The UUEncode form's headers and text, up to and with the empty line before the blocks.
QByteArray UUFirstText(const Inputs& in);
QByteArray UULastText();

// The message data as a series of pieces, reading each attachment a block at a time.
// A piece may carry a status text to show before it is sent ("Encoding Attachment ...").
class DataSource {
public:
    struct Piece {
        QByteArray data;
        QString status;
        bool endOfText = false; // the last piece of one of the message's texts
    };
    explicit DataSource(Inputs in);
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    bool atEnd() const;
    // The attachment entry being encoded (blanks around it removed); "" between attachments.
    QString currentEntry() const;
    // Raises VbError when an attachment cannot be read.
    Piece next();

private:
    struct Encoder;
    Inputs in_;
    QStringList entries_;
    int stage_ = 0; // 0 first text, 1 attachments, 2 last text, 3 done
    int current_ = -1;
    std::unique_ptr<Encoder> encoder_;
    bool uuQuoted_ = false; // the UUEncode form's blocks go out quoted-printable
};

// The whole message data, before the dot rule (tests and small messages).
QByteArray Compose(const Inputs& in);

} // namespace MailMessage
