// The mail class: creation, properties with their checks, the persistent settings, the
// error collection, and the public checks and lookups.
#include "mail/clsSendMail.h"

#include "core/VbError.h"
#include "core/modSettings.h"
#include "core/xfileExists.h"
#include "mail/SendMailChecks.h"
#include "mail/SendMailEncoders.h"
#include "mail/SendMailPing.h"
#include "mail/SendMailTexts.h"
#include "mail/modMXQuery.h"
#include "platform/Clock.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <optional>

// Application name under which every stored value lives, in the section kSection.
const QString clsSendMail::kSettingsApp = QStringLiteral("SendMail");

namespace {
using namespace SendMailTexts;

const QString kSection = QStringLiteral("Settings");
const QString kBadBcc = QStringLiteral("Invalid Bcc: Recipient E-mail Address");
const QString kBadCc = QStringLiteral("Invalid Cc: Recipient E-mail Address");
const QString kBadRecipient = QStringLiteral("Missing or Invalid Recipient E-mail Address");
const QString kNoAttachment = QStringLiteral("The file you tried to attach does not exist");
const QString kBadPort = QStringLiteral("Invalid Remote Port");

// A number as the settings hold it: a leading blank before a number that is not negative.
QString signedText(qint64 value) {
    // Example: 25 becomes " 25", while -3 stays "-3".
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

QString flagText(bool value) {
    // True is stored as "-1"; storedFlag reads that back, as well as "True" and "False".
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// The trimmed text must parse and fit in 32 bits. " 25" gives 25; "3000000000" or "abc" gives
// nothing, so the caller uses its default.
std::optional<qint32> storedNumber(const QString& text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(v);
}

// "True" and "False" in any case, or any number with nonzero meaning true: "-1" gives true, "0"
// gives false.
std::optional<bool> storedFlag(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    if (const std::optional<qint32> n = storedNumber(t))
        return *n != 0;
    return std::nullopt;
}

qint32 absolute(qint32 value) {
    // std::abs of the smallest qint32 overflows, so that value maps to the largest.
    return value == std::numeric_limits<qint32>::min() ? std::numeric_limits<qint32>::max() : std::abs(value);
}

// Any exception from the settings store gives the default instead.
QString readSetting(const QString& key, const QString& def) {
    try {
        return modSettings::GetUserSetting(clsSendMail::kSettingsApp, kSection, key, def);
    } catch (...) {
        return def;
    }
}
} // namespace

clsSendMail::clsSendMail(QObject* parent) : QObject(parent) {
    // The socket is a child of this object; its signals drive the connection's handlers.
    sckMail = new QTcpSocket(this);
    connect(sckMail, &QTcpSocket::connected, this, &clsSendMail::sckMail_Connect);
    connect(sckMail, &QTcpSocket::disconnected, this, &clsSendMail::sckMail_Close);
    connect(sckMail, &QTcpSocket::readyRead, this, &clsSendMail::sckMail_DataArrival);
    connect(sckMail, &QTcpSocket::bytesWritten, this, &clsSendMail::sckMail_SendProgress);
    // Errors other than a close by the server set socketError_ and queue sckMail_Error, so that
    // handler runs after the socket's signal has returned, not inside it.
    connect(sckMail, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A close by the server is the end of the connection, not a failure.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        socketError_ = true;
        QMetaObject::invokeMethod(this, &clsSendMail::sckMail_Error, Qt::QueuedConnection);
    });

    // The PersistentSettings flag is always read; the other values are read only when it is set,
    // otherwise the members keep their initial values.
    persistent_ =
        storedFlag(readSetting(QStringLiteral("PersistentSettings"), QStringLiteral("0"))).value_or(false);
    if (persistent_) {
        const auto number = [](const QString& key, qint32 def) {
            return storedNumber(readSetting(key, QString::number(def))).value_or(def);
        };
        const auto flag = [](const QString& key) {
            return storedFlag(readSetting(key, QStringLiteral("0"))).value_or(false);
        };
        from_ = readSetting(QStringLiteral("From"), {});
        fromDisplayName_ = readSetting(QStringLiteral("FromDisplayName"), {});
        pop3Host_ = readSetting(QStringLiteral("Pop3Host"), {});
        smtpHost_ = readSetting(QStringLiteral("RemoteHost"), {});
        smtpPort_ = number(QStringLiteral("RemotePort"), 25);
        hostValidation_ = number(QStringLiteral("SMTPHostValidation"), 3);
        emailValidation_ = number(QStringLiteral("EmailValidation"), 1);
        connectTimeout_ = number(QStringLiteral("ConnectTimeout"), 40);
        messageTimeout_ = number(QStringLiteral("MessageTimeout"), 60);
        connectRetry_ = number(QStringLiteral("ConnectRetry"), 4);
        encodeType_ = number(QStringLiteral("EncodeType"), 0);
        username_ = readSetting(QStringLiteral("Username"), {});
        useAuth_ = flag(QStringLiteral("UseAuthentication"));
        usePopAuth_ = flag(QStringLiteral("UsePopAuthentication"));
        maxRecipients_ = number(QStringLiteral("MaxRecipients"), 100);
    }
    // A zero or negative maximum, whether stored or initial, falls back to 100.
    if (maxRecipients_ <= 0)
        maxRecipients_ = 100;
    // The offset is taken once, at construction; it is not recomputed after that.
    utcOffsetText_ = SendMailEncoders::UtcOffsetText(Clock::now().offsetFromUtc());
}

clsSendMail::~clsSendMail() {
    // An open connection is closed before the object goes away.
    if (!socketClosed())
        CloseConnection();
}

// ---- settings ----

void clsSendMail::saveSetting(const QString& key, const QString& value) const {
    // Writes only while settings are persistent; a failed write leaves the member already set.
    if (!persistent_)
        return;
    try {
        modSettings::SaveUserSetting(kSettingsApp, kSection, key, value);
    } catch (...) {
        // a failed write is ignored
    }
}

// ---- lists ----

QString clsSendMail::joined(const QStringList& list) const {
    return list.join(delimiter_);
}

// An empty value gives no entries; without a delimiter the whole value is one entry. CR, LF, TAB
// and NUL are removed and each entry trimmed: with ";", "a@x; b@y\r\n" gives "a@x" and "b@y".
QStringList clsSendMail::splitList(const QString& value) const {
    if (value.isEmpty())
        return {};
    QStringList entries = delimiter_.isEmpty() ? QStringList{value} : value.split(delimiter_);
    for (QString& e : entries) {
        e.remove(QLatin1Char('\r'));
        e.remove(QLatin1Char('\n'));
        e.remove(QLatin1Char('\t'));
        e.remove(QChar(0));
        e = e.trimmed();
    }
    return entries;
}

// The error is removed first, so a value that passes withdraws an earlier complaint. Checks run
// only when emailValidation_ is 1 and the value is not empty, on the raw split entries without
// trimming; the first failure adds the error once.
void clsSendMail::checkAddresses(const QString& value, const QString& message) {
    RemoveError(message);
    if (emailValidation_ != 1 || value.isEmpty())
        return;
    const QStringList raw = delimiter_.isEmpty() ? QStringList{value} : value.split(delimiter_);
    for (const QString& entry : raw) {
        if (!SendMailChecks::IsValidEmailAddress(entry)) {
            AddError(message);
            return;
        }
    }
}

void clsSendMail::setBccRecipient(const QString& value) {
    bcc_ = splitList(value);
    checkAddresses(value, kBadBcc);
}

void clsSendMail::setCcDisplayName(const QString& value) {
    ccNames_ = splitList(value);
}

void clsSendMail::setCcRecipient(const QString& value) {
    cc_ = splitList(value);
    checkAddresses(value, kBadCc);
}

void clsSendMail::setRecipient(const QString& value) {
    recipients_ = splitList(value);
    checkAddresses(value, kBadRecipient);
}

void clsSendMail::setRecipientDisplayName(const QString& value) {
    recipientNames_ = splitList(value);
}

void clsSendMail::setFrom(const QString& value) {
    // The sender is trimmed before it is checked and saved.
    from_ = value.trimmed();
    checkAddresses(from_, kBadSender);
    saveSetting(QStringLiteral("From"), from_);
}

void clsSendMail::setFromDisplayName(const QString& value) {
    fromDisplayName_ = value.trimmed();
    saveSetting(QStringLiteral("FromDisplayName"), fromDisplayName_);
}

// ---- attachments ----

QString clsSendMail::Attachment() const {
    return joined(attachments_);
}

void clsSendMail::setAttachment(const QString& value) {
    // Entries are split but not trimmed; names and embedded flags get one slot for each entry.
    attachments_ = value.isEmpty() ? QStringList()
                                   : (delimiter_.isEmpty() ? QStringList{value} : value.split(delimiter_));
    attachmentBytes_ = 0;
    attachmentNameChars_ = 0;
    RemoveError(kNoAttachment);
    attachmentNames_ = QStringList(attachments_.size(), QString());
    embedded_ = QList<bool>(attachments_.size(), false);
    // The loop stops at the first missing file, so later entries keep empty names and add nothing
    // to the totals.
    for (qsizetype i = 0; i < attachments_.size(); ++i) {
        const QString& path = attachments_[i];
        if (!xfileExists::FileExists(path)) {
            AddError(kNoAttachment);
            break;
        }
        attachmentNames_[i] = SendMailEncoders::AttachmentFileName(path);
        attachmentNameChars_ += attachmentNames_[i].size();
        attachmentBytes_ += QFileInfo(path).size();
    }
}

// ---- numbers and switches ----

void clsSendMail::setConnectRetry(qint32 value) {
    // A value outside 1..20 is ignored without an error and without being saved.
    if (value < 1 || value > 20)
        return;
    connectRetry_ = value;
    saveSetting(QStringLiteral("ConnectRetry"), signedText(value));
}

void clsSendMail::setConnectTimeout(qint32 value) {
    if (value < 1 || value > 120)
        return;
    connectTimeout_ = value;
    saveSetting(QStringLiteral("ConnectTimeout"), signedText(value));
}

void clsSendMail::setContentBase(const QString& value) {
    QString base = value;
    if (!base.isEmpty()) {
        base.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // An address with its own scheme keeps it (a secure "https://" one included).
        if (!base.contains(QLatin1String("http://"), Qt::CaseInsensitive) &&
            !base.contains(QLatin1String("https://"), Qt::CaseInsensitive))
            base.prepend(QLatin1String("http://"));
        if (!base.endsWith(QLatin1Char('/')))
            base.append(QLatin1Char('/'));
    }
    contentBase_ = base;
}

void clsSendMail::setDelimiter(const QString& value) {
    // Only the first character counts; an empty delimiter means that lists are never split.
    delimiter_ = value.left(1);
}

void clsSendMail::setEmailAddressValidation(qint32 value) {
    emailValidation_ = value;
    saveSetting(QStringLiteral("EmailValidation"), signedText(value));
}

void clsSendMail::setEncodeType(qint32 value) {
    encodeType_ = value;
    saveSetting(QStringLiteral("EncodeType"), signedText(value));
}

void clsSendMail::setMaxRecipients(qint32 value) {
    // A negative value is kept as its absolute value; it is saved without the leading blank that
    // signedText adds.
    maxRecipients_ = absolute(value);
    saveSetting(QStringLiteral("MaxRecipients"), QString::number(maxRecipients_));
}

void clsSendMail::setMessage(const QString& value) {
    // Kept already prepared for the DATA section.
    message_ = SendMailEncoders::PrepareMessageText(value);
}

void clsSendMail::setMessageTimeout(qint32 value) {
    messageTimeout_ = absolute(value);
    saveSetting(QStringLiteral("MessageTimeout"), signedText(messageTimeout_));
}

void clsSendMail::setPersistentSettings(bool value) {
    // Written directly rather than through saveSetting, so switching persistence off is itself
    // recorded.
    persistent_ = value;
    try {
        modSettings::SaveUserSetting(kSettingsApp, kSection, QStringLiteral("PersistentSettings"),
                                     flagText(value));
    } catch (...) {
    }
}

void clsSendMail::setPriority(qint32 value) {
    // Any value is stored, but the text changes only for 1, 3 and 5; other values leave the
    // previous text.
    priority_ = value;
    switch (value) {
    case 1:
        priorityText_ = QStringLiteral("High");
        break;
    case 3:
        priorityText_ = QStringLiteral("Normal");
        break;
    case 5:
        priorityText_ = QStringLiteral("Low");
        break;
    default:
        break;
    }
}

void clsSendMail::setSMTPHostValidation(qint32 value) {
    hostValidation_ = value;
    saveSetting(QStringLiteral("SMTPHostValidation"), signedText(value));
    // The current host is checked again under the new mode.
    if (!smtpHost_.isEmpty())
        setSMTPHost(smtpHost_);
}

void clsSendMail::setSMTPPort(qint32 value) {
    // An out-of-range port adds the error and keeps the old one; a valid port removes it.
    if (value < 1 || value > 65535) {
        AddError(kBadPort);
        return;
    }
    smtpPort_ = value;
    RemoveError(kBadPort);
    saveSetting(QStringLiteral("RemotePort"), signedText(value));
}

void clsSendMail::setUseAuthentication(bool value) {
    useAuth_ = value;
    saveSetting(QStringLiteral("UseAuthentication"), flagText(value));
}

void clsSendMail::setUsePopAuthentication(bool value) {
    usePopAuth_ = value;
    saveSetting(QStringLiteral("UsePopAuthentication"), flagText(value));
}

void clsSendMail::setUsername(const QString& value) {
    username_ = value;
    saveSetting(QStringLiteral("Username"), value);
}

// ---- hosts ----

bool clsSendMail::hostPasses(QString& value) {
    // Mode 1 checks the domain syntax; mode 2 needs a ping whose reply comes from the resolved
    // address, and replaces the value with that address; mode 3 needs the name to resolve. Any
    // other mode accepts everything.
    switch (hostValidation_) {
    case 1:
        return SendMailChecks::IsValidDomain(value);
    case 2: {
        QString address = value;
        QString roundTrip, size;
        bool match = false;
        if (!Ping(address, roundTrip, size, match))
            return false;
        value = address;
        return true;
    }
    case 3:
        return !SendMailChecks::GetIPAddress(value).isEmpty();
    default:
        return true;
    }
}

void clsSendMail::setHost(QString& property, const QString& value, const QString& key,
                          const QString& message) {
    QString host = value;
    host.remove(QChar(0));
    // An empty host skips the check and is accepted. On failure both the property and the stored
    // setting stay unchanged.
    if (!host.isEmpty() && !hostPasses(host)) {
        AddError(message);
        return;
    }
    saveSetting(key, host);
    RemoveError(message);
    property = host;
}

void clsSendMail::setPOP3Host(const QString& value) {
    setHost(pop3Host_, value, QStringLiteral("Pop3Host"), kBadPop3Host);
}

void clsSendMail::setSMTPHost(const QString& value) {
    setHost(smtpHost_, value, QStringLiteral("RemoteHost"), kBadSmtpHost);
}

// ---- the error collection ----

void clsSendMail::AddError(const QString& text) {
    // A text already present in any letter case is not added again, so each error appears once.
    for (const QString& e : errors_)
        if (e.compare(text, Qt::CaseInsensitive) == 0)
            return;
    errors_ << text;
}

void clsSendMail::RemoveError(const QString& text) {
    errors_.removeIf([&](const QString& e) { return e.compare(text, Qt::CaseInsensitive) == 0; });
}

void clsSendMail::RaiseSendFailed() {
    if (raising_)
        return; // a failure while the last one is being reported: that report stands
    raising_ = true;
    QString explanation;
    for (const QString& e : errors_)
        explanation += e + QStringLiteral("\r\n");
    // SendFailed is emitted unless a send is in progress whose outcome was already reported;
    // either way outcome_ ends up true.
    if (!(inSend_ && outcome_)) {
        outcome_ = true;
        emit SendFailed(explanation);
    }
    if (!socketClosed())
        CloseConnection();
    // Afterwards the abort flag is set and the errors are cleared, so a later attempt starts with
    // none.
    AbortFlag = true;
    errors_.clear();
    raising_ = false;
}

void clsSendMail::emitStatus(const QString& text) {
    // The last status text is kept as well as emitted.
    lastStatus_ = text;
    emit Status(text);
}

// ---- checks and lookups ----

QString clsSendMail::GetContentType(const QString& fileName, const QString& defaultType) const {
    return SendMailEncoders::GetContentType(fileName, defaultType);
}

QString clsSendMail::GetIPAddress(const QString& hostName) const {
    return SendMailChecks::GetIPAddress(hostName);
}

QString clsSendMail::GetIPHost() const {
    return SendMailChecks::GetIPHost();
}

bool clsSendMail::IsValidEmailAddress(const QString& address) const {
    return SendMailChecks::IsValidEmailAddress(address);
}

QString clsSendMail::DecodeBase64String(const QString& text) const {
    return SendMailEncoders::DecodeBase64String(text);
}

QString clsSendMail::MXQuery(const QString& domain) {
    const QString d = domain.trimmed();
    emitStatus(d.isEmpty() ? QStringLiteral("Performing MX Query")
                           : QStringLiteral("Performing MX Query, Domain: ") + d);
    try {
        return modMXQuery::QueryMx(d);
    } catch (const VbError& e) {
        emitStatus(e.description());
        return {};
    }
}

bool clsSendMail::Ping(QString& address, QString& roundTripTime, QString& dataSize, bool& dataMatch) const {
    // A name is resolved first; when it has no address the ping fails at once.
    const QString target =
        SendMailChecks::IsIpAddress(address) ? address : SendMailChecks::GetIPAddress(address);
    if (target.isEmpty())
        return false;
    // 32 random bytes from 1 to 255 contain no NUL, which matters because the reply is cut at its
    // first NUL before the comparison.
    QByteArray data(32, Qt::Uninitialized);
    for (char& c : data)
        c = static_cast<char>(QRandomGenerator::global()->bounded(1, 256));
    const std::optional<SendMailPing::EchoReply> reply =
        SendMailPing::Echo(static_cast<quint32>(SendMailChecks::IpToLong(target)), data, 255);
    if (!reply)
        return false;
    roundTripTime = QString::number(reply->roundTripMs);
    address = reply->address;
    dataSize = QString::number(reply->data.size()) + QStringLiteral(" bytes");
    const qsizetype nul = reply->data.indexOf('\0');
    const QByteArray echoed = nul < 0 ? reply->data : reply->data.left(nul);
    // dataMatch is left unchanged when nothing was echoed; the case-insensitive compare treats
    // bytes that differ only in ASCII letter case as equal.
    if (!echoed.isEmpty())
        dataMatch = echoed.compare(data, Qt::CaseInsensitive) == 0;
    // address is overwritten with the replier's either way; the result is true only when that text
    // equals the target.
    return reply->address == target;
}
