/*
 * Runs one SMTP send at a time over a plain or TLS socket, driven by socket signals and a timer.
 * begin() marks a send active, and connectPlain or connectSecure opens the socket. Each reply then
 * moves a Step state machine through HELO/EHLO, optional STARTTLS, optional AUTH LOGIN, MAIL FROM,
 * RCPT TO and DATA. pumpMessage streams a MailMessage::DataSource into the socket with the dot
 * rule, while the send buffer stays below a high-water mark. The send ends through fail, refuse,
 * the time-out, abandon or the final 250, each of which calls endSend to mark the shared handle
 * done.
 */
#include "mail/MailTransport.h"

#include "core/Globals.h"
#include "core/VbError.h"
#include "core/modGeneralLog.h"
#include "core/xfileExists.h"
#include "mail/MailHooks.h"
#include "mail/MailValues.h"
#include "mail/modMail.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/SocketSendQueue.h"
#include "platform/TextCodec.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

namespace {
// QPointer clears itself when the transport is destroyed, so instance() creates a new one
// afterwards instead of returning a dangling pointer.
QPointer<MailTransport>& theInstance() {
    static QPointer<MailTransport> instance;
    return instance;
}

void resetTransport() {
    if (MailTransport* t = theInstance())
        t->reset();
}
// The comma expression registers resetTransport once during static initialization; the bool only
// carries that side effect.
const bool registered = (RegisterProcessStateReset(resetTransport), true);

const QByteArray kCrLf = QByteArrayLiteral("\r\n");
// The message data is encoded while the socket has less than this to send.
constexpr qint64 kHighWater = 256 * 1024;
// With the default 1000 ms interval, each step of the session gets 30 seconds.
constexpr int kTimeOutTicks = 30;
// The answer to the end of the message may take what the mail standard allows a server
// for it: ten minutes (the server checks and stores the message meanwhile).
constexpr int kEndOfDataTicks = 600;

QString withoutLineEnd(QString text) {
    // Removes any run of trailing CR and LF characters, so "250 OK\r\n" becomes "250 OK".
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}
} // namespace

MailTransport* MailTransport::instance() {
    QPointer<MailTransport>& instance = theInstance();
    // Created on first use and parented to the application object when one exists; created before
    // it, the transport has no parent.
    if (!instance) {
        instance = new MailTransport; // owned by the application object
        if (QCoreApplication::instance())
            instance->setParent(QCoreApplication::instance());
    }
    return instance;
}

MailTransport::MailTransport() {
    mailTimer_.setInterval(1000);
    connect(&mailTimer_, &QTimer::timeout, this, &MailTransport::mailTimer_Timer);
}

MailTransport::~MailTransport() {
    // Detaches the sockets' signals first, so nothing they emit while being destroyed as children
    // reaches this object.
    for (QTcpSocket* s :
         {static_cast<QTcpSocket*>(winsock2_.data()), static_cast<QTcpSocket*>(winSsl_.data())})
        if (s)
            s->disconnect(this);
}

void MailTransport::setMailTimerInterval(int ms) {
    mailTimer_.setInterval(ms);
}

void MailTransport::startMailTimer() {
    // Each start restarts the allowance and the progress markers; -1 in unsentAtTick_ means
    // nothing has been measured yet.
    MailTimerTicks = 0;
    writtenSinceTick_ = 0;
    unsentAtTick_ = -1;
    mailTimer_.start();
}

void MailTransport::stopMailTimer() {
    mailTimer_.stop();
}

void MailTransport::reset() {
    // The hooks are cleared before the sockets close, so the sendEnded call from CloseMailSockets
    // reaches no handler.
    MailHooks::clear(); // the windows that installed them are gone
    CloseMailSockets();
    // Marks any active send as failed and done before the handle is dropped.
    endSend(false);
    send_.reset();
    mailTimer_.setInterval(1000);
    // Restores the timer interval and the implicit-TLS port to their defaults.
    implicitTlsPort_ = 465;
}

// ---------------------------------------------------------------------------------------
// Connecting

