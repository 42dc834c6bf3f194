/*
 * Starts every outgoing mail send. StartMailSend refuses a second send while the transport is
 * active, loads the mail values through LoadMailSettings, and checks the addresses and the port.
 * It then hands the send to the single MailTransport, which carries it on in its own events. A
 * failure before that hand-over ends the handle at once as failed. A failure after it goes through
 * failStart, which also stops the timer and lets the transport abandon the send. AbandonMailSend
 * lets a caller end its own send while it is still the transport's current one.
 */
#include "mail/modMail.h"

#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/SecretStore.h"
#include "core/VbError.h"
#include "core/clsLanguages.h"
#include "core/modGeneralLog.h"
#include "core/modSettings.h"
#include "mail/MailHooks.h"
#include "mail/MailTransport.h"
#include "mail/MailValues.h"
#include "platform/MessageBox.h"

namespace modMail {

namespace {
// Every mail value is read from this one section of the machine settings; only Encoding is a
// per-user setting.
const QString kSection = QStringLiteral("Settings");

QString machineSetting(const QString& key, const QString& def) {
    return modSettings::GetMachineSetting(AppProductName, kSection, key, def);
}

// A stored flag read as a Boolean: a number (not 0 is true) or the word True or False.
bool flagSetting(const QString& key) {
    // A missing value reads as "0", so an unset flag is false; "True" and "False" match in any
    // case, " 1 " gives true after trimming, and text such as "yes" raises VbError 13.
    const QString text = machineSetting(key, QStringLiteral("0")).trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        throw VbError(13, QStringLiteral("Type mismatch"), QStringLiteral("modMail"));
    return value != 0;
}

QString trueFalse(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// An address goes into "MAIL FROM:<...>" and "RCPT TO:<...>": nothing may end the
// command or the angle brackets early.
void checkAddress(const QString& address) {
    for (QChar c : address)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('<') ||
            c == QLatin1Char('>') || c == QChar(0))
            throw VbError(5,
                          QStringLiteral("The e-mail address holds a character that is not allowed "
                                         "(line break, \"<\" or \">\")"),
                          QStringLiteral("modMail"));
}

MailSendHandle ended(MailSendHandle send) {
    // MailSucceeded is set before MailDone, so whoever sees MailDone finds the result already in
    // place.
    send->MailSucceeded = false;
    send->MailDone = true;
    return send;
}
} // namespace

// A start that failed after the send had begun: the transport lets it go as failed.
static MailSendHandle failStart(const MailSendHandle& send, const QString& statusText) {
    ShowMailStatus(statusText, send->MailTestMode);
    MailTransport* transport = MailTransport::instance();
    transport->stopMailTimer();
    transport->abandon(send);
    return ended(send);
}

qint64 PortNumber(const QString& text) {
    qint64 value = 0;
    qsizetype i = 0;
    // Digits are read after leading blanks up to the first other character: "  25x" gives 25 and
    // "" gives 0. Once the value passes 0x7FFFFFFF it returns at once, so a long run of digits
    // cannot overflow and still reads as too large for a port.
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > 0x7FFFFFFF)
            return value;
    }
    return value;
}

QString EncodingSetting() {
    return modSettings::GetUserSetting(AppProductName, kSection, QStringLiteral("Encoding"),
                                       QStringLiteral("MIME"));
}

void ShowMailStatus(const QString& text, bool testMode) {
    MailHooks::statusBar(text);
    if (!testMode)
        MailHooks::progressStatus(text);
}

bool SendActive() {
    return MailTransport::instance()->isActive();
}

void AbandonMailSend(const MailSendHandle& send) {
    if (!send || send->MailDone)
        return;
    MailTransport* transport = MailTransport::instance();
    // Only the transport's current, active send is abandoned, so a stale handle from an earlier
    // run cannot end a later send.
    if (transport->currentSend() != send || !transport->isActive())
        return;
    const QString text = QStringLiteral("Mail send cancelled");
    modGeneral::LogEvent(text);
    MailHooks::statusBar(text);
    transport->abandon(send);
}

