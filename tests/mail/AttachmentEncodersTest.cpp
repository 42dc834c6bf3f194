// The two attachment encoders: line layout by file size, and the bytes coming back
// through an independent decoder.
#include "mail/AttachmentEncoders.h"
#include "MailTestSupport.h"
#include "core/VbError.h"
#include "mail/modUUEncode.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Every encoder line ends in CRLF, so splitting leaves one empty piece after the last break, which
// is dropped. Empty text splits to a single empty string and so yields an empty list.
QStringList linesOf(const QString& text) {
    EXPECT_TRUE(text.isEmpty() || text.endsWith("\r\n"));
    QStringList lines = text.split("\r\n");
    lines.removeLast();
    return lines;
}
} // namespace

// Full base64 lines carry 51 bytes as 68 characters, but a remainder of one or two bytes stays on
// the last line instead of starting a new one. So 52 bytes gives one 72-character line, 54 gives
// 68 then 4, and 103 gives 68 then 72.
TEST(Base64EncodeFile, LineLayoutBySize) {
    struct Case {
        qint64 size;
        QList<int> lineLengths;
    };
    const QList<Case> cases = {
        {0, {}},    {1, {4}},   {2, {4}},      {3, {4}},        {51, {68}},
        {52, {72}}, {53, {72}}, {54, {68, 4}}, {102, {68, 68}}, {103, {68, 72}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::number(c.size));
        const QByteArray bytes = MailTest::patternBytes(c.size);
        ASSERT_TRUE(MailTest::writeFile(path, bytes));
        const QString text = modUUEncode::Base64EncodeFile(path);
        QList<int> lengths;
        for (const QString& line : linesOf(text))
            lengths << line.size();
        EXPECT_EQ(lengths, c.lineLengths) << "size " << c.size;
        // Layout alone is not enough: the same text must also decode back to exactly the bytes
        // written.
        EXPECT_EQ(QByteArray::fromBase64(text.toLatin1()), bytes) << "size " << c.size;
    }
}

// Inputs of one to six bytes cover each padding case of a three-byte group, and each output is a
// single line ending in CRLF.
TEST(Base64EncodeFile, Rfc4648Vectors) {
    QTemporaryDir dir;
    const QList<QPair<QByteArray, QString>> vectors = {
        {"f", "Zg==\r\n"},        {"fo", "Zm8=\r\n"},        {"foo", "Zm9v\r\n"},
        {"foob", "Zm9vYg==\r\n"}, {"fooba", "Zm9vYmE=\r\n"}, {"foobar", "Zm9vYmFy\r\n"},
    };
    for (const auto& [in, out] : vectors) {
        ASSERT_TRUE(MailTest::writeFile(dir.filePath("v"), in));
        EXPECT_EQ(modUUEncode::Base64EncodeFile(dir.filePath("v")), out);
    }
}

// A missing file gives an empty string instead of raising, unlike UUEncodeFile below, and reading
// it must not create the file.
TEST(Base64EncodeFile, MissingFileGivesNothingAndCreatesNothing) {
    QTemporaryDir dir;
    EXPECT_EQ(modUUEncode::Base64EncodeFile(dir.filePath("none.bin")), QString());
    EXPECT_FALSE(QFile::exists(dir.filePath("none.bin")));
}

TEST(Base64EncodeFile, StreamedPiecesJoinToTheWholeText) {
    QTemporaryDir dir;
    const QByteArray bytes = MailTest::patternBytes(100000);
    ASSERT_TRUE(MailTest::writeFile(dir.filePath("big"), bytes));
    // Base64FileEncoder hands out the text in pieces through next until atEnd; joined, the pieces
    // must equal what Base64EncodeFile returns in one call.
    Base64FileEncoder encoder(dir.filePath("big"));
    QByteArray joined;
    int pieces = 0;
    while (!encoder.atEnd()) {
        joined += encoder.next(3001); // pieces that end in the middle of a line
        ++pieces;
    }
    // 100000 bytes make over 133000 characters plus line breaks, about 46 pieces of 3001, so more
    // than 30 pieces shows the text really came through many calls.
    EXPECT_GT(pieces, 30);
    EXPECT_EQ(QString::fromLatin1(joined), modUUEncode::Base64EncodeFile(dir.filePath("big")));
    EXPECT_EQ(QByteArray::fromBase64(joined), bytes);
}

