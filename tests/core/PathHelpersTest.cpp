/*
 * Checks the path helpers against real files in the program folder. It covers splitting paths into
 * parent, leaf and folder, the FTP parent rule, whether a file exists, file and folder dates and
 * sizes, making folders, guarded recursive deletion, the temp folder, NUL trimming and turning
 * file-time ticks into date numbers. Each test builds its files with touch, permission changes and
 * symbolic links before calling the helper. Errors are checked by VbError number, and
 * ScriptedMessageBoxes captures message boxes so a test can assert what was or was not shown.
 */
#include "ScriptedMessageBoxes.h"
#include "core/VbError.h"
#include "core/modFTPBackupHelpers.h"
#include "core/modFTPTime.h"
#include "core/modGeneralPaths.h"
#include "core/xfileExists.h"
#include "platform/AppPaths.h"
#include "platform/DateFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace modGeneral;

namespace {

// Creates or truncates the file and writes data. An ASSERT_TRUE inside a void helper ends only
// this helper when it fails, not the calling test.
void touch(const QString& path, const QByteArray& data = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// Root for every file these tests make. Nothing here creates or clears it, so its state depends on
// how AppPaths is set up for the test run.
QString home() {
    return AppPaths::programFolder();
}

} // namespace

TEST(PathHelpers, SplittingTable) {
    // One row per input. A null parent means GetParentPath must throw VbError number 5 instead of
    // answering, as it does for names with no '/', the Windows-style path included. Example:
    // "/home/u/" has parent "/home/u" and an empty leaf, since only the text after the last '/' is
    // the leaf.
    struct Case {
        const char* path;
        const char* parent; // nullptr: raises error 5
        const char* leaf;
        const char* base;
        const char* dir;
        const char* fileName;
    } cases[] = {
        {"/home/u/file.txt", "/home/u", "file.txt", "file.txt", "/home/u", "file.txt"},
        {"/home/u/", "/home/u", "", "", "/home/u", ""},
        {"/file", "", "file", "file", "", "file"},
        {"/", "", "", "", "", ""},
        {"name.txt", nullptr, "name.txt", "name.txt", "", "name.txt"},
        // "\" is an ordinary file-name character here
        {"/tmp/a\\b.txt", "/tmp", "a\\b.txt", "a\\b.txt", "/tmp", "a\\b.txt"},
        {"C:\\Data\\x.txt", nullptr, "C:\\Data\\x.txt", "C:\\Data\\x.txt", "", "C:\\Data\\x.txt"},
        {"rel/dir/", "rel/dir", "", "", "rel/dir", ""},
    };
    for (const auto& c : cases) {
        const QString p = QString::fromLatin1(c.path);
        if (c.parent) {
            EXPECT_EQ(GetParentPath(p), QString::fromLatin1(c.parent)) << c.path;
        } else {
            // The call is made only for its throw; reaching ADD_FAILURE means it returned
            // normally.
            try {
                GetParentPath(p);
                ADD_FAILURE() << "no error for " << c.path;
            } catch (const VbError& e) {
                EXPECT_EQ(e.number(), 5);
            }
        }
        EXPECT_EQ(GetPathLeaf(p), QString::fromLatin1(c.leaf)) << c.path;
        EXPECT_EQ(Basename(p), QString::fromLatin1(c.base)) << c.path;
        EXPECT_EQ(Basedir(p), QString::fromLatin1(c.dir)) << c.path;
        EXPECT_EQ(xfileExists::GetFileName(p), QString::fromLatin1(c.fileName)) << c.path;
    }
    // On empty input GetPathLeaf throws, while GetFileName and Basename answer empty text.
    EXPECT_THROW(GetPathLeaf(QString()), VbError);
    EXPECT_EQ(xfileExists::GetFileName(QString()), QString());
    EXPECT_EQ(Basename(QString()), QString());
}

TEST(PathHelpers, FtpParentPathTable) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"file.zip", "/"}, {"a/b/file.zip", "/a/b"}, {"/a/b", "//a"}, {"/", "/"}, {"//", "//"}, {"", "/"},
        {"a/", "/a"},
    };
    // Each answer starts with '/', even when the input already does, so "/a/b" gives "//a". An
    // input with no parent gives "/", and "a/" gives "/a".
    for (const auto& c : cases)
        EXPECT_EQ(GetFtpParentPath(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    // Applying it again and again never reaches empty text.
    QString p = QStringLiteral("x/y/z/f");
    for (int i = 0; i < 6; ++i) {
        p = GetFtpParentPath(p);
        EXPECT_FALSE(p.isEmpty());
    }
}

// A file counts through a symbolic link and without any access bits, but a folder, a dangling
// link, a differently cased name, a path through a file, a backslash path and empty text do not.
TEST(PathHelpers, FileExists) {
    const QString dir = home();
    touch(dir + "/plain.txt");
    touch(dir + "/.hidden");
    touch(dir + "/readonly.txt");
    // Permissions are changed only after touch has written the file; the empty set on noaccess.txt
    // removes every access bit.
    QFile::setPermissions(dir + "/readonly.txt", QFile::ReadOwner);
    touch(dir + "/noaccess.txt");
    QFile::setPermissions(dir + "/noaccess.txt", {});
    QDir().mkpath(dir + "/folder");
    QFile::link(dir + "/plain.txt", dir + "/link.txt");
    QFile::link(dir + "/missing", dir + "/dangling");

    struct Case {
        QString path;
        bool exists;
    } cases[] = {
        {dir + "/plain.txt", true},    {dir + "/.hidden", true},   {dir + "/readonly.txt", true},
        {dir + "/noaccess.txt", true}, {dir + "/link.txt", true},  {dir + "/folder", false},
        {dir + "/folder/", false},     {dir + "/dangling", false}, {dir + "/PLAIN.TXT", false},
        {dir + "/missing/x", false},   {"C:\\x.txt", false},       {QString(), false},
        {dir + "/plain.txt/x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xfileExists::FileExists(c.path), c.exists) << c.path.toStdString();
}

// The modification time is set as local time and read back as day/month/year. At exactly midnight
// the time part is dropped, so 6 May 2023 00:00 gives "06/05/2023".
TEST(PathHelpers, FileDates) {
    const QString file = home() + "/dated.txt";
    touch(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        f.setFileTime(QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9)), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(GetFileDateModified(file), "06/05/2023 07:08:09");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2023, 5, 6), QTime(0, 0)), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(GetFileDateModified(file), "06/05/2023");
    // Only the presence of a creation date is checked, not its value.
    EXPECT_FALSE(GetFileDateCreated(file).isEmpty());
    // Both date helpers raise VbError for a missing file.
    EXPECT_THROW(GetFileDateModified(home() + "/none"), VbError);
    EXPECT_THROW(GetFileDateCreated(home() + "/none"), VbError);
}

TEST(PathHelpers, MakeFolderChain) {
    const QString base = home();
    // The part after the last '/' is taken as a file name and not created. The folder c is made
    // but file.txt is not, and "/d/e/" needs its trailing '/' for e to be made.
    MakeFolderChain(base + "/a/b/c/file.txt");
    EXPECT_TRUE(QFileInfo(base + "/a/b/c").isDir());
    EXPECT_FALSE(QFileInfo::exists(base + "/a/b/c/file.txt"));

    MakeFolderChain(base + "/d/e/");
    EXPECT_TRUE(QFileInfo(base + "/d/e").isDir());

    // All there already: nothing changes, nothing is reported.
    ScriptedMessageBoxes boxes;
    MakeFolderChain(base + "/a/b/c/file.txt");
    EXPECT_TRUE(boxes.asked.isEmpty());

    // Below a file: every step fails quietly.
    touch(base + "/plain");
    // Under a plain file each folder creation fails. The call returns without throwing and makes
    // nothing.
    MakeFolderChain(base + "/plain/x/y");
    EXPECT_FALSE(QFileInfo::exists(base + "/plain/x"));

    // MakeDir makes a single level. Both a second call on an existing folder and a call whose
    // parent is missing return quietly, and the latter makes nothing.
    MakeDir(base + "/single");
    MakeDir(base + "/single");
    MakeDir(base + "/no/parent");
    EXPECT_TRUE(QFileInfo(base + "/single").isDir());
    EXPECT_FALSE(QFileInfo::exists(base + "/no"));
}

// The tree holds a read-only file, a read-only folder and a folder with write permission only. A
// true result followed by a missing root shows that none of these stops deletion.
TEST(PathHelpers, DeleteFolderRemovesTreesWithReadOnlyEntries) {
    const QString root = home() + "/tree";
    QDir().mkpath(root + "/sub/deeper");
    touch(root + "/f.txt");
    touch(root + "/.hidden");
    touch(root + "/sub/ro.txt");
    QFile::setPermissions(root + "/sub/ro.txt", QFile::ReadOwner);
    touch(root + "/sub/deeper/x");
    QFile::setPermissions(root + "/sub/deeper", QFile::ReadOwner | QFile::ExeOwner); // read-only folder
    // sub's permissions are set last, because once it loses read and execute, no entry below it
    // can be changed.
    QFile::setPermissions(root + "/sub", QFile::WriteOwner);                         // unreadable folder

    EXPECT_TRUE(DeleteFolder(root + "/")); // one trailing "/" is taken off
    EXPECT_FALSE(QFileInfo::exists(root));
    // A second call on the now-missing folder answers false.
    EXPECT_FALSE(DeleteFolder(root)); // missing
}

// Links inside the tree are removed as links, and the folder and file they point at survive.
TEST(PathHelpers, DeleteFolderNeverFollowsLinks) {
    const QString outside = home() + "/outside";
    QDir().mkpath(outside);
    touch(outside + "/precious.txt");
    const QString root = home() + "/victim";
    QDir().mkpath(root);
    QFile::link(outside, root + "/linkdir");
    QFile::link(outside + "/precious.txt", root + "/linkfile");

    EXPECT_TRUE(DeleteFolder(root));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(QFileInfo::exists(outside + "/precious.txt"));

    // A path that is itself a link is refused, and its target untouched.
    QFile::link(outside, home() + "/alias");
    EXPECT_FALSE(DeleteFolder(home() + "/alias"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/precious.txt"));
    // The refused link is left in place as a link, not just its target.
    EXPECT_TRUE(QFileInfo(home() + "/alias").isSymLink());
}

// HOME is pointed at a folder in the test area, so the real home is never the path passed. Empty
// text, "/", "//" and every spelling of the home folder (trailing '/', a '..' back into it, '/.')
// must all be refused.
TEST(PathHelpers, DeleteFolderRefusesRootsAndHome) {
    const QByteArray savedHome = qgetenv("HOME");
    const QString homeDir = home() + "/user";
    QDir().mkpath(homeDir);
    qputenv("HOME", QFile::encodeName(homeDir));
    touch(homeDir + "/.profile");
    for (const QString& p : {QString(), QStringLiteral("/"), QStringLiteral("//"), homeDir, homeDir + "/",
                             homeDir + "/../user", homeDir + "/."}) {
        EXPECT_FALSE(DeleteFolder(p)) << p.toStdString();
    }
    // HOME is set back before the final checks; the EXPECTs above do not end the test, so this
    // line always runs.
    qputenv("HOME", savedHome);
    EXPECT_TRUE(QFileInfo::exists(homeDir + "/.profile"));
    // A file is not a folder.
    touch(home() + "/file");
    EXPECT_FALSE(DeleteFolder(home() + "/file"));
    EXPECT_TRUE(QFileInfo::exists(home() + "/file"));
}

TEST(PathHelpers, FolderSizeAndDate) {
    const QString root = home() + "/sized";
    QDir().mkpath(root + "/sub");
    touch(root + "/a", QByteArray(1000, 'a'));
    touch(root + "/sub/b", QByteArray(24, 'b'));
    QFile::link(root + "/a", root + "/link");
    // 1000 + 24 bytes across a subfolder give 1024. The link to a is not counted again, and a
    // trailing '/' changes nothing.
    EXPECT_EQ(GetFolderSize(root), 1024.0);
    EXPECT_EQ(GetFolderSize(root + "/"), 1024.0);
    // Only checks that the date number is above a fixed floor.
    EXPECT_GT(GetFolderDateModified(root), 40000.0);

    ScriptedMessageBoxes boxes;
    EXPECT_EQ(GetFolderSize(root + "/none"), -1.0);          // missing: no box
    EXPECT_EQ(GetFolderDateModified(root + "/none"), 367.0); // 1 January 1901
    EXPECT_TRUE(boxes.asked.isEmpty());

    // Skipped for root, which can read a folder with no access bits. Otherwise one unreadable
    // subfolder turns the whole size into -1 and shows exactly one critical box titled with error
    // 70.
    if (::geteuid() != 0) {
        QFile::setPermissions(root + "/sub", {});
        EXPECT_EQ(GetFolderSize(root), -1.0);
        ASSERT_EQ(boxes.asked.size(), 1);
        EXPECT_EQ(boxes.asked[0].text, "Permission denied");
        EXPECT_EQ(boxes.asked[0].title, "Error: 70");
        EXPECT_EQ(boxes.asked[0].icon(), MsgBox::vbCritical);
        QFile::setPermissions(root + "/sub", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST(PathHelpers, TempFolderAndNulTrimming) {
    // WinTmpDir must name an existing folder and end in '/'. Each row must then give the same
    // answer from TrimNull and StripNulls: text is cut at the first NUL, so a leading NUL gives
    // empty text, and spaces are kept.
    EXPECT_TRUE(modFTPBackup::WinTmpDir().endsWith('/'));
    EXPECT_TRUE(QFileInfo(modFTPBackup::WinTmpDir()).isDir());
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral(" abc "), QStringLiteral(" abc ")},
        {QString(QChar(0)) + "abc", QString()},
        {QStringLiteral("ab") + QChar(0) + "junk" + QChar(0), QStringLiteral("ab")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modFTPBackup::TrimNull(c.in), c.out);
        EXPECT_EQ(modTreeViewHandler::StripNulls(c.in), c.out);
    }
}

// Checks Win32ToVbTime on tick counts built from local times. 30 December 1899 gives 0.0 and one
// day later gives 1.0, and a time with 500 ms matches DateFormat::toDateNumber within 1e-9.
TEST(PathHelpers, FileTimeToDateNumber) {
    const auto ticksOf = [](const QDateTime& local) {
        const qint64 ms = local.toMSecsSinceEpoch();
        return FileTime::fromTicks(static_cast<quint64>(ms + 11644473600000LL) * 10000ULL);
    };
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    EXPECT_DOUBLE_EQ(modFTP::Win32ToVbTime(ticksOf(epoch)), 0.0);
    EXPECT_DOUBLE_EQ(modFTP::Win32ToVbTime(ticksOf(epoch.addDays(1))), 1.0);
    const QDateTime noon(QDate(2024, 6, 1), QTime(12, 0, 0, 500));
    EXPECT_NEAR(modFTP::Win32ToVbTime(ticksOf(noon)), DateFormat::toDateNumber(noon), 1e-9);
}
