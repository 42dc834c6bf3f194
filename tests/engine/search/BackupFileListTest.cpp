/*
 * Checks the folder list format. Folder lines start with DIR=, and entry lines may hold a [DIR]
 * marker that stands for the last folder. The tests cover the line rules, a Writer/Reader round
 * trip, lists written by the Windows program, and reading a list that does not exist.
 */
#include "engine/search/BackupFileList.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using BackupFileList::Reader;

// Only an upper-case DIR= prefix with a path after it counts as a folder line. A blank line is
// either empty or exactly one space.
TEST(BackupFileList, LineRules) {
    EXPECT_TRUE(BackupFileList::isFolderLine("DIR=/home/u"));
    EXPECT_FALSE(BackupFileList::isFolderLine("DIR="));
    EXPECT_FALSE(BackupFileList::isFolderLine("dir=/home/u"));
    EXPECT_FALSE(BackupFileList::isFolderLine("[DIR]/DIR=x"));
    EXPECT_TRUE(BackupFileList::isBlankLine(""));
    EXPECT_TRUE(BackupFileList::isBlankLine(" "));
    EXPECT_FALSE(BackupFileList::isBlankLine("  "));

    // Only a leading [DIR] is replaced, in any case. A later [DIR] and a path with no marker are
    // left alone.
    EXPECT_EQ(BackupFileList::resolve("[DIR]/a.txt", "/home/u"), "/home/u/a.txt");
    EXPECT_EQ(BackupFileList::resolve("[dir]/a.txt", "/home/u"), "/home/u/a.txt");
    EXPECT_EQ(BackupFileList::resolve("[DIR]/x[DIR]y", "/d"), "/d/x[DIR]y");
    EXPECT_EQ(BackupFileList::resolve("/full/path", "/d"), "/full/path");

    // The folder prefix must match case for case. If the folder ends in a slash, no slash follows
    // the marker.
    EXPECT_EQ(BackupFileList::entryLine("/home/u/a.txt", "/home/u"), "[DIR]/a.txt");
    EXPECT_EQ(BackupFileList::entryLine("/home/u/a.txt", "/home/u/"), "[DIR]a.txt");
    EXPECT_EQ(BackupFileList::entryLine("/home/U/a.txt", "/home/u"), "/home/U/a.txt");
    EXPECT_EQ(BackupFileList::parentFolder("/home/u/a.txt"), "/home/u");
    EXPECT_EQ(BackupFileList::parentFolder("/a.txt"), "/");
    // At the root folder, building an entry line and resolving it gives back the same path.
    EXPECT_EQ(BackupFileList::resolve(BackupFileList::entryLine("/a.txt", "/"), "/"), "/a.txt");
}

TEST(BackupFileList, WritesAndReadsBack) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/list.lst";
    {
        BackupFileList::Writer w;
        ASSERT_TRUE(w.open(path));
        w.writeFolder("/home/u/Docs");
        w.writeLine("[DIR]/a.txt");
        w.writeLine("[DIR]/Sub/ünï €.txt");
        w.writeLine(" ");
        w.writeLine("/home/u/x.doc");
        w.writeFolder("/srv/DIR=odd");
        w.writeLine("[DIR]/DIR=b.txt");
        ASSERT_TRUE(w.close());
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Lines are written in UTF-8, each ending in CR LF, exactly as passed in.
    EXPECT_EQ(f.readAll(),
              QString("DIR=/home/u/Docs\r\n[DIR]/a.txt\r\n[DIR]/Sub/ünï €.txt\r\n \r\n/home/u/x.doc\r\n"
                      "DIR=/srv/DIR=odd\r\n[DIR]/DIR=b.txt\r\n")
                  .toUtf8());
    // The list must not be readable by group or others.
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());

    Reader r(path);
    Reader::Line line;
    QStringList got;
    // Kind 0 is a folder, 1 is an entry resolved against the last folder, and 2 is a blank line
    // with an empty path. "DIR=" inside a name does not start a folder.
    while (r.next(line))
        got << QString::number(int(line.kind)) + ":" + line.path;
    EXPECT_EQ(got, QStringList({"0:/home/u/Docs", "1:/home/u/Docs/a.txt", "1:/home/u/Docs/Sub/ünï €.txt",
                                "2:", "1:/home/u/x.doc", "0:/srv/DIR=odd", "1:/srv/DIR=odd/DIR=b.txt"}));
}

TEST(BackupFileList, ReadsListsOfTheWindowsProgram) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/old.lst";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The Windows-1252 byte decodes to é. The last line is read even without a CR LF, and a
    // backslash after [DIR] is kept.
    f.write("DIR=C:\\Docs\r\n[DIR]\\caf\xe9.txt\r\nD:\\x.doc"); // Windows-1252, no final CR LF
    f.close();
    Reader r(path);
    Reader::Line line;
    QStringList got;
    while (r.next(line))
        got << line.path;
    EXPECT_EQ(got, QStringList({"C:\\Docs", "C:\\Docs\\café.txt", "D:\\x.doc"}));
}

// A missing list reads as empty and is not reported as a failure.
TEST(BackupFileList, MissingListIsEmpty) {
    Reader r("/nonexistent/list.lst");
    Reader::Line line;
    EXPECT_FALSE(r.next(line));
    EXPECT_FALSE(r.failed());
}

} // namespace
