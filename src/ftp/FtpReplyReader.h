#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// Assembles FTP replies from the bytes of the control connection. A reply is complete
// only at the end of its last line: a one-line reply is "ddd text", a multi-line reply
// opens with "ddd-text" and ends at the first later line that starts with the same code
// and a blank. Lines end in LF (a CR before it is dropped). Lines that start no reply are
// passed over. Text that grows beyond the bounds without completing a reply is refused.
class FtpReplyReader {
public:
    struct Reply {
        qint32 code = 0;
        QString text;     // all lines of the reply, joined by CR LF, without the last line end
        QString message;  // the continuation lines' text, joined by CR LF
        bool utf8 = true; // every line was UTF-8 (each line is decoded on its own)
    };

    // The most text one reply (or one line outside a reply) may hold.
    static constexpr qsizetype kMaxReply = 64 * 1024;

    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    void clear();
    bool isEmpty() const { return m_buffer.isEmpty(); }

    // The next complete reply, taken off the front of the buffer; none while the reply at
    // the front is incomplete. Raises VbError ftpErrBadReply when the bounds are passed.
    std::optional<Reply> next();

private:
    Reply take(qsizetype end, qint32 code);

    QByteArray m_buffer;
    // Work already done on the text at the front, so that text arriving piece by piece is
    // looked at once: where the search for the first line's end goes on, and how far the
    // lines of a multi-line reply in progress have been examined (0: none in progress).
    qsizetype m_firstSearch = 0;
    qsizetype m_checked = 0;
    QByteArray m_closing;
};
