/*
 * Exercises modSettings against INI store files below XDG_CONFIG_HOME, with one file for
 * machine-wide values and one for per-user values. The section path is built from company,
 * application and section. Values are written through the Save functions and checked through the
 * Get functions or directly through IniStore, which also shows that a write made straight into the
 * file is seen. Failing writes are provoked by putting a folder or a plain file where a store
 * belongs. The permission box answers are scripted through ScriptedMessageBoxes or
 * MsgBox::setHandler. The password tests check that only the SecretStore-protected form reaches
 * the file.
 */
#include "core/Globals.h"
#include "core/SecretStore.h"
#include "core/VbError.h"
#include "core/modSettings.h"
#include "platform/IniStore.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"

#include "ScriptedMessageBoxes.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace modSettings;

namespace {

// Passed as the application argument everywhere; it matches AppProductName set in SetUp, and the
// expected permission text names the same product, so all three must stay in step.
const QString kApp = "Brevant Backup";
// Compared whole against the box text, so the doubled spaces after sentences and the CR LF pairs
// before the Ignore hint must match exactly.
const QString kPermissionText = "Brevant Backup requires read/write access to the system registry and hard "
                                "drive in order to run properly.  "
                                "This user account does not have the proper permissions set.  As a result "
                                "some or all of your settings may "
                                "not be properly saved.  Please contact your system administrator or change "
                                "the permission settings for this "
                                "account.\r\n\r\nIf you would like to prevent this error message from being "
                                "displayed again, please press "
                                "'Ignore'.";

class SettingsStore : public ::testing::Test {
protected:
    // The company set here becomes part of every machine section path, as the key-path test shows.
    void SetUp() override {
        AppProductName = kApp;
        AppCompanyName = "Brevant Software";
    }
    static QString configDir() { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/brevant-backup"; }
    // No test stores the default marker, so getting it back means the value is absent, while an
    // empty result means an empty value was stored.
    static QString machine(const QString& key, const QString& def = "<default>") {
        return GetMachineSetting(kApp, "Settings", key, def);
    }
    // Replaces the machine store file by a folder, so that it can be neither read nor written.
    static void blockMachineStore() {
        // The file must go first, because mkpath cannot make a folder where a file stands; a
        // failing ASSERT here ends only this helper, not the calling test.
        QFile::remove(machineStoreFile());
        ASSERT_TRUE(QDir().mkpath(machineStoreFile()));
    }
    static void unblockMachineStore() { QDir(machineStoreFile()).removeRecursively(); }
    // Removes the whole configuration base and puts a plain file at its path, so neither store
    // file nor its folder can be created; the parent is made first so that the file can be opened.
    static void makeConfigUnwritable() {
        const QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
        QDir(base).removeRecursively();
        QDir().mkpath(QFileInfo(base).path());
        QFile file(base); // a file where the configuration folder would go
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
};

TEST_F(SettingsStore, ValuesRoundTripAndMissingOnesGiveTheDefault) {
    // With no store file yet, a read gives the default rather than an error.
    EXPECT_EQ(machine("chkLog", "0"), "0"); // no store file at all
    SaveMachineSetting(kApp, "Settings", "chkLog", "1");
    SaveMachineSetting(kApp, "Settings", "txtUsername", "");
    EXPECT_EQ(machine("chkLog"), "1");
    EXPECT_EQ(machine("txtUsername"), ""); // an empty value is not the default
    EXPECT_EQ(machine("txtServer"), "<default>");
    EXPECT_EQ(GetMachineSetting("Other App", "Settings", "chkLog", "d"), "d");
    // Leading and trailing blanks of application and section are ignored; in the key they count.
    EXPECT_EQ(GetMachineSetting("  Brevant Backup ", " Settings  ", "chkLog", "d"), "1");
    // A leading blank in the key names another value, so this read misses.
    EXPECT_EQ(GetMachineSetting(kApp, "Settings", " chkLog", "d"), "d");
    // Texts are kept exactly.
    const QString odd = QString::fromUtf8("  a=b|c\r\nZeile 2 – €  ");
    SaveMachineSetting(kApp, "Settings", "txtEmailFrom", odd);
    EXPECT_EQ(machine("txtEmailFrom"), odd);
}

TEST_F(SettingsStore, ValueNamesCompareWithoutCase) {
    // Written in lower case and found below under other case; the later write with differing case
    // overwrites the value instead of adding a second name.
    SaveMachineSetting(kApp, "Settings", "txtport", "2525");
    SaveMachineSetting(kApp, "Settings", "txtFTPfolder", "/backups");
    EXPECT_EQ(machine("txtPort"), "2525");
    EXPECT_EQ(machine("txtFTPFolder"), "/backups");
    SaveMachineSetting(kApp, "Settings", "txtFTPFolder", "/other");
    EXPECT_EQ(machine("txtFTPfolder"), "/other");
    IniStore store(machineStoreFile());
    ASSERT_EQ(store.load(), IniStore::Ok);
    // The file keeps each name as spelled at its first write, in the order written.
    EXPECT_EQ(store.valueNames(machineSection(kApp, "Settings")), (QStringList{"txtport", "txtFTPfolder"}));
}

TEST_F(SettingsStore, MachineValuesLiveUnderCompanyProductAndSection) {
    SaveMachineSetting(kApp + "-1", "Settings", "chkRunAtStart", "1");
    EXPECT_EQ(machine("chkRunAtStart", "0"), "0"); // a different key path
    EXPECT_EQ(GetMachineSetting(kApp + "-1", "Settings", "chkRunAtStart", "0"), "1");
    // The section is a backslash-separated path of SOFTWARE, company, application and section.
    EXPECT_EQ(machineSection(kApp + "-1", "Settings"),
              "SOFTWARE\\Brevant Software\\Brevant Backup-1\\Settings");

    // A value written by another process (straight into the file) is read by this one.
    IniStore other(machineStoreFile());
    ASSERT_EQ(other.load(), IniStore::Ok);
    // Written with a lower-case section through a separate IniStore; the read below still finds
    // it, so section names compare without case and a read sees the file as it now is.
    other.setText("software\\brevant software\\brevant backup\\settings", "chkMin", "1");
    ASSERT_EQ(other.save(), IniStore::Ok);
    EXPECT_EQ(machine("chkMin"), "1");
}

TEST_F(SettingsStore, StoreFilesAreOwnerOnly) {
    SaveMachineSetting(kApp, "Settings", "chkLog", "1");
    SaveUserSetting(kApp, "Settings", "Language", "English");
    for (const QString& file : {machineStoreFile(), userStoreFile()}) {
        EXPECT_EQ(QFileInfo(file).path(), configDir());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
        // Only the permission bits are compared: 0600 is read and write for the owner, nothing for
        // group or others.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file.toStdString();
    }
}

TEST_F(SettingsStore, ReadErrorsCarryTheirNumbersAndTexts) {
    IniStore store(machineStoreFile());
    // A number and a byte value are not text, so reading them as settings raises the non-string
    // errors.
    store.setValue(machineSection(kApp, "Settings"), "chkNumber", IniStore::Value::fromNumber(1));
    store.setValue(machineSection(kApp, "Settings"), "chkBinary", IniStore::Value::fromBytes("\x01"));
    ASSERT_EQ(store.save(), IniStore::Ok);

    struct Case {
        QString app, section, key;
        qint32 number;
        QString text;
    };
    // Read as signed 32-bit, 0x800403E8 is errAppNameEmpty (-2147220504), and the section and key
    // errors follow at +1 and +2. errStoreBase is 1000 higher, so a number value gives base + 4
    // and bytes give base + 3. A key of only blanks counts as empty here, although a leading blank
    // changes a lookup.
    const QList<Case> cases = {
        {"", "Settings", "chkLog", static_cast<qint32>(0x800403E8), "AppName may not be empty"},
        {"   ", "", "", static_cast<qint32>(0x800403E8), "AppName may not be empty"}, // tested first
        {kApp, " ", "chkLog", static_cast<qint32>(0x800403E9), "Section may not be empty"},
        {kApp, "Settings", "   ", static_cast<qint32>(0x800403EA), "Key may not be empty"},
        {kApp, "Settings", "chkNumber", static_cast<qint32>(0x800407D4), "Registry data not a string"},
        {kApp, "Settings", "chkBinary", static_cast<qint32>(0x800407D3), "Registry data not a string"},
    };
    for (const Case& c : cases) {
        try {
            GetMachineSetting(c.app, c.section, c.key, "d");
            ADD_FAILURE() << "no error for " << c.key.toStdString();
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), c.number) << c.key.toStdString();
            EXPECT_EQ(e.description(), c.text);
        }
    }
    EXPECT_EQ(modSettings::errAppNameEmpty, -2147220504);
    EXPECT_EQ(modSettings::errStoreBase, -2147219504);

