// Taking back what a cancelled run delivered into a folder destination: only the files it
// wrote, still as it wrote them, the folders it made once empty, and the version folder it
// made, reached without a link and named by no version line.
#include "engine/run/UnlistedVersion.h"

#include "TestFiles.h"
#include "core/VersionRecord.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

using TestFiles::entriesBelow;

// Makes any missing parent folders first, then overwrites the file. A failed open returns from
// this helper only, not from the test that called it, because ASSERT in a void function just
// returns.
void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

TEST(UnlistedVersion, ACancelledDeliveryTakesBackOnlyWhatItWroteIntoItsOwnFolder) {
    // Each case makes the same delivery, then changes the version folder in its own way. It then
    // states what remove should return, what should stay, and whether the folder should go.
    struct Case {
        const char* what;
        bool made; // the run made the version folder
        std::function<void(const QString& version, const QString& user)> meanwhile; // after the delivery
        bool listed;      // a version line names the folder
        QStringList left; // what stays in the version folder
        bool folderGone;
    };
    // These are the entries the run delivers, relative to the version folder. Cases where nothing
    // may be taken back expect all of them to stay.
    const QStringList all = {"home", "home/a.txt", "home/sub", "home/sub/b.txt"};
    const Case cases[] = {
        {"all of it the run's", true, {}, false, {}, true},
        {"the user's file put beside the run's",
         true,
         [](const QString& v, const QString&) { writeFile(v + "/home/notes.txt", "the user's"); },
         false,
         {"home", "home/notes.txt"},
         false},
        {"the user's file in the place of the run's",
         true,
         [](const QString& v, const QString&) {
             // Removing before writing leaves a new file at the run's path, with the same name but
             // content the run never wrote.
             QFile::remove(v + "/home/a.txt");
             writeFile(v + "/home/a.txt", "the user's own a");
         },
         false,
         {"home", "home/a.txt"},
         false},
        {"a link in the place of a folder the run made",
         true,
         [](const QString& v, const QString& user) {
             // Replacing home/sub with a link to the user folder checks that remove does not
             // follow the link; the user's b.txt must survive.
             QDir(v + "/home/sub").removeRecursively();
             ASSERT_EQ(::symlink(QFile::encodeName(user).constData(),
                                 QFile::encodeName(v + "/home/sub").constData()),
                       0);
         },
         false,
         {"home", "home/sub"},
         false},
        {"another folder in the place of the run's",
         true,
         [](const QString& v, const QString&) {
             // After the rename, the version path holds a folder the run never made, while the
             // run's own files sit under the moved name.
             ASSERT_TRUE(QDir().rename(v, v + ".moved"));
             writeFile(v + "/home/a.txt", "the user's");
         },
         false,
         {"home", "home/a.txt"},
         false},
        {"a folder that was there before the run", false, {}, false, all, false},
        {"a folder a version line names", true, {}, true, all, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh temporary folder for each case keeps one case's leftovers out of the next.
        QTemporaryDir dir;
        const QString dest = dir.path() + "/dest";
        const QString user = dir.path() + "/user";
        // The user's b.txt shares its name with the run's home/sub/b.txt, so removing through a
        // followed link would show here.
        writeFile(user + "/b.txt", "the user's own b");
        const QString earlier = dest + "/-2024_05_14- Set";
        // An earlier version folder beside the new one is named by a version line and must stay
        // untouched in every case.
        writeFile(earlier + "/home/a.txt", "an earlier version");
        const QString version = dest + "/-2024_05_15- Set";
        ASSERT_TRUE(QDir().mkpath(version));

        UnlistedVersion unlisted;
        unlisted.startFolder(version, c.made);
        // Parents are made and reported before their children, and files are written only after
        // their folders exist, as a delivery would do.
        for (const QString& folder : {version + "/home/", version + "/home/sub/"}) {
            QDir().mkpath(folder);
            unlisted.folderMade(folder);
        }
        for (const QString& file : {version + "/home/a.txt", version + "/home/sub/b.txt"}) {
            writeFile(file, "the run's");
            unlisted.fileWritten(file);
        }
        EXPECT_TRUE(unlisted.wroteAnything());
        EXPECT_EQ(unlisted.where(), version);
        if (c.meanwhile)
            c.meanwhile(version, user);
        const QDateTime made(QDate(2024, 5, 15), QTime(10, 0));
        // The second line is empty unless the case lists the version folder, so remove sees a line
        // naming the version folder only when listed is true.
        const QStringList lines = {VersionRecord::folderLine(earlier, "Set.zip", made, 1, 0, 0, {}),
                                   c.listed ? VersionRecord::folderLine(version, "Set.zip", made, 1, 0, 0, {})
                                            : QString()};

        // Only the first case expects true, since it is the only one where every entry is still
        // the run's own and the folder is unlisted.
        EXPECT_EQ(unlisted.remove(lines, 1000), c.folderGone);
        EXPECT_EQ(QFileInfo::exists(version), !c.folderGone);
        if (!c.folderGone) {
            EXPECT_EQ(entriesBelow(version), c.left);
        }
        // Whatever remove does to the version folder, it must leave the earlier version and the
        // user folder as they were.
        EXPECT_EQ(entriesBelow(earlier), (QStringList{"home", "home/a.txt"}));
        EXPECT_EQ(entriesBelow(user), QStringList{"b.txt"});
    }
}

} // namespace
