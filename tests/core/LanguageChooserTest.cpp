// The language chooser window and the widget binding of translation.
#include "LanguageTestWindow.h"
#include "PeerProcess.h"
#include "ScriptedMessageBoxes.h"
#include "core/DefaultMessages.h"
#include "core/Globals.h"
#include "core/LanguageDownload.h"
#include "core/clsLanguages.h"
#include "core/modLanguageFile.h"
#include "core/modSettings.h"
#include "core/ui/LanguageBinding.h"
#include "core/ui/frmLanguage.h"
#include "platform/Shell.h"

#include "LanguageTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace LanguageTest;

// Collects every item text in index order, so a whole list can be compared against an expected
// QStringList in one check.
QStringList comboItems(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Each test starts from the same product globals. ProductNumber "23" becomes the folder in the
// download path "/Languages/23/Localization.txt" that the update test serves.
class LanguageChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppProductName = "Brevant Backup";
        AppCompanyName = "Brevant Software";
        AppTitle = "Brevant Backup 1.0";
        ProductNumber = "23";
        // Fills the global message table with the built-in English texts, so the chooser's labels
        // and the "Downloaded " box have text to show.
        modLanguages::LoadDefaultMessages();
    }
    // "-" is the default returned when no Language setting exists, so a result of "-" means the
    // chooser has not written a choice.
    QString savedLanguage() {
        return modSettings::GetUserSetting(AppProductName, "Settings", "Language", "-");
    }
    // The exact, case-sensitive match keeps "Deutsch" and "DEUTSCH" apart, since the fixture lists
    // both. A failed ASSERT only leaves this helper, not the whole test.
    void pick(frmLanguage& form, const QString& text) {
        const int i = form.Combo1->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(i, 0) << text.toStdString();
        form.Combo1->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // signal is emitted here to run the chooser's handler as a click would.
        emit form.Combo1->activated(i);
    }
};

} // namespace

// The list holds every group name in file order, both spellings of Deutsch included, and the saved
// "DEUTSCH" selects that exact entry rather than the first case-insensitive match.
TEST_F(LanguageChooserTest, ListsTheGroupsOfTheFileAndShowsTheSavedLanguage) {
    writeFile(modLanguages::LanguageFilePath(), fixture());
    modSettings::SaveUserSetting(AppProductName, "Settings", "Language", "DEUTSCH");
    frmLanguage form;
    EXPECT_EQ(comboItems(form.Combo1),
              QStringList({"English", "Deutsch", "DEUTSCH", QString::fromUtf8("Русский"), "Unix"}));
    EXPECT_EQ(form.Combo1->currentText(), "DEUTSCH");
    EXPECT_EQ(form.windowTitle(), "Language Selection"); // the table has no MSG_TITLELANGUAGE
    EXPECT_EQ(form.Label1->text(), "Please select the language you would like to use:");
    EXPECT_EQ(form.Label1->textFormat(), Qt::PlainText);
    EXPECT_EQ(form.Command1->text(), "Check for language updates");
    // The window opens showing the label, the list and OK; the wide buttons lie below.
    EXPECT_LT(form.height(), form.Command1->y());
    // The combo's bottom edge must fall inside the opening height, so the list itself is never cut
    // off.
    EXPECT_GE(form.height(), form.Combo1->geometry().bottom());
}

// Without a language file the list stays empty, and the opener is replaced by one that fails the
// test if the open-file button tries to open anything.
TEST_F(LanguageChooserTest, WithoutFileTheListIsEmpty) {
    frmLanguage form;
    EXPECT_EQ(form.Combo1->count(), 0);
    Shell::setOpener([](const QUrl&) {
        ADD_FAILURE() << "opened";
        return true;
    });
    form.Command3_Click(); // nothing to open
}

