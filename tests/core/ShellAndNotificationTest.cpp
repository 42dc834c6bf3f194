/*
 * Tests the shell-open helper and its error texts, the Windows version check and the loading of
 * notification settings. The fixture swaps the desktop opener for a lambda that records each URL
 * and reports success, so ExecShell is judged by what it would open, without launching anything.
 * ExecShell returns kOpened or an SE_ERR_ code, and ShellErrorText turns such codes into texts and
 * may show them in a box. The notification tests call LoadProductIdentity first and then
 * LoadNotificationSettings, which fills the NotificationSettings global from the user store.
 */
#include "ScriptedMessageBoxes.h"
#include "core/Globals.h"
#include "core/modExecShell.h"
#include "core/modGeneralNotification.h"
#include "core/modQuillet.h"
#include "core/modSettings.h"
#include "core/modSkinVersion.h"
#include "platform/AppPaths.h"
#include "platform/IniStore.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

using namespace modExecShell;

namespace {
class ShellExecution : public ::testing::Test {
protected:
    void SetUp() override {
        // Every URL that reaches the desktop lands in opened, so refused texts can be shown to
        // reach nothing.
        Shell::setOpener([this](const QUrl& u) {
            opened.append(u);
            return true;
        });
    }
    QList<QUrl> opened;
};
} // namespace

TEST_F(ShellExecution, OpensFilesAndWebPagesThroughTheDesktop) {
    const QString dir = AppPaths::programFolder();
    // An empty file is enough, since ExecShell only has to find the file, not read it.
    QFile f(dir + "/Help.chm");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    EXPECT_EQ(ExecShell(dir + "/Help.chm", QString()), kOpened);
    // A bare name is joined to the given folder, giving the same file URL as the full path.
    EXPECT_EQ(ExecShell("Help.chm", dir), kOpened);
    EXPECT_EQ(ExecShell("www.example.com", QString()), kOpened);
    EXPECT_EQ(ExecShell("https://example.com/update", QString()), kOpened);
    ASSERT_EQ(opened.size(), 4);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir + "/Help.chm"));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(dir + "/Help.chm"));
    // A bare host starting with www gets the http scheme; an https address passes unchanged.
    EXPECT_EQ(opened[2], QUrl("http://www.example.com"));
    EXPECT_EQ(opened[3], QUrl("https://example.com/update"));

    opened.clear();
    // A text is never run: names that are no file, other schemes and shell syntax are refused.
    EXPECT_EQ(ExecShell("Updater.exe", QString()), SE_ERR_FNF);
    EXPECT_EQ(ExecShell(dir + "/none/Updater.exe", QString()), SE_ERR_PNF);
    EXPECT_EQ(ExecShell("file:///etc/passwd", QString()), SE_ERR_ACCESSDENIED);
    EXPECT_EQ(ExecShell("; rm -rf ~", dir), SE_ERR_FNF);
    EXPECT_EQ(ExecShell(QString(), dir), SE_ERR_FNF);
    EXPECT_TRUE(opened.isEmpty());

    // The desktop has no handler.
    Shell::setOpener([](const QUrl&) { return false; });
    // When the opener reports failure for an existing file, the result is SE_ERR_NOASSOC.
    EXPECT_EQ(ExecShell(dir + "/Help.chm", QString()), SE_ERR_NOASSOC);
}

