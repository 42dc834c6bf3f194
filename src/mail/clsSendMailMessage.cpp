// The mail class: the message between DATA and the final ".", and the attachment data.
#include "mail/clsSendMail.h"

#include "core/VbError.h"
#include "mail/MailBodyEncoding.h"
#include "mail/SendMailEncoders.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpSocket>

namespace {
using namespace SendMailEncoders;

// Writes the message content of an SMTP send: the header block, the body text, each attachment
// and, for multipart messages, the closing boundary. sendMessageData drives the whole sequence. It
// calls bodyForm and headerLines for the top of the message and SendFileData for each attachment's
// bytes. encodeType_ chooses between two forms: zero gives MIME parts with base64 data, and any
// other value gives a text body followed by UUEncoded "begin"/"end" blocks. drainTo and
// flowControl pace the writes so the socket's unsent data stays bounded, and AbortFlag is checked
// between steps to stop early.
constexpr qint64 kBase64Chunk = 11400; // 200 lines of 57 bytes
// One UUEncoded line carries 45 bytes of file data; a file's last line may carry fewer.
constexpr qint64 kUULineBytes = 45;
// SendFileData lets pending events run and drains the socket after every this many UUEncoded
// lines.
constexpr int kUULinesPerPump = 50;
// While an attachment is sent, the socket holds at most about this much unsent data.
constexpr qint64 kHighWater = 256 * 1024;
const QString kCrLf = QStringLiteral("\r\n");

// Headers and every body that is not quoted-printable go through TextCodec::toAnsi.
QByteArray wire(const QString& text) {
    return TextCodec::toAnsi(text);
}

// Only the exact text "utf-8" selects UTF-8; any other charset name falls back to the ANSI
// conversion.
QByteArray inCharset(const QString& text, const QString& charset) {
    return charset == QLatin1String("utf-8") ? text.toUtf8() : TextCodec::toAnsi(text);
}
} // namespace

// The display name is preferred, with line breaks removed and trimmed. When it is empty, the
// quoted sender address stands as the name part.
QString clsSendMail::senderPart() const {
    const QString name = StripLineBreaks(fromDisplayName_).trimmed();
    return name.isEmpty() ? QuoteHeaderText(StripLineBreaks(from_)) : EncodeHeaderText(name, true);
}

// Each address is paired with the name at the same index, and a missing or empty name makes the
// quoted address its own name part. Entries are joined by a comma, a line break and a tab, so each
// address after the first starts a folded continuation line. An empty list gives an empty string.
QString clsSendMail::addressEntries(const QStringList& addresses, const QStringList& names) const {
    QStringList entries;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QString name = i < names.size() ? names[i] : QString();
        const QString namePart =
            name.isEmpty() ? QuoteHeaderText(addresses[i].trimmed()) : EncodeHeaderText(name, true);
        entries << namePart + QStringLiteral(" <") + addresses[i] + QLatin1Char('>');
    }
    return entries.join(QStringLiteral(", \r\n\t"));
}

// The text goes out in Windows-1252 when that code page holds it, else in UTF-8; anything
// but 7-bit lines goes quoted-printable. In the UUEncode form the names on the "begin" lines
// are part of that text.
clsSendMail::BodyForm clsSendMail::bodyForm() const {
    // The doubled dots kept in message_ are removed first, so they play no part in the charset and
    // 7-bit tests.
    QString text = WithoutDotStuffing(message_);
    if (encodeType_ != 0)
        for (const QString& name : attachmentNames_)
            text += QLatin1Char('\n') + SafeHeaderFileName(name);
    BodyForm form;
    form.charset = TextCodec::fitsAnsi(text) ? QStringLiteral("windows-1252") : QStringLiteral("utf-8");
    // Whether the body is quoted is judged on the bytes in the chosen charset, the same bytes
    // bodyBytes will encode.
    form.quoted = !MailBodyEncoding::IsSevenBit(inCharset(text, form.charset));
    return form;
}