TEST_F(LanguageChooserTest, PickingALanguageSavesItAndTranslatesMainWindowAndChooser) {
    writeFile(modLanguages::LanguageFilePath(), fixture());
    LanguageTestWindow mainWindow;
    mainWindow.add("Label", "Label1", "main");
    // The chooser gets mainWindow as its parent. The checks below expect mainWindow's Label1 to
    // follow each pick.
    frmLanguage form(&mainWindow);

    // While the edit text is the prompt, activating index 0 must not save anything or change the
    // language.
    form.Combo1->setEditText("Choose Language Here");
    emit form.Combo1->activated(0); // the placeholder changes nothing
    EXPECT_EQ(savedLanguage(), "-");

    // The non-ASCII name is stored and reported unchanged, both in the setting and in
    // CurrentLanguage.
    pick(form, QString::fromUtf8("Русский"));
    EXPECT_EQ(savedLanguage(), QString::fromUtf8("Русский"));
    EXPECT_EQ(CurrentLanguage, QString::fromUtf8("Русский"));
    EXPECT_EQ(mainWindow.text("Label1"), QString::fromUtf8("Исходные файлы"));

    pick(form, "Deutsch");
    EXPECT_EQ(form.Label1->text(), QString::fromUtf8("Bitte wählen Sie Ihre Sprache:"));
    EXPECT_EQ(mainWindow.text("Label1"), "Quelldateien");
    EXPECT_EQ(form.windowTitle(), "Language Selection"); // translation leaves the title alone
    // The pick also switches the global message table, not only the visible windows.
    EXPECT_EQ(Languages.getMessages("MSG_PAUSED"), "Angehalten.  Klicken Sie auf OK.");

    // Going back to English restores the English texts in both windows and overwrites the saved
    // setting.
    pick(form, "English");
    EXPECT_EQ(form.Label1->text(), "Please select the language you would like to use:");
    EXPECT_EQ(mainWindow.text("Label1"), "Source files");
    EXPECT_EQ(savedLanguage(), "English");
}

// The open-file button hands the shell exactly one URL: the local language file, given as a file
// URL.
TEST_F(LanguageChooserTest, TranslateThisProgramOpensTheFile) {
    writeFile(modLanguages::LanguageFilePath(), fixture());
    QList<QUrl> opened;
    Shell::setOpener([&](const QUrl& u) {
        opened << u;
        return true;
    });
    frmLanguage form;
    form.Command3->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(modLanguages::LanguageFilePath()));
}

TEST_F(LanguageChooserTest, CheckForUpdatesRefillsTheListAndSaysDownloaded) {
    // The local copy renames the last group "Unix" to "Old", so after the download the refilled
    // list visibly ends in "Unix" again.
    writeFile(modLanguages::LanguageFilePath(), QByteArray(fixture()).replace("Unix", "Old"));
    QTemporaryDir root;
    writeFile(root.path() + "/Languages/23/Localization.txt", fixture());
    HttpPeer peer(root.path());
    ASSERT_TRUE(peer.started());
    modSettings::SaveMachineSetting(AppProductName, "Settings", LanguageDownload::SettingName(),
                                    QStringLiteral("http://127.0.0.1:%1/").arg(peer.port()));
    frmLanguage form;
    EXPECT_EQ(comboItems(form.Combo1).last(), "Old");
    // Records each message box instead of showing it, so the test can check its text and title.
    ScriptedMessageBoxes boxes;
    form.Command1->click();
    EXPECT_EQ(comboItems(form.Combo1).last(), "Unix");
    // No language was saved in this test, so the refilled list is expected to select "English".
    EXPECT_EQ(form.Combo1->currentText(), "English");
    ASSERT_EQ(boxes.asked.size(), 1);
    // The text keeps its trailing space, and the title is AppTitle.
    EXPECT_EQ(boxes.asked[0].text, "Downloaded ");
    EXPECT_EQ(boxes.asked[0].title, "Brevant Backup 1.0");
}

