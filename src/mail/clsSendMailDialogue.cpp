// The mail class: connection, POP3 log-in, SMTP dialogue, waits and the socket's
// notifications.
#include "mail/clsSendMail.h"

#include "core/Globals.h"
#include "core/VbError.h"
#include "core/WaitUntil.h"
#include "mail/SendMailEncoders.h"
#include "mail/SendMailTexts.h"
#include "platform/TextCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

namespace {
using namespace SendMailTexts;

// A time-out goes into the error collection like any other text, so repeated time-outs within one
// send appear there only once.
const QString kTimeout = QStringLiteral("Timeout occurred: The SMTP Host did not respond to the request");
const QString kPop3Timeout = QStringLiteral("Timeout occurred: The POP3 Host did not respond to the request");
const QString kLoginFailed = QStringLiteral("Host Login Failed!");
const QString kUnsafeCommand = QStringLiteral("A command held a line break and was not sent");
const QString kReplyTooLong = QStringLiteral("The server's reply is too long");
const QByteArray kCrLf = QByteArrayLiteral("\r\n");
// This is how many unwritten bytes the socket may still hold before flowControl lets more data be
// queued, so a large message does not pile up in the socket's buffer.
constexpr qint64 kAfterAttachment = 4096;

// Marks a step of the dialogue as running for as long as the object lives.
class Running {
public:
    // The constructor sets the flag and the destructor clears it. Every way out of the scope
    // therefore leaves the flag false again, including an early return after a failed command and
    // an exception.
    explicit Running(bool& flag) : flag_(flag) { flag_ = true; }
    ~Running() { flag_ = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    bool& flag_;
};
} // namespace

// ---- socket helpers ----

bool clsSendMail::socketConnected() const {
    // A missing socket counts as not connected. A connect still in progress is neither connected
    // nor closed.
    return sckMail && sckMail->state() == QAbstractSocket::ConnectedState;
}

bool clsSendMail::socketClosed() const {
    // A missing socket counts as closed. The states in between, such as host lookup, connecting
    // and closing, are neither closed nor connected, so ConnectToHost resets them explicitly.
    return !sckMail || sckMail->state() == QAbstractSocket::UnconnectedState;
}

void clsSendMail::closeSocket() {
    if (!sckMail)
        return;
    // A graceful disconnect is tried first and given up to one second. The abort then drops
    // whatever is left, including a socket that never connected.
    if (sckMail->state() == QAbstractSocket::ConnectedState) {
        sckMail->disconnectFromHost(); // what was written still goes out
        waitUntil([this] { return !sckMail || sckMail->state() == QAbstractSocket::UnconnectedState; }, 1000);
    }
    if (sckMail)
        sckMail->abort();
    // The per-connection state is reset, so the next connect starts without a stale error, half a
    // reply or a connected flag from this one.
    socketError_ = false;
    incoming_.clear();
    ConnectedFlag = false;
}

void clsSendMail::pumpEvents() {
    // Runs pending events for at most 10 ms, so queued socket notifications and reply handling can
    // happen between steps.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void clsSendMail::writeBytes(const QByteArray& bytes) {
    // Writes are dropped when the socket is not connected. The missing reply then shows up in the
    // following wait.
    if (socketConnected())
        sckMail->write(bytes);
}

bool clsSendMail::SendCommand(const QString& text) {
    // A CR, LF or NUL would end the command line early and make the rest a separate command on the
    // wire. Such a command is refused and the send ends at once.
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0))) {
        AddError(kUnsafeCommand);
        AbortFlag = true; // stop at once, as after a refusal
        RaiseSendFailed();
        return false;
    }
    writeBytes(TextCodec::passwordBytes(text) + kCrLf);
    return true;
}

// ---- waits ----

