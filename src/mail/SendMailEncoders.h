#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The text work of the stand-alone mail class: base64 in 76-character lines, UUEncode lines,
// encoded words for headers, the preparation of the message text for the wire (SMTP
// transparency, 998-character lines), the date, boundary and message-id forms, embedded
// images, content types and the size estimate. Texts become bytes through the ANSI code page
// (Windows-1252; a character it lacks becomes "?").
namespace SendMailEncoders {

// "A".."Z", "a".."z", "0".."9", "+", "/".
const QString& Base64Alphabet();

// Base64 in lines of 76 characters (19 groups), every line ended by CR LF; nothing for no
// bytes.
QByteArray Base64EncodeBytes(const QByteArray& bytes);
// The ANSI bytes of the text through Base64EncodeBytes; empty for an empty text.
QString Base64EncodeString(const QString& text);
// Base64 of the bytes on one line, without any line break.
QString Base64Flat(const QByteArray& bytes);

// One UUEncode line of up to 63 bytes: the length character, then four characters per group
// of three bytes ("`" for the value 0); a short last group ends in "=" or "==". Empty for more
// than 63 bytes. No CR LF.
QString UUEncodeLine(const QByteArray& bytes);

// Groups of four base64 characters; "=" ends a group, a position past the end counts as 0,
// any character outside the alphabet makes the result empty. Bytes become characters.
QString DecodeBase64String(const QString& text);

// Whether a character of the text lies above ANSI code 126 (or outside the code page).
bool HasEightBit(const QString& text);
// The text with every CR, LF and NUL removed (a header value or an address).
QString StripLineBreaks(const QString& text);
// The text as it may stand between double quotes in a header: "\" and "\"" escaped.
QString QuoteHeaderText(const QString& text);

// Plain text: the text (between double quotes when quoted). Text with eight-bit characters:
// pieces of 42 characters, each "=?windows-1252?B?<base64>?=", joined by CR LF TAB; text
// that the code page cannot hold goes as UTF-8 encoded words (EncodeWordsUtf8).
QString EncodeHeaderText(const QString& text, bool quoted);
// Encoded words "=?UTF-8?B?<base64>?=" of at most 75 characters each, no character split
// between two words, joined by CR LF TAB.
QString EncodeWordsUtf8(const QString& text);

// A file name in plain ASCII, for readers that take no encoded parameter: letters lose
// their accents, every other character beyond ASCII becomes "_".
QString AsciiFileName(const QString& fileName);
// A parameter value in the extended form of RFC 2231 (UTF-8''<percent-encoded bytes>), for
// "filename*=" and "name*=".
QString ExtendedParameterValue(const QString& value);
// Whether a header text is plain printable ASCII.
bool IsPlainAscii(const QString& text);

// The message text for the DATA section: lines split at CR LF, CR or LF and joined by CR LF;
// a line that begins with "." gets a second "."; a line longer than 998 characters is broken
// after its last blank at or before the 998th character (or after the 998th), and a piece
// that begins with "." gets a second "." as well.
QString PrepareMessageText(const QString& text);
// A prepared text with the dots doubled for the wire taken off again (every line that
// begins with "." loses one).
QString WithoutDotStuffing(const QString& prepared);

// "+HHMM" or "-HHMM" for an offset from UTC in seconds (east positive).
QString UtcOffsetText(int offsetSeconds);
// "Sun, 5 Jan 2025 09:03:07 +0100".
QString FormatMailDate(const QDateTime& local, const QString& utcOffsetText);
// "----_=_NextPart_000_" + 8 hex digits of the day number + "." + 8 hex digits of the time
// of day as a fraction times 100,000,000.
QString MimeBoundary(const QDateTime& local);
// "yyyymmddhhnnssmmm" of the UTC time, ".", 20 random characters from "A".."Z", "a".."z",
// "0".."8", "@" and the host name.
QString MakeMessageId(const QDateTime& utc, const QString& hostName);
// The domain of a message-id: the sender address's domain when it is a plain host name,
// else this machine's name, else "localhost".
QString MessageIdDomain(const QString& senderAddress);
// The Date header's value for a time of the program's clock, with that time's own offset
// from UTC.
QString MailDate(const QDateTime& local);

// The content type registered for the file name's extension; the default for a name
// without "." or an extension nobody registered.
QString GetContentType(const QString& fileName, const QString& defaultType);

// The file name of an attachment path: the part after the last "/".
QString AttachmentFileName(const QString& path);
// The file name as it may stand in a quoted header parameter and on a "begin" line: control
// characters, double quotes and backslashes become "_".
QString SafeHeaderFileName(const QString& fileName);

// Replaces, inside HTML tags, every attribute value that ends with an attachment's file name
// by "cid:" and the name, and marks that attachment embedded. True when any was replaced.
bool LinkEmbeddedImages(QString& message, const QStringList& fileNames, QList<bool>& embedded);

struct SizeInputs {
    QString from, username, password, fromDisplayName, replyTo, subject, message, contentBase;
    QStringList recipients, recipientNames, cc, ccNames, bcc;
    bool useAuthentication = false;
    bool mime = true;
    bool asHtml = false;
    bool receipt = false;
    int attachmentCount = 0;
    qint64 attachmentBytes = 0;     // all files together
    qint64 attachmentNameChars = 0; // all file names together
};
// The expected number of bytes of the whole send (integer divisions cut toward zero).
qint64 EstimateMessageSize(const SizeInputs& in);

} // namespace SendMailEncoders
