#include "mail/SmtpReplyReader.h"

#include "platform/TextCodec.h"

#include <QList>

namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A line (without its line end) that ends a reply: a code and then a blank or nothing.
// A line that does not begin with a code ends the reply as well, so a peer that speaks
// something else is answered at once instead of waited for.
bool endsReply(const QByteArray& line) {
    if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2]))
        return true;
    return line.size() == 3 || line[3] != '-';
}
} // namespace

void SmtpReplyReader::append(const QByteArray& bytes) {
    buffer_ += bytes;
    if (!hasReply())
        scan();
}

void SmtpReplyReader::scan() {
    while (true) {
        const qsizetype lf = buffer_.indexOf('\n', scanned_);
        if (lf < 0)
            return;
        QByteArray line = buffer_.mid(scanned_, lf - scanned_);
        if (line.endsWith('\r'))
            line.chop(1);
        scanned_ = lf + 1;
        if (endsReply(line)) {
            replyEnd_ = scanned_;
            return;
        }
    }
}

QString SmtpReplyReader::takeReply() {
    if (!hasReply())
        return {};
    const QByteArray raw = buffer_.left(replyEnd_);
    buffer_.remove(0, replyEnd_);
    scanned_ = 0;
    replyEnd_ = 0;
    scan();
    // Lines leave with CRLF whatever line end they came with.
    QByteArray reply;
    for (QByteArray line : raw.split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.endsWith('\r'))
            line.chop(1);
        reply += line + "\r\n";
    }
    return TextCodec::decode(reply);
}

void SmtpReplyReader::clear() {
    buffer_.clear();
    scanned_ = 0;
    replyEnd_ = 0;
}

int SmtpReplyReader::replyCode(const QString& reply) {
    int code = 0;
    for (qsizetype i = 0; i < reply.size() && i < 9 && isDigit(reply.at(i).toLatin1()); ++i)
        code = code * 10 + (reply.at(i).toLatin1() - '0');
    return code;
}