    // A store that exists but cannot be read: base + 2000 + status.
    blockMachineStore();
    // The blocked store exists but cannot be read, so the number is errStoreBase plus the IniStore
    // status IoFailed.
    try {
        machine("chkLog");
        ADD_FAILURE() << "no error for an unreadable store";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), errStoreBase + IniStore::IoFailed);
        EXPECT_EQ(e.description(), "Could not open registry section");
    }
}

TEST_F(SettingsStore, PerUserValuesKeepTextsAndDefaults) {
    EXPECT_EQ(GetUserSetting(kApp, "Settings", "Language", ""), "");
    EXPECT_EQ(GetUserSetting(kApp, "Settings", "BackupSetColumn3", "2500"), "2500");
    SaveUserSetting(kApp, "Settings", "Language", "Deutsch");
    SaveUserSetting(kApp, "Settings", "Encoding", "");
    // Section and key are saved in lower case and read back under other case; the blanks around
    // the value are kept.
    SaveUserSetting(kApp, "settings", "firsttime", " x ");
    EXPECT_EQ(GetUserSetting(kApp, "Settings", "language", "English"), "Deutsch");
    EXPECT_EQ(GetUserSetting(kApp, "Settings", "Encoding", "MIME"), "");
    EXPECT_EQ(GetUserSetting(kApp, "Settings", "firsttime", ""), " x ");
    EXPECT_EQ(GetUserSetting("Mail Class", "Settings", "Language", "none"), "none");
    // The two stores are apart.
    EXPECT_EQ(machine("Language"), "<default>");
}

