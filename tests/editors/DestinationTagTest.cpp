// Destination rows and their tags: the three layouts, the two passive forms, the protected
// password, and what the wizard's completion and the editor's apply make of a row.
#include "EditorTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "core/SecretStore.h"
#include "editors/DestinationDialogsLogic.h"
#include "editors/DestinationTag.h"

namespace {

// Each test starts from the product identity and the default messages, because the settings key
// and the refusal box text checked below both come from them.
class DestinationTags : public ::testing::Test {
protected:
    void SetUp() override { EditorTest::identity(); }
};

TEST_F(DestinationTags, SlotsRoundTripThroughRows) {
    DestinationSlot lan;
    lan.Type = 1;
    lan.LocalFolder = "  /srv/backup with blanks ";
    DestinationSlot ftp;
    ftp.Type = 2;
    ftp.FTPHost = "ftp.example.net";
    ftp.FTPPort = "2121";
    ftp.FTPUser = "me";
    // The password mixes the characters |, ~ and = with a non-ASCII letter, so protecting and
    // reading it back must keep every character.
    ftp.FTPPass = "p|a~s=s w\u00f6rd";
    ftp.FTPFolder = "/backup/daily";
    ftp.FTPPassive = true;
    DestinationSlot mail;
    mail.Type = 3;
    mail.EmailID = "me@example.net";
    mail.Subject = "Brevant Backup - Backup Files";
    mail.Body = "Body";

    // For each type, the row's text alone must give back the slot's type, and FillSlot must
    // rebuild a slot equal to the original.
    for (const DestinationSlot& slot : {lan, ftp, mail}) {
        SCOPED_TRACE(slot.Type);
        const auto row = DestinationList::RowFromSlot(slot);
        ASSERT_TRUE(row);
        EXPECT_EQ(DestinationTag::TypeOfRowText(row->text), slot.Type);
        DestinationSlot back;
        DestinationList::FillSlot(*row, back);
        EXPECT_EQ(back, slot);
    }

    const auto ftpRow = *DestinationList::RowFromSlot(ftp);
    EXPECT_EQ(ftpRow.details, "ftp.example.net");
    // An FTP tag has six fields in the order host, port, user, password, folder, passive, so index
    // 3 is the protected password and index 5 the flag.
    const QStringList parts = DestinationTag::Split(ftpRow.tag);
    ASSERT_EQ(parts.size(), 6);
    EXPECT_TRUE(SecretStore::isProtected(parts[3]));
    EXPECT_FALSE(ftpRow.tag.contains("w\u00f6rd"));
    EXPECT_EQ(parts[5], "True");
    EXPECT_EQ(DestinationList::RowFromSlot(lan)->tag, lan.LocalFolder); // blanks kept

    // A slot whose type was never set gives no row.
    DestinationSlot none;
    EXPECT_FALSE(DestinationList::RowFromSlot(none));
}

// The flag is read from "1", "True", "0" or "False", but the block lines always write "True" or
// "False".
TEST_F(DestinationTags, PassiveFlagInEveryWrittenForm) {
    struct Case {
        QString part;
        bool slotFlag;
        QString fileText;
    } cases[] = {
        {"1", true, "True"}, {"True", true, "True"}, {"0", false, "False"}, {"False", false, "False"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part.toStdString());
        const DestinationRow row{"FTP", "h",
                                 DestinationTag::FtpDestination("h", "21", "u", "pw", "/", c.part)};
        DestinationSlot slot;
        // The slot starts with the opposite flag, so the check only passes if FillSlot really sets
        // it.
        slot.FTPPassive = !c.slotFlag;
        DestinationList::FillSlot(row, slot);
        EXPECT_EQ(slot.FTPPassive, c.slotFlag);
        EXPECT_EQ(slot.FTPPass, "pw");
        const QStringList lines = DestinationList::BlockLines(row);
        EXPECT_EQ(lines.last(), "FTPPassive=" + c.fileText);
        EXPECT_TRUE(lines[4].startsWith("FTPPass=enc1:")) << lines[4].toStdString();
    }
}

TEST_F(DestinationTags, BlockLinesOfEachType) {
    EXPECT_EQ(DestinationList::BlockLines({"LAN/Local Folder", "/a", "/a"}),
              (QStringList{"Type=1", "LocalFolder=/a"}));
    // The trailing CR LF of the body becomes one blank, so the body cannot add a line to the set
    // file.
    EXPECT_EQ(DestinationList::BlockLines({"EMAIL", "x@y", "x@y~!~Subj~!~Body\r\n"}),
              (QStringList{"Type=3", "EmailID=x@y", "Subject=Subj", "Body=Body "}));
    // Type words are matched exactly, so "Ftp" gives no lines.
    EXPECT_TRUE(DestinationList::BlockLines({"Ftp", "h", "h"}).isEmpty()); // not a type word
}

TEST_F(DestinationTags, OlderPasswordFormsInTagsAreRead) {
    const QString scrambled = modSettings::ScrambleText("secret");
    // The fields are joined by hand so that the scrambled password goes into the tag unchanged.
    const DestinationRow row{"FTP", "h", QStringList{"h", "21", "u", scrambled, "/", "1"}.join("~!~")};
    DestinationSlot slot;
    DestinationList::FillSlot(row, slot);
    EXPECT_EQ(slot.FTPPass, "secret");
    // Applying the scrambling twice gives the text back.
    EXPECT_EQ(modSettings::ScrambleText(scrambled), "secret");
}

// GetDestinationType takes a 1-based destination number, or -1 for the selected row, and gives 0
// past the end. select and row take 0-based indexes.
TEST_F(DestinationTags, ListSelectionTypesAndRemove) {
    DestinationList list;
    EXPECT_EQ(list.GetDestinationType(-1), -1);
    EXPECT_FALSE(list.removeSelected());
    list.append({"LAN/Local Folder", "/a", "/a"});
    list.append({"FTP", "h", "h~!~21~!~~!~~!~/~!~1"});
    list.append({"EMAIL", "x@y", "x@y~!~s~!~b"});
    EXPECT_EQ(list.GetDestinationType(-1), -1); // none selected
    EXPECT_FALSE(list.removeSelected());
    EXPECT_EQ(list.GetDestinationType(1), 1);
    EXPECT_EQ(list.GetDestinationType(2), 2);
    EXPECT_EQ(list.GetDestinationType(3), 3);
    EXPECT_EQ(list.GetDestinationType(4), 0);
    // Index 1 is the FTP row, destination 2.
    list.select(1);
    EXPECT_EQ(list.GetDestinationType(-1), 2);
    ASSERT_TRUE(list.removeSelected());
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.row(1).text, "EMAIL"); // the former row 3 is destination 2
    // Removing a row clears the selection.
    EXPECT_EQ(list.selected(), -1);
}

