// The sweep of what processes that ended without cleaning up left behind: it takes what a
// dead process recorded as its own temporaries and nothing else. Not a file that merely
// carries such a name, not the live temporaries of another process of the program (one
// that keeps its journal in this data folder, or in a data folder of its own), not this
// process's own. The other processes are this test program started again as children.
#include "platform/OwnTemporaries.h"
#include "TestFiles.h"
#include "platform/AppPaths.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/ReplacingFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TestFiles::entriesBelow;

void writeFile(const QString& path, const QByteArray& data = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool exists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool waitFor(const std::function<bool()>& done, int ms = 120000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The user's temporary folder for one test: the place where runs make their work folders
// (children started meanwhile take it too).
class SweptUserTemp {
public:
    explicit SweptUserTemp(const QString& folder) : before_(qgetenv("TMPDIR")) {
        QDir().mkpath(folder);
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~SweptUserTemp() {
        if (before_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", before_);
    }
    SweptUserTemp(const SweptUserTemp&) = delete;
    SweptUserTemp& operator=(const SweptUserTemp&) = delete;

private:
    QByteArray before_;
};

// Another process of the program: this test program running the child below.
std::unique_ptr<QProcess> startChild(const QString& sandbox, const QString& name, const QString& home,
                                     bool die) {
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BREVANT_CHILD_SANDBOX", sandbox);
    env.insert("BREVANT_CHILD_NAME", name);
    env.insert("BREVANT_CHILD_HOME", home);
    env.insert("BREVANT_CHILD_END", die ? "die" : "wait");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::ForwardedChannels);
    child->start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=OwnTemporariesChild.*", "--gtest_also_run_disabled_tests"});
    return child;
}

} // namespace

// The child: temporaries of its own in the sandbox (one file being written all along, a
// work folder, one more file being written), then it dies at once, or waits for its go and
// finishes them. The one that dies has had thousands of others come and go meanwhile, so
// that its journal was written afresh on the way. Started only by the test
// below (it is skipped in an ordinary test run).
TEST(OwnTemporariesChild, DISABLED_MakeTemporariesThenDieOrFinish) {
    const QString sandbox = qEnvironmentVariable("BREVANT_CHILD_SANDBOX");
    if (sandbox.isEmpty())
        GTEST_SKIP() << "started only by the sweep test";
    qputenv("BREVANT_HOME", qgetenv("BREVANT_CHILD_HOME"));
    const QString name = qEnvironmentVariable("BREVANT_CHILD_NAME");
    const QString dest = sandbox + "/dest/";

    ReplacingFile first(dest + name + "-first.txt");
    ASSERT_TRUE(first.open()) << first.errorString().toStdString();
    const QByteArray text = "first of " + name.toUtf8();
    ASSERT_TRUE(first.write(text.constData(), text.size()));
    const bool die = qEnvironmentVariable("BREVANT_CHILD_END") == "die";
    for (int i = 0; die && i < 8000; ++i) {
        ReplacingFile churn(dest + "churn-" + name + "/" + QString::number(i) + ".txt");
        churn.setFlushNewFiles(false);
        QDir().mkpath(dest + "churn-" + name);
        ASSERT_TRUE(churn.open() && churn.write("c", 1) && churn.commit(-1, QDateTime()))
            << churn.errorString().toStdString();
    }
    PrivateWorkFolder work;
    ASSERT_TRUE(work.create(sandbox + "/temp", PrivateWorkFolder::kRunPrefix));
    writeFile(work.path() + "/owner", name.toUtf8());
    ReplacingFile last(dest + name + "-last.txt");
    ASSERT_TRUE(last.open() && last.write("last", 4));
    writeFile(sandbox + "/" + name + ".ready");

    if (die)
        ::kill(::getpid(), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(sandbox + "/" + name + ".go"); }));
    EXPECT_TRUE(first.commit(-1, QDateTime())) << first.errorString().toStdString();
    EXPECT_TRUE(last.commit(-1, QDateTime())) << last.errorString().toStdString();
}

