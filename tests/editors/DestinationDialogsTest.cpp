// The folder, FTP and e-mail destination dialogs: their defaults, checks, the rows they
// write and the settings they keep.
#include "EditorTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "core/SecretStore.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "core/WindowRegistry.h"
#include "editors/DestinationDialogsLogic.h"
#include "editors/EditorGlobals.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class DestinationDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        EditorTest::identity();
        WindowRegistry::clear();
    }
    void TearDown() override { WindowRegistry::clear(); }
    DestinationList list;
};

TEST_F(DestinationDialogs, FtpDialogOnAFreshInstallationAndItsFirstUseDefaults) {
    frmAddFTPLogic first(&list);
    first.Form_Load();
    EXPECT_EQ(first.txtFTPPort, "21");
    EXPECT_EQ(first.txtFTPFolder, "/");
    EXPECT_TRUE(first.chkFTPPassive);
    EXPECT_EQ(first.txtFTPHost, "");

    first.txtFTPHost = "ftp.example.net";
    first.txtFTPUsername = "me";
    first.txtFTPPassword = "s3cret";
    first.txtFTPPort = "2121";
    ASSERT_TRUE(first.cmdOK_Click());
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.row(0).text, "FTP");
    EXPECT_EQ(list.row(0).details, "ftp.example.net");
    const QStringList parts = DestinationTag::Split(list.row(0).tag);
    ASSERT_EQ(parts.size(), 6);
    EXPECT_EQ(parts[0], "ftp.example.net");
    EXPECT_EQ(parts[1], "2121");
    EXPECT_EQ(parts[2], "me");
    EXPECT_TRUE(SecretStore::isProtected(parts[3]));
    EXPECT_EQ(parts[4], "/");
    EXPECT_EQ(parts[5], "1");

    EXPECT_EQ(EditorTest::setting("txtFTPHost"), "ftp.example.net");
    EXPECT_EQ(EditorTest::setting("txtFTPUsername"), "me");
    EXPECT_EQ(EditorTest::setting("txtFTPPort"), "2121");
    EXPECT_EQ(EditorTest::setting("txtFTPFolder"), "/");
    EXPECT_EQ(EditorTest::setting("txtFTPPassive"), "1");
    EXPECT_TRUE(SecretStore::isProtected(EditorTest::setting("txtFTPPassword")));
    EXPECT_EQ(modSettings::GetMachinePassword(AppProductName, "Settings", "txtFTPPassword"), "s3cret");

    // The next dialog starts from them; its OK with other values changes no setting.
    frmAddFTPLogic second(&list);
    second.Form_Load();
    EXPECT_EQ(second.txtFTPHost, "ftp.example.net");
    EXPECT_EQ(second.txtFTPPassword, "s3cret");
    EXPECT_EQ(second.txtFTPPort, "2121");
    second.txtFTPHost = "other.example.net";
    second.txtFTPPort = "21";
    second.chkFTPPassive = false;
    ASSERT_TRUE(second.cmdOK_Click());
    EXPECT_EQ(EditorTest::setting("txtFTPHost"), "ftp.example.net");
    EXPECT_EQ(EditorTest::setting("txtFTPPort"), "2121");
    EXPECT_EQ(EditorTest::setting("txtFTPPassive"), "1");
    EXPECT_EQ(DestinationTag::Split(list.row(1).tag)[5], "0");
}

TEST_F(DestinationDialogs, StoredPassiveDefault) {
    const std::pair<QString, bool> cases[] = {{"0", false}, {"1", true}, {"yes", true}, {"", true}};
    for (const auto& [stored, checked] : cases) {
        EditorTest::saveSetting("txtFTPPassive", stored);
        frmAddFTPLogic d(&list);
        d.Form_Load();
        EXPECT_EQ(d.chkFTPPassive, checked) << stored.toStdString();
    }
}

