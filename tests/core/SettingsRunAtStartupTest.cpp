#include "core/AddRemove.h"
#include "core/Globals.h"
#include "core/modGeneralRunAtStartup.h"
#include "core/modRegistry.h"
#include "core/modSettings.h"
#include "platform/Autostart.h"
#include "platform/IniStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace modRegistry;

namespace {

const QString kApp = "Brevant Backup";

class RunAtStartup : public ::testing::Test {
protected:
    void SetUp() override {
        AppProductName = kApp;
        AppCompanyName = "Brevant Software";
    }
    static QString entry() { return Autostart::entryPath(kApp + "-1"); }
    static QString execOf(const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("Exec="))
                return QString::fromUtf8(line.mid(5));
        return {};
    }
};

TEST_F(RunAtStartup, EntryFollowsThePreference) {
    ASSERT_TRUE(Autostart::install("unrelated", "/usr/bin/true"));
    modGeneral::ApplyRunAtStartup(); // no preference: no entry
    EXPECT_FALSE(QFile::exists(entry()));

    modSettings::SaveMachineSetting(kApp, "Settings", "chkRunAtStart", "1"); // wrong application name
    modGeneral::ApplyRunAtStartup();
    EXPECT_FALSE(QFile::exists(entry()));

    modSettings::SaveMachineSetting(kApp + "-1", "Settings", "chkRunAtStart", "1");
    modGeneral::ApplyRunAtStartup();
    ASSERT_TRUE(QFile::exists(entry()));
    EXPECT_EQ(entry(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/Brevant Backup-1.desktop");
    const QString program = QCoreApplication::applicationFilePath();
    EXPECT_TRUE(QDir::isAbsolutePath(program));
    EXPECT_EQ(Autostart::programOfExec(execOf(entry())), program);
    modGeneral::ApplyRunAtStartup(); // again: still one entry
    EXPECT_EQ(QDir(Autostart::folder()).entryList(QDir::Files).size(), 2);

    modSettings::SaveMachineSetting(kApp + "-1", "Settings", "chkRunAtStart", "0");
    modGeneral::ApplyRunAtStartup();
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_TRUE(Autostart::exists("unrelated"));
}

TEST_F(RunAtStartup, UnreadablePreferenceLeavesTheEntryAlone) {
    modSettings::SaveMachineSetting(kApp + "-1", "Settings", "chkRunAtStart", "1");
    modGeneral::ApplyRunAtStartup();
    QFile::remove(modSettings::machineStoreFile());
    QDir().mkpath(modSettings::machineStoreFile()); // a store that cannot be read
    modGeneral::ApplyRunAtStartup();
    EXPECT_TRUE(QFile::exists(entry()));
}

TEST(RegGetKey, ReadsTextsAndNumbersAndNothingElse) {
    IniStore user(modSettings::userStoreFile());
    const QString path = "Software\\Brevant Software\\Brevant Backup\\Settings";
    user.setText(path, "NotificationSubject", "Subject");
    user.setText(path, "WithNul", QString("before") + QChar(0) + "after");
    user.setValue(path, "smtpPriority", IniStore::Value::fromNumber(0xFFFFFFFFu));
    user.setValue(path, "Blob", IniStore::Value::fromBytes("\x01\x02"));
    ASSERT_EQ(user.save(), IniStore::Ok);

    const QVariant text = RegGetKey(HKEY_CURRENT_USER, path, "notificationsubject");
    EXPECT_EQ(text.typeId(), QMetaType::QString);
    EXPECT_EQ(text.toString(), "Subject");
    EXPECT_EQ(RegGetKey(HKEY_CURRENT_USER, path, "WithNul").toString(), "before");
    const QVariant number = RegGetKey(HKEY_CURRENT_USER, path, "smtpPriority");
    EXPECT_EQ(number.typeId(), QMetaType::Int);
    EXPECT_EQ(number.toInt(), -1);
    for (const QVariant& empty :
         {RegGetKey(HKEY_CURRENT_USER, path, "Blob"), RegGetKey(HKEY_CURRENT_USER, path, "Missing"),
          RegGetKey(HKEY_CURRENT_USER, path + "\\Deeper", "NotificationSubject"),
          RegGetKey(HKEY_LOCAL_MACHINE, path, "NotificationSubject"),
          RegGetKey(HKEY_CLASSES_ROOT, path, "NotificationSubject")}) {
        EXPECT_EQ(empty.typeId(), QMetaType::QString);
        EXPECT_EQ(empty.toString(), "");
    }
}

TEST(AddRemoveHelpers, CustomValuesShareTheMachineStore) {
    AppProductName = kApp;
    AppCompanyName = "Brevant Software";
    AddRemove helpers;
    EXPECT_EQ(helpers.GetStringSettingCustom(kApp, "Settings", "chkLog", "dflt"), "dflt");
    helpers.doSaveSetCustom(kApp, "Settings", "chkLog", "1");
    EXPECT_EQ(modSettings::GetMachineSetting(kApp, "Settings", "chkLog", "0"), "1");
    EXPECT_EQ(helpers.GetStringSettingCustom(kApp, "Settings", "CHKLOG", "dflt"), "1");
    for (const QString blankish : {"", " "}) {
        helpers.doSaveSetCustom(kApp, "Settings", "chkLog", blankish);
        EXPECT_EQ(helpers.GetStringSettingCustom(kApp, "Settings", "chkLog", "dflt"), "dflt");
    }
    helpers.DeleteValue(HKEY_LOCAL_MACHINE, "Software\\Brevant Software\\Brevant Backup\\Settings", "chkLog");
    EXPECT_FALSE(helpers.GetString(HKEY_LOCAL_MACHINE, "Software\\Brevant Software\\Brevant Backup\\Settings",
                                   "chkLog"));

    helpers.AddToList("Tool", "/usr/bin/tool --remove");
    const QString uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool";
    EXPECT_EQ(helpers.GetString(HKEY_LOCAL_MACHINE, uninstall, "UninstallString"), "/usr/bin/tool --remove");
    helpers.RemoveFromList("Tool");
    EXPECT_FALSE(helpers.GetString(HKEY_LOCAL_MACHINE, uninstall, "DisplayName"));
}

} // namespace