void MailTransport::connectPlain(const QString& host, quint16 port) {
    // Any previous socket is closed and detached first, so its late events cannot reach the new
    // connection.
    CloseMailSockets();
    step_ = Step::Connecting;
    startTls_ = false;
    connected_ = false;
    host_ = host;
    replies_.clear();
    auto* socket = new QTcpSocket(this);
    winsock2_ = socket;
    connect(socket, &QTcpSocket::connected, this, &MailTransport::Winsock2_Connect);
    // The lambda passes the socket along, so DataArrival can drop data from a socket that is no
    // longer the session.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { DataArrival(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 n) {
        writtenSinceTick_ += n;
        pumpMessage();
    });
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError error) {
                modGeneral::LogEvent(QStringLiteral("Winsock Error: (") + QString::number(int(error)) +
                                     QStringLiteral(") ") + socket->errorString());
                // Only an error on the current plain socket before it connected, during an active
                // send, ends the send early. Later errors are only logged and are left to a reply
                // or the time-out.
                if (socket == winsock2_ && !connected_ && active_)
                    connectFailed(socket->errorString());
            });
    socket->connectToHost(host, port);
}

void MailTransport::connectSecure(const QString& host, quint16 port) {
    CloseMailSockets();
    step_ = Step::Connecting;
    // Any port other than implicitTlsPort_ (465 by default) means STARTTLS: connect in clear, then
    // upgrade after EHLO. On that port TLS starts with the first byte.
    startTls_ = port != implicitTlsPort_;
    connected_ = false;
    host_ = host;
    replies_.clear();
    auto* socket = new QSslSocket(this);
    winSsl_ = socket;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // TLS 1.2 or later with the server certificate verified; a failed verification arrives at
    // winSSL_SslErrors.
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(config);
    connect(socket, &QSslSocket::connected, this, &MailTransport::winSSL_Connect);
    connect(socket, &QSslSocket::encrypted, this, &MailTransport::winSSL_Encrypted);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { DataArrival(socket); });
    connect(socket, &QSslSocket::sslErrors, this, &MailTransport::winSSL_SslErrors);
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError error) {
                winSSL_Error(int(error), socket->errorString());
            });
    const auto progressed = [this](qint64 n) {
        writtenSinceTick_ += n;
        pumpMessage();
    };
    connect(socket, &QSslSocket::bytesWritten, this, progressed);
    // Both counts are progress for the stall check, and either can free room for more message
    // data. pumpMessage only writes in the Message step.
    connect(socket, &QSslSocket::encryptedBytesWritten, this, progressed);
    if (startTls_)
        socket->connectToHost(host, port);
    else
        socket->connectToHostEncrypted(host, port);
}

void MailTransport::Winsock2_Connect() {
    connected_ = true;
    modGeneral::LogEvent(QStringLiteral("Connecting with no encryption"));
    SendMailSession(winsock2_);
}

void MailTransport::winSSL_Connect() {
    connected_ = true;
    modGeneral::LogEvent(QStringLiteral("Connecting with SSL"));
    // In STARTTLS mode the session starts on connect, just as a plain one does.
    if (startTls_) {
        // The greeting and EHLO come in clear; STARTTLS secures the session before anything else.
        SendMailSession(winSsl_);
        return;
    }
    const QString text = QStringLiteral("Creating Secure Session");
    MailHooks::statusBar(text);
    modGeneral::LogEvent(QStringLiteral("Creating secure connectiong"));
    if (!testMode())
        MailHooks::progressStatus(text);
    // With implicit TLS nothing is read yet. The greeting is handled once encrypted fires and
    // SendMailSession makes this socket the session.
    step_ = Step::TlsHandshake;
}