bool clsSendMail::WaitForReply(const bool& flag, qint32 seconds, bool report) {
    // A time-out below one second returns false without a report. send() turns such a silent end
    // into a time-out once it finishes.
    if (seconds < 1)
        return false;
    if (flag)
        return true;
    // The wait also ends when AbortFlag is set. That case returns false unreported, because
    // whatever set the flag has already reported.
    waitUntil([&] { return flag || AbortFlag; }, seconds * 1000);
    if (flag)
        return true;
    if (AbortFlag)
        return false;
    if (report)
        RaiseTimeout();
    return false;
}

void clsSendMail::RaiseTimeout() {
    AddError(kTimeout);
    RaiseSendFailed();
}

// Waits until the socket holds at most limit bytes still to write. Every change of that
// count starts the time-out again; MessageTimeout seconds without a change end the send.
bool clsSendMail::drainTo(qint64 limit) {
    if (!sckMail)
        return false;
    QElapsedTimer quiet;
    quiet.start();
    qint64 last = sckMail->bytesToWrite();
    while (last > limit) {
        if (AbortFlag || !socketConnected() || ProcessEnding)
            return false;
        // The time left is measured from the last change of the pending count. For example, with
        // MessageTimeout 60 and the count last changing 45 seconds ago, this wait lasts at most 15
        // seconds.
        const qint64 left = qint64(messageTimeout_) * 1000 - quiet.elapsed();
        if (left <= 0) {
            RaiseTimeout();
            return false;
        }
        // The wait wakes on any change of the count, not only on reaching the limit, so the quiet
        // timer can restart.
        waitUntil([&] { return AbortFlag || !sckMail || sckMail->bytesToWrite() != last; }, int(left));
        // The socket may be deleted while events run during the wait.
        if (!sckMail)
            return false;
        const qint64 now = sckMail->bytesToWrite();
        if (now != last) {
            last = now;
            quiet.restart();
        }
    }
    // Reaching the limit still fails if an abort arrived in the meantime.
    return !AbortFlag;
}

bool clsSendMail::flowControl() {
    return drainTo(kAfterAttachment);
}

// ---- connection ----

bool clsSendMail::Connect() {
    // Keeps the connection open after each send, so send() skips its closing step until Disconnect
    // clears this again.
    KeepOpen = true;
    return ConnectToHost();
}

void clsSendMail::Disconnect() {
    KeepOpen = false;
    CloseConnection();
}

bool clsSendMail::connectAttempts(bool pop3) {
    // The POP3 attempt uses pop3Host_ and pop3Port_. The SMTP attempt uses smtpHost_ and
    // smtpPort_, narrowed to 16 bits.
    const QString host = pop3 ? pop3Host_ : smtpHost_;
    const quint16 port = pop3 ? pop3Port_ : static_cast<quint16>(smtpPort_);
    // ConnectRetry bounds the attempts, and each waits up to ConnectTimeout seconds. With the
    // defaults 4 and 40, connecting can take about 160 seconds.
    for (qint32 attempt = 0; attempt < connectRetry_; ++attempt) {
        if (socketConnected()) {
            ConnectedFlag = true;
            break;
        }
        if (!pop3)
            ConnectedFlag = false;
        if (socketClosed()) {
            // A fresh connect starts with no leftover error, reply bytes or earlier connect
            // notification.
            socketError_ = false;
            incoming_.clear();
            connectSeen_ = false;
            sckMail->connectToHost(host, port);
        }
        // A POP3 server may greet, answer and close again between two looks at
        // ConnectedFlag: the wait ends on the connect itself.
        connectSeen_ = connectSeen_ || ConnectedFlag;
        // A failed wait is not reported here; the caller judges the outcome from the flags.
        if (WaitForReply(connectSeen_, connectTimeout_, false))
            break;
        if (AbortFlag)
            return false;
        // After a socket error the socket is reset, so the next round can connect again.
        if (socketError_)
            closeSocket();
        if (!pop3)
            pumpEvents();
    }
    // Returns false only on an abort. Whether a connection came about is checked by the caller
    // through the flags.
    return true;
}

