#pragma once
#include "mail/MailMessage.h"
#include "mail/MailSend.h"
#include "mail/SmtpReplyReader.h"

#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QTimer>

#include <memory>

class QTcpSocket;
class QSslSocket;

// The main window's mail part: the two mail sockets, the mail timer and the SMTP session
// that runs on their events. One object per process (instance()); modMail::StartMailSend
// drives it. Everything runs on the user-interface thread, event by event: no handler
// waits in a nested loop.
//
// The secure connection is TLS 1.2 or later with the system's trust store, the host name
// checked and sent (SNI): TLS from the first byte on the implicit-TLS port (465), on any
// other port STARTTLS after EHLO, required, then EHLO again.
class MailTransport : public QObject {
    Q_OBJECT
public:
    static MailTransport* instance();
    ~MailTransport() override;

    // A send is under way (from its start until it has ended).
    bool isActive() const { return active_; }
    // The send under way, or the last one: its mode, attachments and outcome.
    const MailSendHandle& currentSend() const { return send_; }

    // Settings for tests and the program: the mail timer's interval (1000 ms) and the port
    // that speaks TLS from the first byte (465).
    void setMailTimerInterval(int ms);
    int mailTimerInterval() const { return mailTimer_.interval(); }
    void setImplicitTlsPort(quint16 port) { implicitTlsPort_ = port; }

    // The start of a send (called by modMail::StartMailSend): the transport takes the send
    // over and ends it; abandon ends it as failed at once (a start that cannot go on, a
    // caller that stopped waiting for it).
    void begin(const MailSendHandle& send);
    void abandon(const MailSendHandle& send);
    void startMailTimer();
    void stopMailTimer();
    void connectPlain(const QString& host, quint16 port);  // frmMain.Winsock2
    void connectSecure(const QString& host, quint16 port); // frmMain.winSSL

    // Closes both mail sockets (closing a closed one does nothing) and tells the windows
    // that the send has ended. flush: let what was written go out first (after QUIT).
    void CloseMailSockets(bool flush = false);
    // attachment.txt in the program's folder, made when missing, never rewritten.
    static QString CreateTestAttachment();
    static QString testAttachmentPath();

    // Back to the state of a new process (tests).
    void reset();

signals:
    // A send began (true) or ended (false).
    void sendActiveChanged(bool active);

private:
    enum class Step {
        Idle,
        Connecting,
        TlsHandshake, // TLS from the first byte, before the greeting
        Greeting,     // 220
        Helo,         // 250
        StartTls,     // 220
        TlsUpgrade,   // handshake after STARTTLS
        HeloAgain,    // 250
        Auth,         // 334
        User,         // 334
        Pass,         // 235
        MailFrom,     // 250
        RcptTo,       // 250
        Data,         // 354
        Message,      // 250 after the message data
    };
    enum class LogForm { Whole, Bare };
    static QString stepText(Step step, bool sendingData);

    MailTransport();

    // The socket handlers.
    void Winsock2_Connect();
    void DataArrival(QTcpSocket* socket);
    void winSSL_Connect();
    void winSSL_Encrypted();
    void winSSL_SslErrors(const QList<QSslError>& errors);
    void winSSL_Error(int number, const QString& description);
    void certificateFailed(const MailSendHandle& send, const QString& reason);
    void showBoxLater(const QString& text, int style = 0);
    void mailTimer_Timer();

    // The session.
    void SendMailSession(QTcpSocket* socket);
    void SendMailLine(const QString& text, LogForm form = LogForm::Whole);
    void expect(Step step);
    void handleReply(const QString& reply);
    void proceedAfterGreeting();
    void sendMailFrom();
    bool prepareAttachments();
    qint64 pendingBytes() const;
    // What is written and not yet taken by the server: the socket's buffer and the system's.
    qint64 unsentBytes() const;
    QString tickSpan(int ticks) const;
    void startMessage();
    void pumpMessage();
    void writeData(const QByteArray& bytes);
    // The server said no: the status shows its words, and a backup mail keeps the reason
    // for the run's outcome.
    void refuse(const QString& statusText, const QString& reason, bool flush = false);
    void fail(const QString& reason);
    void connectFailed(const QString& description);
    void endSend(bool succeeded);
    bool testMode() const { return send_ && send_->MailTestMode; }
    void status(const QString& text) const;
    QString logPrefix() const;
    bool secure() const;
    static QString helloName();

    QPointer<QTcpSocket> winsock2_;
    QPointer<QSslSocket> winSsl_;
    QTcpSocket* session_ = nullptr; // the socket the session runs on
    QTimer mailTimer_;
    SmtpReplyReader replies_;
    Step step_ = Step::Idle;
    MailSendHandle send_;
    bool active_ = false;
    bool startTls_ = false;  // STARTTLS mode (secure, not the implicit-TLS port)
    bool connected_ = false; // the socket's connect event has run
    quint16 implicitTlsPort_ = 465;
    QString host_;
    QString encoding_; // the per-user setting Encoding, read when the session starts

    // The message data in flight.
    std::unique_ptr<MailMessage::DataSource> message_;
    bool atLineStart_ = true;
    qint64 textBytes_ = 0;
    qint64 writtenSinceTick_ = 0;
    qint64 unsentAtTick_ = -1; // after the end of the message: what was unsent at the last tick
};
