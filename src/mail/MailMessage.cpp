/*
 * Builds the bytes an SMTP client sends after DATA. There are two forms: a MIME multipart message
 * with Base64 attachment parts, or a plain text body followed by UUEncode blocks. The free
 * functions make the headers, the fixed English text and each attachment's part header. DataSource
 * strings them together as a staged generator: the first text, then each attachment a block at a
 * time through a Base64 or UU encoder, then the closing text. Compose drains a DataSource into one
 * buffer. Non-ASCII header text goes out as UTF-8 encoded words, and a non-ASCII body goes out
 * quoted-printable.
 */
#include "mail/MailMessage.h"

#include "core/Globals.h"
#include "mail/AttachmentEncoders.h"
#include "mail/MailBodyEncoding.h"
#include "mail/SendMailEncoders.h"
#include "platform/DateFormat.h"

#include <variant>

namespace MailMessage {

namespace {
const QByteArray kCrLf = QByteArrayLiteral("\r\n");

// Each line is converted to UTF-8 and followed by CRLF, the last line included. An empty list
// yields an empty array, and {"a", ""} yields "a\r\n\r\n".
QByteArray joinLines(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines)
        out += line.toUtf8() + kCrLf;
    return out;
}

// Wraps the text in double quotes without escaping any quote already inside it.
QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A header text: plain ASCII as it stands, anything else as UTF-8 encoded words (the
// session negotiates no eight-bit headers).
QString headerText(const QString& text) {
    return SendMailEncoders::IsPlainAscii(text) ? text : SendMailEncoders::EncodeWordsUtf8(text);
}

// For product "Foo" the line reads "Subject: Foo - Backup Files" unencoded; a non-ASCII product
// turns the whole value into encoded words.
QString subjectLine(const QString& product) {
    return QStringLiteral("Subject: ") + headerText(product + QStringLiteral(" - Backup Files"));
}

// The Date and Message-ID lines every message carries.
QStringList originLines(const Inputs& in) {
    // A non-empty messageId from the inputs is used as given; an empty one makes a new id at this
    // call. DataSource fills the id in its constructor, so the stored value is what ends up here.
    return {QStringLiteral("Date: ") + SendMailEncoders::MailDate(in.now),
            QStringLiteral("Message-ID: <") + (in.messageId.isEmpty() ? NewMessageId(in) : in.messageId) +
                QLatin1Char('>')};
}

// The name written on a UU "begin" line: the path's last component with unsafe characters
// replaced. UUBodyIsQuoted tests exactly this form.
QString uuName(const QString& entry) {
    return SafeAttachmentName(FileNameFromPath(entry));
}
} // namespace

Identity Identity::current() {
    return Identity{AppProductName, AppCompanyName, AppComments, AppMajor, AppMinor};
}

bool IsUUEncode(const QString& encodingSetting) {
    // The comparison is exact and case-sensitive, so "uuencode" or " UUEncode" select MIME.
    return encodingSetting == QLatin1String("UUEncode");
}

QString EncodingName(bool uuencode) {
    return uuencode ? QStringLiteral("UUEncode") : QStringLiteral("MIME");
}

QString FileNameFromPath(const QString& path) {
    // lastIndexOf returns -1 when there is no "/", so mid(0) returns the whole path; "dir/a.zip"
    // gives "a.zip". Backslashes are not treated as separators.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ContentTypeForFile(const QString& name) {
    // A name without any dot has no extension and gets the generic binary type.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("application/octet-stream");
    // The extension runs from the first dot with later dots removed. So "a.ZIP" gives "zip", but
    // "backup.tar.gz" gives "targz", which matches no case below and falls through to
    // octet-stream.
    const QString ext = name.mid(dot + 1).remove(QLatin1Char('.')).toLower();
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (ext == QLatin1String("gz"))
        return QStringLiteral("application/x-gzip");
    if (ext == QLatin1String("htm") || ext == QLatin1String("html"))
        return QStringLiteral("text/html");
    if (ext == QLatin1String("jpg"))
        return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("tar"))
        return QStringLiteral("application/x-tar");
    if (ext == QLatin1String("txt"))
        return QStringLiteral("text/plain");
    if (ext == QLatin1String("zip"))
        return QStringLiteral("application/zip");
    return QStringLiteral("application/octet-stream");
}