// The quoted form encodes the text in the chosen charset. The unquoted form sends the ANSI bytes,
// which bodyForm has already judged 7-bit for this text.
QByteArray clsSendMail::bodyBytes(const QString& text, const BodyForm& form) {
    return form.quoted ? MailBodyEncoding::QuotedPrintable(inCharset(text, form.charset)) : wire(text);
}

// In the non-MIME form the list ends after Date, and the MIME and quoted-printable headers are
// added only when the body is quoted. The MIME form adds priority and receipt headers. For
// multipart it also adds the boundary, the preamble and the opening boundary, so the body's
// Content-Type lines that follow become the first part's own headers.
QStringList clsSendMail::headerLines(bool multipart, bool linked, const QString& boundary,
                                     const BodyForm& form) const {
    const QString sender = StripLineBreaks(from_);
    const QString fromValue = senderPart() + QStringLiteral(" <") + sender + QLatin1Char('>');
    // One clock reading feeds both Message-ID and Date, so the two agree.
    const QDateTime now = Clock::now();
    QStringList h;
    h << QStringLiteral("Message-ID: <") + MakeMessageId(now.toUTC(), MessageIdDomain(sender)) +
             QLatin1Char('>');
    h << QStringLiteral("From: ") + fromValue;
    h << QStringLiteral("To: ") + addressEntries(recipients_, recipientNames_);
    if (!cc_.isEmpty())
        h << QStringLiteral("Cc: ") + addressEntries(cc_, ccNames_);
    h << QStringLiteral("Subject: ") + EncodeHeaderText(StripLineBreaks(subject_), false);
    const QString replyTo = StripLineBreaks(replyTo_);
    if (!replyTo.isEmpty())
        h << QStringLiteral("Reply-to: <") + replyTo + QLatin1Char('>');
    h << QStringLiteral("Date: ") + MailDate(now);
    if (encodeType_ != 0) {
        if (form.quoted)
            h << QStringLiteral("MIME-Version: 1.0") << QStringLiteral("Content-Type: text/plain;")
              << QStringLiteral("\tcharset=\"") + form.charset + QLatin1Char('"')
              << QStringLiteral("Content-Transfer-Encoding: quoted-printable");
        return h;
    }

    h << QStringLiteral("MIME-Version: 1.0");
    // A priority of 3 adds no priority headers; any other value writes both the number and
    // priorityText_.
    if (priority_ != 3) {
        h << QStringLiteral("X-Priority: ") + QString::number(priority_);
        h << QStringLiteral("X-MSMail-Priority: ") + priorityText_;
    }
    if (receipt_)
        h << QStringLiteral("Disposition-Notification-To: ") + fromValue;
    if (multipart) {
        h << (linked ? QStringLiteral("Content-Type: multipart/related;")
                     : QStringLiteral("Content-Type: multipart/mixed;"));
        h << QStringLiteral("\tboundary=\"") + boundary + QStringLiteral("\"");
        // This blank line ends the message headers. The preamble is for readers without MIME
        // support, and the first boundary opens the text part.
        h << QString();
        h << QStringLiteral("This is a multi-part message in MIME format.");
        h << QString();
        h << QStringLiteral("--") + boundary;
    }
    h << (asHtml_ ? QStringLiteral("Content-Type: text/html;") : QStringLiteral("Content-Type: text/plain;"));
    h << QStringLiteral("\tcharset=\"") + form.charset + QLatin1Char('"');
    h << (form.quoted ? QStringLiteral("Content-Transfer-Encoding: quoted-printable")
                      : QStringLiteral("Content-Transfer-Encoding: 7bit"));
    const QString base = StripLineBreaks(contentBase_);
    // Content-Base is written only for an HTML body with a non-empty base.
    if (asHtml_ && !base.isEmpty())
        h << QStringLiteral("Content-Base: ") + QuoteHeaderText(base);
    return h;
}