TEST_F(DestinationDialogs, FtpChecksHostAndPortExactly) {
    ScriptedMessageBoxes boxes;
    frmAddFTPLogic d(&list);
    d.Form_Load();
    d.txtFTPHost = "host";
    // An empty port, and port 0, which no server listens on.
    for (const QString& port : {QString(""), QString("0"), QString(" 00")}) {
        SCOPED_TRACE(port.toStdString());
        boxes.asked.clear();
        d.txtFTPPort = port;
        EXPECT_FALSE(d.cmdOK_Click());
        ASSERT_EQ(boxes.asked.size(), 1);
        EXPECT_EQ(boxes.asked[0].text, "Please complete all the FTP fields");
        EXPECT_EQ(boxes.asked[0].style, MsgBox::vbExclamation);
        EXPECT_EQ(boxes.asked[0].title, AppTitle);
        EXPECT_EQ(list.count(), 0);
    }

    d.txtFTPHost = " ";   // a blank is content
    d.txtFTPPort = "abc"; // and a port is not checked
    EXPECT_TRUE(d.cmdOK_Click());
    EXPECT_EQ(list.count(), 1);

    // The browse button wants a host and then asks for the browser.
    frmAddFTPLogic e(&list);
    EXPECT_FALSE(e.BrowseAllowed());
    EXPECT_FALSE(FtpBrowseRequested);
    e.txtFTPHost = "host";
    EXPECT_TRUE(e.BrowseAllowed());
    EXPECT_TRUE(FtpBrowseRequested);
}

TEST_F(DestinationDialogs, DetailsRewriteTheSelectedRowInPlace) {
    list.append({"LAN/Local Folder", "/one", "/one"});
    list.append({"FTP", "h", DestinationTag::FtpDestination("h", "21", "u", "pw", "/x", "True")});
    list.append({"EMAIL", "a@b", "a@b~!~Subject~!~Body\r\n"});

    list.select(1);
    frmAddFTPLogic ftp(&list);
    ftp.Form_Load();
    ftp.LoadDetails();
    EXPECT_EQ(ftp.txtFTPHost, "h");
    EXPECT_EQ(ftp.txtFTPPassword, "pw");
    EXPECT_EQ(ftp.txtFTPFolder, "/x");
    EXPECT_TRUE(ftp.chkFTPPassive);
    ftp.chkNew = false;
    ftp.txtFTPFolder = "/y";
    ASSERT_TRUE(ftp.cmdOK_Click());
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.row(0).tag, "/one");
    EXPECT_EQ(DestinationTag::Split(list.row(1).tag)[4], "/y");
    EXPECT_EQ(DestinationTag::Split(list.row(1).tag)[5], "1"); // "True" comes back as "1"
    EXPECT_EQ(list.row(2).details, "a@b");

    // Details of the e-mail row stores its address for test mails.
    list.select(2);
    frmEmailAddLogic mail(&list);
    mail.Form_Load();
    mail.LoadDetails();
    EXPECT_EQ(mail.txtSub, "Subject");
    EXPECT_EQ(mail.txtBody, "Body\r\n");
    EXPECT_EQ(EditorTest::setting("txtEmailTo"), "a@b");

    // The folder dialog on row 1, cancelled: nothing changes.
    list.select(0);
    frmLanAddLogic lan(&list);
    lan.Form_Load();
    lan.LoadDetails();
    EXPECT_EQ(lan.txtFolderBackup, "/one");
    EXPECT_EQ(list.row(0).tag, "/one");
}

TEST_F(DestinationDialogs, FolderDialog) {
    ScriptedMessageBoxes boxes;
    EditorTest::saveSetting("txtLanFolder", "/mnt/backup");
    frmLanAddLogic d(&list);
    d.Form_Load();
    EXPECT_EQ(d.txtFolderBackup, "/mnt/backup");
    d.BrowseResult("");
    EXPECT_EQ(d.txtFolderBackup, "/mnt/backup");
    d.txtFolderBackup = "   ";
    EXPECT_FALSE(d.cmdOK_Click());
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text, "Please specify a valid directory name.");
    EXPECT_EQ(boxes.asked[0].style, 80);
    EXPECT_EQ(boxes.asked[0].title, AppProductName);
    // The folder is checked as it is stored: a leading blank makes it relative.
    d.txtFolderBackup = " /data ";
    EXPECT_FALSE(d.cmdOK_Click());
    ASSERT_EQ(boxes.asked.size(), 2);
    EXPECT_EQ(boxes.asked[1].text, "Please enter the whole path of the folder, beginning with \"/\".");
    EXPECT_EQ(list.count(), 0);
    d.txtFolderBackup = "/data ";
    ASSERT_TRUE(d.cmdOK_Click());
    EXPECT_EQ(list.row(0), (DestinationRow{"LAN/Local Folder", "/data ", "/data "}));
}