TEST(OwnTemporaries, TheSweepTakesWhatADeadProcessRecordedAndNothingElse) {
    QTemporaryDir box;
    const QString sandbox = box.path();
    const QString dest = sandbox + "/dest";
    const QString temp = sandbox + "/temp";
    QDir().mkpath(dest);
    const SweptUserTemp userTemp(temp);
    const QString home = qEnvironmentVariable("BREVANT_HOME");
    // The data folders, as each program makes its own when it starts.
    QDir().mkpath(AppPaths::dataFolder());
    QDir().mkpath(sandbox + "/other-home/data");

    // A process that dies in the middle of its work.
    auto dead = startChild(sandbox, "dead", home, true);
    ASSERT_TRUE(dead->waitForFinished(180000));
    ASSERT_EQ(dead->exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(QFileInfo::exists(sandbox + "/dead.ready"));
    const QRegularExpression deadTemporary(QRegularExpression::anchoredPattern(
        "dest/\\.dead-(first|last)\\.txt\\.[0-9a-f]{8}\\.part|temp/brevant-run-[A-Za-z0-9]{6}"));
    QStringList left;
    for (const QString& e : entriesBelow(sandbox))
        if (deadTemporary.match(e).hasMatch())
            left << e;
    ASSERT_EQ(left.size(), 3) << left.join(", ").toStdString();
    const QString deadWork = left.filter("temp/").value(0);
    EXPECT_EQ(readFile(sandbox + "/" + deadWork + "/owner"), "dead");
    // Its journal lists only those three: none of the thousands that came and went.
    QList<QByteArray> deadLines;
    for (const QString& j : QDir(OwnTemporaries::journalFolder()).entryList({"*.journal"}, QDir::Files)) {
        const QString path = OwnTemporaries::journalFolder() + "/" + j;
        if (path == OwnTemporaries::currentJournal())
            continue;
        for (const QByteArray& line : readFile(path).split('\n'))
            if (line.startsWith("F ") || line.startsWith("D "))
                deadLines << line;
    }
    EXPECT_EQ(deadLines.size(), 3) << deadLines.mid(0, 5).join('\n').toStdString();

    // Two that still run: one keeps its journal beside ours, one in a data folder of its own.
    auto live = startChild(sandbox, "live", home, false);
    auto other = startChild(sandbox, "other", sandbox + "/other-home", false);
    ASSERT_TRUE(waitFor([&] {
        return QFileInfo::exists(sandbox + "/live.ready") && QFileInfo::exists(sandbox + "/other.ready");
    }));
    // This process's own, still being written.
    ReplacingFile mine(dest + "/mine.txt");
    ASSERT_TRUE(mine.open());
    PrivateWorkFolder myWork;
    ASSERT_TRUE(myWork.create(temp, PrivateWorkFolder::kRunPrefix));
    // The user's files that look like the program's.
    for (const QString& f : {dest + "/.notes.0123abcd.part", dest + "/.dead-first.txt.0123abcd.part",
                             temp + "/brevant-run-Ab12Cd/file", temp + "/brevant-run-000000"})
        writeFile(f, "the user's");

    QStringList kept = entriesBelow(sandbox);
    kept.removeIf([&](const QString& e) { return left.contains(e) || e.startsWith(deadWork + "/"); });

    EXPECT_EQ(OwnTemporaries::sweep(OwnTemporaries::journalFolder()), 3);
    EXPECT_EQ(entriesBelow(sandbox), kept);
    EXPECT_EQ(readFile(dest + "/.notes.0123abcd.part"), "the user's");
    EXPECT_EQ(QDir(dest + "/churn-dead").entryList(QDir::Files | QDir::Hidden).size(), 8000); // finished

    // The live ones finish their files as if nothing had happened, and leave no journal.
    for (const char* name : {"live", "other"})
        writeFile(sandbox + "/" + name + ".go");
    for (QProcess* p : {live.get(), other.get()}) {
        ASSERT_TRUE(p->waitForFinished(180000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }
    for (const char* name : {"live", "other"}) {
        EXPECT_EQ(readFile(dest + "/" + name + "-first.txt"), "first of " + QByteArray(name));
        EXPECT_EQ(readFile(dest + "/" + name + "-last.txt"), "last");
    }
    EXPECT_EQ(QDir(OwnTemporaries::journalFolder()).entryList(QDir::Files),
              QStringList{QFileInfo(OwnTemporaries::currentJournal()).fileName()});
    EXPECT_TRUE(QDir(sandbox + "/other-home/data/temporaries").isEmpty());

    // Nothing is left for a later sweep; ours go with their owners.
    EXPECT_EQ(OwnTemporaries::sweep(OwnTemporaries::journalFolder()), 0);
    ASSERT_TRUE(mine.write("mine", 4) && mine.commit(-1, QDateTime()));
    const QString myFolder = myWork.path();
    myWork.remove();
    EXPECT_FALSE(exists(myFolder));
    EXPECT_EQ(readFile(dest + "/mine.txt"), "mine");
}

// Lines of a journal that a dead process left, each followed from the root without a
// link: a line through a linked folder, or one that climbs out with "..", removes nothing
// outside the place it names; the plain lines remove their temporaries.
TEST(OwnTemporaries, AJournalLineRemovesOnlyWhereItLeadsWithoutALink) {
    QTemporaryDir box;
    const QString root = box.path();
    const QString tmp = root + "/tmp";
    const SweptUserTemp userTemp(tmp);
    const QString user = root + "/user";
    writeFile(user + "/letter.txt", "the user's letter");
    writeFile(user + "/Photos/cat.jpg", "the user's cat");
    writeFile(tmp + "/work/keep.txt", "the dead process's work, kept by nothing");
    writeFile(tmp + "/.plain.0123abcd.part", "the dead process's own");
    writeFile(tmp + "/brevant-run-Ab12Cd/list.lst", "the dead process's own");
    ASSERT_EQ(::symlink(QFile::encodeName(user).constData(),
                        QFile::encodeName(tmp + "/link-to-folder").constData()),
              0);

    struct Line {
        const char* what;
        char kind;
        QString path;
        bool removes;
    };
    const Line lines[] = {
        {"a file through a linked parent", 'F', tmp + "/link-to-folder/letter.txt", false},
        {"a folder through a linked parent", 'D', tmp + "/link-to-folder/Photos", false},
        {"a file named with ..", 'F', tmp + "/work/../../user/letter.txt", false},
        {"a folder named with ..", 'D', tmp + "/work/../../user", false},
        {"a folder named with .", 'D', tmp + "/./work", false},
        {"the link itself as a folder", 'D', tmp + "/link-to-folder", false},
        {"a file of its own", 'F', tmp + "/.plain.0123abcd.part", true},
        {"a work folder of its own", 'D', tmp + "/brevant-run-Ab12Cd", true},
    };
    QDir().mkpath(OwnTemporaries::journalFolder());
    QByteArray journal;
    for (const Line& l : lines)
        journal += QByteArray(1, l.kind) + ' ' + QFile::encodeName(l.path).toPercentEncoding("/+,=:@") + '\n';
    writeFile(OwnTemporaries::journalFolder() + "/4242-0badf00d.journal", journal);

    EXPECT_EQ(OwnTemporaries::sweep(OwnTemporaries::journalFolder()), 2);
    for (const Line& l : lines) {
        if (l.removes) {
            EXPECT_FALSE(exists(l.path)) << l.what;
        }
    }
    EXPECT_EQ(readFile(user + "/letter.txt"), "the user's letter");
    EXPECT_EQ(readFile(user + "/Photos/cat.jpg"), "the user's cat");
    EXPECT_EQ(readFile(tmp + "/work/keep.txt"), "the dead process's work, kept by nothing");
    EXPECT_TRUE(FileReplace::isSymLink(tmp + "/link-to-folder"));
    EXPECT_FALSE(exists(OwnTemporaries::journalFolder() + "/4242-0badf00d.journal"));
}

// A temporary made in a folder reached through a link is recorded where it really lies,
// so that a sweep after its process died still finds it.
TEST(OwnTemporaries, ATemporaryMadeThroughALinkedFolderIsStillSwept) {
    QTemporaryDir box;
    const QString real = box.path() + "/real";
    const QString linked = box.path() + "/linked";
    QDir().mkpath(real);
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(linked).constData()), 0);
    QDir().mkpath(AppPaths::dataFolder());

    OwnTemporaries::Entry entry =
        OwnTemporaries::record(OwnTemporaries::Kind::File, linked + "/.x.0123abcd.part");
    ASSERT_TRUE(entry.recorded());
    writeFile(real + "/.x.0123abcd.part", "left by a process that died");
    // The journal as a dead process leaves it: a copy no process holds.
    const QString dead = OwnTemporaries::journalFolder() + "/4243-0badf00d.journal";
    ASSERT_TRUE(QFile::copy(OwnTemporaries::currentJournal(), dead));
    entry.release();

    EXPECT_EQ(OwnTemporaries::sweep(OwnTemporaries::journalFolder()), 1);
    EXPECT_FALSE(exists(real + "/.x.0123abcd.part"));
    EXPECT_TRUE(FileReplace::isSymLink(linked));
}

// A work folder holds temporaries with lines of their own: with one archive per file, a
// run's holds the folders its archives are built in; a restore's holds the files being
// unpacked into it. Whichever line a sweep reads first, all of them go, and the journal with
// them: a line whose holder went with the work folder around it is over, not away.
TEST(OwnTemporaries, ALineInsideAWorkFolderGoesWithIt) {
    QTemporaryDir box;
    const QString temp = box.path() + "/temp";
    const SweptUserTemp userTemp(temp);
    QDir().mkpath(AppPaths::tmpFolder());
    QDir().mkpath(OwnTemporaries::journalFolder());
    const auto line = [](char kind, const QString& path) {
        return QByteArray(1, kind) + ' ' + QFile::encodeName(path).toPercentEncoding("/+,=:@") + '\n';
    };
    struct Case {
        const char* what;
        QString work;   // the work folder
        char kind;      // of the temporary inside it
        QString inside; // the temporary
    };
    const Case cases[] = {
        {"an archive's work folder in a run's", temp + "/brevant-run-Ab12Cd", 'D',
         temp + "/brevant-run-Ab12Cd/f3/.brevant-zip-Qq11Ww"},
        {"a file being unpacked in a restore's", AppPaths::tmpFolder() + "/brevant-restore-Xy34Zw", 'F',
         AppPaths::tmpFolder() + "/brevant-restore-Xy34Zw/home/user/.c.txt.0123abcd.part"},
    };
    for (const Case& c : cases) {
        for (const bool workFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.what) +
                         (workFirst ? ", the work folder's line first" : ", its line first"));
            if (c.kind == 'D')
                writeFile(c.inside + "/a.txt.zip", "half built");
            else
                writeFile(c.inside, "half unpacked");
            writeFile(c.work + "/b.txt", "a staging copy");
            const QString dead = OwnTemporaries::journalFolder() + "/4246-0badf00d.journal";
            writeFile(dead, workFirst ? line('D', c.work) + line(c.kind, c.inside)
                                      : line(c.kind, c.inside) + line('D', c.work));

            EXPECT_EQ(OwnTemporaries::sweep(OwnTemporaries::journalFolder()), workFirst ? 1 : 2);
            EXPECT_FALSE(exists(c.work));
            EXPECT_FALSE(exists(dead));
            EXPECT_EQ(OwnTemporaries::sweep(OwnTemporaries::journalFolder()), 0);
        }
    }
}