bool clsSendMail::ConnectToHost() {
    try {
        // A connection kept open by Connect is reused as it is.
        if (socketConnected())
            return true;
        if (!socketClosed()) {
            closeSocket();
            pumpEvents();
        }
        if (smtpHost_.isEmpty()) {
            // With no SMTP host set, the result of MXQuery for an empty domain becomes the host.
            // It stays in smtpHost_ for later sends.
            smtpHost_ = MXQuery(QString());
            if (smtpHost_.isEmpty()) {
                AddError(kBadSmtpHost);
                RaiseSendFailed();
                return false;
            }
        }

        // With POP3 authentication, a POP3 log-in runs first over the same socket and is closed
        // again before SMTP starts.
        if (usePopAuth_) {
            emitStatus(QStringLiteral("Connecting to POP3 Server (") + pop3Host_ + QStringLiteral(")..."));
            AbortFlag = false;
            ConnectedFlag = false;
            Pop3Done = false;
            Pop3Step = 0;
            if (pop3Host_.isEmpty()) {
                AddError(kBadPop3Host);
                RaiseSendFailed();
                return false;
            }
            {
                // The POP3 replies drive the USER, PASS and QUIT steps only while this scope
                // lasts.
                const Running running(pop3LoginRunning_);
                if (!connectAttempts(true))
                    return false;
                // The outcome is judged by Pop3Done below, not by what this wait returns.
                WaitForReply(Pop3Done, connectTimeout_, false);
                closeSocket();
            }
            pumpEvents();
            if (AbortFlag)
                return false;
            if (!Pop3Done) { // no connection or no answer: the log-in did not happen
                AddError(kPop3Timeout);
                RaiseSendFailed();
                return false;
            }
            emitStatus(QStringLiteral("POP3 Authentication Successful..."));
        }

        // Every SMTP flag starts cleared, so no reply from the POP3 exchange or an earlier
        // connection can satisfy the waits below.
        ReplyOkFlag = false;
        DataReadyFlag = false;
        AuthLoginOffered = false;
        AuthAcceptedFlag = false;
        AbortFlag = false;
        ConnectedFlag = false;
        if (!socketClosed()) {
            closeSocket();
            pumpEvents();
        }
        pumpEvents();
        emitStatus(QStringLiteral("Connecting to SMTP Server (") + smtpHost_ + QStringLiteral(")..."));
        if (!connectAttempts(false))
            return false;
        pumpEvents();
        // Waits for the server's greeting, which handleReply turns into ReplyOkFlag.
        WaitForReply(ReplyOkFlag, connectTimeout_, false);
        if (AbortFlag)
            return false; // already reported
        // A missing greeting or a dropped connection counts as a time-out.
        if (!socketConnected() || !ConnectedFlag || !ReplyOkFlag) {
            RaiseTimeout();
            return false;
        }

        emitStatus(QStringLiteral("Initializing Communications..."));
        ReplyOkFlag = false;
        // The part of the sender after the at sign goes into HELO or EHLO. For example, "x@host"
        // gives "EHLO host" with authentication and "HELO host" without it. A sender without an at
        // sign is sent whole.
        const QString sender = SendMailEncoders::StripLineBreaks(from_);
        const qsizetype at = sender.indexOf(QLatin1Char('@'));
        const QString domain = at < 0 ? sender : sender.mid(at + 1);
        // Only EHLO makes the server list its extensions, which is how an AUTH LOGIN offer becomes
        // visible.
        if (!SendCommand((useAuth_ ? QStringLiteral("EHLO ") : QStringLiteral("HELO ")) + domain))
            return false;
        if (!WaitForReply(ReplyOkFlag, connectTimeout_, true))
            return false;
        if (useAuth_) {
            // The whole EHLO reply has been read: it offers AUTH LOGIN or it does not.
            if (AuthLoginOffered) {
                emitStatus(QStringLiteral("Sending Login Authentication..."));
                // SASL names its mechanisms in capitals, and some servers compare them exactly.
                bool accepted = false;
                {
                    const Running running(authLoginRunning_);
                    if (!SendCommand(QStringLiteral("AUTH LOGIN")))
                        return false;
                    // Waits a fixed five seconds for the 235 that ends the log-in. handleReply
                    // answers the username and password prompts that come in between.
                    accepted = WaitForReply(AuthAcceptedFlag, 5, false);
                }
                if (accepted) {
                    emitStatus(QStringLiteral("Host Login OK!"));
                    if (AbortFlag)
                        return false;
                } else {
                    emitStatus(kLoginFailed);
                    AddError(kLoginFailed);
                    RaiseSendFailed();
                    return false;
                }
            } else {
                emitStatus(QStringLiteral("Login Not Supported by Host, Continuing..."));
            }
        }
        return true;
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Connect error: ") +
                             (dynamic_cast<const VbError*>(&e) ? static_cast<const VbError&>(e).description()
                                                               : QString::fromUtf8(e.what()));
        emitStatus(text);
        AddError(text);
        RaiseSendFailed();
        return false;
    }
}