TEST(ShellErrorText, TableAndBox) {
    struct Case {
        qint32 code;
        const char* text;
    } cases[] = {
        {2, "File not found"},
        {3, "Path not found"},
        {5, "Access denied"},
        {8, "Out of memory"},
        {11, "Invalid EXE file or error in EXE image"},
        {26, "A sharing violation occurred"},
        {27, "Incomplete or invalid file association"},
        {28, "DDE Time out"},
        {29, "DDE transaction failed"},
        {30, "DDE busy"},
        {31, "No association for file extension"},
        {32, "DLL not found"},
        {4, "Unknown error"},
        {0, "Unknown error"},
        {-7, "Unknown error"},
    };
    // Codes absent from the table, such as 4, 0 or a negative one, give "Unknown error".
    for (const auto& c : cases)
        EXPECT_EQ(ShellErrorText(c.code, false), QString::fromLatin1(c.text)) << c.code;

    ScriptedMessageBoxes boxes;
    // Codes above 32 (42 and 33) show no box, while 4 does, as a critical box titled "Error:".
    ShellErrorText(42, true);
    ShellErrorText(33, true);
    EXPECT_TRUE(boxes.asked.isEmpty());
    ShellErrorText(4, true);
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text, "Unknown error");
    EXPECT_EQ(boxes.asked[0].title, "Error:");
    EXPECT_EQ(boxes.asked[0].icon(), MsgBox::vbCritical);
}

TEST(WindowsVersion, NeverVistaHere) {
    // This build is never counted as the newer Windows, so no branch that depends on it runs here.
    EXPECT_FALSE(modSkin::IsVistaOrLater());
}

TEST(NotificationSettings, DefaultsWhenNothingIsStored) {
    modQuillet::LoadProductIdentity();
    modGeneral::LoadNotificationSettings();
    const auto& n = NotificationSettings;
    EXPECT_FALSE(n.UseNotification);
    // With nothing stored, the subject is the product name plus " Notification", and the body
    // names the product and carries the three placeholders.
    EXPECT_EQ(n.NotificationSubject, "Brevant Backup Notification");
    EXPECT_TRUE(n.NotificationBody.contains("Brevant Backup"));
    EXPECT_TRUE(n.NotificationBody.contains("$ITEMNAME$"));
    EXPECT_TRUE(n.NotificationBody.contains("$RUNTIME$"));
    EXPECT_TRUE(n.NotificationBody.contains("$LASTRESULT$"));
    EXPECT_EQ(n.SMTPPort, "25");
    EXPECT_EQ(n.smtpEncoding, 0);
    EXPECT_EQ(n.smtpPriority, 1);
    EXPECT_TRUE(n.SMTP_Server.isEmpty());
    EXPECT_TRUE(n.NotificationFrom.isEmpty());
}

TEST(NotificationSettings, ReadsStoredValues) {
    modQuillet::LoadProductIdentity();
    IniStore store(modSettings::userStoreFile());
    ASSERT_EQ(store.load(), IniStore::Ok);
    const QString key = "Software\\" + AppCompanyName + "\\" + AppProductName + "\\Settings";
    store.setText(key, "UseNotification", "True");
    store.setText(key, "NotificationFrom", "backup@example.com");
    store.setText(key, "NotificationSubject", "Done");
    store.setText(key, "SMTP_Server", "mail.example.com");
    store.setText(key, "SMTPPort", "");
    store.setValue(key, "smtpAuthenticate", IniStore::Value::fromNumber(1));
    store.setValue(key, "smtpEncoding", IniStore::Value::fromNumber(2));
    store.setText(key, "smtpPriority", "not a number");
    ASSERT_EQ(store.save(), IniStore::Ok);

    // Preset to 3 rather than the default 1, so a text that fails to convert can be seen to leave
    // the field as it was.
    NotificationSettings.smtpPriority = 3;
    modGeneral::LoadNotificationSettings();
    const auto& n = NotificationSettings;
    EXPECT_TRUE(n.UseNotification);
    EXPECT_EQ(n.NotificationFrom, "backup@example.com");
    EXPECT_EQ(n.NotificationSubject, "Done");
    EXPECT_EQ(n.SMTP_Server, "mail.example.com");
    // An empty stored port falls back to 25.
    EXPECT_EQ(n.SMTPPort, "25"); // empty: the default
    EXPECT_TRUE(n.smtpAuthenticate);
    EXPECT_EQ(n.smtpEncoding, 2);
    EXPECT_EQ(n.smtpPriority, 3); // does not convert: unchanged
}
