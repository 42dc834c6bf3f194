// The private work folders of runs and restores, and the sweep of what a process that
// ended without cleaning up left behind: only the program's own names, only in the folder
// it is asked to sweep, never through a link, never a folder that a live process holds.
#include "platform/PrivateWorkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void writeFile(const QString& path, const QByteArray& data = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

bool exists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

TEST(OwnTemporaries, NameForms) {
    struct Case {
        const char* name;
        bool replacing;
    };
    const Case cases[] = {
        {".a.txt.0123abcd.part", true},  {".My Set.zip.bf.ffffffff.part", true},
        {"..0123abcd.part", false},      {".a.txt.0123ABCD.part", false},
        {".a.txt.0123abc.part", false},  {".a.txt.0123abcde.part", false},
        {"a.txt.0123abcd.part", false},  {".a.txt.0123abcd.partial", false},
        {".a.txt.0123abcg.part", false}, {".a.txt-0123abcd.part", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OwnTemporaries::isReplacingTemporary(c.name), c.replacing) << c.name;

    EXPECT_TRUE(OwnTemporaries::isTemporaryOf("My_Set.zip.aB3xY9", "My_Set.zip"));
    EXPECT_FALSE(OwnTemporaries::isTemporaryOf("My_Set.zip.aB3xY", "My_Set.zip"));
    EXPECT_FALSE(OwnTemporaries::isTemporaryOf("My_Set.zip.aB3xY9z", "My_Set.zip"));
    EXPECT_FALSE(OwnTemporaries::isTemporaryOf("My_Set.zip.aB3-Y9", "My_Set.zip"));
    EXPECT_FALSE(OwnTemporaries::isTemporaryOf("Other.zip.aB3xY9", "My_Set.zip"));
    EXPECT_FALSE(OwnTemporaries::isTemporaryOf("My_Set.zip", "My_Set.zip"));
    EXPECT_FALSE(OwnTemporaries::isTemporaryOf("x.aB3xY9", ""));
}

TEST(PrivateWorkFolder, IsTheOwnersOnlyAndGoesWithEverythingInIt) {
    QTemporaryDir parent;
    QString path;
    {
        PrivateWorkFolder work;
        ASSERT_TRUE(work.create(parent.path(), PrivateWorkFolder::kRunPrefix))
            << work.errorString().toStdString();
        path = work.path();
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith("brevant-run-"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        writeFile(path + "/deep/er/file.zip");
        // A link inside goes as a link: what it points at stays.
        writeFile(parent.path() + "/outside/keep.txt");
        ASSERT_EQ(::symlink(QFile::encodeName(parent.path() + "/outside").constData(),
                            QFile::encodeName(path + "/link").constData()),
                  0);
    }
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(exists(parent.path() + "/outside/keep.txt"));
}

TEST(PrivateWorkFolder, TheSweepTakesOnlyFoldersNoLiveProcessHolds) {
    QTemporaryDir parent;
    const QString p = parent.path();
    PrivateWorkFolder live;
    ASSERT_TRUE(live.create(p, PrivateWorkFolder::kRunPrefix));
    writeFile(live.path() + "/filestemp1.lst");
    PrivateWorkFolder otherKind;
    ASSERT_TRUE(otherKind.create(p, PrivateWorkFolder::kRestorePrefix));

    // Left by processes that ended: nothing holds them.
    writeFile(p + "/brevant-run-Ab12Cd/f1/a.txt.zip");
    ASSERT_TRUE(QDir().mkpath(p + "/brevant-run-000000"));
    // Not the program's: other names, a file, a link to a folder.
    const QStringList kept = {p + "/brevant-run-abc/file",     p + "/brevant-run-abcdefg/file",
                              p + "/brevant-runs-abcdef/file", p + "/brevant-run-ab-def/file",
                              p + "/Brevant-run-abcdef/file",  p + "/target/file"};
    for (const QString& k : kept)
        writeFile(k);
    writeFile(p + "/brevant-run-file00", "a file, not a folder");
    ASSERT_EQ(::symlink(QFile::encodeName(p + "/target").constData(),
                        QFile::encodeName(p + "/brevant-run-link00").constData()),
              0);

    EXPECT_EQ(PrivateWorkFolder::removeStale(p, PrivateWorkFolder::kRunPrefix), 2);
    EXPECT_FALSE(exists(p + "/brevant-run-Ab12Cd"));
    EXPECT_FALSE(exists(p + "/brevant-run-000000"));
    EXPECT_TRUE(exists(live.path() + "/filestemp1.lst"));
    EXPECT_TRUE(exists(otherKind.path()));
    for (const QString& k : kept)
        EXPECT_TRUE(exists(k)) << k.toStdString();
    EXPECT_TRUE(exists(p + "/brevant-run-file00"));
    EXPECT_TRUE(exists(p + "/brevant-run-link00"));

    // Once its holder is gone, the folder is stale like any other.
    const QString was = live.path();
    EXPECT_EQ(PrivateWorkFolder::removeStale(p, PrivateWorkFolder::kRestorePrefix), 0);
    live.remove();
    EXPECT_FALSE(exists(was));
}

TEST(OwnTemporaries, TheSweepOfADestinationTakesOnlyPartWrittenCopies) {
    QTemporaryDir root;
    const QString dest = root.path() + "/dest";
    const QStringList gone = {dest + "/.a.txt.0123abcd.part", dest + "/v1/deep/.b.bin.zip.bf.ffff0000.part"};
    const QStringList kept = {dest + "/a.txt",
                              dest + "/v1/deep/b.bin.zip.bf",
                              dest + "/.a.txt.part",
                              dest + "/.a.txt.0123ABCD.part",
                              dest + "/v1/a.txt.0123abcd.part",
                              root.path() + "/outside/.c.txt.0123abcd.part"};
    for (const QString& f : gone + kept)
        writeFile(f);
    // A folder linked into the destination is not walked into.
    ASSERT_EQ(::symlink(QFile::encodeName(root.path() + "/outside").constData(),
                        QFile::encodeName(dest + "/v1/linked").constData()),
              0);
    // A folder that holds only the temporary: never a folder itself.
    ASSERT_TRUE(QDir().mkpath(dest + "/.d.0123abcd.part"));

    EXPECT_EQ(OwnTemporaries::removeReplacingTemporaries(dest, true), 2);
    for (const QString& f : gone)
        EXPECT_FALSE(exists(f)) << f.toStdString();
    for (const QString& f : kept)
        EXPECT_TRUE(exists(f)) << f.toStdString();
    EXPECT_TRUE(exists(dest + "/.d.0123abcd.part"));

    // Without recursion only the folder itself.
    writeFile(dest + "/.e.0123abcd.part");
    writeFile(dest + "/v1/.f.0123abcd.part");
    EXPECT_EQ(OwnTemporaries::removeReplacingTemporaries(dest, false), 1);
    EXPECT_TRUE(exists(dest + "/v1/.f.0123abcd.part"));

    // The temporaries of named targets, and only of them.
    const QString tmp = root.path() + "/tmp";
    for (const char* f : {"My_Set.zip.Ab12Cd", "My_Set.zip.bf.Zz99aa", ".My_Set.zip.bf.0123abcd.part",
                          "My_Set.zip", "My_Set.zip.bf", "Other.zip.Ab12Cd", ".Other.zip.0123abcd.part"})
        writeFile(tmp + "/" + QString::fromUtf8(f));
    EXPECT_EQ(OwnTemporaries::removeTemporariesOf(tmp, {"My_Set.zip", "My_Set.zip.bf"}), 3);
    EXPECT_EQ(QDir(tmp).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{".Other.zip.0123abcd.part", "My_Set.zip", "My_Set.zip.bf", "Other.zip.Ab12Cd"}));
}
