/*
 * Tests IndexIncrementalList: path splitting, the quoted-name and #date# index line with its
 * parser, incremental selection against an index kept in the destination folder, pruning of the
 * verify list, and the choice of transfer type. The selection test runs three instances in turn
 * against one destination. The first finds no index and selects every file, and uploadIndex writes
 * Set.zip.ndx there. The second selects only the file changed since. The third selects nothing.
 * TextExtensions and SwappedNames are static lists shared by all instances, so the last test
 * empties them again.
 */
#include "engine/search/IndexIncrementalList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Writes the bytes, then sets both access and modification time to whole seconds with zero
// nanoseconds, so a file's date equals the second-resolution date an index line records.
void writeFile(const QString& path, const QByteArray& data, const QDateTime& modified) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = modified.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

TEST(IndexIncrementalList, PathPieces) {
    EXPECT_EQ(IndexIncrementalList::fileDir("/home/u/Report.DOC"), "/home/u/");
    EXPECT_EQ(IndexIncrementalList::FileName("/home/u/Report.DOC"), "Report.DOC");
    EXPECT_EQ(IndexIncrementalList::fileExt("/home/u/Report.DOC"), "doc");
    EXPECT_EQ(IndexIncrementalList::fileExt("/home/u/README"), "");
    EXPECT_EQ(IndexIncrementalList::fileExt("/home/u.v/README"), "");
    EXPECT_EQ(IndexIncrementalList::FileName("plain"), "plain");
    EXPECT_EQ(IndexIncrementalList::addSlash("/a", "/"), "/a/");
    EXPECT_EQ(IndexIncrementalList::addSlash("/a/", "/"), "/a/");
}

TEST(IndexIncrementalList, IndexLines) {
    const QDateTime when(QDate(2024, 5, 15), QTime(10, 20, 30));
    // The name goes in double quotes, then a comma, then the date between # signs. At midnight
    // only the date is written, and a null QDateTime yields just 00:00:00.
    EXPECT_EQ(IndexIncrementalList::indexLine("/a/b.txt", when), "\"/a/b.txt\",#2024-05-15 10:20:30#");
    EXPECT_EQ(IndexIncrementalList::indexLine("/a", QDateTime(QDate(2024, 5, 15), QTime(0, 0))),
              "\"/a\",#2024-05-15#");
    EXPECT_EQ(IndexIncrementalList::indexLine("/a", QDateTime()), "\"/a\",#00:00:00#");
    QString name;
    QDateTime date;
    // The comma inside the quotes stays part of the name; only the closing quote ends it.
    ASSERT_TRUE(IndexIncrementalList::parseIndexLine("\"/a/b, c.txt\",#2024-05-15 10:20:30#", name, date));
    EXPECT_EQ(name, "/a/b, c.txt");
    EXPECT_EQ(date, when);
    EXPECT_FALSE(IndexIncrementalList::parseIndexLine("garbage", name, date));
}

