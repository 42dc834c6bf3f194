// Reply assembly: replies are complete at their line end, multi-line replies at the line
// with their opening code and a blank, whatever pieces the text arrives in.
#include "ftp/FtpReplyReader.h"
#include "core/VbError.h"
#include "ftp/clsFtpError.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* name;
    QList<QByteArray> pieces; // arrive one after the other
    QList<qint32> codes;      // replies complete after all pieces
    const char* lastMessage;
};

QList<qint32> feed(FtpReplyReader& reader, const QList<QByteArray>& pieces, QString* lastMessage,
                   QString* lastText) {
    QList<qint32> codes;
    for (const QByteArray& piece : pieces) {
        reader.append(piece);
        while (auto r = reader.next()) {
            codes << r->code;
            *lastMessage = r->message;
            *lastText = r->text;
        }
    }
    return codes;
}

} // namespace

TEST(FtpReplyReader, AssemblesRepliesFromAnyPieces) {
    const SplitCase cases[] = {
        {"one line in one piece", {"220 Ready\r\n"}, {220}, ""},
        {"code without its line end waits", {"220 "}, {}, ""},
        {"line split after the code", {"220 ", "Ready\r\n"}, {220}, ""},
        {"line split inside the code", {"22", "0 Ready\r\n"}, {220}, ""},
        {"multi-line greeting split",
         {"220-Welcome\r\n", "220-to the server\r", "\n220 Ready\r\n"},
         {220},
         "Welcome\r\nto the server"},
        {"multi-line with plain inner lines",
         {"211-Features:\r\n MDTM\r\n SIZE\r\n211 End\r\n"},
         {211},
         "Features:\r\n MDTM\r\n SIZE"},
        {"inner line with another code does not end it",
         {"220-a\r\n230 not the end\r\n220 end\r\n"},
         {220},
         "a\r\n230 not the end"},
        {"multi-line not ended yet", {"220-a\r\n220-b\r\n"}, {}, ""},
        {"two replies in one piece", {"150 Opening\r\n226 Done\r\n"}, {150, 226}, ""},
        {"LF alone ends a line", {"257 \"/\"\n"}, {257}, ""},
        {"junk before a reply is passed over", {"hello\r\n", "999 no\r\n", "230 In\r\n"}, {230}, ""},
        {"bare code line", {"200\r\n"}, {200}, ""},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        FtpReplyReader reader;
        QString message;
        QString text;
        EXPECT_EQ(feed(reader, c.pieces, &message, &text), c.codes);
        EXPECT_EQ(message, QString::fromLatin1(c.lastMessage));
    }
}

TEST(FtpReplyReader, ReplyTextKeepsAllLinesAndDecodesUtf8) {
    FtpReplyReader reader;
    QString message;
    QString text;
    feed(reader,
         {QByteArray("257 \"/Gr\xc3\xbc", 10), "\xc3\x9f"
                                               "e\" created\r\n"},
         &message, &text);
    EXPECT_EQ(text, QStringLiteral("257 \"/Grüße\" created"));
}

TEST(FtpReplyReader, RefusesTextBeyondItsBounds) {
    FtpReplyReader longLine;
    longLine.append(QByteArray(FtpReplyReader::kMaxReply + 1, 'x'));
    try {
        longLine.next();
        FAIL() << "accepted";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), FtpErrors::ftpErrBadReply);
    }

    FtpReplyReader endless;
    endless.append("220-start\r\n");
    bool refused = false;
    for (int i = 0; i < 20000 && !refused; ++i) {
        endless.append("220-more and more text\r\n");
        try {
            EXPECT_FALSE(endless.next());
        } catch (const VbError&) {
            refused = true;
        }
    }
    EXPECT_TRUE(refused);
}