void clsSendMail::CloseConnection() {
    // QUIT is sent only over a live connection and given two seconds for its 221. The socket is
    // closed either way.
    if (!socketClosed())
        emitStatus(QStringLiteral("Closing Connection..."));
    if (socketConnected()) {
        ReplyOkFlag = false;
        writeBytes(QByteArrayLiteral("QUIT\r\n"));
        WaitForReply(ReplyOkFlag, 2, false);
    }
    closeSocket();
    pumpEvents();
}

// ---- send ----

bool clsSendMail::sendRecipients(const QStringList& list, bool trim) {
    // Each address gets its own RCPT TO and must be accepted before the next is sent. The first
    // refusal or time-out stops the whole send.
    for (const QString& entry : list) {
        ReplyOkFlag = false;
        if (!SendCommand(QStringLiteral("RCPT TO: <") + (trim ? entry.trimmed() : entry) +
                         QStringLiteral(">")))
            return false;
        if (!WaitForReply(ReplyOkFlag, messageTimeout_, true) || AbortFlag)
            return false;
    }
    return true;
}

void clsSendMail::send() {
    // A send started from inside one of this object's own signals saves the outer send's flag and
    // restores it at the end.
    const bool outerSend = inSend_;
    inSend_ = true;
    outcome_ = false;
    try {
        [&] {
            // Multipart MIME applies only with EncodeType 0 and at least one attachment.
            const bool multipart = encodeType_ == 0 && !attachments_.isEmpty();
            if (from_.isEmpty())
                AddError(kBadSender);
            if (asHtml_ && encodeType_ == 1)
                AddError(QStringLiteral("Sending HTML requires MIME encoding"));
            if (recipients_.isEmpty() && cc_.isEmpty() && bcc_.isEmpty())
                AddError(QStringLiteral("No Recipient E-mail Address Specified"));
            if (recipients_.size() + cc_.size() + bcc_.size() > maxRecipients_)
                AddError(QStringLiteral("Too many recipients"));
            // The display-name lists are padded or cut to the length of their address lists, so
            // names pair with addresses by position. For example, two recipients and one name give
            // a second, empty name.
            recipientNames_.resize(recipients_.size());
            ccNames_.resize(cc_.size());
            // Errors from earlier property checks and those found here are reported together, in
            // one SendFailed, before any connection is made.
            if (!errors_.isEmpty()) {
                RaiseSendFailed();
                return;
            }

            bool linked = false;
            if (!attachments_.isEmpty())
                linked = SendMailEncoders::LinkEmbeddedImages(
                    message_, asHtml_ ? attachmentNames_ : QStringList(), embedded_);
            // The size estimate is taken before connecting, so the progress percentages are ready
            // when the first bytes go out.
            EstimatedSize = EstimateMessageSize();
            AbortFlag = false;
            // A connection kept open by Connect is reused. Otherwise ConnectToHost reports its own
            // failures.
            if (!socketConnected() && !ConnectToHost())
                return;

            BytesSent = 0;
            emitStatus(QStringLiteral("Sending Sender Information..."));
            ReplyOkFlag = false;
            if (!SendCommand(QStringLiteral("MAIL FROM: <") + SendMailEncoders::StripLineBreaks(from_) +
                             QStringLiteral(">")))
                return;
            if (!WaitForReply(ReplyOkFlag, messageTimeout_, true) || AbortFlag)
                return;

            emitStatus(QStringLiteral("Sending Recipient Information..."));
            if (!sendRecipients(recipients_, false) || !sendRecipients(cc_, false) ||
                !sendRecipients(bcc_, true))
                return;

            emitStatus(QStringLiteral("Sending Message..."));
            // The server accepts DATA with 354, which sets DataReadyFlag rather than ReplyOkFlag.
            DataReadyFlag = false;
            if (!SendCommand(QStringLiteral("DATA")))
                return;
            if (!WaitForReply(DataReadyFlag, messageTimeout_, true) || AbortFlag)
                return;

            // Cleared before the body, so only the reply to the closing dot can satisfy the last
            // wait.
            ReplyOkFlag = false;
            if (!sendMessageData(multipart, linked))
                return;
            ReplyOkFlag = false;
            // A line holding only a dot ends the message data, and the server's reply to it
            // confirms acceptance.
            writeBytes(QByteArrayLiteral(".\r\n"));
            if (!WaitForReply(ReplyOkFlag, messageTimeout_, true) || AbortFlag)
                return;

            emit Progress(100);
            emitStatus(QStringLiteral("Transmission Complete..."));
            if (!KeepOpen)
                CloseConnection();
            // Set before the signal, so the end check below sees that an outcome went out.
            outcome_ = true;
            emit SendSuccesful();
        }();
    } catch (const std::exception& e) {
        AddError(dynamic_cast<const VbError*>(&e) ? static_cast<const VbError&>(e).description()
                                                  : QString::fromUtf8(e.what()));
        RaiseSendFailed();
    }
    // Every send ends with exactly one outcome: a wait that ended without a report (a
    // time-out of 0 seconds) counts as a time-out.
    if (!outcome_) {
        AddError(kTimeout);
        RaiseSendFailed();
    }
    inSend_ = outerSend;
}