void LoadMailSettings(bool testMode) {
    if (testMode) {
        MailTo = machineSetting(QStringLiteral("txtEmailTo"), QString());
    } else {
        // A backup mail goes to the current destination of the loaded set, and the index is
        // checked against kMaxDestinations before it is used.
        const int slot = LoadedSet.CurrentDestination;
        if (slot < 0 || slot > kMaxDestinations)
            throw VbError(9, QStringLiteral("Subscript out of range"), QStringLiteral("modMail"));
        MailTo = LoadedSet.Destinations.at(static_cast<size_t>(slot)).EmailID;
    }
    MailFrom = machineSetting(QStringLiteral("txtEmailFrom"), QString());
    MailServer = machineSetting(QStringLiteral("txtServer"), QString());
    MailPort = machineSetting(QStringLiteral("txtPort"), QStringLiteral("25"));
    MailUserName = machineSetting(QStringLiteral("txtUsername"), QString());
    // SecretStore turns the stored txtPassword2 text back into the password; it is the only value
    // left out of the log below.
    MailPassword = SecretStore::recover(machineSetting(QStringLiteral("txtPassword2"), QString()));
    MailUseAuth = flagSetting(QStringLiteral("chkAuth"));
    MailUseSsl = flagSetting(QStringLiteral("chkSSL"));

    modGeneral::LogEvent(QStringLiteral("To: ") + MailTo);
    modGeneral::LogEvent(QStringLiteral("From: ") + MailFrom);
    modGeneral::LogEvent(QStringLiteral("Server: ") + MailServer);
    modGeneral::LogEvent(QStringLiteral("Port: ") + MailPort);
    modGeneral::LogEvent(QStringLiteral("Username: ") + MailUserName);
    modGeneral::LogEvent(QStringLiteral("Auth: ") + trueFalse(MailUseAuth));
    modGeneral::LogEvent(QStringLiteral("SSL: ") + trueFalse(MailUseSsl));
}

MailSendHandle StartMailSend(bool testMode, const QString& attachmentList) {
    auto send = std::make_shared<MailSend>();
    send->MailTestMode = testMode;
    send->MailAttachmentList = attachmentList;
    MailTransport* transport = MailTransport::instance();
    if (transport->isActive()) {
        // One send at a time: the mail values, the timer and the sockets exist once. The
        // refused send ends here and the running one goes on as it was.
        const QString text = QStringLiteral("Error: Another mail is being sent");
        modGeneral::LogEvent(text);
        MailHooks::statusBar(text);
        if (!testMode) {
            MailHooks::progressStatus(text);
            FailureReason = QStringLiteral("Another mail is being sent");
        }
        return ended(send);
    }
    try {
        LoadMailSettings(testMode);
        // Without a sender, recipient or server there is nothing to send: the user is told and
        // sent to the preferences, and the handle ends as failed without touching the transport.
        if (MailFrom.isEmpty() || MailTo.isEmpty() || MailServer.isEmpty()) {
            MsgBox::show(Languages.getMessages(QStringLiteral("MSG_EMAIL")), MsgBox::vbOKOnly, AppTitle);
            MailHooks::showPreferences();
            return ended(send);
        }
        // The addresses are checked before any connection, so a bad one raises VbError 5 and never
        // reaches the transport.
        checkAddress(MailFrom);
        checkAddress(MailTo);
        const qint64 port = PortNumber(MailPort);
        // Example: "70000" gives 70000, above 65535, and raises VbError 380 before the cast to
        // quint16 below could wrap it.
        if (port > 65535)
            throw VbError(380, QStringLiteral("Invalid property value"), QStringLiteral("modMail"));

        ShowMailStatus(QStringLiteral("Connecting..."), testMode);
        // The send becomes the transport's before its timer starts and its connection opens; the
        // handle goes back at once while the send goes on in the transport's events.
        transport->begin(send);
        transport->startMailTimer();
        if (MailUseSsl) {
            ShowMailStatus(QStringLiteral("Connecting to ") + MailServer + QLatin1Char(':') + MailPort +
                               QStringLiteral(" using TLS"),
                           testMode);
            transport->connectSecure(MailServer, static_cast<quint16>(port));
        } else {
            transport->connectPlain(MailServer, static_cast<quint16>(port));
        }
        return send;
    } catch (const VbError& e) {
        const QString text =
            QStringLiteral("ERROR: ") + QString::number(e.number()) + QLatin1Char(' ') + e.description();
        modGeneral::LogEvent(text);
        // Only VbError 5, the error checkAddress raises, puts its description into FailureReason,
        // and only for a backup mail.
        if (!testMode && e.number() == 5)
            FailureReason = e.description();
        return failStart(send, text);
    } catch (const std::exception& e) {
        // Any other exception ends the send the same way, with 0 as the error number in the status
        // text.
        return failStart(send, QStringLiteral("ERROR: 0 ") + QString::fromUtf8(e.what()));
    }
}

} // namespace modMail