// A dead process's temporary in a folder that is not there (its disk not connected: the
// folder gone, its parent there) waits in the journal: a sweep while the folder is away
// removes nothing and keeps the line; the first sweep once it is back removes the
// temporary, nothing else of the folder's, and then the journal.
TEST(OwnTemporaries, ATemporaryWhoseFolderIsAwayWaitsForItsFolder) {
    QTemporaryDir box;
    const QString disk = box.path() + "/disk";
    const QString part = disk + "/version/.big.bin.0123abcd.part";
    writeFile(part, "left by a process that died");
    writeFile(disk + "/version/big.bin", "the user's copy");
    writeFile(disk + "/version/.notes.0123abcd.part", "the user's, named alike");
    QDir().mkpath(OwnTemporaries::journalFolder());
    const QString dead = OwnTemporaries::journalFolder() + "/4244-0badf00d.journal";
    const QByteArray line = "F " + QFile::encodeName(part).toPercentEncoding("/+,=:@") + "\n";
    writeFile(dead, line);

    ASSERT_TRUE(QDir().rename(disk, disk + ".away"));
    for (int sweep = 0; sweep < 2; ++sweep) {
        EXPECT_EQ(OwnTemporaries::sweep(OwnTemporaries::journalFolder()), 0);
        EXPECT_EQ(readFile(dead), line);
    }
    ASSERT_TRUE(QDir().rename(disk + ".away", disk));
    EXPECT_EQ(OwnTemporaries::sweep(OwnTemporaries::journalFolder()), 1);
    EXPECT_FALSE(exists(part));
    EXPECT_FALSE(exists(dead));
    EXPECT_EQ(readFile(disk + "/version/big.bin"), "the user's copy");
    EXPECT_EQ(readFile(disk + "/version/.notes.0123abcd.part"), "the user's, named alike");
}

