#include "platform/ReplacingFile.h"
#include "platform/ChangingFiles.h"
#include "platform/ReadTesting.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {
void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
QByteArray get(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

TEST(ReplacingFile, CopiesNewAndReplacingFilesInEitherFlushMode) {
    for (const auto flush : {FileReplace::Flush::EachFile, FileReplace::Flush::NewFilesAtEnd}) {
        QTemporaryDir dir;
        const QString src = dir.filePath("src.bin"), fresh = dir.filePath("fresh.bin"),
                      old = dir.filePath("old.bin");
        put(src, QByteArray(3 << 20, 'x') + "end");
        put(old, "earlier copy");
        QString error;
        EXPECT_TRUE(FileReplace::copyFile(src, fresh, &error, {}, flush)) << error.toStdString();
        EXPECT_TRUE(FileReplace::copyFile(src, old, &error, {}, flush)) << error.toStdString();
        EXPECT_EQ(get(fresh), get(src));
        EXPECT_EQ(get(old), get(src));
        EXPECT_TRUE(FileReplace::syncFileSystemOf(dir.path(), &error)) << error.toStdString();
        // Nothing but the three files is left behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }
}

// A move puts the file at a free name or over an earlier file in either flush mode; the
// quick rename takes only a free name and leaves everything as it was otherwise.
TEST(ReplacingFile, MovesToFreeAndTakenNamesAndTheQuickRenameTakesOnlyAFreeOne) {
    for (const auto flush : {FileReplace::Flush::EachFile, FileReplace::Flush::NewFilesAtEnd}) {
        QTemporaryDir dir;
        const QString a = dir.filePath("a"), b = dir.filePath("b"), fresh = dir.filePath("fresh"),
                      old = dir.filePath("old"), folder = dir.filePath("folder");
        put(a, "first");
        put(b, "second");
        put(old, "earlier copy");
        ASSERT_TRUE(QDir().mkdir(folder));
        QString error;
        EXPECT_TRUE(FileReplace::moveFile(a, fresh, &error, {}, flush)) << error.toStdString();
        EXPECT_TRUE(FileReplace::moveFile(b, old, &error, {}, flush)) << error.toStdString();
        EXPECT_EQ(get(fresh), "first");
        EXPECT_EQ(get(old), "second");
        EXPECT_FALSE(QFile::exists(a) || QFile::exists(b));
        put(a, "third");
        EXPECT_FALSE(FileReplace::moveFile(a, folder, &error, {}, flush));
        EXPECT_EQ(get(a), "third");
    }
    QTemporaryDir dir;
    const QString a = dir.filePath("a"), taken = dir.filePath("taken"), free = dir.filePath("free");
    put(a, "new");
    put(taken, "the user's");
    ASSERT_TRUE(QDir().mkdir(dir.filePath("folder")));
    ASSERT_TRUE(QFile::link(taken, dir.filePath("link")));
    for (const QString& target : {taken, dir.filePath("folder"), dir.filePath("link")})
        EXPECT_FALSE(FileReplace::renameToFreeName(a, target)) << target.toStdString();
    EXPECT_EQ(get(taken), "the user's");
    EXPECT_FALSE(FileReplace::renameToFreeName(dir.filePath("folder"), free)); // not a file
    EXPECT_TRUE(FileReplace::renameToFreeName(a, free));
    EXPECT_EQ(get(free), "new");
    EXPECT_FALSE(QFile::exists(a));
}

TEST(ReplacingFile, ReplacesALinkAtTheTargetAndNeverTheSourceItself) {
    QTemporaryDir dir;
    const QString src = dir.filePath("src.txt"), victim = dir.filePath("victim.txt"),
                  link = dir.filePath("link.txt");
    put(src, "new");
    put(victim, "must stay");
    ASSERT_TRUE(QFile::link(victim, link));
    QString error;
    EXPECT_TRUE(FileReplace::copyFile(src, link, &error));
    EXPECT_FALSE(FileReplace::isSymLink(link));
    EXPECT_EQ(get(link), "new");
    EXPECT_EQ(get(victim), "must stay");

    ASSERT_TRUE(QFile::link(src, dir.filePath("alias.txt")));
    EXPECT_FALSE(FileReplace::copyFile(dir.filePath("alias.txt"), src, &error));
    EXPECT_EQ(get(src), "new");
}

TEST(ReplacingFile, AStoppedCopyLeavesTheTargetAsItWas) {
    QTemporaryDir dir;
    const QString src = dir.filePath("src.bin"), target = dir.filePath("target.bin");
    put(src, QByteArray(3 << 20, 'y'));
    put(target, "earlier");
    QString error;
    int calls = 0;
    EXPECT_FALSE(FileReplace::copyFile(src, target, &error, [&] { return ++calls > 1; }));
    EXPECT_EQ(get(target), "earlier");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(ReplacingFile, FlushingAMissingFolderFails) {
    QString error;
    EXPECT_FALSE(FileReplace::syncFileSystemOf("/nonexistent/brevant/folder", &error));
    EXPECT_FALSE(error.isEmpty());
}

// Files the kernel copies by itself, an empty one, and a system file that tells no size
// (copied by reading it) all arrive whole.
TEST(ReplacingFile, CopiesLargeEmptyAndSizelessFiles) {
    QTemporaryDir dir;
    QByteArray large(20 << 20, 'a');
    for (int i = 0; i < large.size(); i += 4096)
        large[i] = char(i / 4096);
    put(dir.filePath("large.bin"), large);
    put(dir.filePath("empty.bin"), {});
    QString error;
    ASSERT_TRUE(FileReplace::copyFile(dir.filePath("large.bin"), dir.filePath("large.copy"), &error));
    EXPECT_EQ(get(dir.filePath("large.copy")), large);
    ASSERT_TRUE(FileReplace::copyFile(dir.filePath("empty.bin"), dir.filePath("empty.copy"), &error));
    EXPECT_EQ(get(dir.filePath("empty.copy")), QByteArray());
    ASSERT_TRUE(FileReplace::copyFile("/proc/self/status", dir.filePath("status.copy"), &error))
        << error.toStdString();
    EXPECT_TRUE(get(dir.filePath("status.copy")).contains("Umask:"));
}

// A name of up to 255 bytes, in any script, can be written: the hidden name the bytes go to
// first is cut between two characters so that it stays within 255 bytes as well.
TEST(ReplacingFile, WritesNamesOfUpTo255BytesInAnyScript) {
    struct Case {
        const char* what;
        QString leaf;
    };
    const Case cases[] = {
        {"short", "a.txt"},
        {"255 plain letters", QString(255, 'a')},
        {"127 accented letters", QString(127, QChar(0x00e9))},
        {"85 CJK characters", QString(85, QChar(0x6587))},
        {"a letter and 84 CJK characters", "a" + QString(84, QChar(0x6587))},
        {"63 characters beyond the 16-bit range",
         QString::fromUcs4(std::u32string(63, U'\U0001F600').c_str())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(QFile::encodeName(c.leaf).size(), 255);
        QTemporaryDir dir;
        const QString target = dir.filePath(c.leaf);
        ReplacingFile out(target);
        ASSERT_TRUE(out.open()) << out.errorString().toStdString();
        const QStringList hidden = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        ASSERT_EQ(hidden.size(), 1);
        const QByteArray name = QFile::encodeName(hidden[0]);
        EXPECT_LE(name.size(), 255);
        QStringDecoder strict(QStringDecoder::Utf8);
        const QString decoded = strict.decode(name);
        EXPECT_FALSE(strict.hasError());
        const QString cut = decoded.mid(1, decoded.size() - 15);
        EXPECT_TRUE(c.leaf.startsWith(cut));
        EXPECT_EQ(decoded, ReplacingFile::temporaryName(cut, decoded.right(13).left(8)));
        ASSERT_TRUE(out.write("whole", 5) && out.commit(-1, QDateTime())) << out.errorString().toStdString();
        EXPECT_EQ(get(target), "whole");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{c.leaf});
    }
    // Only what does not fit is cut.
    EXPECT_EQ(ReplacingFile::temporaryName("a.txt", "0123abcd"), ".a.txt.0123abcd.part");
    EXPECT_EQ(QFile::encodeName(ReplacingFile::temporaryName(QString(255, 'a'), "0123abcd")).size(), 255);
}

// A source appended to once it is opened is read again, and its copy is the file as it stood
// still for that read. One appended to at every read is refused (the target stays as it
// was), or, when the caller takes it so, copied whole as its last read got it and told.
TEST(ReplacingFile, ASourceWrittenToWhileItIsReadIsReadAgainThenRefusedOrStoredAsRead) {
    struct Case {
        const char* what;
        bool everyRead;
        FileReplace::ChangedSource changed;
        bool copied;
        bool told; // the fault says Changed
        int reads;
    };
    using CS = FileReplace::ChangedSource;
    const Case cases[] = {
        {"once", false, CS::Refuse, true, false, 2},
        {"at every read, refused", true, CS::Refuse, false, true, ChangingFiles::kReadTries},
        {"at every read, stored as read", true, CS::StoreAsRead, true, true, ChangingFiles::kReadTries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString src = dir.filePath("app.log"), target = dir.filePath("copy.log");
        put(src, QByteArray(1 << 20, 'a'));
        put(target, "earlier");
        int reads = 0;
        QByteArray asRead;
        ReadTesting::setOpened([&](const QString& path) {
            if (path != src)
                return;
            // What this read gets: the file as it is now; the line comes after the open.
            asRead = get(src);
            if (reads++ == 0 || c.everyRead) {
                QFile f(src);
                ASSERT_TRUE(f.open(QIODevice::Append));
                f.write("another line\n");
            }
        });
        QString error;
        FileReplace::SourceFault fault;
        const bool ok =
            FileReplace::copyFile(src, target, &error, {}, FileReplace::Flush::EachFile, &fault, c.changed);
        ReadTesting::setOpened({});
        EXPECT_EQ(ok, c.copied) << error.toStdString();
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(fault.kind == FileReplace::SourceFault::Kind::Changed, c.told);
        const QByteArray copy = get(target);
        if (!c.copied)
            EXPECT_EQ(copy, "earlier");
        else if (!c.everyRead)
            EXPECT_EQ(copy, get(src));
        else // the last read got the file as it was opened and what came after, or part of it
            EXPECT_TRUE(copy.startsWith(asRead) && get(src).startsWith(copy));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
}
