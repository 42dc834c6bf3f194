#pragma once
#include <QByteArray>
#include <QString>

// Assembles the server's replies from what arrives (RFC 5321): whole lines; a multi-line
// reply ends at the line whose code is followed by a blank (or by nothing). A reply split
// over several arrivals is put together; what follows a reply waits for the next one.
class SmtpReplyReader {
public:
    static constexpr qsizetype kMaxReply = 64 * 1024;

    void append(const QByteArray& bytes);
    // A whole reply is buffered.
    bool hasReply() const { return replyEnd_ > 0; }
    // The reply's lines, each ended by CRLF; "" when there is none.
    QString takeReply();
    // A reply grew beyond kMaxReply without ending: the peer is not speaking SMTP.
    bool overflowed() const { return !hasReply() && buffer_.size() > kMaxReply; }
    bool isEmpty() const { return buffer_.isEmpty(); }
    void clear();

    // The number at the start of the reply's first word (its leading digits); 0 without.
    static int replyCode(const QString& reply);

private:
    void scan();
    QByteArray buffer_;
    qsizetype scanned_ = 0;  // bytes of buffer_ already split into lines
    qsizetype replyEnd_ = 0; // end of the first whole reply in buffer_, 0 when none
};