// A folder that versions of the set are listed in and that is not there (deleted to start
// afresh, or on a disk not connected) is offered to be created at OK; No, the default,
// keeps it as it is, and the row is written either way. A folder the set never wrote to
// is made by its first run and is not asked about, nor one that is there.
TEST_F(DestinationDialogs, FolderDialogOffersToCreateAFolderOfTheSetsVersionsThatIsNotThere) {
    QTemporaryDir box;
    const QString stamped = box.filePath("stamped");
    const QString flat = box.filePath("flat");
    const QDateTime made(QDate(2024, 3, 5), QTime(14, 7, 0));
    const QStringList lines = {
        VersionRecord::folderLine(stamped + "/-2024_03_05- Docs", "Docs.zip", made, 10, 1, 0, {}),
        VersionRecord::folderLine(flat, "Docs.zip", made, 10, 1, 0, {})};
    QDir().mkpath(box.filePath("there"));
    struct Case {
        QString folder;
        int answer; // to the question, when asked
        bool asked;
        bool madeThen;
    } cases[] = {
        {stamped, MsgBox::vbNo, true, false},
        {stamped, MsgBox::vbYes, true, true},
        {flat + "/", MsgBox::vbYes, true, true},
        {box.filePath("new"), MsgBox::vbYes, false, false},
        {box.filePath("there"), MsgBox::vbYes, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        ScriptedMessageBoxes boxes;
        boxes.answers = {c.answer};
        DestinationList rows;
        frmLanAddLogic d(&rows);
        d.versionLines = lines;
        d.txtFolderBackup = c.folder;
        EXPECT_TRUE(d.cmdOK_Click());
        EXPECT_EQ(rows.count(), 1);
        ASSERT_EQ(boxes.asked.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_TRUE(
                boxes.asked[0].text.startsWith(QDir::cleanPath(c.folder) + " is not there. Create it now?"))
                << boxes.asked[0].text.toStdString();
            EXPECT_EQ(boxes.asked[0].style, MsgBox::vbYesNo | MsgBox::vbQuestion | MsgBox::vbDefaultButton2);
        }
        EXPECT_EQ(QFileInfo(c.folder).isDir(), c.madeThen);
        QDir(c.folder).removeRecursively();
        if (c.folder.endsWith("there"))
            QDir().mkpath(c.folder);
    }
    // A folder the set's runs went to that no line names now (pruning kept the newest
    // versions, all on another disk): the set's record of its destinations' runs tells. Another
    // set's record tells nothing.
    const QString ran = box.filePath("ran");
    QString why;
    ASSERT_TRUE(VersionFileList::noteRunAt("Docs", VersionFileList::folderLocation(ran), &why))
        << why.toStdString();
    for (const QString& set : {QString("Docs"), QString("Other")}) {
        SCOPED_TRACE(set.toStdString());
        ScriptedMessageBoxes asked;
        asked.answers = {MsgBox::vbNo};
        DestinationList rows;
        frmLanAddLogic d(&rows);
        d.setName = set;
        d.txtFolderBackup = ran;
        EXPECT_TRUE(d.cmdOK_Click());
        EXPECT_EQ(asked.asked.size(), set == "Docs" ? 1 : 0);
        EXPECT_FALSE(QFileInfo::exists(ran));
    }
    // A folder whose parent is not there either is not made.
    ScriptedMessageBoxes boxes;
    boxes.answers = {MsgBox::vbYes};
    frmLanAddLogic d(&list);
    d.versionLines = {VersionRecord::folderLine(box.filePath("gone/inner"), "Docs.zip", made, 10, 1, 0, {})};
    d.txtFolderBackup = box.filePath("gone/inner");
    EXPECT_FALSE(d.cmdOK_Click());
    ASSERT_EQ(boxes.asked.size(), 2);
    EXPECT_EQ(boxes.asked[1].text, "Could not create folder: " + box.filePath("gone/inner"));
    EXPECT_FALSE(QFileInfo::exists(box.filePath("gone")));
    EXPECT_EQ(list.count(), 0);
}

TEST_F(DestinationDialogs, EmailDialog) {
    ScriptedMessageBoxes boxes;
    frmEmailAddLogic d(&list);
    d.Form_Load();
    // Without a stored recipient the field is empty (the example address is only its hint)
    // and nothing is stored.
    EXPECT_EQ(d.txtEmail, "");
    EXPECT_EQ(EditorTest::setting("txtEmailTo", "absent"), "absent");
    EXPECT_EQ(d.txtSub, "Brevant Backup - Backup Files");
    EXPECT_EQ(d.txtBody, "Body\r\n");
    // Each change of the recipient is stored, even when the dialog is then cancelled.
    d.txtEmail_Change("someone@example.org");
    EXPECT_EQ(EditorTest::setting("txtEmailTo"), "someone@example.org");
    d.txtEmail_Change("  ");
    EXPECT_FALSE(d.cmdOK_Click());
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text, "Please complete all the Email Destination fields");
    d.txtEmail_Change("me@example.org");
    ASSERT_TRUE(d.cmdOK_Click());
    EXPECT_EQ(list.row(0).tag, "me@example.org~!~Brevant Backup - Backup Files~!~Body\r\n");
}