// Each data line starts with a length character, 32 plus its byte count, or a backquote for zero:
// 14 bytes gives '.', 44 gives 'L', 45 gives 'M'. Full lines hold 45 bytes, and a size that fills
// its last line exactly still gets a backquote line after it.
TEST(UUEncodeFile, LineLayoutBySize) {
    struct Case {
        qint64 size;
        QStringList firstChars; // first character of each data line
    };
    const QList<Case> cases = {
        {0, {"`"}},       {1, {"!"}},       {14, {"."}},           {44, {"L"}},
        {45, {"M", "`"}}, {46, {"M", "!"}}, {90, {"M", "M", "`"}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString("file %1.bin").arg(c.size));
        ASSERT_TRUE(MailTest::writeFile(path, MailTest::patternBytes(c.size)));
        const QStringList lines = linesOf(modUUEncode::UUEncodeFile(path));
        // Around the data lines each text has the begin line, a closing backquote line and end,
        // hence the three extra.
        ASSERT_EQ(lines.size(), c.firstChars.size() + 3) << "size " << c.size;
        EXPECT_EQ(lines.first(), QString("begin 664 file %1.bin").arg(c.size));
        for (int i = 0; i < c.firstChars.size(); ++i) {
            const QString& line = lines.at(i + 1);
            EXPECT_EQ(line.left(1), c.firstChars.at(i)) << "size " << c.size;
            // Recovers the byte count from the length character; the line then holds four
            // characters per started group of three, e.g. 14 bytes gives 1 + 5 * 4 = 21.
            const int count = line.at(0) == '`' ? 0 : line.at(0).unicode() - 32;
            EXPECT_EQ(line.size(), 1 + (count + 2) / 3 * 4) << "size " << c.size;
            // Zero sextets must appear as backquotes, never as spaces.
            EXPECT_FALSE(line.contains(' '));
        }
        EXPECT_EQ(lines.at(lines.size() - 2), "`");
        EXPECT_EQ(lines.last(), "end");
    }
}

TEST(UUEncodeFile, FullLineIs61Characters) {
    QTemporaryDir dir;
    ASSERT_TRUE(MailTest::writeFile(dir.filePath("45"), MailTest::patternBytes(45)));
    const QStringList lines = linesOf(modUUEncode::UUEncodeFile(dir.filePath("45")));
    // 45 bytes is 15 groups of four characters plus the length character: 61.
    EXPECT_EQ(lines.at(1).size(), 61);
}

TEST(UUEncodeFile, MissingFileIsFileNotFound) {
    QTemporaryDir dir;
    try {
        modUUEncode::UUEncodeFile(dir.filePath("none.bin"));
        FAIL() << "no error raised";
    } catch (const VbError& e) {
        // Unlike Base64EncodeFile, a missing file here raises error 53 with this description.
        EXPECT_EQ(e.number(), 53);
        EXPECT_EQ(e.description(), "File not found");
    }
}

TEST(UUEncodeFile, UnreadableFileRaises) {
    QTemporaryDir dir;
    // A directory named like a file cannot be read as one, and both encoders must raise for it.
    QDir(dir.path()).mkdir("folder.zip");
    EXPECT_THROW(modUUEncode::Base64EncodeFile(dir.filePath("folder.zip")), VbError);
    EXPECT_THROW(modUUEncode::UUEncodeFile(dir.filePath("folder.zip")), VbError);

    const QString path = dir.filePath("locked.bin");
    ASSERT_TRUE(MailTest::writeFile(path, "secret"));
    // Clearing every permission makes the file unreadable, unless the process can read any file
    // anyway, in which case the rest cannot be tested.
    QFile::setPermissions(path, QFileDevice::Permissions());
    if (QFile(path).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "running with rights that read any file";
    EXPECT_THROW(modUUEncode::UUEncodeFile(path), VbError);
    EXPECT_THROW(modUUEncode::Base64EncodeFile(path), VbError);
}

// Every size a line layout can take, decoded by Python's own decoders.
TEST(AttachmentEncoders, IndependentDecoderGivesTheBytesBack) {
    QTemporaryDir dir;
    // Sizes around 3, 45, 51 and 54 reach every line ending shown above; 1000 and 65537 add long
    // files of many lines.
    const QList<qint64> sizes = {0, 1, 2, 3, 14, 45, 46, 51, 52, 54, 90, 1000, 65537};
    // The uu texts are simply joined one after another, while the base64 texts become parts of one
    // multipart message with boundary B so a MIME parser can find them.
    QByteArray uuText,
        mimeText = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n";
    for (qint64 size : sizes) {
        const QString path = dir.filePath(QString("f%1.bin").arg(size));
        ASSERT_TRUE(MailTest::writeFile(path, MailTest::patternBytes(size, int(size))));
        uuText += modUUEncode::UUEncodeFile(path).toUtf8() + "\r\n";
        mimeText +=
            "--B\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"f" +
            QByteArray::number(size) + ".bin\"\r\n\r\n" + modUUEncode::Base64EncodeFile(path).toLatin1() +
            "\r\n";
    }
    mimeText += "--B--\r\n";
    ASSERT_TRUE(MailTest::writeFile(dir.filePath("uu.txt"), uuText));
    ASSERT_TRUE(MailTest::writeFile(dir.filePath("mime.eml"), mimeText));
    // Each decoded list is expected in the order the files were written, one entry per size, so
    // index i pairs with sizes[i].
    const auto uu = MailTest::decodeAttachments("uu", dir.filePath("uu.txt"), dir.filePath("uu-out"));
    const auto mime = MailTest::decodeAttachments("mime", dir.filePath("mime.eml"), dir.filePath("mime-out"));
    ASSERT_EQ(uu.size(), sizes.size());
    ASSERT_EQ(mime.size(), sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        const QByteArray expected = MailTest::patternBytes(sizes[i], int(sizes[i]));
        EXPECT_EQ(uu[i].bytes, expected) << "uu size " << sizes[i];
        // The name is checked only for uu, where it comes from the encoder's own begin line; the
        // MIME filename was written by this test.
        EXPECT_EQ(uu[i].name, QString("f%1.bin").arg(sizes[i]));
        EXPECT_EQ(mime[i].bytes, expected) << "base64 size " << sizes[i];
    }
}