// A value that holds the separator or a line break would shift the tag's fields or add
// lines to the set file: every dialog refuses it and writes nothing.
TEST_F(DestinationTags, DialogsRefuseInjectedFields) {
    ScriptedMessageBoxes boxes;
    DestinationList list;
    // The values are a separator, a line break followed by text that would read as a Type key, and
    // a lone CR.
    const QString bad[] = {"a~!~b", "a\nType=1", "a\rb"};
    for (const QString& value : bad) {
        SCOPED_TRACE(value.toStdString());
        frmLanAddLogic lan(&list);
        lan.txtFolderBackup = value;
        EXPECT_FALSE(lan.cmdOK_Click());

        frmAddFTPLogic ftp(&list);
        ftp.txtFTPHost = "host";
        ftp.txtFTPFolder = value;
        EXPECT_FALSE(ftp.cmdOK_Click());
        // A fresh dialog is used so that only the password carries the bad value.
        frmAddFTPLogic ftp2(&list);
        ftp2.txtFTPHost = "host";
        ftp2.txtFTPPassword = value;
        EXPECT_FALSE(ftp2.cmdOK_Click());

        frmEmailAddLogic mail(&list);
        mail.txtEmail = "x@y";
        mail.txtSub = value;
        EXPECT_FALSE(mail.cmdOK_Click());
    }
    EXPECT_EQ(list.count(), 0);
    ASSERT_FALSE(boxes.asked.isEmpty());
    // The first box shown is the refusal, so no other check stopped the dialog first.
    EXPECT_EQ(boxes.asked[0].text, DestinationTag::FieldRefusedText());
    // Nothing of a refused FTP destination became a default.
    EXPECT_EQ(EditorTest::setting("txtFTPHost"), "");
}

} // namespace
