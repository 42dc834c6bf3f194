#include "ftp/FtpReplyReader.h"

#include "core/VbError.h"
#include "ftp/clsFtpError.h"
#include "platform/TextCodec.h"

#include <QList>
#include <QStringList>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The reply code a line opens with (100..599), or 0.
qint32 codeOf(const QByteArray& line) {
    if (line.size() < 3 || line.at(0) < '1' || line.at(0) > '5' || !isDigit(line.at(1)) ||
        !isDigit(line.at(2)))
        return 0;
    if (line.size() > 3 && line.at(3) != ' ' && line.at(3) != '-')
        return 0;
    return (line.at(0) - '0') * 100 + (line.at(1) - '0') * 10 + (line.at(2) - '0');
}

bool isContinuationStart(const QByteArray& line) {
    return line.size() > 3 && line.at(3) == '-';
}

QByteArray lineAt(const QByteArray& buffer, qsizetype from, qsizetype lf) {
    QByteArray line = buffer.mid(from, lf - from);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

[[noreturn]] void refuse() {
    throw VbError(FtpErrors::ftpErrBadReply, FtpErrors::kBadReplyText,
                  QStringLiteral("clsFtpClient.GetResponseCode"));
}

} // namespace

void FtpReplyReader::clear() {
    m_buffer.clear();
    m_firstSearch = 0;
    m_checked = 0;
}

std::optional<FtpReplyReader::Reply> FtpReplyReader::next() {
    for (;;) {
        if (m_checked == 0) {
            // The first line: lines that open no reply are dropped.
            const qsizetype lf = m_buffer.indexOf('\n', m_firstSearch);
            if (lf < 0) {
                m_firstSearch = m_buffer.size();
                if (m_buffer.size() > kMaxReply)
                    refuse();
                return std::nullopt;
            }
            const QByteArray first = lineAt(m_buffer, 0, lf);
            const qint32 code = codeOf(first);
            if (code == 0) {
                m_buffer.remove(0, lf + 1);
                m_firstSearch = 0;
                continue;
            }
            if (!isContinuationStart(first))
                return take(lf + 1, code);
            m_checked = lf + 1;
            m_closing = first.left(3);
        }
        // A multi-line reply: it ends at the line with its code and a blank.
        for (;;) {
            const qsizetype lf = m_buffer.indexOf('\n', m_checked);
            if (lf < 0) {
                if (m_buffer.size() > kMaxReply)
                    refuse();
                return std::nullopt;
            }
            const QByteArray line = lineAt(m_buffer, m_checked, lf);
            m_checked = lf + 1;
            if (m_checked > kMaxReply)
                refuse();
            if (line == m_closing || line.startsWith(m_closing + ' '))
                return take(m_checked, codeOf(line));
        }
    }
}

FtpReplyReader::Reply FtpReplyReader::take(qsizetype end, qint32 code) {
    if (end > kMaxReply)
        refuse();
    QList<QByteArray> lines = m_buffer.left(end - 1).split('\n'); // without the last line end
    m_buffer.remove(0, end);
    m_firstSearch = 0;
    m_checked = 0;

    Reply r;
    r.code = code;
    QStringList texts;
    QStringList message;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray& line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const bool utf8 = TextCodec::isValidUtf8(line);
        const QString t = utf8 ? QString::fromUtf8(line) : TextCodec::fromAnsi(line);
        r.utf8 = r.utf8 && utf8;
        texts.append(t);
        if (i + 1 < lines.size()) // continuation lines: their text after "ddd-"
            message.append(codeOf(line) && isContinuationStart(line) ? t.mid(4) : t);
    }
    r.text = texts.join(QStringLiteral("\r\n"));
    r.message = message.join(QStringLiteral("\r\n"));
    return r;
}