// ---- the socket's notifications ----

void clsSendMail::sckMail_Connect() {
    // Also sets connectSeen_, which stays set even when a quick close clears ConnectedFlag again.
    ConnectedFlag = true;
    connectSeen_ = true;
}

void clsSendMail::sckMail_Close() {
    ConnectedFlag = false;
}

void clsSendMail::sckMail_DataArrival() {
    if (!sckMail)
        return;
    // The bytes are buffered in incoming_, which splits them into complete replies. A partial
    // reply waits there for the rest.
    incoming_.append(sckMail->readAll());
    // Replies are handled from the event loop, never inside the socket's own notification,
    // so the waits they start can receive the next reply.
    if (!handlingScheduled_) {
        handlingScheduled_ = true;
        // One queued call handles every reply buffered by the time it runs. Data arriving before
        // then is only appended.
        QMetaObject::invokeMethod(this, &clsSendMail::handleReplies, Qt::QueuedConnection);
    }
}

void clsSendMail::sckMail_SendProgress(qint64 bytes) {
    // BytesSent accumulates across the whole message. For example, 25,000 bytes sent of an
    // estimated 100,000 gives 25 percent, capped at 100 when the estimate falls short.
    BytesSent += bytes;
    SendProgressFlag = true;
    qint32 percent = 0;
    if (EstimatedSize > 0)
        percent = std::min<qint32>(
            100, static_cast<qint32>(std::lround(static_cast<float>(BytesSent) /
                                                 static_cast<float>(EstimatedSize) * 100.0f)));
    // Progress fires only when the rounded percentage changes.
    if (percent != LastPercent) {
        LastPercent = percent;
        if (socketConnected())
            emit Progress(percent);
    }
    BytesRemaining = sckMail ? sckMail->bytesToWrite() : 0;
}

