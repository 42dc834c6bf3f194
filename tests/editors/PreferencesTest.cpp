// The preferences window without its widgets: what its load reads and saves back, the
// saving of each change, the protected passwords, the presets, the log switches and the
// run-at-start entry.
#include "EditorTestSupport.h"
#include "PeerProcess.h"

#include "ScriptedMessageBoxes.h"
#include "core/BackupSet.h"
#include "core/SecretStore.h"
#include "core/WaitUntil.h"
#include "editors/DestinationDialogsLogic.h"
#include "editors/frmPrefs2Logic.h"
#include "editors/ui/frmEmailAdd.h"
#include "editors/ui/frmPrefs2.h"
#include "mail/MailHooks.h"
#include "mail/modMail.h"
#include "platform/Autostart.h"
#include "platform/IniStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

using F = frmPrefs2Logic;

class Preferences : public ::testing::Test {
protected:
    void SetUp() override { EditorTest::identity(); }

    // Every machine setting stored, by key.
    static QMap<QString, QString> machineStore() {
        QMap<QString, QString> all;
        IniStore ini(modSettings::machineStoreFile());
        ini.load();
        for (const QString& section : ini.sections())
            for (const QString& name : ini.valueNames(section))
                all.insert(name, ini.value(section, name)->text);
        return all;
    }
    static QString runEntry() { return Autostart::entryPath(AppProductName + "-1"); }
};

TEST_F(Preferences, FirstOpeningShowsDefaultsAndSavesNothing) {
    F prefs;
    prefs.Form_Load();
    // The example server and addresses are hints of the empty fields, never values.
    EXPECT_EQ(prefs.value(F::Combo3), "");
    EXPECT_EQ(prefs.value(F::txtPort), "25");
    EXPECT_EQ(prefs.value(F::txtEmailFrom), "");
    EXPECT_EQ(prefs.value(F::txtEmailTo), "");
    EXPECT_EQ(prefs.value(F::txtFTPPort), "21");
    EXPECT_EQ(prefs.value(F::txtFTPFolder), "/");
    EXPECT_EQ(prefs.value(F::Combo2), "MIME");
    EXPECT_FALSE(prefs.checked(F::chkLog));
    const QMap<QString, QString> stored = machineStore();
    EXPECT_EQ(stored.size(), 0) << stored.keys().join(",").toStdString();
    EXPECT_EQ(EditorTest::setting("txtServer", "absent"), "absent");
    EXPECT_FALSE(QFile::exists(modSettings::userStoreFile()) &&
                 modSettings::GetUserSetting(AppProductName, "Settings", "Encoding", "none") != "none");

    // A stored server is saved again with its own value; nothing else changes.
    EditorTest::saveSetting("txtServer", "smtp.mine.example");
    F again;
    again.Form_Load();
    EXPECT_EQ(again.value(F::Combo3), "smtp.mine.example");
    EXPECT_EQ(machineStore().size(), 1);
}

TEST_F(Preferences, EveryChangeIsSavedAsTyped) {
    F prefs;
    prefs.Form_Load();
    prefs.setValue(F::txtPort, "abc");
    prefs.setValue(F::txtEmailTo, " to@example.org ");
    prefs.setValue(F::Combo2, "uuencode");
    prefs.setChecked(F::chkAuth, true);
    prefs.setChecked(F::chkMin, true);
    prefs.setValue(F::txtLanFolder, "/mnt/backup");
    EXPECT_EQ(EditorTest::setting("txtPort"), "abc");
    EXPECT_EQ(EditorTest::setting("txtEmailTo"), " to@example.org ");
    EXPECT_EQ(modSettings::GetUserSetting(AppProductName, "Settings", "Encoding", ""), "uuencode");
    EXPECT_EQ(EditorTest::setting("chkAuth"), "1");
    EXPECT_EQ(EditorTest::setting("chkMin"), "1");
    EXPECT_EQ(EditorTest::setting("txtLanFolder"), "/mnt/backup");
    prefs.setChecked(F::chkAuth, false);
    EXPECT_EQ(EditorTest::setting("chkAuth"), "0");

    // The next opening shows what was saved.
    F again;
    again.Form_Load();
    EXPECT_EQ(again.value(F::txtPort), "abc");
    EXPECT_EQ(again.value(F::Combo2), "uuencode");
    EXPECT_TRUE(again.checked(F::chkMin));
    EXPECT_FALSE(again.checked(F::chkAuth));
}

