// The FTP account's password, changed on the server and in the set's destinations between
// runs, or not readable on this computer. The version lines keep the password each run
// logged in with: a log-in for an older version that the server refuses goes on with the
// destination's password for the same server and user, and a refusal of one password
// stands for no other. Pruning goes on deleting old versions, and every version the set
// lists, those of the old password too, restores through the windows. The check of what a
// server still holds logs in only with a password it can read, and a refusal is said as
// such.
#include "EveryLayoutTable.h"

#include "core/SecretStore.h"

namespace {

class FtpPasswordChange : public LayoutTable {
protected:
    // The account's password changed: the server started again on its port with
    // `password`, and each of the set's destinations given it in the set's editor.
    void changePassword(const QString& password) {
        const quint16 port = peer->port();
        peer.reset();
        peer = FtpPeer::onPort(port, destRoot, "tester", password, {"--auth-fail-delay", "0.2"});
        ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
        editWith([&](frmSettingsLogic& editor) {
            for (int d = 0; d < int(places.size()); ++d) {
                DestinationSlot slot = slotFor(places.at(d));
                slot.FTPPass = password;
                editor.destinations.select(d);
                ASSERT_TRUE(editor.destinations.replaceSelected(*DestinationList::RowFromSlot(slot)));
            }
        });
    }
};

TEST_P(FtpPasswordChange, PruningAndRestoresGoOnWithTheNewPassword) {
    // One file saved before each run; the copies of the others lie in the first run's
    // version. The password changes before the fourth run.
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    const size_t changedBefore = 3;
    // The number kept, and the first run's versions holding what never changed, for each
    // of the two destinations.
    const qsizetype bound = qsizetype(layout().keep + 2) * 2;

    for (size_t run = 0; run < 10; ++run) {
        SCOPED_TRACE(testing::Message()
                     << "run " << run << ", after "
                     << (run == changedBefore ? "the account's password changed"
                                              : eventName(run == 0 ? Event::First : Event::Changed)));
        const QDateTime at = first.addSecs(60 * qint64(run));
        Clock::setFixed(at);
        if (run == changedBefore)
            changePassword("changed");
        if (HasFatalFailure())
            return;
        if (run > 0)
            put(folderA + "/a1.txt", QByteArray("saved before run ") + QByteArray::number(qint64(run)) + "\n",
                at.addSecs(-5));
        const qsizetype logBefore = RunTest::statusLog().size();
        runAndCheck(run, Outcome::Success);
        if (HasFatalFailure())
            return;

        // The run's pruning, and that of each load of the restores.
        const QString log = RunTest::statusLog().mid(logBefore);
        EXPECT_FALSE(log.contains("Old version could not be deleted")) << log.toStdString();
        EXPECT_FALSE(log.contains("Could not connect")) << log.toStdString();
        const QStringList lines = RunTest::versionLines(kSet);
        EXPECT_LE(lines.size(), bound) << lines.join("\n").toStdString();
    }
}

// The every-layout table's rows on the server with timestamp folders, keeping two versions,
// and one archive of a full set.
std::vector<Layout> passwordLayouts() {
    std::vector<Layout> rows;
    for (Layout l : layouts())
        if (l.ftp && l.stamped) {
            l.keep = 2;
            rows.push_back(l);
        }
    rows.push_back({OneArchive, true, false, true, true, true, 2});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Layouts, FtpPasswordChange, ::testing::ValuesIn(passwordLayouts()), rowName);

class FtpPlaceCheckLogIn : public ::testing::Test {
protected:
    void SetUp() override {
        RunTest::setUpProgram();
        ftpRoot = dir.filePath("ftproot");
        QDir().mkpath(ftpRoot + "/backups");
        source = dir.filePath("src");
        RunTest::makeTree(source);
        commands = dir.filePath("commands.txt");
        scheduler = std::make_unique<RunScheduler>(main, RunTest::fastScheduler());
    }
    void TearDown() override {
        scheduler.reset();
        ProgressWindow::releaseAll();
        Clock::reset();
    }