void clsSendMail::sckMail_Error() {
    // Only errors flagged in socketError_ are reported here; other error notifications are
    // ignored.
    if (!socketError_ || !sckMail)
        return;
    AddError(sckMail->errorString());
    RaiseSendFailed();
}

void clsSendMail::handleReplies() {
    handlingScheduled_ = false;
    while (incoming_.hasReply())
        handleReply(incoming_.takeReply());
    // A reply that outgrows the reader's limit ends the send instead of being buffered further.
    if (incoming_.overflowed()) {
        incoming_.clear();
        AddError(kReplyTooLong);
        RaiseSendFailed();
    }
}

void clsSendMail::handleReply(const QString& reply) {
    QString text = reply;
    // Trailing CR and LF are removed, so the text can be reported as a single error line.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    // The first three characters pick the case. Upper-casing lets POP3's +OK match in any case and
    // catches -ERR as "-ER".
    const QString code = text.left(3).toUpper();
    // 221 answers QUIT, and 251 accepts a recipient that will be forwarded.
    if (code == QLatin1String("220") || code == QLatin1String("221") || code == QLatin1String("251")) {
        ReplyOkFlag = true;
    } else if (code == QLatin1String("250")) {
        ReplyOkFlag = true;
        // Any 250 line naming both "auth" and "login", in any case, counts as an offer of AUTH
        // LOGIN.
        if (text.contains(QLatin1String("auth"), Qt::CaseInsensitive) &&
            text.contains(QLatin1String("login"), Qt::CaseInsensitive))
            AuthLoginOffered = true;
    } else if (code == QLatin1String("235")) {
        AuthAcceptedFlag = true;
    } else if (code == QLatin1String("334") && authLoginRunning_) {
        // The prompt after the code is Base64. It is decoded and compared with its blanks removed.
        QString prompt = text.mid(3).trimmed();
        prompt.remove(QStringLiteral("\r\n"));
        // Servers word the prompts "Username:" or "User Name"; blanks do not count.
        QString decoded = SendMailEncoders::DecodeBase64String(prompt);
        decoded.remove(QLatin1Char(' '));
        // A prompt that names neither username nor password is answered with "*", which cancels
        // the exchange under SASL.
        QByteArray answer = QByteArrayLiteral("*");
        if (decoded.contains(QLatin1String("username"), Qt::CaseInsensitive))
            answer = TextCodec::passwordBytes(username_).toBase64();
        else if (decoded.contains(QLatin1String("password"), Qt::CaseInsensitive))
            answer = TextCodec::passwordBytes(password_).toBase64();
        writeBytes(answer + kCrLf);
    } else if (code == QLatin1String("354")) {
        DataReadyFlag = true;
    } else if (code == QLatin1String("211") || code == QLatin1String("214")) {
        // help and status texts
    } else if (code == QLatin1String("+OK") && pop3LoginRunning_) {
        // Each +OK advances the log-in. The greeting triggers USER, the next +OK triggers PASS and
        // the one after that QUIT, and the reply to QUIT sets Pop3Done, so four replies are needed
        // in all.
        switch (Pop3Step) {
        case 0:
            ++Pop3Step;
            SendCommand(QStringLiteral("USER ") + username_);
            break;
        case 1:
            ++Pop3Step;
            SendCommand(QStringLiteral("PASS ") + password_);
            break;
        case 2:
            ++Pop3Step;
            SendCommand(QStringLiteral("QUIT"));
            break;
        default:
            Pop3Done = true;
            Pop3Step = 0;
            break;
        }
    } else if (code == QLatin1String("-ER")) {
        // A POP3 refusal sets AbortFlag, which ends ConnectToHost's waits without a second report.
        Pop3Done = false;
        Pop3Step = 0;
        AbortFlag = true;
        AddError(text);
        RaiseSendFailed();
    } else {
        // Any other reply is collected as an error and reported, including a refusal code.
        AddError(text);
        RaiseSendFailed();
    }
}