TEST_F(SettingsStore, PasswordsAreStoredOnlyInTheProtectedForm) {
    const QString clear = QString::fromUtf8("s3cret-Pässword");
    // Older values hold the scrambled form, which reads back as the clear password.
    SaveMachineSetting(kApp, "Settings", "txtPassword2", ScrambleText(clear));
    SaveMachineSetting(kApp, "Settings", "txtFTPPassword", clear);
    EXPECT_EQ(GetMachinePassword(kApp, "Settings", "txtPassword2"), clear);
    EXPECT_EQ(GetMachinePassword(kApp, "Settings", "txtFTPPassword"), clear);
    EXPECT_EQ(GetMachinePassword(kApp, "Settings", "txtMissing"), "");

    SaveMachinePassword(kApp, "Settings", "txtPassword2", clear);
    SaveMachinePassword(kApp, "Settings", "txtFTPPassword", clear);
    QFile file(machineStoreFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // After the protected saves, the file holds neither the clear nor the scrambled password,
    // whether as UTF-8 or in the ANSI code page.
    for (const QString& form : {clear, ScrambleText(clear)}) {
        EXPECT_FALSE(bytes.contains(form.toUtf8()));
        EXPECT_FALSE(bytes.contains(TextCodec::toAnsi(form)));
    }
    EXPECT_TRUE(SecretStore::isProtected(machine("txtPassword2")));
    EXPECT_EQ(GetMachinePassword(kApp, "Settings", "txtPassword2"), clear);
    EXPECT_EQ(GetMachinePassword(kApp, "Settings", "txtFTPPassword"), clear);
    // An empty password stays an empty value rather than a protected form.
    SaveMachinePassword(kApp, "Settings", "txtFTPPassword", "");
    EXPECT_EQ(machine("txtFTPPassword"), ""); // no password stays an empty value
}

TEST_F(SettingsStore, APasswordThatCannotBeProtectedIsNotStoredAtAll) {
    // The folder must exist before the key file can be written; its content is no valid key, so
    // protection fails.
    QDir().mkpath(configDir());
    QFile key(SecretStore::keyFilePath());
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.write("not a key");
    key.close();
    ScriptedMessageBoxes boxes;
    // Retry fails again against the same key, so Abort ends it after two boxes and nothing is
    // written.
    boxes.answers = {MsgBox::vbRetry, MsgBox::vbAbort};
    SaveMachinePassword(kApp, "Settings", "txtPassword2", "hunter2");
    EXPECT_EQ(boxes.asked.size(), 2);
    EXPECT_EQ(machine("txtPassword2"), "<default>");
}

// The permission box: a write that fails asks Abort, Retry or Ignore.
TEST_F(SettingsStore, FailedWriteAsksAndAbortStoresNothing) {
    blockMachineStore();
    ScriptedMessageBoxes boxes;
    boxes.answers = {MsgBox::vbAbort};
    SaveMachineSetting(kApp, "Settings", "chkLog", "1");
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text, kPermissionText);
    EXPECT_EQ(boxes.asked[0].title, "Permission Denied");
    EXPECT_EQ(boxes.asked[0].style, MsgBox::vbAbortRetryIgnore); // no icon
    // Abort does not store the ignore choice.
    EXPECT_EQ(GetUserSetting(kApp, "Settings", "IgnorePermissionDeniedError", "0"), "0");
    unblockMachineStore();
    EXPECT_EQ(machine("chkLog", "0"), "0");
    // Abort silences nothing: the next failure asks again.
    blockMachineStore();
    SaveMachineSetting(kApp, "Settings", "chkLog", "1");
    EXPECT_EQ(boxes.asked.size(), 2);
}