// Returns false as soon as a drain, file send or flow-control step fails or abort is set. One
// boundary, taken from the current clock, serves the headers, every part separator and the closing
// line. Unquoted, message_ is sent as stored, doubled dots included.
bool clsSendMail::sendMessageData(bool multipart, bool linked) {
    const bool mime = encodeType_ == 0;
    const QString boundary = MimeBoundary(Clock::now());
    const BodyForm form = bodyForm();
    // The headers are joined by CRLF and followed by two more: the first ends the last header, and
    // the second is the blank line before the body.
    writeBytes(wire(headerLines(multipart, linked, boundary, form).join(kCrLf) + kCrLf + kCrLf));
    // Quoted-printable lines never begin with ".", so they go without the doubled dots.
    writeBytes(form.quoted ? bodyBytes(WithoutDotStuffing(message_) + kCrLf, form) : wire(message_ + kCrLf));
    // A blank line separates the text from the first attachment block.
    if (!attachments_.isEmpty())
        writeBytes(wire(kCrLf));
    // The body may be large, so the socket is drained down to kHighWater before any attachment
    // work starts.
    if (!drainTo(kHighWater))
        return false;

    for (qsizetype i = 0; i < attachments_.size(); ++i) {
        const QString name = SafeHeaderFileName(attachmentNames_.value(i));
        // A file counts as embedded only in a linked message whose embedded_ entry is set; an
        // index past the end of embedded_ counts as not embedded.
        const bool isEmbedded = linked && embedded_.value(i);
        emitStatus((isEmbedded ? QStringLiteral("Sending Embedded File, ")
                               : QStringLiteral("Sending Attachment, ")) +
                   name + QStringLiteral("..."));
        if (mime) {
            QStringList part;
            part << QStringLiteral("--") + boundary;
            const QString type = GetContentType(name, QStringLiteral("application/octet-stream"));
            part << QStringLiteral("Content-Type: ") + type + QLatin1Char(';');
            // A text file's part names the character set its bytes are in.
            const QString charset = type.startsWith(QLatin1String("text/"))
                                        ? MailBodyEncoding::FileCharset(attachments_[i])
                                        : QString();
            if (!charset.isEmpty())
                part << QStringLiteral("\tcharset=\"") + charset + QStringLiteral("\";");
            // A name beyond plain ASCII: an ASCII stand-in as the type's name, and the name
            // itself as an RFC 2231 parameter of the disposition (sessions here negotiate no
            // eight-bit headers).
            const bool plain = IsPlainAscii(name);
            part << QStringLiteral("\tname=\"") + (plain ? name : AsciiFileName(name)) + QLatin1Char('"');
            part << QStringLiteral("Content-Transfer-Encoding: base64");
            part << QStringLiteral("Content-Disposition: attachment;");
            part << (plain ? QStringLiteral("\tfilename=\"") + name + QLatin1Char('"')
                           : QStringLiteral("\tfilename*=") + ExtendedParameterValue(name));
            // An embedded part's Content-ID is its file name, so HTML in a related message can
            // refer to it by that id.
            if (isEmbedded)
                part << QStringLiteral("Content-ID: <") + name + QLatin1Char('>');
            writeBytes(wire(part.join(kCrLf) + kCrLf + kCrLf));
            if (!SendFileData(attachments_[i], 0) || AbortFlag)
                return false;
            // This line break keeps the next boundary at the start of its own line after the
            // base64 data.
            writeBytes(wire(kCrLf));
        } else {
            // The begin line uses mode 600 and, like the body, is quoted-printable encoded when
            // the body is quoted.
            writeBytes(bodyBytes(QStringLiteral("begin 600 ") + name + kCrLf, form));
            if (!SendFileData(attachments_[i], 1, form.quoted) || AbortFlag)
                return false;
            writeBytes(wire(QStringLiteral("end") + kCrLf));
        }
        // flowControl runs after each attachment, and a false result ends the send.
        if (!flowControl())
            return false;
    }
    // The closing boundary ends with two hyphens and is written only for multipart messages.
    if (multipart)
        writeBytes(wire(QStringLiteral("--") + boundary + QStringLiteral("--") + kCrLf));
    return !AbortFlag;
}