TEST_F(Preferences, PasswordsAreStoredProtectedAndOlderFormsAreRead) {
    F prefs;
    prefs.Form_Load();
    prefs.setValue(F::txtPassword2, "smtp s\u00e9cret");
    prefs.setValue(F::txtFTPPassword, "ftp secret");
    const QString smtp = EditorTest::setting("txtPassword2");
    EXPECT_TRUE(SecretStore::isProtected(smtp));
    EXPECT_FALSE(
        QString::fromUtf8(EditorTest::readBytes(modSettings::machineStoreFile())).contains("secret"));
    EXPECT_TRUE(SecretStore::isProtected(EditorTest::setting("txtFTPPassword")));
    F again;
    again.Form_Load();
    EXPECT_EQ(again.value(F::txtPassword2), "smtp s\u00e9cret");
    EXPECT_EQ(again.value(F::txtFTPPassword), "ftp secret");

    // A scrambled password of an older installation is shown in clear and stored again in
    // the protected form.
    EditorTest::saveSetting("txtFTPPassword", modSettings::ScrambleText("old secret"));
    F old;
    old.Form_Load();
    EXPECT_EQ(old.value(F::txtFTPPassword), "old secret");
    EXPECT_TRUE(SecretStore::isProtected(EditorTest::setting("txtFTPPassword")));

    // A protected value this user cannot open is shown empty, marked so, and left as it
    // is until another password is typed.
    const QString locked = "enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    EditorTest::saveSetting("txtPassword2", locked);
    F broken;
    broken.Form_Load();
    EXPECT_EQ(broken.value(F::txtPassword2), "");
    EXPECT_TRUE(broken.unreadable(F::txtPassword2));
    EXPECT_FALSE(broken.unreadable(F::txtFTPPassword));
    EXPECT_EQ(EditorTest::setting("txtPassword2"), locked);
    broken.setValue(F::txtPassword2, "");
    EXPECT_EQ(EditorTest::setting("txtPassword2"), locked);
    broken.setValue(F::txtPassword2, "n");
    broken.setValue(F::txtPassword2, "new");
    EXPECT_FALSE(broken.unreadable(F::txtPassword2));
    F retyped;
    retyped.Form_Load();
    EXPECT_EQ(retyped.value(F::txtPassword2), "new");
    EXPECT_FALSE(retyped.unreadable(F::txtPassword2));
}

