// Passwords never reach the status log or an error report when the set store fails: not in
// the clear, not scrambled, not in their protected form.
#include "LoaderTestMainWindow.h"
#include "SetFileTestSupport.h"

#include "core/Globals.h"
#include "core/SecretStore.h"
#include "core/VbError.h"
#include "core/VersionList.h"
#include "core/frmMainLoadBackup.h"
#include "core/modErrHandler.h"
#include "core/modGeneralSetText.h"
#include "core/modGeneralWriteProject.h"
#include "core/modSettings.h"

#include <gtest/gtest.h>

using namespace SetFileTest;

namespace {

const QString kArchivePassword = QStringLiteral("Arch1ve-Secret");
const QString kFtpPassword = QStringLiteral("Ftp-Secret-42");

class SecretsInReports : public ::testing::Test {
protected:
    void SetUp() override {
        fixGoldenClock();
        LogEnabled = true;
        FtpLogEnabled = true;
        set = goldenSet();
        set.BFPassword = kArchivePassword;
        set.Destinations[2].FTPPass = kFtpPassword;
        text = modGeneral::BuildProjectText(set, goldenFiles());
    }

    // Every form in which a password of the set could show.
    QStringList forms() const {
        QStringList out;
        for (const QString& clear : {kArchivePassword, kFtpPassword}) {
            QString scrambled = clear;
            out << clear << modSettings::ScrambleText(scrambled);
        }
        for (const QString& key : {QStringLiteral("BFPassword="), QStringLiteral("FTPPass=")}) {
            const qsizetype at = text.indexOf(key) + key.size();
            out << text.mid(at, text.indexOf("\r\n", at) - at); // the protected form
        }
        return out;
    }

    void expectNoSecretIn(const QString& where, const QString& what) const {
        for (const QString& form : forms())
            EXPECT_FALSE(what.contains(form)) << where.toStdString() << " holds " << form.toStdString();
    }

    void expectNoSecretInLogOrReport() const {
        expectNoSecretIn("the report", modErrHandler::LastReport());
        expectNoSecretIn("the current error", Err().description);
        expectNoSecretIn("the status log",
                         QString::fromUtf8(readBytes(AppPaths::inProgramFolder("status.log"))));
    }

    BackupSet set;
    QString text;
};

TEST_F(SecretsInReports, AFailedSave) {
    putSet("Documents", "<STATS>\r\n</STATS>\r\n");
    QString big = text + QString(8000, 'x') + "\r\n";
    {
        FileSizeLimit limit(2048);
        ASSERT_FALSE(modGeneral::SaveProject("Documents", big));
    }
    EXPECT_TRUE(modErrHandler::LastReport().contains("modGeneral.SaveProject"));
    EXPECT_TRUE(
        readBytes(AppPaths::inProgramFolder("status.log")).contains("Saving the backup set Documents"));
    expectNoSecretInLogOrReport();
}

TEST_F(SecretsInReports, FailedEditsOfPasswordValuesAndVersionLines) {
    // A password line without its line end cannot be replaced: the edit fails whole.
    const QString cut = text.left(text.indexOf("FTPPass=") + 8) + "x";
    EXPECT_EQ(modGeneral::ReplaceValue(cut, "FTPPass", SecretStore::protect(kFtpPassword)), cut);
    EXPECT_TRUE(modErrHandler::LastReport().contains("modGeneral.ReplaceValue"));
    expectNoSecretInLogOrReport();

    const QString line = "FTP|bob|" + SecretStore::protect(kFtpPassword) + "|host|21|/b|/b/a.zip|" +
                         kArchivePassword + "\r\nbroken";
    EXPECT_EQ(modGeneral::AddVersion(text, line, {}), text);
    EXPECT_TRUE(modErrHandler::LastReport().contains("modGeneral.AddVersion"));
    expectNoSecretInLogOrReport();
}

// Another user's set, or a lost key: the set loads, its passwords read as empty and keep
// their stored forms; nothing of them reaches the log or a report.
TEST_F(SecretsInReports, ASetWhosePasswordCannotBeRecovered) {
    ASSERT_TRUE(modGeneral::WriteProject(set, goldenFiles()));
    text = QString::fromUtf8(readBytes(setPath("Documents")));
    const auto stored = [this](const QString& key) {
        const qsizetype at = text.indexOf(key + "=") + key.size() + 1;
        return text.mid(at, text.indexOf("\r\n", at) - at);
    };
    for (const bool anotherKey : {false, true}) {
        SCOPED_TRACE(anotherKey);
        QFile::remove(SecretStore::keyFilePath());
        if (anotherKey)
            SecretStore::protect("a new key"); // this user's key is now another one

        LoaderTestMainWindow window;
        window.addRows({"Documents"});
        ASSERT_TRUE(SetLoader::LoadBackup(window, "Documents"));
        EXPECT_FALSE(LoadedSet.InvalidFile);
        EXPECT_TRUE(LoadedSet.BFPassword.isEmpty());
        EXPECT_EQ(LoadedSet.BFPasswordLocked, stored("BFPassword"));
        EXPECT_TRUE(LoadedSet.Destinations[2].FTPPass.isEmpty());
        EXPECT_EQ(LoadedSet.Destinations[2].FTPPassLocked, stored("FTPPass"));
        // Every other field as written.
        BackupSet expected = set;
        expected.BFPassword.clear();
        expected.BFPasswordLocked = LoadedSet.BFPasswordLocked;
        expected.Destinations[2].FTPPass.clear();
        expected.Destinations[2].FTPPassLocked = LoadedSet.Destinations[2].FTPPassLocked;
        expected.ActiveDestination = LoadedSet.ActiveDestination;
        expected.Incremental = false;
        EXPECT_EQ(LoadedSet, expected);
        EXPECT_EQ(LoadedSetText, text);
        expectNoSecretInLogOrReport();
    }
}

} // namespace
