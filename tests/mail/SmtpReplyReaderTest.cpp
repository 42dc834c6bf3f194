// Reply assembly: whole lines, multi-line replies, replies split over arrivals.
#include "mail/SmtpReplyReader.h"

#include <QStringList>
#include <gtest/gtest.h>

// The same wire bytes are fed in pieces of 1, 2, 5, 17 and 1000 bytes, the last being a single
// piece; the replies must come out the same wherever the cuts fall.
TEST(SmtpReplyReader, AssemblesRepliesFromAnyPieces) {
    const QByteArray wire = "220 mail ready\r\n"
                            "250-mail.example\r\n250-SIZE 1000\r\n250 AUTH LOGIN\r\n"
                            "334 VXNlcm5hbWU6\r\n";
    const QStringList expected = {"220 mail ready\r\n",
                                  "250-mail.example\r\n250-SIZE 1000\r\n250 AUTH LOGIN\r\n",
                                  "334 VXNlcm5hbWU6\r\n"};
    for (int pieceSize : {1, 2, 5, 17, 1000}) {
        SmtpReplyReader reader;
        QStringList got;
        for (int pos = 0; pos < wire.size(); pos += pieceSize) {
            reader.append(wire.mid(pos, pieceSize));
            // Takes every reply complete so far after each piece, since one piece can finish more
            // than one reply.
            while (reader.hasReply())
                got << reader.takeReply();
        }
        EXPECT_EQ(got, expected) << "pieces of " << pieceSize;
        // Once all replies are taken, no bytes may be left over.
        EXPECT_TRUE(reader.isEmpty());
    }
}

TEST(SmtpReplyReader, FirstLineOfAMultiLineReplyIsNotAReply) {
    SmtpReplyReader reader;
    reader.append("250-mail.example\r\n");
    // A "250-" line announces more lines; only a line with a space or nothing after the code ends
    // the reply.
    EXPECT_FALSE(reader.hasReply());
    reader.append("250 HELP\r\n");
    ASSERT_TRUE(reader.hasReply());
    EXPECT_EQ(reader.takeReply(), "250-mail.example\r\n250 HELP\r\n");
}

TEST(SmtpReplyReader, LineEndsAndOddLines) {
    SmtpReplyReader reader;
    // A bare line feed also ends a line, and the reply comes back with CRLF.
    reader.append("220 bare line feed\n250\r\nhello\r\n");
    EXPECT_EQ(reader.takeReply(), "220 bare line feed\r\n");
    EXPECT_EQ(reader.takeReply(), "250\r\n");   // a code alone ends a reply
    EXPECT_EQ(reader.takeReply(), "hello\r\n"); // not SMTP: taken at once, code 0
    EXPECT_FALSE(reader.hasReply());
}

TEST(SmtpReplyReader, EndlessReplyOverflows) {
    SmtpReplyReader reader;
    const QByteArray line = "250-" + QByteArray(100, 'x') + "\r\n";
    // Each line is 106 bytes and stays inside one unfinished multi-line reply; the loop stops at
    // the first overflow.
    for (int i = 0; i < 1000 && !reader.overflowed(); ++i)
        reader.append(line);
    EXPECT_TRUE(reader.overflowed());
    EXPECT_FALSE(reader.hasReply());
    SmtpReplyReader noLineEnd;
    // One byte past kMaxReply with no line end overflows as well.
    noLineEnd.append(QByteArray(SmtpReplyReader::kMaxReply + 1, 'x'));
    EXPECT_TRUE(noLineEnd.overflowed());
}

TEST(SmtpReplyReader, ReplyCodes) {
    // The code comes from the first line; text without a code, and empty text, give 0.
    EXPECT_EQ(SmtpReplyReader::replyCode("250-mail.example\r\n250 OK\r\n"), 250);
    EXPECT_EQ(SmtpReplyReader::replyCode("250 OK\r\n"), 250);
    EXPECT_EQ(SmtpReplyReader::replyCode("354\r\n"), 354);
    EXPECT_EQ(SmtpReplyReader::replyCode("hello\r\n"), 0);
    EXPECT_EQ(SmtpReplyReader::replyCode(""), 0);
}
