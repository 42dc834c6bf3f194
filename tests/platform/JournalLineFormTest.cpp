// A journal that no live process holds is evidence, not proof: its sweep removes only what
// has the form of the program's own temporaries. A file line names a hidden name of the
// writers' form; a folder line names a work folder by its name, right where the program
// makes that kind (a run's in the user's temporary folder, a restore's and the one archive's
// in the program's tmp folder, a per-file archive's in a run's work folder). Any other line (a journal
// damaged, edited by hand, or copied in with a data folder from elsewhere) removes nothing and goes, named.
#include "platform/AppPaths.h"
#include "platform/OwnTemporaries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void writeJournalTestFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

bool entryThere(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

TEST(JournalLineForm, ADeadJournalRemovesOnlyThePrograms) {
    QTemporaryDir box;
    // The user's temporary folder, and the places of the user's own things beside it.
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    const auto restoreTmp = qScopeGuard([&] {
        if (tmpBefore.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpBefore);
    });
    const QString userTemp = box.path() + "/usertemp";
    QDir().mkpath(userTemp);
    qputenv("TMPDIR", QFile::encodeName(userTemp));
    const QString programTmp = AppPaths::tmpFolder();
    QDir().mkpath(programTmp);
    const QString user = box.path() + "/user";
    const QString elsewhere = box.path() + "/elsewhere";

    struct Line {
        const char* what;
        char kind;
        QString path;
        bool folder; // what stands at the path
        bool removes;
    };
    const Line lines[] = {
        {"a user's folder", 'D', user + "/Documents", true, false},
        {"a user's file", 'F', user + "/letter.txt", false, false},
        {"a user's hidden file", 'F', user + "/.profile", false, false},
        {"a hidden name whose token is not of the form", 'F', user + "/.notes.txt.0123ABCD.part", false,
         false},
        {"a hidden name of another ending", 'F', user + "/.notes.txt.0123abcd.bak", false, false},
        {"a work folder's name outside the program's places", 'D', elsewhere + "/brevant-run-Ab12Cd", true,
         false},
        {"a work folder's name deeper in the user's temporary folder", 'D',
         userTemp + "/project/brevant-run-backup", true, false},
        {"a restore's work folder's name in the user's temporary folder", 'D',
         userTemp + "/brevant-restore-Xy34Zw", true, false},
        {"a run's work folder's name in the program's tmp folder", 'D', programTmp + "/brevant-run-Ab12Cd",
         true, false},
        {"an archive's work folder's name in another folder of a run's", 'D',
         userTemp + "/brevant-run-Zz99Yy/keep/.brevant-zip-Qq22Ww", true, false},
        {"a folder of another name in the user's temporary folder", 'D', userTemp + "/photos", true, false},
        {"the user's temporary folder itself", 'D', userTemp, true, false},
        {"the program's tmp folder itself", 'D', programTmp, true, false},
        {"a folder under a temporary file's name", 'D', user + "/.cache.0123abcd.part", true, false},
        {"a writer's temporary beside a user's file", 'F', user + "/.letter.txt.0123abcd.part", false, true},
        {"the plain archive of a set that encrypts it", 'F', programTmp + "/.Set.zip.0123456789abcdef.plain",
         false, true},
        {"a run's work folder", 'D', userTemp + "/brevant-run-Ab12Cd", true, true},
        {"a restore's work folder", 'D', programTmp + "/brevant-restore-Xy34Zw", true, true},
        {"an archive's work folder", 'D', programTmp + "/.brevant-zip-Qq11Ww", true, true},
        // Listed after the run's own line, which takes it away first.
        {"an archive's work folder in a run's", 'D', userTemp + "/brevant-run-Ab12Cd/f1/.brevant-zip-Rr22Ee",
         true, true},
    };
    QByteArray journal;
    QStringList refused;
    for (const Line& l : lines) {
        if (l.folder)
            writeJournalTestFile(l.path + "/inside.txt", "kept inside");
        else
            writeJournalTestFile(l.path, "kept");
        journal += QByteArray(1, l.kind) + ' ' + QFile::encodeName(l.path).toPercentEncoding("/+,=:@") + '\n';
        if (!l.removes)
            refused << l.path;
    }
    QDir().mkpath(OwnTemporaries::journalFolder());
    const QString dead = OwnTemporaries::journalFolder() + "/4245-0badf00d.journal";
    writeJournalTestFile(dead, journal);

    QStringList dropped;
    EXPECT_EQ(OwnTemporaries::sweep(OwnTemporaries::journalFolder(), &dropped), 5);
    for (const Line& l : lines) {
        SCOPED_TRACE(l.what);
        if (l.removes) {
            EXPECT_FALSE(entryThere(l.path));
        } else if (l.folder) {
            EXPECT_TRUE(QFileInfo::exists(l.path + "/inside.txt"));
        } else {
            EXPECT_TRUE(QFileInfo::exists(l.path));
        }
    }
    // The refused lines are named, and gone with the journal: no later sweep reads them.
    EXPECT_EQ(dropped, refused);
    EXPECT_FALSE(entryThere(dead));
}

} // namespace
