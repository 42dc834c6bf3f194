#pragma once
#include "mail/SmtpReplyReader.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTcpSocket;

// A self-contained mail sender: the caller sets sender, recipients, subject, text,
// attachments, server and options, may open a connection with Connect, and calls send. The
// object speaks SMTP (optionally after a POP3 log-in) over its own socket, reports progress
// through Status and Progress, and ends every send with exactly one SendSuccesful or
// SendFailed. Property checks never raise: they collect their messages, and the next send
// reports them all in one SendFailed before it connects.
//
// Waits pump the event loop (bounded by the time-outs), so the object must not be deleted
// from inside one of its own signals; use deleteLater.
class clsSendMail : public QObject {
    Q_OBJECT
public:
    // The per-user settings application under which the persistent settings live
    // (section "Settings"). The password is never stored.
    static const QString kSettingsApp;

    explicit clsSendMail(QObject* parent = nullptr);
    ~clsSendMail() override;
    clsSendMail(const clsSendMail&) = delete;
    clsSendMail& operator=(const clsSendMail&) = delete;

    // Properties, in the order of the class's interface. List properties take and give
    // their entries joined by Delimiter.
    bool AsHTML() const { return asHtml_; }
    void setAsHTML(bool value) { asHtml_ = value; }
    QString Attachment() const;
    void setAttachment(const QString& value);
    QString BccRecipient() const { return joined(bcc_); }
    void setBccRecipient(const QString& value);
    QString CcDisplayName() const { return joined(ccNames_); }
    void setCcDisplayName(const QString& value);
    QString CcRecipient() const { return joined(cc_); }
    void setCcRecipient(const QString& value);
    qint32 ConnectRetry() const { return connectRetry_; }
    void setConnectRetry(qint32 value);
    qint32 ConnectTimeout() const { return connectTimeout_; }
    void setConnectTimeout(qint32 value);
    QString ContentBase() const { return contentBase_; }
    void setContentBase(const QString& value);
    QString Delimiter() const { return delimiter_; }
    void setDelimiter(const QString& value);
    qint32 EmailAddressValidation() const { return emailValidation_; }
    void setEmailAddressValidation(qint32 value);
    qint32 EncodeType() const { return encodeType_; }
    void setEncodeType(qint32 value);
    QString from() const { return from_; }
    void setFrom(const QString& value);
    QString FromDisplayName() const { return fromDisplayName_; }
    void setFromDisplayName(const QString& value);
    qint32 MaxRecipients() const { return maxRecipients_; }
    void setMaxRecipients(qint32 value);
    // The text as it will be sent (line ends CR LF, SMTP transparency, 998-character lines).
    QString Message() const { return message_; }
    void setMessage(const QString& value);
    qint32 MessageTimeout() const { return messageTimeout_; }
    void setMessageTimeout(qint32 value);
    QString Password() const { return password_; }
    void setPassword(const QString& value) { password_ = value; }
    bool PersistentSettings() const { return persistent_; }
    void setPersistentSettings(bool value);
    qint32 Priority() const { return priority_; }
    void setPriority(qint32 value);
    bool Receipt() const { return receipt_; }
    void setReceipt(bool value) { receipt_ = value; }
    QString Recipient() const { return joined(recipients_); }
    void setRecipient(const QString& value);
    QString RecipientDisplayName() const { return joined(recipientNames_); }
    void setRecipientDisplayName(const QString& value);
    QString ReplyToAddress() const { return replyTo_; }
    void setReplyToAddress(const QString& value) { replyTo_ = value.trimmed(); }
    QString POP3Host() const { return pop3Host_; }
    void setPOP3Host(const QString& value);
    QString SMTPHost() const { return smtpHost_; }
    void setSMTPHost(const QString& value);
    qint32 SMTPHostValidation() const { return hostValidation_; }
    void setSMTPHostValidation(qint32 value);
    qint32 SMTPPort() const { return smtpPort_; }
    void setSMTPPort(qint32 value);
    QString Subject() const { return subject_; }
    void setSubject(const QString& value) { subject_ = value; }
    bool UseAuthentication() const { return useAuth_; }
    void setUseAuthentication(bool value);
    bool UsePopAuthentication() const { return usePopAuth_; }
    void setUsePopAuthentication(bool value);
    QString Username() const { return username_; }
    void setUsername(const QString& value);
    // The POP3 server's port (110). Not stored.
    quint16 POP3Port() const { return pop3Port_; }
    void setPOP3Port(quint16 value) { pop3Port_ = value; }

    // Methods.
    bool Connect();
    void Disconnect();
    QString GetContentType(const QString& fileName, const QString& defaultType) const;
    QString GetIPAddress(const QString& hostName) const;
    QString GetIPHost() const;
    bool IsValidEmailAddress(const QString& address) const;
    QString MXQuery(const QString& domain);
    bool Ping(QString& address, QString& roundTripTime, QString& dataSize, bool& dataMatch) const;
    void send();
    void shutdown() {}
    QString DecodeBase64String(const QString& text) const;