TEST(OwnTemporaries, ARemoteTemporaryOfADeadProcessWaitsForALiveOneToTakeItUp) {
    // A journal that no process holds, as a killed one leaves it: a local file and a
    // temporary on another machine. The sweep removes the file and keeps the remote line;
    // adoptRemote() moves that line into this process's journal, where it stays until
    // its entry is released.
    QTemporaryDir box;
    QDir().mkpath(AppPaths::dataFolder());
    const QString journals = OwnTemporaries::journalFolder();
    QDir().mkpath(journals);
    const QString local = box.path() + "/.left.txt.0123abcd.part";
    writeFile(local);
    const QByteArray remote = "ftp\nexample.org\n21\nuser\n/backups\nU\n.a.zip.0123456789abcdef.part\na.zip";
    const QString dead = journals + "/999999-deadbeef.journal";
    writeFile(dead, "F " + QFile::encodeName(local).toPercentEncoding("/+,=:@") + "\nR " +
                        remote.toPercentEncoding("/+,=:@") + "\n");

    EXPECT_EQ(OwnTemporaries::sweep(journals), 1);
    EXPECT_FALSE(exists(local));
    ASSERT_TRUE(exists(dead));
    EXPECT_EQ(readFile(dead), "R " + remote.toPercentEncoding("/+,=:@") + "\n");
    // A second sweep keeps it as it is.
    EXPECT_EQ(OwnTemporaries::sweep(journals), 0);
    EXPECT_TRUE(exists(dead));

    std::vector<OwnTemporaries::Adopted> adopted = OwnTemporaries::adoptRemote(journals);
    ASSERT_EQ(adopted.size(), 1u);
    EXPECT_EQ(adopted[0].text.toUtf8(), remote);
    EXPECT_TRUE(adopted[0].entry.recorded());
    EXPECT_FALSE(exists(dead));
    const QString own = OwnTemporaries::currentJournal();
    ASSERT_FALSE(own.isEmpty());
    EXPECT_TRUE(readFile(own).contains(remote.toPercentEncoding("/+,=:@")));
    EXPECT_TRUE(OwnTemporaries::adoptRemote(journals).empty());
    adopted[0].entry.release();
    EXPECT_FALSE(readFile(own).contains(remote.toPercentEncoding("/+,=:@")));
}
