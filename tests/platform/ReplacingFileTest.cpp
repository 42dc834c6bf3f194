#include "platform/ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