    // The expected number of bytes of the whole send, which the progress count divides by.
    qint64 EstimateMessageSize() const;
    // What a send would collect so far (the messages of failed property checks).
    QStringList PendingErrors() const { return errors_; }
    // The priority's name ("High", "Normal", "Low"); empty until Priority is set to 1, 3 or 5.
    QString PriorityText() const { return priorityText_; }
    // The local offset from UTC as it goes into the Date line, taken at creation.
    QString UtcOffsetText() const { return utcOffsetText_; }

signals:
    void SendSuccesful();
    void SendFailed(const QString& explanation);
    void Status(const QString& text);
    void Progress(qint32 percent);

private:
    // Properties and settings (clsSendMail.cpp)
    QString joined(const QStringList& list) const;
    QStringList splitList(const QString& value) const;
    void checkAddresses(const QString& value, const QString& message);
    bool hostPasses(QString& value);
    void setHost(QString& property, const QString& value, const QString& key, const QString& message);
    void saveSetting(const QString& key, const QString& value) const;
    void loadSettings();

    // The error collection
    void AddError(const QString& text);
    void RemoveError(const QString& text);
    void RaiseSendFailed();

    // Connection and dialogue (clsSendMailDialogue.cpp)
    bool ConnectToHost();
    bool connectAttempts(bool pop3);
    bool WaitForReply(const bool& flag, qint32 seconds, bool report);
    void RaiseTimeout();
    void CloseConnection();
    bool SendCommand(const QString& text);
    void writeBytes(const QByteArray& bytes);
    bool sendRecipients(const QStringList& list, bool trim);
    bool flowControl();
    bool drainTo(qint64 limit);
    void pumpEvents();
    bool socketConnected() const;
    bool socketClosed() const;
    void closeSocket();
    void sckMail_Connect();
    void sckMail_Close();
    void sckMail_DataArrival();
    void sckMail_SendProgress(qint64 bytes);
    void sckMail_Error();
    void handleReplies();
    void handleReply(const QString& reply);

    // Message building (clsSendMailMessage.cpp)
    // The character set of the text and whether it goes quoted-printable.
    struct BodyForm {
        QString charset;
        bool quoted = false;
    };
    BodyForm bodyForm() const;
    static QByteArray bodyBytes(const QString& text, const BodyForm& form);
    bool sendMessageData(bool multipart, bool linked);
    QStringList headerLines(bool multipart, bool linked, const QString& boundary, const BodyForm& form) const;
    QString addressEntries(const QStringList& addresses, const QStringList& names) const;
    QString senderPart() const;
    // quoted: UUEncode lines go quoted-printable (mode 1).
    bool SendFileData(const QString& path, int mode, bool quoted = false);

    // Property values
    bool asHtml_ = false;
    QStringList attachments_;
    QStringList attachmentNames_;
    QList<bool> embedded_;
    qint64 attachmentBytes_ = 0;
    qint64 attachmentNameChars_ = 0;
    QStringList bcc_, cc_, ccNames_, recipients_, recipientNames_;
    qint32 connectRetry_ = 4;
    qint32 connectTimeout_ = 40;
    QString contentBase_;
    QString delimiter_ = QStringLiteral(";");
    qint32 emailValidation_ = 1;
    qint32 encodeType_ = 0;
    QString from_;
    QString fromDisplayName_;
    qint32 maxRecipients_ = 100;
    QString message_;
    qint32 messageTimeout_ = 60;
    QString password_;
    bool persistent_ = false;
    qint32 priority_ = 3;
    QString priorityText_;
    bool receipt_ = false;
    QString replyTo_;
    QString pop3Host_;
    QString smtpHost_;
    qint32 hostValidation_ = 3;
    qint32 smtpPort_ = 25;
    QString subject_;
    bool useAuth_ = false;
    bool usePopAuth_ = false;
    QString username_;
    quint16 pop3Port_ = 110;
    QString utcOffsetText_;

    // The error collection: texts in the order collected, each once.
    QStringList errors_;

    // Dialogue state
    bool ConnectedFlag = false;
    bool ReplyOkFlag = false;
    bool DataReadyFlag = false;
    bool AuthLoginOffered = false;
    bool AuthAcceptedFlag = false;
    qint32 Pop3Step = 0;
    bool Pop3Done = false;
    // The credentials answer only the prompts the client asked for: a password prompt while
    // its AUTH LOGIN runs, the POP3 replies while the POP3 log-in runs.
    bool authLoginRunning_ = false;
    bool pop3LoginRunning_ = false;
    bool AbortFlag = false;
    bool KeepOpen = false;
    bool SendProgressFlag = false;
    qint64 BytesSent = 0;
    qint64 BytesRemaining = 0;
    qint64 EstimatedSize = 0;
    qint32 LastPercent = 0;

    // The socket and what it has delivered but not yet handled.
    QPointer<QTcpSocket> sckMail;
    bool socketError_ = false;
    bool connectSeen_ = false; // the socket's connected notification came since the last connect

    SmtpReplyReader incoming_;
    bool handlingScheduled_ = false;

    // One outcome per send: set while send() runs; outcome_ once an event went out.
    bool inSend_ = false;
    bool outcome_ = false;
    bool raising_ = false;
    QString lastStatus_;
    void emitStatus(const QString& text);
};