QString SafeAttachmentName(const QString& name) {
    QString safe = name;
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        // Replaces C0 controls, DEL, C1 controls, the double quote, the backslash and the Unicode
        // line and paragraph separators, one character each. The length therefore stays the same:
        // "a\"b.txt" becomes "a_b.txt".
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || c == QLatin1Char('"') ||
            c == QLatin1Char('\\') || u == 0x2028 || u == 0x2029)
            c = QLatin1Char('_');
    }
    return safe;
}

QString TrimBlanks(const QString& text) {
    qsizetype start = 0, end = text.size();
    // Only U+0020 counts as a blank, so tabs stay. An all-blank text leaves start equal to end and
    // yields an empty string.
    while (start < end && text.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

QStringList AttachmentEntries(const QString& list) {
    QStringList entries;
    // Splits only at the CRLF pair, so a lone LF stays inside an entry. Blanks around an entry are
    // kept here and trimmed by the callers that show or name it.
    for (const QString& entry : list.split(QLatin1String("\r\n")))
        if (!entry.isEmpty())
            entries << entry;
    return entries;
}

QStringList SignatureLines(const Identity& id) {
    if (id.comments.contains(QLatin1Char('.')) && id.comments.split(QLatin1Char('.')).size() >= 3)
        return {id.productName, id.companyName, QStringLiteral("http://") + id.comments};
    return {id.productName + QStringLiteral(" by ") + id.companyName,
            QStringLiteral("http://www.") + id.comments};
}

QStringList TextLines(const Inputs& in) {
    const QString& product = in.identity.productName;
    QStringList lines;
    // The two modes differ only in the first paragraph; the date line, encoding name, thanks and
    // signature follow in both.
    if (in.testMode)
        lines << QStringLiteral("This is a test mailing by ") + product + QLatin1Char('.') << QString()
              << QStringLiteral("A test attachment (attachment.txt) should be attached to this email.");
    else
        lines << QStringLiteral("This is an automatic mailing of backup files by ") + product +
                     QLatin1Char('.')
              << QString() << QStringLiteral("Your backup files are attached.");
    lines << QString() << QStringLiteral("Message Date and Time: ") + DateFormat::dateTime(in.now)
          << QStringLiteral("Attachment Encoding: ") + EncodingName(in.uuencode) << QString()
          << QStringLiteral("Thank you,") << QString();
    lines << SignatureLines(in.identity);
    return lines;
}

QString NewMessageId(const Inputs& in) {
    // The time is converted to UTC before it goes into the id, and the domain part is taken from
    // the sender address.
    return SendMailEncoders::MakeMessageId(in.now.toUTC(), SendMailEncoders::MessageIdDomain(in.from));
}

bool UUBodyIsQuoted(const Inputs& in) {
    // Tests the same text the UU form sends, then each attachment's "begin" name. One byte outside
    // seven bits anywhere makes the whole body quoted-printable, because the UU form has a single
    // text/plain body.
    if (!MailBodyEncoding::IsSevenBit(joinLines(TextLines(in))))
        return true;
    for (const QString& entry : AttachmentEntries(in.attachmentList))
        if (!MailBodyEncoding::IsSevenBit(uuName(entry).toUtf8()))
            return true;
    return false;
}

QByteArray MimeFirstText(const Inputs& in) {
    const QString& product = in.identity.productName;
    const QByteArray text = joinLines(TextLines(in));
    // The text is tested as bytes after UTF-8 conversion. Any byte outside seven bits switches the
    // part to UTF-8 quoted-printable, and the part headers below are chosen to match.
    const bool plain = MailBodyEncoding::IsSevenBit(text);
    // The product becomes the sender's display name, quoted when ASCII and as encoded words
    // otherwise. The recipient's display name is its own address in quotes.
    QStringList lines{
        QStringLiteral("From: ") +
            (SendMailEncoders::IsPlainAscii(product) ? quoted(product)
                                                     : SendMailEncoders::EncodeWordsUtf8(product)) +
            QStringLiteral(" <") + in.from + QLatin1Char('>'),
        QStringLiteral("To: ") + quoted(in.to) + QStringLiteral(" <") + in.to + QLatin1Char('>'),
        subjectLine(product),
    };
    lines << originLines(in);
    lines << QStringList{
        QStringLiteral("MIME-Version: 1.0"),
        QStringLiteral("Content-Type: multipart/mixed; boundary=") + quoted(kBoundary),
        QStringLiteral("X-Mailer: ") + headerText(product),
        QStringLiteral("X-MimeOLE: ") + headerText(QStringLiteral("Produced by ") + product +
                                                   QLatin1Char(' ') + QString::number(in.identity.major) +
                                                   QLatin1Char('.') + QString::number(in.identity.minor)),
        QString(),
        QStringLiteral("This is a multi-part message in MIME format."),
        QStringLiteral("--") + kBoundary,
    };
    if (plain)
        lines << QStringLiteral("Content-Type: text/plain; charset=us-ascii");
    else
        lines << QStringLiteral("Content-Type: text/plain; charset=utf-8")
              << QStringLiteral("Content-Transfer-Encoding: quoted-printable");
    lines << QString();
    // The header lines end with the empty line before the text part, and the text follows either
    // as it stands or quoted-printable.
    return joinLines(lines) + (plain ? text : MailBodyEncoding::QuotedPrintable(text));
}

QByteArray MimeAttachmentHeader(const QString& trimmedEntry, const QString& charset) {
    const QString name = SafeAttachmentName(FileNameFromPath(trimmedEntry));
    QString type = ContentTypeForFile(name);
    // For "notes.txt" with charset "utf-8" the type becomes "text/plain; charset=utf-8"; an empty
    // charset leaves the type bare.
    if (!charset.isEmpty())
        type += QStringLiteral("; charset=") + charset;
    // An ASCII name fits a quoted filename= parameter directly; any other name takes the
    // two-parameter form below.
    if (SendMailEncoders::IsPlainAscii(name))
        return joinLines({
            QStringLiteral("--") + kBoundary,
            QStringLiteral("Content-Type: ") + type,
            QStringLiteral("Content-Transfer-Encoding: base64"),
            QStringLiteral("Content-Disposition: attachment; filename=") + quoted(name),
            QString(),
        });
    // Headers carry ASCII only: an ASCII stand-in as the type's name for readers that know
    // no encoded parameters, and the name itself as an RFC 2231 parameter.
    return joinLines({
        QStringLiteral("--") + kBoundary,
        QStringLiteral("Content-Type: ") + type + QStringLiteral("; name=") +
            quoted(SendMailEncoders::AsciiFileName(name)),
        QStringLiteral("Content-Transfer-Encoding: base64"),
        QStringLiteral("Content-Disposition: attachment;\r\n\tfilename*=") +
            SendMailEncoders::ExtendedParameterValue(name),
        QString(),
    });
}

QByteArray MimeLastText() {
    // The closing boundary gets a trailing "--", then comes the lone "." line. The transport cuts
    // those last three bytes from the final piece and writes its own terminator, so this line must
    // stay last.
    return joinLines({QStringLiteral("--") + kBoundary + QStringLiteral("--"), "."});
}

QByteArray UUFirstText(const Inputs& in) {
    const QString& product = in.identity.productName;
    QStringList lines{
        QStringLiteral("From: <") + in.from + QLatin1Char('>'),
        QStringLiteral("To: ") + in.to,
        subjectLine(product),
    };
    lines << originLines(in);
    lines << QStringLiteral("X-Mailer: ") + headerText(product);
    // One extra empty line separates the text from the first "begin" block.
    const QByteArray text = joinLines(TextLines(in) + QStringList{QString()});
    // The plain case declares us-ascii without MIME-Version; the quoted case adds MIME-Version and
    // quoted-printable. DataSource applies the same test to decide whether the blocks are quoted
    // as well, so text and blocks agree.
    if (!UUBodyIsQuoted(in)) {
        lines << QStringLiteral("Content-Type: text/plain;charset=us-ascii") << QString();
        return joinLines(lines) + text;
    }
    lines << QStringLiteral("MIME-Version: 1.0") << QStringLiteral("Content-Type: text/plain;charset=utf-8")
          << QStringLiteral("Content-Transfer-Encoding: quoted-printable") << QString();
    return joinLines(lines) + MailBodyEncoding::QuotedPrintable(text);
}

QByteArray UULastText() {
    // An empty line, then "."; the final piece therefore ends in ".\r\n", like the MIME form's.
    return joinLines({QString(), "."});
}

// Holds either encoder in one variant, so DataSource keeps a single pointer for both forms.
// std::visit dispatches atEnd and next to whichever encoder is held.
struct DataSource::Encoder {
    template <class T, class... Args>
    explicit Encoder(std::in_place_type_t<T> type, Args&&... args) : e(type, std::forward<Args>(args)...) {}
    std::variant<Base64FileEncoder, UUFileEncoder> e;
    bool atEnd() const {
        return std::visit([](const auto& x) { return x.atEnd(); }, e);
    }
    QByteArray next() {
        return std::visit([](auto& x) { return x.next(); }, e);
    }
};

// entries_ is built from in_, which works because in_ is declared before entries_ and is therefore
// already initialized.
DataSource::DataSource(Inputs in) : in_(std::move(in)), entries_(AttachmentEntries(in_.attachmentList)) {
    // An empty id is replaced once here, so the header lines built later use this stored value
    // rather than making their own.
    if (in_.messageId.isEmpty())
        in_.messageId = NewMessageId(in_);
    // Decided once for the whole message: when the UU body needs quoting, every block goes out
    // quoted-printable too. The MIME form never sets this, since its parts are Base64.
    uuQuoted_ = in_.uuencode && UUBodyIsQuoted(in_);
}
DataSource::~DataSource() = default;

bool DataSource::atEnd() const {
    return stage_ == 3;
}

QString DataSource::currentEntry() const {
    // Non-empty only in the attachment stage. current_ keeps the index of the entry being encoded,
    // so a read failure can name it; once current_ has run past the last entry this returns "".
    return stage_ == 1 && current_ >= 0 && current_ < entries_.size() ? TrimBlanks(entries_.at(current_))
                                                                      : QString();
}

// Stage 0 yields the first text. Stage 1 yields one block per call, with a MIME part header added
// before an attachment's first block. Stage 2 yields the closing text, and stage 3 yields empty
// pieces. With two one-block attachments in MIME form that is four pieces: the text, A's header
// and block, B's header and block, and the closing text.
DataSource::Piece DataSource::next() {
    Piece piece;
    switch (stage_) {
    case 0:
        piece.data = in_.uuencode ? UUFirstText(in_) : MimeFirstText(in_);
        // In MIME form the first text is complete on its own; in UU form the text runs on into the
        // blocks, so it is not marked as ended.
        piece.endOfText = !in_.uuencode;
        stage_ = 1;
        current_ = -1;
        return piece;
    case 1:
        if (!encoder_) {
            if (++current_ >= entries_.size()) {
                stage_ = 2;
                // Recurses at most once, since stage 2 returns without recursing. An empty entry
                // list therefore goes straight from the first text to the closing text.
                return next();
            }
            const QString& entry = entries_.at(current_);
            if (in_.uuencode) {
                // A UU block gets no status text and no part header; its "begin" line carries the
                // uuName of the entry.
                encoder_ = std::make_unique<Encoder>(std::in_place_type<UUFileEncoder>, entry, uuName(entry));
            } else {
                piece.status =
                    QStringLiteral("Encoding Attachment ") + TrimBlanks(entry) + QStringLiteral(" . . .");
                // A text file's part names the character set its bytes are in.
                const QString type =
                    ContentTypeForFile(SafeAttachmentName(FileNameFromPath(TrimBlanks(entry))));
                const QString charset = type.startsWith(QLatin1String("text/"))
                                            ? MailBodyEncoding::FileCharset(entry)
                                            : QString();
                piece.data = MimeAttachmentHeader(TrimBlanks(entry), charset);
                // An attachment that went missing since the send began fails the send; it
                // never goes out as an empty part.
                encoder_ = std::make_unique<Encoder>(std::in_place_type<Base64FileEncoder>, entry,
                                                     Base64FileEncoder::Missing::Raises);
            }
        }
        // The blocks are whole lines: each piece is encoded on its own.
        piece.data += uuQuoted_ ? MailBodyEncoding::QuotedPrintable(encoder_->next()) : encoder_->next();
        // The empty line and the release of the encoder come with the last block, so the next call
        // starts the next entry. In MIME form each attachment counts as a text of its own.
        if (encoder_->atEnd()) {
            piece.data += kCrLf; // the empty line after the attachment
            piece.endOfText = !in_.uuencode;
            encoder_.reset();
        }
        return piece;
    case 2:
        piece.data = in_.uuencode ? UULastText() : MimeLastText();
        piece.endOfText = true;
        stage_ = 3;
        return piece;
    default:
        // Calls after the end return an empty piece with no status.
        return piece;
    }
}

QByteArray Compose(const Inputs& in) {
    // Compose copies the inputs into its own DataSource; a read error raised by next() leaves
    // Compose uncaught.
    DataSource source(in);
    QByteArray out;
    while (!source.atEnd())
        out += source.next().data;
    return out;
}

} // namespace MailMessage