TEST_F(Preferences, Presets) {
    struct Case {
        QString entry;
        QString port;
        bool ssl;
        QString user;
    } cases[] = {{"Gmail", "465", true, "ACCOUNT@gmail.com"},
                 {"Yahoo", "25", false, "ACCOUNT"},
                 {"Lycos", "25", false, "ACCOUNT@lycos.com"},
                 {"AOL", "25", false, "ACCOUNT"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        F prefs;
        prefs.Form_Load();
        prefs.setValue(F::txtPassword2, "typed");
        prefs.setValue(F::Combo2, "UUEncode");
        prefs.Combo3_Click(c.entry);
        EXPECT_EQ(prefs.value(F::txtPort), c.port);
        EXPECT_EQ(prefs.checked(F::chkSSL), c.ssl);
        EXPECT_TRUE(prefs.checked(F::chkAuth));
        EXPECT_EQ(prefs.value(F::txtUsername), c.user);
        EXPECT_EQ(prefs.value(F::txtPassword2), "");
        EXPECT_TRUE(prefs.value(F::txtEmailFrom).startsWith("ACCOUNT@"));
        EXPECT_EQ(EditorTest::setting("txtServer"), prefs.value(F::Combo3));
        EXPECT_NE(prefs.value(F::Combo3), F::PlaceholderServer());
        EXPECT_EQ(EditorTest::setting("txtPort"), c.port);
        EXPECT_EQ(EditorTest::setting("chkSSL"), c.ssl ? "1" : "0");
        EXPECT_EQ(EditorTest::setting("chkAuth"), "1");
        EXPECT_EQ(EditorTest::setting("txtPassword2"), "");
        EXPECT_EQ(modSettings::GetUserSetting(AppProductName, "Settings", "Encoding", ""), "MIME");
    }
    // Another entry saves the server text only.
    F prefs;
    prefs.Form_Load();
    prefs.setValue(F::Combo3, "mail.own.example");
    EditorTest::saveSetting("txtServer", "changed behind");
    prefs.Combo3_Click("mail.own.example");
    EXPECT_EQ(EditorTest::setting("txtServer"), "mail.own.example");
}

TEST_F(Preferences, LogSwitchesTakeEffectAtOnce) {
    F prefs;
    prefs.Form_Load();
    prefs.setChecked(F::chkLog2, true);
    EXPECT_TRUE(FtpLogEnabled);
    EXPECT_FALSE(LogEnabled);
    prefs.setChecked(F::chkLog, true);
    EXPECT_TRUE(LogEnabled);
    prefs.setChecked(F::chkLog2, false);
    EXPECT_FALSE(FtpLogEnabled);
    EXPECT_TRUE(LogEnabled);

    // A stored "1" sets the switch again when the window opens.
    LogEnabled = false;
    F again;
    again.Form_Load();
    EXPECT_TRUE(LogEnabled);
    EXPECT_FALSE(FtpLogEnabled);
}

TEST_F(Preferences, RunAtStartEntry) {
    F prefs;
    prefs.Form_Load();
    EXPECT_FALSE(QFile::exists(runEntry()));
    prefs.setChecked(F::chkRunAtStart, true);
    EXPECT_EQ(modSettings::GetMachineSetting(AppProductName + "-1", "Settings", "chkRunAtStart", ""), "1");
    EXPECT_EQ(EditorTest::setting("chkRunAtStart", "absent"), "absent"); // not under the plain name
    ASSERT_TRUE(QFile::exists(runEntry()));

    // Opening the window with the key on writes the entry again for this program.
    QFile::remove(runEntry());
    F again;
    again.Form_Load();
    EXPECT_TRUE(again.checked(F::chkRunAtStart));
    ASSERT_TRUE(QFile::exists(runEntry()));
    const QString entry = QString::fromUtf8(EditorTest::readBytes(runEntry()));
    EXPECT_TRUE(entry.contains(QCoreApplication::applicationFilePath())) << entry.toStdString();

    again.setChecked(F::chkRunAtStart, false);
    EXPECT_FALSE(QFile::exists(runEntry()));
    EXPECT_EQ(modSettings::GetMachineSetting(AppProductName + "-1", "Settings", "chkRunAtStart", ""), "0");
}

TEST_F(Preferences, CheckBoxesShowTickedOnlyForOne) {
    EditorTest::saveSetting("chkNoShow", "-1");
    EditorTest::saveSetting("chkAlwaysExit", "1");
    F prefs;
    prefs.Form_Load();
    EXPECT_FALSE(prefs.checked(F::chkNoShow));
    EXPECT_TRUE(prefs.checked(F::chkAlwaysExit));
    EXPECT_EQ(EditorTest::setting("chkNoShow"), "-1"); // shown unticked, nothing saved over it
}

// "Test" in the preferences and "Send Test Message" in the e-mail dialog send a test mail
// with the saved settings to a real SMTP server.
TEST_F(Preferences, TestMailsReachTheServer) {
    QTemporaryDir spool;
    SmtpPeer smtp(spool.path());
    ASSERT_TRUE(smtp.started()) << smtp.errorText().toStdString();
    F prefs;
    prefs.Form_Load();
    prefs.setValue(F::Combo3, "127.0.0.1");
    prefs.setValue(F::txtPort, QString::number(smtp.port()));
    prefs.setValue(F::txtEmailFrom, "backup@example.org");
    prefs.setValue(F::txtEmailTo, "first@example.org");
    const MailSendHandle firstSend = prefs.cmdSend_Click();
    ASSERT_TRUE(firstSend);
    EXPECT_TRUE(firstSend->MailTestMode);
    ASSERT_TRUE(waitUntil([&] { return firstSend->MailDone; }, 30000));
    EXPECT_TRUE(firstSend->MailSucceeded);

    // The e-mail dialog's recipient becomes the address of its test mail.
    DestinationList list;
    frmEmailAddLogic dialog(&list);
    dialog.Form_Load();
    dialog.txtEmail_Change("second@example.org");
    const MailSendHandle secondSend = dialog.cmdSend_Click();
    ASSERT_TRUE(secondSend);
    EXPECT_TRUE(secondSend->MailTestMode);
    ASSERT_TRUE(waitUntil([&] { return secondSend->MailDone; }, 30000));
    EXPECT_TRUE(secondSend->MailSucceeded);

    ASSERT_TRUE(waitUntil([&] { return QDir(spool.path()).entryList({"*.eml"}).size() == 2; }, 10000));
    const QString first = QString::fromUtf8(EditorTest::readBytes(spool.filePath("1.eml")));
    const QString second = QString::fromUtf8(EditorTest::readBytes(spool.filePath("2.eml")));
    EXPECT_TRUE(first.contains("first@example.org"));
    EXPECT_TRUE(second.contains("second@example.org"));
}

// A server that refuses the connection: the test mail says so as soon as the refusal
// comes, plainly and with SSL, rather than counting on to a time-out.
TEST_F(Preferences, ATestMailToAServerThatRefusesSaysSoAtOnce) {
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    } // closed again: connections to its port are refused
    QStringList bar;
    MailHooks::setStatusBar([&bar](const QString& t) { bar << t; });
    const auto unhook = qScopeGuard([] { MailHooks::setStatusBar({}); });
    const QString reason = "Could not connect to 127.0.0.1: Connection refused";
    for (const bool ssl : {false, true}) {
        SCOPED_TRACE(ssl);
        ScriptedMessageBoxes boxes;
        F prefs;
        prefs.Form_Load();
        prefs.setValue(F::Combo3, "127.0.0.1");
        prefs.setValue(F::txtPort, QString::number(port));
        prefs.setValue(F::txtEmailFrom, "backup@example.org");
        prefs.setValue(F::txtEmailTo, "first@example.org");
        prefs.setChecked(F::chkSSL, ssl);
        QElapsedTimer clock;
        clock.start();
        const MailSendHandle send = prefs.cmdSend_Click();
        ASSERT_TRUE(send);
        ASSERT_TRUE(waitUntil([&] { return send->MailDone; }, 20000));
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_FALSE(send->MailSucceeded);
        ASSERT_FALSE(bar.isEmpty());
        EXPECT_EQ(bar.last(), "Error: " + reason);
        EXPECT_FALSE(bar.join('\n').contains("timed out"));
        waitUntil([&] { return !boxes.asked.isEmpty(); }, 30000);
        ASSERT_EQ(boxes.asked.size(), 1);
        EXPECT_EQ(boxes.asked[0].text, reason);
    }
}