TEST_F(SettingsStore, RetryRunsTheWriteAgain) {
    blockMachineStore();
    int asked = 0;
    // Every box answers Retry, and the second also removes the block; the first retry fails and
    // asks again, the second succeeds, so there are exactly two boxes.
    MsgBox::setHandler([&](const MsgBox::Request&) {
        if (++asked == 2)
            unblockMachineStore(); // the user fixed the cause before the second Retry
        return MsgBox::vbRetry;
    });
    SaveMachineSetting(kApp, "Settings", "chkLog", "1");
    // The handler holds the local counter by reference, so it is cleared before the test ends.
    MsgBox::setHandler({});
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(machine("chkLog"), "1");
}

TEST_F(SettingsStore, IgnoreIsRememberedAndSilencesLaterFailures) {
    blockMachineStore();
    ScriptedMessageBoxes boxes;
    boxes.answers = {MsgBox::vbIgnore};
    SaveMachineSetting(kApp, "Settings", "chkLog", "1");
    SaveMachineSetting(kApp, "Settings", "chkMin", "1");
    // A single box: the second failing write stays silent, and the choice is saved as 1 in the
    // user store.
    EXPECT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(GetUserSetting(kApp, "Settings", "IgnorePermissionDeniedError", "0"), "1");

    // A new process reads the stored choice.
    ResetProcessState();
    AppProductName = kApp;
    SaveMachineSetting(kApp, "Settings", "chkLog", "1");
    EXPECT_EQ(boxes.asked.size(), 1);
}

TEST_F(SettingsStore, UnwritableConfigFolderAsksOnceWhenIgnoreCannotBeStored) {
    makeConfigUnwritable();
    ScriptedMessageBoxes boxes;
    boxes.answers = {MsgBox::vbIgnore};
    // Both stores fail, so Ignore cannot be saved; the user write and the second machine write
    // still ask nothing, so the choice is also held in the process.
    SaveMachineSetting(kApp, "Settings", "chkLog", "1");
    SaveUserSetting(kApp, "Settings", "Language", "English");
    SaveMachineSetting(kApp, "Settings", "chkLog", "1");
    EXPECT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(machine("chkLog", "0"), "0");
    EXPECT_EQ(GetUserSetting(kApp, "Settings", "Language", ""), "");
}

TEST_F(SettingsStore, NoBoxWhenStartedHiddenOrIgnoredBefore) {
    ScriptedMessageBoxes boxes;
    // Only the machine file is blocked, so the user store takes this choice and the next failing
    // write reads it.
    SaveUserSetting(kApp, "Settings", "IgnorePermissionDeniedError", "1");
    blockMachineStore();
    SaveMachineSetting(kApp, "Settings", "chkLog", "1");
    SaveUserSetting(kApp, "Settings", "IgnorePermissionDeniedError", "0");
    // With the choice back at 0, the hidden start alone keeps the second failing write silent.
    StartHidden = true;
    SaveMachineSetting(kApp, "Settings", "chkLog", "1");
    EXPECT_TRUE(boxes.asked.isEmpty());
    unblockMachineStore();
    EXPECT_EQ(machine("chkLog", "0"), "0");
}

} // namespace