TEST_F(DestinationDialogs, EmailGuardAsksForTheMailSettingsFirst) {
    int prefsOpened = 0;
    bool modal = false;
    WindowRegistry::add("frmPrefs2", [&](const QVariantMap& args) {
        ++prefsOpened;
        modal = args.value("modal").toBool();
        return QVariant(true);
    });
    ScriptedMessageBoxes boxes;
    EditorTest::saveSetting("txtEmailTo", "me@example.org");
    EXPECT_FALSE(DestinationCommands::EmailGuard(DestinationCommands::Editor::Wizard));
    EXPECT_FALSE(DestinationCommands::EmailGuard(DestinationCommands::Editor::Settings));
    EXPECT_EQ(prefsOpened, 2);
    EXPECT_TRUE(modal);
    ASSERT_EQ(boxes.asked.size(), 2);
    EXPECT_EQ(boxes.asked[0].text,
              "SMTP email settings have not been entered yet.\r\nPlease enter email details "
              "before using this type of destination");
    EXPECT_EQ(boxes.asked[0].style, MsgBox::vbOKOnly);
    EXPECT_EQ(boxes.asked[1].text, "SMTP email settings have not been entered.\r\nPlease enter email details "
                                   "before using this type of destination");
    EXPECT_EQ(boxes.asked[1].style, MsgBox::vbInformation);

    EditorTest::saveSetting("txtServer", "smtp.example.org");
    EXPECT_TRUE(DestinationCommands::EmailGuard(DestinationCommands::Editor::Wizard));
    EXPECT_EQ(prefsOpened, 2);
}

TEST_F(DestinationDialogs, ASetHoldsAtMostThirtyDestinations) {
    ScriptedMessageBoxes boxes;
    for (int i = 0; i < 29; ++i)
        list.append({"LAN/Local Folder", "/d", "/d"});
    EXPECT_TRUE(DestinationCommands::RoomForAnother(list));
    list.append({"LAN/Local Folder", "/d", "/d"});
    EXPECT_FALSE(DestinationCommands::RoomForAnother(list));
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text, "A backup item can have at most 30 destinations.");
}

} // namespace