    QTemporaryDir dir;
    QString ftpRoot, source, commands;
    RunTest::TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

// Before an incremental run takes its files, it asks the server whether the copies its
// versions stand on are still there. A password that cannot be read here (the key file
// lost) is never replaced by an empty one: the run logs in nowhere. A password the server
// refuses is said as a refusal.
TEST_F(FtpPlaceCheckLogIn, ItLogsInOnlyWithAPasswordItCanReadAndSaysARefusal) {
    struct Case {
        const char* what;
        bool keyLost;
        QString serverPassword; // after the first run
        QString said;           // in the log of the second run
        bool loggedIn;          // the second run sent a user name
    };
    const Case cases[] = {
        {"the account's password changed on the server alone", false, "changed",
         "Log-in refused by 127.0.0.1 to see whether the copies the versions name are still there", true},
        {"the key file lost", true, "secret",
         "The stored FTP password for 127.0.0.1 cannot be read on this computer", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString("Asked%1").arg(++n);
        auto peer =
            std::make_unique<FtpPeer>(ftpRoot, "tester", "secret", QStringList{"--commands", commands});
        ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
        BackupSet set = RunTest::basicSet(name);
        RunTest::toFtp(set, peer->port());
        set.Compression = 0;
        set.UseTimeStamp = true;
        set.BackupType = 1;
        set.Incremental = true;
        RunTest::writeSet(set, {source});
        main.addRow(name);
        RunTest::runByHand(main, *scheduler, name);
        ASSERT_EQ(RunTest::statsValue(name, "Status"), "Success");

        const quint16 port = peer->port();
        peer.reset();
        QFile::remove(commands);
        peer = FtpPeer::onPort(port, ftpRoot, "tester", c.serverPassword,
                               {"--commands", commands, "--auth-fail-delay", "0.2"});
        ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
        if (c.keyLost) {
            ASSERT_TRUE(QFile::remove(SecretStore::keyFilePath()));
        }
        Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(14, 7, 30)));
        RunTest::writeFile(source + "/a.txt", "changed since the first run\n");
        const qsizetype logBefore = RunTest::statusLog().size();
        RunTest::runByHand(main, *scheduler, name);

        EXPECT_TRUE(RunTest::statsValue(name, "Status").startsWith("FAILURE "))
            << RunTest::statsValue(name, "Status").toStdString();
        const QString log = RunTest::statusLog().mid(logBefore);
        EXPECT_TRUE(log.contains(c.said)) << log.toStdString();
        EXPECT_FALSE(log.contains("Could not reach 127.0.0.1 to see")) << log.toStdString();
        const QString heard = QString::fromUtf8(RunTest::readFile(commands));
        EXPECT_EQ(heard.contains("USER "), c.loggedIn) << heard.toStdString();
    }
}

// A run logs in to its server to see what it still holds, to deliver, and to prune. A
// password the server refused once in the run is not sent again in it: a server that locks
// an account after a few wrong passwords is not brought to it by one run. The version whose
// deletion could not log in stays, with its line.
TEST_F(FtpPlaceCheckLogIn, ARunSendsAPasswordTheServerRefusedOnce) {
    const QString name = "RefusedOnce";
    const QString one = dir.filePath("one"); // a single file: each run's version holds all
    auto peer = std::make_unique<FtpPeer>(ftpRoot, "tester", "secret", QStringList{});
    ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
    BackupSet set = RunTest::basicSet(name);
    RunTest::toFtp(set, peer->port());
    set.Compression = 0;
    set.UseTimeStamp = true;
    set.TimeStamp.DeleteBackups = 1;
    set.TimeStamp.KeepVersions = 2;
    set.BackupType = 1;
    set.Incremental = true;
    RunTest::writeSet(set, {one});
    main.addRow(name);
    for (int day = 5; day <= 6; ++day) {
        Clock::setFixed(QDateTime(QDate(2024, 3, day), QTime(14, 7, 30)));
        RunTest::writeFile(one + "/a.txt", QByteArray("saved on day ") + QByteArray::number(day) + "\n");
        RunTest::runByHand(main, *scheduler, name);
        ASSERT_EQ(RunTest::statsValue(name, "Status"), "Success");
    }
    ASSERT_EQ(RunTest::versionLines(name).size(), 2);

    // One version kept from now on, and the account's password changed on the server alone.
    const QString setFile = AppPaths::dataFolder() + "/" + name + ".tvx";
    const QByteArray text = RunTest::readFile(setFile);
    ASSERT_TRUE(text.contains("KeepVersions=2"));
    RunTest::writeFile(setFile, QByteArray(text).replace("KeepVersions=2", "KeepVersions=1"));
    const quint16 port = peer->port();
    peer.reset();
    peer = FtpPeer::onPort(port, ftpRoot, "tester", "changed",
                           {"--commands", commands, "--auth-fail-delay", "0.2"});
    ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
    // The load before the run prunes, and is refused; the run's own load does not ask again.
    ASSERT_TRUE(SetLoader::LoadBackup(main, name));
    QFile::remove(commands);

    Clock::setFixed(QDateTime(QDate(2024, 3, 7), QTime(14, 7, 30)));
    RunTest::writeFile(one + "/a.txt", "saved on day 7\n");
    const qsizetype logBefore = RunTest::statusLog().size();
    RunTest::runByHand(main, *scheduler, name);

    EXPECT_TRUE(RunTest::statsValue(name, "Status").startsWith("FAILURE "))
        << RunTest::statsValue(name, "Status").toStdString();
    const QString heard = QString::fromUtf8(RunTest::readFile(commands));
    EXPECT_EQ(heard.count("PASS ****"), 1) << heard.toStdString();
    const QString log = RunTest::statusLog().mid(logBefore);
    EXPECT_TRUE(log.contains("Log-in refused by 127.0.0.1 to see whether the copies")) << log.toStdString();
    // The delivery does not send it again, and its failure says what the server answered.
    EXPECT_TRUE(log.contains("FTP: the password is not sent again: 127.0.0.1 refused it earlier in this run"))
        << log.toStdString();
    EXPECT_TRUE(RunTest::statsValue(name, "Status").contains(" for the user tester: 530 "))
        << RunTest::statsValue(name, "Status").toStdString();
    EXPECT_EQ(RunTest::versionLines(name).size(), 2);
}

} // namespace
