// What the editors refuse at entry because a set's files or version lines could not hold
// it: "|" in any value a version line carries, names longer than a file name allows (in
// bytes), and destination folders that are not whole paths.
#include "EditorTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "editors/DestinationDialogsLogic.h"
#include "editors/frmSettingsLogic.h"
#include "editors/frmWizardLogic.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

namespace {

// The exact text expected from every dialog for a "|" in a field. It is compared for equality, so
// the editors' wording must match it word for word.
const QString kBar = "Names, folders and FTP details of a backup set can not contain \"|\".";

// Builds the expected "too long" message. For example, tooLong("set", 200) says "The set name is
// too long: it may have at most 200 bytes, …".
QString tooLong(const QString& what, int bytes) {
    return "The " + what + " name is too long: it may have at most " + QString::number(bytes) +
           " bytes, and a letter outside A to Z takes two to four of them.";
}

class NamesAtEntry : public ::testing::Test {
protected:
    // Each test starts from an empty NewSet and a fixed clock, and TearDown releases the clock so
    // no later test sees this time.
    void SetUp() override {
        EditorTest::identity();
        NewSet = BackupSet{};
        Clock::setFixed(QDateTime(QDate(2024, 3, 14), QTime(14, 37, 12)));
    }
    void TearDown() override { Clock::reset(); }
    // The destination list each dialog adds to. The count is read before each click, so a refusal
    // must add nothing and an acceptance exactly one.
    DestinationList list;
};

TEST_F(NamesAtEntry, FolderDestinationsMustBeWholePathsWithoutABar) {
    ScriptedMessageBoxes boxes;
    struct Case {
        QString folder;
        QString message; // "" when taken
    } cases[] = {{"/srv/back|up", kBar},
                 {"relative/dir", "Please enter the whole path of the folder, beginning with \"/\"."},
                 {"D:\\Backup", "Please enter the whole path of the folder, beginning with \"/\"."},
                 {"/srv/backup", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // A new dialog for each case, so no folder typed in an earlier case carries over.
        frmLanAddLogic d(&list);
        d.txtFolderBackup = c.folder;
        const int before = list.count();
        EXPECT_EQ(d.cmdOK_Click(), c.message.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_EQ(list.count(), before + 1);
        } else {
            EXPECT_EQ(list.count(), before);
            EXPECT_EQ(boxes.asked.last().text, c.message);
            EXPECT_EQ(boxes.asked.last().style, MsgBox::vbExclamation);
        }
    }
}

TEST_F(NamesAtEntry, FtpFieldsOfVersionLinesRefuseABar) {
    ScriptedMessageBoxes boxes;
    // Each pass puts a bar in exactly one field. Fields 0 to 3 must be refused, while field 4, the
    // password, is accepted. So only that pass adds to the list, which ends with one entry.
    for (int field = 0; field < 5; ++field) {
        SCOPED_TRACE(field);
        frmAddFTPLogic d(&list);
        d.txtFTPHost = field == 0 ? "ho|st" : "host";
        d.txtFTPPort = field == 1 ? "2|1" : "21";
        d.txtFTPUsername = field == 2 ? "us|er" : "user";
        d.txtFTPFolder = field == 3 ? "/back|ups" : "/backups";
        d.txtFTPPassword = field == 4 ? "pass|word" : "pw"; // stored protected: no bar in the line
        EXPECT_EQ(d.cmdOK_Click(), field == 4);
        if (field < 4) {
            EXPECT_EQ(boxes.asked.last().text, kBar);
        }
    }
    EXPECT_EQ(list.count(), 1);
}

TEST_F(NamesAtEntry, SetAndArchiveNamesAreLimitedInBytes) {
    ScriptedMessageBoxes boxes;
    frmWizardLogic w;
    w.Form_Load();
    w.form.txtItemName = QString(101, QChar(0xE9)); // 202 bytes
    EXPECT_EQ(w.cmdNext_Click(), frmWizardLogic::NextResult::Stayed);
    EXPECT_EQ(boxes.asked.last().text, tooLong("set", 200));
    // 100 copies of U+00E9 take 200 bytes in UTF-8, exactly the limit, so the wizard moves on.
    w.form.txtItemName = QString(100, QChar(0xE9));
    ASSERT_EQ(w.cmdNext_Click(), frmWizardLogic::NextResult::Moved);
    // The wizard needs a source and a destination before it will step through to step 5, where the
    // archive name is entered.
    ASSERT_TRUE(w.sources.StickIconOntoListView("/home/me/docs"));
    w.destinations.append({"LAN/Local Folder", "/mnt/b", "/mnt/b"});
    while (w.step() < 5)
        ASSERT_EQ(w.cmdNext_Click(), frmWizardLogic::NextResult::Moved);

    frmSettingsLogic editor;
    editor.lblStep = 5;
    // Worked bytes against the limit of 220: 217 "z" plus ".zip" makes 221. 109 copies of U+00DF
    // take 218 bytes, plus 4 makes 222. 216 "z" plus ".zip" makes exactly 220, which is accepted.
    struct Case {
        QString zip;
        QString message;
    } cases[] = {{"a|b.zip", kBar},
                 {QString(217, 'z') + ".zip", tooLong("archive", 220)},
                 {QString(109, QChar(0xDF)) + ".zip", tooLong("archive", 220)},
                 {QString(216, 'z') + ".zip", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zip.left(10).toStdString());
        w.form.txtZIPName = c.zip;
        editor.form.txtZIPName = c.zip;
        // A refused name must add exactly two boxes with the same text: first the wizard's, then
        // the editor's.
        const int asked = int(boxes.asked.size());
        EXPECT_EQ(w.cmdNext_Click(), c.message.isEmpty() ? frmWizardLogic::NextResult::Moved
                                                         : frmWizardLogic::NextResult::Stayed);
        EXPECT_EQ(editor.ValidateStep(), c.message.isEmpty());
        if (!c.message.isEmpty()) {
            ASSERT_EQ(int(boxes.asked.size()), asked + 2);
            EXPECT_EQ(boxes.asked[asked].text, c.message);
            EXPECT_EQ(boxes.asked[asked + 1].text, c.message);
        }
    }
}

} // namespace
