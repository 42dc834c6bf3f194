/*
 * Tests for clsdirsearch. findfiles(root, masks) fills filesfound() with FoundFile entries whose
 * paths begin with the root as given, and each call starts afresh. Masks are split at "|", and in
 * each folder the files are taken mask by mask before its subfolders are entered. Folders and
 * files are left out by their (st_dev, st_ino) pair. The callbacks onLeftOut, onSkipped, searching
 * and cancelRequested report what is left out, passed over or entered, and can stop the search.
 * Each test gets a fresh copy of the tree built in SetUp.
 */
#include "engine/search/clsdirsearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the parent folders first, so one call can place a file several levels deep.
void touch(const QString& path, const QByteArray& data = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Cuts off the root by its length, so each entry starts with "/"; the trailing-slash search
// compares equal only if its paths carry no doubled slash.
QStringList relative(const clsdirsearch& s, const QString& root) {
    QStringList out;
    for (const FoundFile& f : s.filesfound())
        out << f.path.mid(root.size());
    return out;
}

// Mixed-case names and a dot-file show how files are ordered and that hidden files are found;
// "empty" shows that a folder with no files adds nothing.
class FolderSearch : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.path() + "/tree";
        touch(root + "/b.txt");
        touch(root + "/A.doc");
        touch(root + "/a.TXT");
        touch(root + "/.hidden");
        touch(root + "/sub/c.txt");
        touch(root + "/sub/deeper/d.bin");
        touch(root + "/zeta/e.txt");
        QDir().mkpath(root + "/empty");
    }
    QTemporaryDir tmp;
    QString root;
};

// Order here: "*.txt" takes a.TXT and b.txt (matched regardless of case), then "*.*" adds only
// what is not yet taken (.hidden, A.doc), each file once. Then come the subfolders sub, sub/deeper
// and zeta, each folder's files before its own subfolders.
TEST_F(FolderSearch, DepthFirstMaskByMask) {
    clsdirsearch s;
    s.findfiles(root, "*.txt|*.*");
    EXPECT_EQ(relative(s, root), QStringList({"/a.TXT", "/b.txt", "/.hidden", "/A.doc", "/sub/c.txt",
                                              "/sub/deeper/d.bin", "/zeta/e.txt"}));
    // A trailing "/" gives the same files.
    clsdirsearch s2;
    s2.findfiles(root + "/", "*.txt|*.*");
    EXPECT_EQ(relative(s2, root), relative(s, root));
}

TEST_F(FolderSearch, LeavesOutTheGivenFoldersAndFilesButNeverTheFolderItStartsAt) {
    const auto id = [](const QString& path) {
        // stat follows links, so each id is that of the file or folder itself.
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return std::pair{st.st_dev, st.st_ino};
    };
    clsdirsearch s;
    // The root stands in leaveOut yet is still searched; sub/deeper is reported with a trailing
    // "/", files without one, in the order the search meets them.
    s.leaveOut = {id(root), id(root + "/sub/deeper")};
    s.leaveOutFiles = {id(root + "/b.txt"), id(root + "/zeta/e.txt")};
    QStringList leftOut;
    s.onLeftOut = [&](const QString& path) { leftOut << path.mid(root.size()); };
    s.findfiles(root, "*.txt");
    EXPECT_EQ(relative(s, root), QStringList({"/a.TXT", "/sub/c.txt"}));
    EXPECT_EQ(leftOut, QStringList({"/b.txt", "/sub/deeper/", "/zeta/e.txt"}));
    // A file no mask takes is not told as left out.
    clsdirsearch docs;
    docs.leaveOutFiles = s.leaveOutFiles;
    leftOut.clear();
    docs.onLeftOut = [&](const QString& path) { leftOut << path; };
    docs.findfiles(root, "*.doc");
    EXPECT_EQ(relative(docs, root), QStringList({"/A.doc"}));
    EXPECT_TRUE(leftOut.isEmpty());
}

// The empty mask between the bars takes nothing, and with subfolders off d.bin, which sits two
// levels down, is not reached.
TEST_F(FolderSearch, MasksAndSubfolders) {
    clsdirsearch s;
    s.searchinsubfolders = false;
    s.findfiles(root, "*.doc||*.bin");
    EXPECT_EQ(relative(s, root), QStringList({"/A.doc"}));
    s.searchinsubfolders = true;
    s.findfiles(root, "*.bin");
    EXPECT_EQ(relative(s, root), QStringList({"/sub/deeper/d.bin"})) << "each search starts afresh";
}