// While a mail is being sent (a backup mail whose server greets late) the Test buttons
// of the preferences and of the e-mail dialog are off and a click that comes through all
// the same starts nothing; they come back on when the send has ended.
TEST_F(Preferences, TestButtonsAreOffWhileAMailIsBeingSent) {
    QTemporaryDir spool;
    SmtpPeer smtp(spool.path(), "plain", {}, {}, {}, 1500);
    ASSERT_TRUE(smtp.started()) << smtp.errorText().toStdString();
    EditorTest::saveSetting("txtServer", "127.0.0.1");
    EditorTest::saveSetting("txtPort", QString::number(smtp.port()));
    EditorTest::saveSetting("txtEmailFrom", "backup@example.org");
    EditorTest::saveSetting("txtEmailTo", "tester@example.org");
    frmPrefs2 prefs;
    DestinationList list;
    frmEmailAdd dialog(&list);
    EXPECT_TRUE(prefs.cmdSend->isEnabled());
    EXPECT_TRUE(dialog.cmdSend->isEnabled());

    LoadedSet.CurrentDestination = 1;
    LoadedSet.Destinations[1].EmailID = "owner@example.org";
    const QString archive = spool.filePath("Set.zip");
    {
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("archive bytes");
    }
    const MailSendHandle backup = modMail::StartMailSend(false, archive);
    EXPECT_FALSE(prefs.cmdSend->isEnabled());
    EXPECT_FALSE(dialog.cmdSend->isEnabled());
    EXPECT_EQ(prefs.logic.cmdSend_Click(), nullptr);
    EXPECT_EQ(dialog.logic.cmdSend_Click(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return backup->MailDone; }, 30000));
    EXPECT_TRUE(backup->MailSucceeded);
    EXPECT_TRUE(prefs.cmdSend->isEnabled());
    EXPECT_TRUE(dialog.cmdSend->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return QDir(spool.path()).entryList({"*.eml"}).size() == 1; }, 10000));
    EXPECT_TRUE(EditorTest::readBytes(spool.filePath("1.eml")).contains("Your backup files are attached."));
}

} // namespace