// Each binding reads the key FRMW_ + the control name in upper case + a suffix. The option
// button's index 1 gives OPTMODE1, a menu with no index gets "0", TABS2 names the second tab, and
// COL1 and COL2 name columns 0 and 1.
TEST(LanguageBinding, WidgetsTakeTranslationsAsPlainText) {
    // A single English group with CR LF lines. There is no XML prolog or outer element, and the
    // reader is expected to take the bare group.
    QByteArray file = "<LANGUAGE_GROUP><LANGUAGE_NAME>English</LANGUAGE_NAME><TRANSLATION_ITEMS>\r\n";
    for (const char* line :
         {"<FRMW_LBLINFO><b>not bold</b></FRMW_LBLINFO>", "<FRMW_CMDGO>&Go</FRMW_CMDGO>",
          "<FRMW_FRAOPTIONS>Options</FRMW_FRAOPTIONS>", "<FRMW_CHKLOG>Log</FRMW_CHKLOG>",
          "<FRMW_OPTMODE1>Second</FRMW_OPTMODE1>", "<FRMW_MNUFILE0>&File</FRMW_MNUFILE0>",
          "<FRMW_MNUITEM2>&Exit</FRMW_MNUITEM2>", "<FRMW_TABS_TABS2>Schedule</FRMW_TABS_TABS2>",
          "<FRMW_LVSETS_COL2>Status</FRMW_LVSETS_COL2>", "<FRMW_LVFILES_COL1>File</FRMW_LVFILES_COL1>",
          "<FRMW_TXTNAME>text</FRMW_TXTNAME>"})
        file += QByteArray("\t\t") + line + "\r\n";
    file += "</TRANSLATION_ITEMS></LANGUAGE_GROUP>";
    writeFile(modLanguages::LanguageFilePath(), file);

    QWidget window;
    auto* info = new QLabel("info", &window);
    auto* go = new QPushButton("go", &window);
    auto* options = new QGroupBox("options", &window);
    auto* log = new QCheckBox("log", &window);
    auto* mode = new QRadioButton("mode", &window);
    QMenu fileMenu("file");
    QAction* exitAction = fileMenu.addAction("exit");
    auto* tabs = new QTabWidget(&window);
    tabs->addTab(new QWidget, "one");
    tabs->addTab(new QWidget, "two");
    auto* sets = new QTreeWidget(&window);
    sets->setHeaderLabels({"Name", "state"});
    auto* files = new QTreeView(&window);
    QStandardItemModel model(0, 1);
    model.setHorizontalHeaderLabels({"path"});
    files->setModel(&model);
    // This label is bound below and then deleted, to show that translation skips a control whose
    // widget no longer exists.
    auto* gone = new QLabel("gone", &window);

    // "frmW" is the prefix that becomes FRMW_ in every key.
    TranslatableControlList list("frmW");
    list.addControl(LanguageBinding::label("lblInfo", info));
    list.addControl(LanguageBinding::label("lblGone", gone));
    list.addControl(LanguageBinding::commandButton("cmdGo", go));
    list.addControl(LanguageBinding::frame("fraOptions", options));
    list.addControl(LanguageBinding::checkBox("chkLog", log));
    list.addControl(LanguageBinding::optionButton("optMode", mode, 1));
    list.addControl(LanguageBinding::menu("mnuFile", &fileMenu));
    list.addControl(LanguageBinding::menu("mnuItem", exitAction, 2));
    list.addControl(LanguageBinding::tabStrip("tabs", tabs));
    list.addControl(LanguageBinding::listView("lvSets", sets));
    list.addControl(LanguageBinding::listView("lvFiles", files));
    // The file has a FRMW_TXTNAME line, but an untranslated binding has no widget, so that line
    // must change nothing.
    list.addControl(LanguageBinding::untranslated("TextBox", "txtName"));
    delete gone; // a control that went away is passed over

    clsLanguages table;
    table.ChangeLanguage(list, "English");
    // The markup comes through as literal characters, and the label is left in plain-text format
    // so the tags are not rendered.
    EXPECT_EQ(info->text(), "<b>not bold</b>");
    EXPECT_EQ(info->textFormat(), Qt::PlainText);
    EXPECT_EQ(go->text(), "&Go");
    EXPECT_EQ(options->title(), "Options");
    EXPECT_EQ(log->text(), "Log");
    EXPECT_EQ(mode->text(), "Second");
    EXPECT_EQ(fileMenu.title(), "&File");
    EXPECT_EQ(exitAction->text(), "&Exit");
    // The file has no TABS1 line, so the first tab keeps its own text.
    EXPECT_EQ(tabs->tabText(0), "one");
    EXPECT_EQ(tabs->tabText(1), "Schedule");
    // lvSets has no COL1 line, so column 0 keeps "Name". Only column 1 takes "Status".
    EXPECT_EQ(sets->headerItem()->text(0), "Name");
    EXPECT_EQ(sets->headerItem()->text(1), "Status");
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "File");
}