TEST(IndexIncrementalList, SelectsNewAndChangedFiles) {
    QTemporaryDir tmp;
    const QString src = tmp.path() + "/src";
    const QString dest = tmp.path() + "/dest";
    QDir().mkpath(src);
    QDir().mkpath(dest);
    const QDateTime t1(QDate(2024, 1, 1), QTime(10, 0));
    const QDateTime t2(QDate(2024, 2, 1), QTime(10, 0));
    writeFile(src + "/old.txt", "o", t1);
    writeFile(src + "/changed.txt", "c", t2);
    writeFile(src + "/new.txt", "n", t2);

    IndexIncrementalList list;
    list.ZIPName = "Set.zip";
    list.Incremental = true;
    list.LocalFolder = dest;
    list.tempFolder = tmp.path();
    // Entries are separated by CRLF. The blank line between them gives no row, since exactly three
    // rows are expected.
    const QString spec = src + "/old.txt\r\n" + src + "/changed.txt\r\n\r\n" + src + "/new.txt";

    // No index at the destination: every file is selected and recorded with its date.
    list.IncrementalBackupList(spec);
    ASSERT_EQ(list.rows.size(), 3u);
    for (const auto& row : list.rows)
        EXPECT_TRUE(row.selected) << row.name.toStdString();
    ASSERT_TRUE(list.uploadIndex());
    EXPECT_TRUE(QFile::exists(dest + "/Set.zip.ndx"));
    EXPECT_FALSE(QFile::exists(tmp.path() + "/Set.zip.ndx"));

    // Against that index only the file that changed since is selected.
    writeFile(src + "/changed.txt", "c2", t2.addDays(1));
    IndexIncrementalList again;
    again.ZIPName = "Set.zip";
    again.Incremental = true;
    again.LocalFolder = dest;
    again.tempFolder = tmp.path();
    again.IncrementalBackupList(spec);
    QStringList selected;
    for (const auto& row : again.rows)
        if (row.selected)
            selected << row.name;
    // Row names come out lowercased, so the expectation lowercases the path too.
    EXPECT_EQ(selected, QStringList({(src + "/changed.txt").toLower()}));
    int n = 0;
    // Exists takes the path in its original case and sets n for NewDate. The unchanged old.txt
    // keeps its recorded t1.
    ASSERT_TRUE(again.IndexFileList.Exists(src + "/changed.txt", n));
    EXPECT_EQ(again.IndexFileList.NewDate(n), t2.addDays(1));
    ASSERT_TRUE(again.IndexFileList.Exists(src + "/old.txt", n));
    EXPECT_EQ(again.IndexFileList.NewDate(n), t1);

    // The new index replaces the old one whole; nothing is left beside it.
    ASSERT_TRUE(again.uploadIndex());
    // After the upload the destination holds only the index; no earlier index or temporary copy
    // remains.
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden), QStringList{"Set.zip.ndx"});
    IndexIncrementalList third;
    third.ZIPName = "Set.zip";
    third.Incremental = true;
    third.LocalFolder = dest;
    third.tempFolder = tmp.path();
    third.IncrementalBackupList(spec);
    for (const auto& row : third.rows)
        EXPECT_FALSE(row.selected) << row.name.toStdString();
}

} // namespace

TEST(IndexIncrementalList, VerifyDropsEntriesNoLongerOnDiskAndTransferTypes) {
    IndexIncrementalList list;
    list.LocalFileList.additem("/home/u/a.txt");
    list.LocalFileList.additem("/home/u/c.txt");
    for (const char* name :
         {"/home/u/gone1.txt", "/home/u/A.TXT", "/home/u/gone2.txt", "/home/u/gone3.txt", "/home/u/c.txt"})
        list.VerifyFileList.additem(name);
    // Only entries also in LocalFileList survive, in their order; A.TXT matches a.txt regardless
    // of case and is reported as /home/u/a.txt.
    list.verifyLocalIndex();
    ASSERT_EQ(list.VerifyFileList.ItemCount(), 2);
    EXPECT_EQ(list.VerifyFileList.Filename(0), "/home/u/a.txt");
    EXPECT_EQ(list.VerifyFileList.Filename(1), "/home/u/c.txt");

    // With the lists that nothing fills every file is binary; filled, they decide.
    EXPECT_EQ(IndexIncrementalList::setTransferType("/home/u/notes.txt"), 2);
    IndexIncrementalList::TextExtensions.additem("txt");
    IndexIncrementalList::SwappedNames.additem("readme.txt");
    EXPECT_EQ(IndexIncrementalList::setTransferType("/home/u/notes.TXT"), 1);
    EXPECT_EQ(IndexIncrementalList::setTransferType("/home/u/README.txt"), 2);
    EXPECT_EQ(IndexIncrementalList::setTransferType("/home/u/image.png"), 2);
    // Empties the static lists so no later test inherits these entries.
    IndexIncrementalList::TextExtensions = clsFileInfo{};
    IndexIncrementalList::SwappedNames = clsFileInfo{};
}