void MailTransport::winSSL_Encrypted() {
    if (!active_)
        return;
    const QSslCipher cipher = winSsl_->sessionCipher();
    modGeneral::LogEvent(QStringLiteral("Secure Session Connected"));
    modGeneral::LogEvent(QStringLiteral("Secure Session: ") + cipher.protocolString() + QLatin1Char(' ') +
                         cipher.name());
    status(QStringLiteral("Secure Session Connected"));
    // TlsHandshake means implicit TLS, so the session begins with the greeting. TlsUpgrade means
    // STARTTLS has completed, so EHLO is sent again over the secured link.
    if (step_ == Step::TlsHandshake) {
        SendMailSession(winSsl_);
    } else if (step_ == Step::TlsUpgrade) {
        // The timer is stopped before expect restarts it, giving the second EHLO a fresh
        // allowance.
        stopMailTimer();
        SendMailLine(QStringLiteral("EHLO ") + helloName() + QStringLiteral("\r\n"));
        expect(Step::HeloAgain);
    }
}

void MailTransport::winSSL_SslErrors(const QList<QSslError>& errors) {
    QStringList texts;
    for (const QSslError& e : errors)
        texts << e.errorString();
    const QString reason = QStringLiteral("Could not verify the certificate of ") + host_ +
                           QStringLiteral(": ") + texts.join("; ");
    // No more events from this socket; it is closed once its own signal has returned.
    if (winSsl_)
        winSsl_->disconnect(this);
    // By the time it runs, this send may have ended and another begun: it is this send's.
    QMetaObject::invokeMethod(
        this, [this, reason, send = send_] { certificateFailed(send, reason); }, Qt::QueuedConnection);
}

void MailTransport::certificateFailed(const MailSendHandle& send, const QString& reason) {
    // A queued failure whose send has already ended, or has been replaced by another, is ignored.
    if (!active_ || send_ != send)
        return;
    fail(reason);
    showBoxLater(reason, MsgBox::vbOKOnly | MsgBox::vbCritical);
}

void MailTransport::winSSL_Error(int number, const QString& description) {
    if (!active_)
        return;
    const QString text =
        QStringLiteral("Winsock Error: (") + QString::number(number) + QStringLiteral(") ") + description;
    modGeneral::LogEvent(text);
    // Once connected, handshake failures go through fail() with a specific reason. Other socket
    // errors only show status and end the send, without setting FailureReason.
    const bool handshake = number == int(QAbstractSocket::SslHandshakeFailedError) ||
                           number == int(QAbstractSocket::SslInternalError);
    // Before the connection, connectFailed gives the reason and shows its own box; returning here
    // avoids a second box.
    if (!connected_) {
        connectFailed(description);
        return;
    }
    if (handshake) {
        fail(QStringLiteral("Could not create a secure session with ") + host_ + QStringLiteral(": ") +
             description);
    } else {
        status(text);
        CloseMailSockets();
        endSend(false);
    }
    showBoxLater(text);
}

// No connection came up (refused, unknown host, no route): the send ends now with the
// system's reason rather than at the time-out.
void MailTransport::connectFailed(const QString& description) {
    const QString reason =
        QStringLiteral("Could not connect to ") + MailServer + QStringLiteral(": ") + description;
    fail(reason);
    showBoxLater(reason);
}