// Links to a file, to a folder outside the tree and back to the root, a pipe, a name that is not
// valid UTF-8 and a name with a line break must all stay out of the list, giving six skips.
TEST_F(FolderSearch, RegularFilesOnlyAndNoLinksFollowed) {
    touch(tmp.path() + "/outside/secret.txt");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(root).constData(), QFile::encodeName(root + "/sub/loop").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(tmp.path() + "/outside").constData(),
                        QFile::encodeName(root + "/out").constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(tmp.path() + "/outside/secret.txt").constData(),
                        QFile::encodeName(root + "/link.txt").constData()),
              0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.txt").constData(), 0600), 0);
    const QByteArray badName = QFile::encodeName(root) + "/bad\xff.txt";
    ::close(::open(badName.constData(), O_CREAT | O_WRONLY, 0600));
    touch(root + "/two\nlines.txt");

    clsdirsearch s;
    QStringList skipped;
    s.onSkipped = [&](const QString& path, const QString&, bool) { skipped << path.mid(root.size()); };
    s.findfiles(root, "*.*");
    // With the single mask "*.*" the order follows the bytes of the names: '.' before 'A' before
    // 'a' before 'b'.
    EXPECT_EQ(relative(s, root), QStringList({"/.hidden", "/A.doc", "/a.TXT", "/b.txt", "/sub/c.txt",
                                              "/sub/deeper/d.bin", "/zeta/e.txt"}));
    // Sorted because only the count and the named entries are checked here, not their order.
    skipped.sort();
    EXPECT_EQ(skipped.size(), 6) << skipped.join(", ").toStdString();
    EXPECT_TRUE(skipped.contains("/pipe.txt"));
    EXPECT_TRUE(skipped.contains("/link.txt"));
    EXPECT_TRUE(skipped.contains("/out"));
    EXPECT_TRUE(skipped.contains("/sub/loop"));
}

// Names that cannot stand in a file list (not UTF-8, a line break) are told as passed over,
// readable, in name order: a folder with all it holds, a file when a mask takes it. A link
// is not followed whatever its name.
TEST_F(FolderSearch, NamesThatCannotStandInAListArePassedOver) {
    const QByteArray base = QFile::encodeName(root);
    for (const QByteArray& file : {base + "/Gr\xf6\xdf"
                                          "e.txt",
                                   base + "/\xe9t\xe9.doc", base + "/two\nlines.txt"})
        ::close(::open(file.constData(), O_CREAT | O_WRONLY, 0600));
    ASSERT_EQ(::mkdir(base + "/R\xe9seau", 0700), 0);
    ::close(::open(base + "/R\xe9seau/inside.txt", O_CREAT | O_WRONLY, 0600));
    ASSERT_EQ(::symlink(base.constData(), base + "/link\xff.txt"), 0);

    clsdirsearch s;
    QStringList skipped;
    s.onSkipped = [&](const QString& path, const QString& why, bool passedOver) {
        skipped << path.mid(root.size()) + ": " + why + (passedOver ? " (passed over)" : "");
    };
    // The link is reported as not followed without the passed-over flag. The folder is reported
    // once, for all it holds, and the .doc file is not reported at all, since "*.txt" does not
    // take it.
    s.findfiles(root, "*.txt");
    EXPECT_EQ(relative(s, root), QStringList({"/a.TXT", "/b.txt", "/sub/c.txt", "/zeta/e.txt"}));
    EXPECT_EQ(skipped, QStringList({"/link\\xFF.txt: symbolic link, not followed",
                                    "/Gr\\xF6\\xDFe.txt: the name is not valid UTF-8 (passed over)",
                                    "/R\\xE9seau: the name is not valid UTF-8 (passed over)",
                                    "/two\\x0Alines.txt: the name holds a line break (passed over)"}));
}

// Found paths keep the link's prefix, since they are compared against the link rather than the
// real root.
TEST_F(FolderSearch, NamedFolderMayBeALinkAndMissingFolderFindsNothing) {
    const QString link = tmp.path() + "/treelink";
    ASSERT_EQ(::symlink(QFile::encodeName(root).constData(), QFile::encodeName(link).constData()), 0);
    clsdirsearch s;
    s.findfiles(link, "*.bin");
    EXPECT_EQ(relative(s, link), QStringList({"/sub/deeper/d.bin"}));
    QStringList skipped;
    s.onSkipped = [&](const QString& path, const QString&, bool) { skipped << path; };
    // onSkipped, set after the first search, is still in force here; the missing folder gives one
    // report and no files.
    s.findfiles(tmp.path() + "/nothing", "*.*");
    EXPECT_TRUE(s.filesfound().empty());
    EXPECT_EQ(skipped.size(), 1);
}

// With the 30 extra folders the whole tree holds 37 files. searching runs once per folder entered,
// and folders staying at exactly 5 shows that no folder is entered once cancelRequested returns
// true.
TEST_F(FolderSearch, CancelKeepsWhatWasFound) {
    for (int i = 0; i < 30; ++i)
        touch(root + QString("/many/f%1/x.txt").arg(i));
    clsdirsearch s;
    int folders = 0;
    s.searching = [&](const QString&) { ++folders; };
    s.cancelRequested = [&] { return folders >= 5; };
    s.findfiles(root, "*.*");
    EXPECT_TRUE(s.cancelled());
    EXPECT_EQ(folders, 5);
    EXPECT_FALSE(s.filesfound().empty());
    EXPECT_LT(s.filesfound().size(), 10u);
}

} // namespace