// Mode 0 sends base64 in kBase64Chunk pieces, and any other mode sends UUEncoded lines. For
// example, a 25000-byte file goes as 11400, 11400 and 2200 bytes in mode 0, and a 100-byte file
// becomes lines of 45, 45 and 10 bytes in mode 1. A VbError from opening the file, a short read or
// a closed socket records the error, raises send-failed, sets AbortFlag and returns false.
bool clsSendMail::SendFileData(const QString& path, int mode, bool quoted) {
    QFile file(path);
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw VbError(file.exists() ? 75 : 53, file.exists() ? QStringLiteral("Path/File access error")
                                                                 : QStringLiteral("File not found"));
        qint64 left = file.size();
        int lines = 0;
        while (left > 0) {
            const qint64 want = std::min(left, mode == 0 ? kBase64Chunk : kUULineBytes);
            const QByteArray chunk = file.read(want);
            // A read shorter than asked for, such as from a file that shrank after its size was
            // taken, is reported as input past end of file.
            if (chunk.size() != want)
                throw VbError(62, QStringLiteral("Input past end of file"));
            if (!socketConnected())
                throw VbError(40006, QStringLiteral("Socket not Open"));
            if (mode == 0) {
                // The flag is cleared before each write so WaitForReply waits on this chunk's
                // progress. An abort here returns without going through the error path.
                SendProgressFlag = false;
                writeBytes(Base64EncodeBytes(chunk));
                left -= want;
                WaitForReply(SendProgressFlag, 2, false);
                if (AbortFlag)
                    return false;
                if (!drainTo(kHighWater))
                    return false;
            } else {
                QByteArray line = wire(UUEncodeLine(chunk)) + QByteArrayLiteral("\r\n");
                // An unquoted line starting with a dot gets a second dot, because in the DATA
                // stream a leading dot would otherwise be taken as stuffing or as the end marker.
                if (quoted)
                    line = MailBodyEncoding::QuotedPrintable(line);
                else if (line.startsWith('.'))
                    line.prepend('.');
                writeBytes(line);
                left -= want;
                // Every kUULinesPerPump-th line lets events run, checks abort and drains the
                // socket.
                if (++lines % kUULinesPerPump == 0) {
                    QCoreApplication::processEvents();
                    if (AbortFlag || !drainTo(kHighWater))
                        return false;
                }
            }
        }
        return true;
    } catch (const VbError& e) {
        file.close();
        AddError(e.description());
        RaiseSendFailed();
        AbortFlag = true;
        return false;
    }
}

// Copies every field that affects the size into SizeInputs and leaves the arithmetic to
// SendMailEncoders::EstimateMessageSize. The MIME flag is true when encodeType_ is zero.
qint64 clsSendMail::EstimateMessageSize() const {
    SizeInputs in;
    in.from = from_;
    in.username = username_;
    in.password = password_;
    in.fromDisplayName = fromDisplayName_;
    in.replyTo = replyTo_;
    in.subject = subject_;
    in.message = message_;
    in.contentBase = contentBase_;
    in.recipients = recipients_;
    in.recipientNames = recipientNames_;
    in.cc = cc_;
    in.ccNames = ccNames_;
    in.bcc = bcc_;
    in.useAuthentication = useAuth_;
    in.mime = encodeType_ == 0;
    in.asHtml = asHtml_;
    in.receipt = receipt_;
    in.attachmentCount = static_cast<int>(attachments_.size());
    in.attachmentBytes = attachmentBytes_;
    in.attachmentNameChars = attachmentNameChars_;
    return SendMailEncoders::EstimateMessageSize(in);
}