// The boxes of a test mail: someone pressed Test and is there to read them. A backup run
// may be unattended, so its failures go to the status, the log and FailureReason only.
// The box opens once the socket's own signal has returned.
void MailTransport::showBoxLater(const QString& text, int style) {
    if (!testMode())
        return;
    // Queued, so the modal box opens after the current signal handler has returned.
    QMetaObject::invokeMethod(
        this, [text, style] { MsgBox::show(text, style, AppTitle); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------
// The session

void MailTransport::SendMailSession(QTcpSocket* socket) {
    // Ignored when no send is active, for example a connection that completes after the send was
    // abandoned.
    if (!active_ || !socket)
        return;
    session_ = socket;
    // The encoding setting is read once per session and used later when the message is built.
    encoding_ = modMail::EncodingSetting();
    status(QStringLiteral("Connected"));
    // The greeting shares the allowance of the timer that the start began.
    step_ = Step::Greeting;
    // Calls DataArrival directly, so a greeting that arrived before this point is handled now
    // rather than waiting for another readyRead.
    DataArrival(socket);
}

QString MailTransport::helloName() {
    // Accepts 1 to 255 letters, digits, dots and hyphens. Any other local name, such as an empty
    // one or one with spaces or underscores, is replaced by "localhost".
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9.-]{1,255}$"));
    const QString name = QHostInfo::localHostName();
    return valid.match(name).hasMatch() ? name : QStringLiteral("localhost");
}

bool MailTransport::secure() const {
    // True only when the session runs on the TLS socket with encryption established; before a
    // STARTTLS upgrade completes, the log prefix stays "Standard".
    return winSsl_ && session_ == winSsl_.data() && winSsl_->isEncrypted();
}

QString MailTransport::logPrefix() const {
    return secure() ? QStringLiteral("Send SSL: ") : QStringLiteral("Send Standard: ");
}

void MailTransport::SendMailLine(const QString& text, LogForm form) {
    if (!session_)
        return;
    const QString command = withoutLineEnd(text);
    // The check runs on the text with its trailing CR/LF removed. A value holding a line break or
    // NUL, such as a configured address, fails the send instead of producing a second command
    // line.
    if (command.contains(QLatin1Char('\r')) || command.contains(QLatin1Char('\n')) ||
        command.contains(QChar(0))) {
        fail(QStringLiteral("A command holds a line break"));
        return;
    }
    // The Bare form logs only the prefix, so the encoded user name and password never reach the
    // log.
    modGeneral::LogEvent(form == LogForm::Bare ? logPrefix() : logPrefix() + text);
    // The text is written as given, with its own CRLF.
    session_->write(text.toUtf8());
}

void MailTransport::expect(Step step) {
    step_ = step;
    startMailTimer();
}

void MailTransport::DataArrival(QTcpSocket* socket) {
    if (!socket)
        return;
    // Read before the checks, so bytes from a stale socket are drained and discarded rather than
    // left in its buffer.
    const QByteArray bytes = socket->readAll();
    if (!active_ || socket != session_)
        return;
    replies_.append(bytes);
    // Several replies from one read are handled in order. The loop stops when a handler ends the
    // send, or when a step begins that must wait for a connection or handshake.
    while (active_ && replies_.hasReply() && step_ != Step::TlsUpgrade && step_ != Step::TlsHandshake &&
           step_ != Step::Connecting)
        handleReply(replies_.takeReply());
    // Reached when the reply reader's buffered reply has grown past its limit without completing.
    if (active_ && replies_.overflowed())
        refuse(QStringLiteral("Error: The server's reply is too long"),
               QStringLiteral("The reply of the mail server ") + MailServer + QStringLiteral(" is too long"));
}

void MailTransport::handleReply(const QString& reply) {
    // Every reply stops the timer, and the handler's expect starts it again for the next step.
    stopMailTimer();
    const QString shown = withoutLineEnd(reply);
    modGeneral::LogEvent(QStringLiteral("Receive: ") + shown);
    const int code = SmtpReplyReader::replyCode(reply);
    const auto refused = [&] {
        refuse(QStringLiteral("Error: ") + shown,
               QStringLiteral("The mail server ") + MailServer + QStringLiteral(" refused: ") + shown);
    };
    switch (step_) {
    case Step::Greeting:
        if (code != 220)
            return refused();
        status(QStringLiteral("Receiving Welcome Message"));
        // EHLO when authentication or STARTTLS needs the server's extensions, HELO otherwise.
        SendMailLine((MailUseAuth || startTls_ ? QStringLiteral("EHLO ") : QStringLiteral("HELO ")) +
                     helloName() + QStringLiteral("\r\n"));
        return expect(Step::Helo);
    case Step::Helo:
        if (code != 250)
            return refused();
        if (startTls_) {
            SendMailLine(QStringLiteral("STARTTLS\r\n"));
            return expect(Step::StartTls);
        }
        return proceedAfterGreeting();
    case Step::StartTls: {
        if (code != 220)
            return refused();
        // Whatever came in clear after the go-ahead is dropped, never read as a reply.
        replies_.clear();
        const QString text = QStringLiteral("Creating Secure Session");
        MailHooks::statusBar(text);
        modGeneral::LogEvent(QStringLiteral("Creating secure connectiong"));
        if (!testMode())
            MailHooks::progressStatus(text);
        step_ = Step::TlsUpgrade;
        startMailTimer();
        // winSsl_ exists here because startTls_ is set only by connectSecure.
        winSsl_->startClientEncryption();
        return;
    }
    case Step::HeloAgain:
        if (code != 250)
            return refused();
        return proceedAfterGreeting();
    case Step::Auth:
        if (code != 334)
            return refused();
        status(QStringLiteral("Sending Encoded Username"));
        // The user name is converted to bytes and Base64-encoded, as AUTH LOGIN expects.
        SendMailLine(QString::fromLatin1(TextCodec::passwordBytes(MailUserName).toBase64()) +
                         QStringLiteral("\r\n"),
                     LogForm::Bare);
        return expect(Step::User);
    case Step::User:
        if (code != 334)
            return refused();
        status(QStringLiteral("Sending Encoded Password"));
        SendMailLine(QString::fromLatin1(TextCodec::passwordBytes(MailPassword).toBase64()) +
                         QStringLiteral("\r\n"),
                     LogForm::Bare);
        return expect(Step::Pass);
    case Step::Pass:
        if (code != 235)
            return refused();
        status(QStringLiteral("AUTH OK"));
        return sendMailFrom();
    case Step::MailFrom:
        if (code != 250)
            return refused();
        status(QStringLiteral("Sending Mail TO"));
        SendMailLine(QStringLiteral("RCPT TO:<") + MailTo + QStringLiteral(">\r\n"));
        return expect(Step::RcptTo);
    case Step::RcptTo:
        if (code != 250)
            return refused();
        // On failure prepareAttachments has already ended the send, so nothing more is sent.
        if (!prepareAttachments())
            return;
        status(QStringLiteral("Sending Email Data"));
        SendMailLine(QStringLiteral("DATA\r\n"));
        return expect(Step::Data);
    case Step::Data:
        if (code != 354)
            return refused();
        return startMessage();
    case Step::Message:
        // While message_ is still set the data has not finished, so any reply at that point, even
        // 250, refuses the send.
        if (message_ || code != 250)
            return refused(); // an answer before the end of the data is a refusal too
        SendMailLine(QStringLiteral("QUIT\r\n"));
        status(QStringLiteral("Message Sent"));
        // The handle is marked succeeded first, then a graceful close gives QUIT time to leave.
        endSend(true);
        CloseMailSockets(true);
        return;
    default:
        return;
    }
}

void MailTransport::proceedAfterGreeting() {
    if (MailUseAuth) {
        status(QStringLiteral("Requesting Authentication"));
        SendMailLine(QStringLiteral("AUTH LOGIN\r\n"));
        return expect(Step::Auth);
    }
    sendMailFrom();
}

void MailTransport::sendMailFrom() {
    status(QStringLiteral("Sending Mail FROM"));
    SendMailLine(QStringLiteral("MAIL FROM:<") + MailFrom + QStringLiteral(">\r\n"));
    expect(Step::MailFrom);
}

// Every attachment must be there and readable before the data begins: a mail is never
// sent with an attachment missing.
bool MailTransport::prepareAttachments() {
    // A test mail replaces the list with the generated file's path followed by CRLF.
    if (testMode())
        send_->MailAttachmentList = CreateTestAttachment() + QStringLiteral("\r\n");
    for (const QString& entry : MailMessage::AttachmentEntries(send_->MailAttachmentList)) {
        // Each entry must exist as a regular file and open for reading; the file closes again at
        // the end of each iteration.
        const QFileInfo info(entry);
        QFile file(entry);
        QString problem;
        if (!info.exists() || !info.isFile())
            problem = QStringLiteral("File not found");
        else if (!file.open(QIODevice::ReadOnly))
            problem = file.errorString();
        if (!problem.isEmpty()) {
            fail(QStringLiteral("Could not read the attachment ") + MailMessage::TrimBlanks(entry) +
                 QStringLiteral(" (") + problem + QLatin1Char(')'));
            return false;
        }
    }
    return true;
}

void MailTransport::startMessage() {
    // Both status texts are shown in turn, the second replacing the first.
    status(QStringLiteral("Sending Mail . . ."));
    status(QStringLiteral("Sending Attachment . . ."));
    MailMessage::Inputs in;
    in.identity = MailMessage::Identity::current();
    in.from = MailFrom;
    in.to = MailTo;
    in.testMode = testMode();
    in.uuencode = MailMessage::IsUUEncode(encoding_);
    in.now = Clock::now();
    in.attachmentList = send_->MailAttachmentList;
    // The message is built only after every attachment has been checked; DataSource fixes the
    // message id in its constructor.
    message_ = std::make_unique<MailMessage::DataSource>(std::move(in));
    // The data starts at a line start after 354, so a "." as its first byte is doubled too.
    atLineStart_ = true;
    textBytes_ = 0;
    step_ = Step::Message;
    // While the data goes out, the timer only watches for a stall (see mailTimer_Timer).
    startMailTimer();
    pumpMessage();
}

qint64 MailTransport::pendingBytes() const {
    if (!session_)
        return 0;
    qint64 pending = session_->bytesToWrite();
    if (auto* ssl = qobject_cast<QSslSocket*>(session_))
        pending += ssl->encryptedBytesToWrite();
    return pending;
}

void MailTransport::pumpMessage() {
    // Stops when the pending bytes reach kHighWater, when the last piece has gone, or when a
    // failure has moved the step away from Message.
    while (message_ && step_ == Step::Message && session_ && pendingBytes() < kHighWater) {
        MailMessage::DataSource::Piece piece;
        try {
            piece = message_->next();
        } catch (const VbError& e) {
            // Nothing more goes out: without the final "." the server drops the message.
            fail(QStringLiteral("Could not read the attachment ") + message_->currentEntry() +
                 QStringLiteral(" (") + e.description() + QLatin1Char(')'));
            return;
        }
        if (!piece.status.isEmpty())
            status(piece.status);
        // atEnd turns true once next() has returned the closing text.
        const bool last = message_->atEnd();
        textBytes_ += piece.data.size();
        if (last) {
            // The final "." ends the data and goes out as it is.
            writeData(piece.data.chopped(3));
            session_->write(QByteArrayLiteral(".\r\n"));
        } else {
            writeData(piece.data);
        }
        if (piece.endOfText || last) {
            // Logs one byte count per text or attachment rather than the data itself.
            modGeneral::LogEvent(logPrefix() + QStringLiteral("[") + QString::number(textBytes_) +
                                 QStringLiteral(" bytes of message data]"));
            textBytes_ = 0;
        }
        if (last) {
            message_.reset();
            // From here the timer waits for the server's answer, through the answer-wait branch of
            // mailTimer_Timer.
            startMailTimer(); // the wait for the answer to the data
        }
    }
}

// Writes message data with the dot rule: a line that begins with "." gets one more.
void MailTransport::writeData(const QByteArray& bytes) {
    QByteArray out;
    // Reserves room for roughly one extra dot per 64 bytes; the array grows on its own if more are
    // needed.
    out.reserve(bytes.size() + bytes.size() / 64 + 2);
    for (char c : bytes) {
        // "a\r\n.b\r\n" goes out as "a\r\n..b\r\n". atLineStart_ carries over between calls, so a
        // line split across pieces is still handled.
        if (atLineStart_ && c == '.')
            out += '.';
        out += c;
        atLineStart_ = c == '\n';
    }
    session_->write(out);
}

// The step a time-out ended, as the user reads it; empty before the connection.
QString MailTransport::stepText(Step step, bool sendingData) {
    switch (step) {
    case Step::TlsHandshake:
    case Step::TlsUpgrade:
        return QStringLiteral("no answer to the TLS handshake");
    case Step::Greeting:
        return QStringLiteral("no greeting from the server");
    case Step::Helo:
    case Step::HeloAgain:
        return QStringLiteral("no answer to EHLO");
    case Step::StartTls:
        return QStringLiteral("no answer to STARTTLS");
    case Step::Auth:
    case Step::User:
    case Step::Pass:
        return QStringLiteral("no answer to AUTH LOGIN");
    case Step::MailFrom:
        return QStringLiteral("no answer to MAIL FROM");
    case Step::RcptTo:
        return QStringLiteral("no answer to RCPT TO");
    case Step::Data:
        return QStringLiteral("no answer to DATA");
    case Step::Message:
        return sendingData ? QStringLiteral("the server stopped taking the message data")
                           : QStringLiteral("no answer after the message data");
    case Step::Idle:
    case Step::Connecting: // the system's text says it all
        break;
    }
    return {};
}

qint64 MailTransport::unsentBytes() const {
    if (!session_)
        return 0;
    // The system's count for the socket's descriptor; a negative value is counted as zero.
    const qint64 queued = SocketSendQueue::unsentBytes(session_->socketDescriptor());
    return pendingBytes() + std::max<qint64>(queued, 0);
}

// The duration of `ticks` of the mail timer, as the user reads it.
QString MailTransport::tickSpan(int ticks) const {
    // 600 ticks at 1000 ms are 600 seconds, which reads "10 minutes". 30 ticks read "30 seconds",
    // and 90 seconds stay "90 seconds" because whole minutes are used only from 120 on.
    const qint64 seconds = qint64(ticks) * mailTimer_.interval() / 1000;
    if (seconds >= 120 && seconds % 60 == 0)
        return QString::number(seconds / 60) + QStringLiteral(" minutes");
    return QString::number(seconds) + (seconds == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

void MailTransport::mailTimer_Timer() {
    // A data transfer that still makes headway is no time-out.
    if (step_ == Step::Message && message_ && pendingBytes() > 0 && writtenSinceTick_ > 0) {
        writtenSinceTick_ = 0;
        MailTimerTicks = 0;
        return;
    }
    // The end of the message is handed to the system: what it still holds of the message
    // crosses the link, then the server answers. Bytes that still leave are headway; once
    // none are left the server has the whole message and its own time for the answer.
    bool answerWait = false;
    if (step_ == Step::Message && !message_) {
        const qint64 unsent = unsentBytes();
        if (unsent > 0) {
            // Movement means either bytes written since the last tick, or the system's unsent
            // count falling between two measurements. The first measurement, at -1, counts only
            // the written bytes.
            const bool moved = writtenSinceTick_ > 0 || (unsentAtTick_ >= 0 && unsent < unsentAtTick_);
            unsentAtTick_ = unsent;
            if (moved) {
                writtenSinceTick_ = 0;
                MailTimerTicks = 0;
                return;
            }
        } else {
            // Entering the answer wait resets the count once; later ticks with nothing unsent keep
            // counting toward kEndOfDataTicks.
            if (unsentAtTick_ != 0)
                MailTimerTicks = 0; // its allowance starts now
            unsentAtTick_ = 0;
            answerWait = true;
        }
    }
    writtenSinceTick_ = 0;
    // The count shown is the one before this tick is added.
    status(QStringLiteral("Connecting to Mail Server ") + MailServer + QStringLiteral("... (") +
           QString::number(MailTimerTicks) + QLatin1Char(')'));
    ++MailTimerTicks;
    // A normal step ends on its 30th tick without an answer; the answer wait ends on its 600th.
    if (MailTimerTicks < (answerWait ? kEndOfDataTicks : kTimeOutTicks))
        return;
    QString reason;
    if (answerWait) {
        // The session connected and the whole message went out: the server may well have
        // stored it.
        reason = QStringLiteral("No answer from ") + MailServer +
                 QStringLiteral(" to the end of the message after ") + tickSpan(kEndOfDataTicks) +
                 QStringLiteral(" (the mail may have arrived)");
    } else {
        // Counts as still sending while pieces remain or the system still holds unsent bytes.
        const QString waitedFor = stepText(step_, message_ != nullptr || unsentBytes() > 0);
        reason = QStringLiteral("Could not connect to ") + MailServer + QStringLiteral(" - timed out");
        // Which step of the session the server left unanswered: a refused connection reads
        // otherwise just like a server that stalled after the message.
        if (!waitedFor.isEmpty())
            reason += QStringLiteral(" (") + waitedFor + QLatin1Char(')');
    }
    CloseMailSockets();
    MailHooks::statusBar(QStringLiteral("Error: ") + reason);
    modGeneral::LogEvent(QStringLiteral("Error: ") + reason);
    // A backup mail's time-out fails its own destination, as a refusal does; the run goes
    // on to its other destinations.
    if (!testMode())
        FailureReason = reason;
    stopMailTimer();
    endSend(false);
}

// ---------------------------------------------------------------------------------------
// The end

void MailTransport::refuse(const QString& statusText, const QString& reason, bool flush) {
    status(statusText);
    modGeneral::LogEvent(statusText);
    if (!testMode())
        FailureReason = reason;
    // flush lets a caller close the sockets gracefully instead of aborting them.
    CloseMailSockets(flush);
    endSend(false);
}

void MailTransport::fail(const QString& reason) {
    modGeneral::LogEvent(QStringLiteral("Error: ") + reason);
    if (!testMode())
        FailureReason = reason;
    status(QStringLiteral("Error: ") + reason);
    CloseMailSockets();
    endSend(false);
}

void MailTransport::endSend(bool succeeded) {
    // Per-send state is cleared even when no send is active. Only the first end after begin marks
    // the handle and emits, so a second end path emits nothing.
    stopMailTimer();
    message_.reset();
    replies_.clear();
    session_ = nullptr;
    step_ = Step::Idle;
    if (!active_)
        return;
    active_ = false;
    if (send_) {
        send_->MailSucceeded = succeeded;
        send_->MailDone = true;
    }
    emit sendActiveChanged(false);
}

void MailTransport::begin(const MailSendHandle& send) {
    // Only records the handle and the active flag; the connection comes from connectPlain or
    // connectSecure.
    send_ = send;
    active_ = true;
    emit sendActiveChanged(true);
}

void MailTransport::abandon(const MailSendHandle& send) {
    // Only the active send can be abandoned; a handle from an earlier send is ignored.
    if (!active_ || send_ != send)
        return;
    CloseMailSockets();
    endSend(false);
}

void MailTransport::status(const QString& text) const {
    modMail::ShowMailStatus(text, testMode());
}

void MailTransport::CloseMailSockets(bool flush) {
    // Remembered, so sendEnded fires only when a socket was actually open; a second close does not
    // fire it again.
    const bool hadSockets = winsock2_ || winSsl_;
    for (QTcpSocket* s :
         {static_cast<QTcpSocket*>(winsock2_.data()), static_cast<QTcpSocket*>(winSsl_.data())}) {
        if (!s)
            continue;
        s->disconnect(this);
        // A graceful close lets queued bytes such as QUIT go out. The socket is deleted on
        // disconnect, and after 10 seconds it is aborted and deleted regardless. Otherwise abort
        // drops unsent data at once.
        if (flush && s->state() == QAbstractSocket::ConnectedState) {
            connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
            QTimer::singleShot(10000, s, [s] {
                s->abort();
                s->deleteLater();
            });
            s->disconnectFromHost();
        } else {
            s->abort();
            s->deleteLater();
        }
    }
    // Cleared in every case, so no later write or check reaches a closed socket.
    winsock2_ = nullptr;
    winSsl_ = nullptr;
    session_ = nullptr;
    if (hadSockets)
        MailHooks::sendEnded();
}

QString MailTransport::testAttachmentPath() {
    return AppPaths::inProgramFolder(QStringLiteral("attachment.txt"));
}

QString MailTransport::CreateTestAttachment() {
    const QString path = testAttachmentPath();
    // An existing file is kept as it is; the file is only written when absent.
    if (!xfileExists::FileExists(path)) {
        // A failed write leaves no file: the send then reports the attachment missing.
        AtomicFile::write(
            path, (QStringLiteral("This is a test attachment from ") + AppProductName).toUtf8() + kCrLf,
            AtomicFile::kPublicMode);
    }
    return path;
}
