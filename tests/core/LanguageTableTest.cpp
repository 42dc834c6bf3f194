// The message table, the built-in English messages and the translation of windows.
#include "LanguageTestWindow.h"
#include "core/DefaultMessages.h"
#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/modLanguageFile.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A failed ASSERT here only leaves the helper. The caller's later checks still run, against
// whatever file is there.
void writeLanguageFile(const QByteArray& bytes) {
    QFile f(modLanguages::LanguageFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void installFixture() {
    // BREVANT_FIXTURES_DIR is a string literal pasted in front of the relative path at compile
    // time.
    QFile src(QStringLiteral(BREVANT_FIXTURES_DIR "/language/Localization.txt"));
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    writeLanguageFile(src.readAll());
}

// A file with one group per (name, item lines) pair, lines joined by CR LF.
QByteArray languageFile(const QList<std::pair<QString, QStringList>>& groups) {
    QString text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<XML_DIZ_INFO>\r\n";
    for (const auto& [name, lines] : groups) {
        text += "<LANGUAGE_GROUP xml:lang=\"xx\">\r\n\t<LANGUAGE_NAME>" + name + "</LANGUAGE_NAME>\r\n";
        text += "\t<TRANSLATION_ITEMS>\r\n";
        for (const QString& l : lines)
            text += "\t\t" + l + "\r\n";
        text += "\t</TRANSLATION_ITEMS>\r\n</LANGUAGE_GROUP>\r\n";
    }
    text += "</XML_DIZ_INFO>\r\n";
    return text.toUtf8();
}

// A window like those of the program: a label array, a button, menus, an option array, a
// tab strip, a list with columns, a check box and a text box (not translated).
LanguageTestWindow testWindow() {
    // With no name given, keys use the prefix FRMTEST_. The TextBox is named like a key so the
    // tests can show that its kind, not its name, keeps it untranslated.
    LanguageTestWindow w;
    w.add("Label", "Label1", "label 0", 0);
    w.add("Label", "Label1", "label 1", 1);
    w.add("CommandButton", "cmdOK", "OK");
    w.add("Menu", "mnuFile", "File");
    w.add("Menu", "mnuToolsItem", "tools 0", 0);
    w.add("Menu", "mnuToolsItem", "tools 1", 1);
    w.add("OptionButton", "optRepeat", "opt 2", 2);
    w.addParts("TabStrip", "tabsMain", {"tab 1", "tab 2"});
    w.addParts("ListView", "lvFiles", {"col 1", "col 2"});
    w.add("CheckBox", "chkLog", "log");
    w.add("TextBox", "FRMTEST_LABEL1", "text box");
    return w;
}

} // namespace

TEST(LanguageTable, StoresInFirstFreeSlotAndDropsWhenFull) {
    clsLanguages table;
    table.setMessage("MSG_A", "first");
    table.setMessage("MSG_A", "second"); // a key stored twice takes two entries
    // The second store does not replace the first. It takes another slot, and lookups return the
    // first entry, with its first letter raised.
    EXPECT_EQ(table.usedSlots(), 2);
    EXPECT_EQ(table.getMessages("MSG_A"), "First");

    // kSlots - 2 more entries plus the two MSG_A entries fill every slot. 201 used slots show that
    // kSlots is 201, and the last key written is MSG_FILL200.
    for (int i = 2; i < clsLanguages::kSlots; ++i)
        table.setMessage(QStringLiteral("MSG_FILL%1").arg(i), "x");
    EXPECT_EQ(table.usedSlots(), 201);
    // When the table is full, a new key is dropped without error and cannot be looked up.
    table.setMessage("MSG_NEW", "dropped");
    EXPECT_EQ(table.usedSlots(), 201);
    EXPECT_EQ(table.getMessages("MSG_NEW"), "");
    EXPECT_EQ(table.getMessages("MSG_FILL200"), "X");
}

TEST(LanguageTable, LooksUpWithoutCaseAndRaisesFirstLetter) {
    clsLanguages table;
    table.setMessage("MSG_PAUSED", "paused.  Click OK to continue.");
    table.setMessage("MSG_EMPTY", "");
    table.setMessage("MSG_UMLAUT", "übersicht");
    // The key matches regardless of case, and only the first letter of the text is raised.
    EXPECT_EQ(table.getMessages("msg_paused"), "Paused.  Click OK to continue.");
    EXPECT_EQ(table.getMessages("MSG_EMPTY"), "");
    // Raising the first letter also works beyond ASCII: ü becomes Ü.
    EXPECT_EQ(table.getMessages("MSG_UMLAUT"), "Übersicht");
    // An empty text and a missing key both come back as "".
    EXPECT_EQ(table.getMessages("MSG_MISSING"), "");
}

TEST(LanguageTable, BuiltInMessagesTakeNinetySevenSlotsInTwoPasses) {
    clsLanguages table;
    modLanguages::LoadDefaultMessages(table);
    const auto entries = table.messageSlots();
    // The first pass stores entries 0 to 55. The second stores the 41 keys and texts of entries 15
    // to 55 again at 56 to 96, so 56 + 41 = 97.
    ASSERT_EQ(entries.size(), 97);
    EXPECT_EQ(entries[0].key, "MSG_INVALID_NAME");
    EXPECT_EQ(entries[15].key, "MSG_SURE1");
    EXPECT_EQ(entries[55].key, "MSG_SUNDAY");
    for (int i = 0; i < 41; ++i) {
        EXPECT_EQ(entries[56 + i].key, entries[15 + i].key);
        EXPECT_EQ(entries[56 + i].text, entries[15 + i].text);
    }
    EXPECT_EQ(table.getMessages("MSG_SUNDAY"), "Sunday");
    EXPECT_EQ(table.getMessages("MSG_SIZE"), "Size: ");
    // The text starts with a blank, so raising the first letter changes nothing visible.
    EXPECT_EQ(table.getMessages("MSG_CLOSING1"), " (closing in ");
    EXPECT_EQ(table.getMessages("MSG_INVALID_NAME"),
              "Please specify a non-empty, unique backup set name.\r\n"
              "The name can not contain < > / \\ ? : * \" | or more than 200 bytes (a letter outside A to Z "
              "takes two to four of them).");
    EXPECT_EQ(table.getMessages("MSG_FOLDER_EXISTS"),
              "This folder already contains a folder with the same name.\r\n\r\nIf the files in the existing "
              "folder have the same name as files in the folder you are moving, they will be replaced.\r\n"
              "Do you still want to restore the folder?");
    EXPECT_EQ(
        table.getMessages("MSG_SURE2"),
        "They will be scheduled to begin immediately.  Large backups could take a long time to complete");
    for (const char* absent : {"MSG_TITLELANGUAGE", "MSG_GREATER", "MSG_LARGER", "MSG_SMALLER"})
        EXPECT_EQ(table.getMessages(absent), "") << absent;
}

TEST(LanguageTable, BuiltInPlaceholdersAreExpanded) {
    AppProductName = "Brevant Backup";
    AppCompanyName = "Brevant Software";
    AppComments = "www.brevant.example.com";
    clsLanguages table;
    modLanguages::LoadDefaultMessages(table);
    // The bracketed placeholders are replaced from the product globals at lookup time.
    EXPECT_EQ(table.getMessages("MSG_CAPTION"), "Brevant Backup by Brevant Software");
    EXPECT_EQ(table.getMessages("MSG_WEBSITE"), "Visit www.brevant.example.com");
    // The table keeps the placeholders; the language-file writer writes them so.
    EXPECT_EQ(table.messageSlots()[47].text, "[ProgramName] by [CompanyName]");
}

TEST(LanguageTable, ProcessStateResetEmptiesTheTable) {
    modLanguages::LoadDefaultMessages();
    // LoadDefaultMessages with no table argument fills the global Languages table.
    EXPECT_EQ(Languages.usedSlots(), 97);
    ResetProcessState();
    EXPECT_EQ(Languages.usedSlots(), 0);
    // The reset also forgets the loaded translation lines, not only the messages.
    EXPECT_FALSE(Languages.translationLines().has_value());
}

TEST(LanguageTranslation, SwitchesWindowAndMessagesAndBack) {
    AppComments = "www.brevant.example.com";
    installFixture();
    clsLanguages table;
    modLanguages::LoadDefaultMessages(table);
    LanguageTestWindow w = testWindow();

    table.ChangeLanguage(w, "English");
    EXPECT_EQ(CurrentLanguage, "English");
    EXPECT_EQ(w.text("Label1", 0), "Source files");
    EXPECT_EQ(w.text("Label1", 1), "Source files"); // every element of an array gets the text
    EXPECT_EQ(w.text("mnuFile"), "&File");          // a menu outside an array: "0" after its name
    EXPECT_EQ(w.text("mnuToolsItem", 0), "tools 0");
    EXPECT_EQ(w.text("mnuToolsItem", 1), "&Options");
    EXPECT_EQ(w.text("optRepeat", 2), "Weekly");
    // The third argument is a one-based part number, matching the key suffix: part 2 is TABS2.
    EXPECT_EQ(w.text("tabsMain", -1, 2), "Schedule");
    EXPECT_EQ(w.text("lvFiles", -1, 1), "Name");
    EXPECT_EQ(w.text("FRMTEST_LABEL1"), "text box"); // other kinds are left alone

    table.ChangeLanguage(w, "deutsch"); // names compare without case
    EXPECT_EQ(CurrentLanguage, "deutsch");
    EXPECT_EQ(w.text("Label1", 0), "Quelldateien"); // the first "Deutsch" group, not the second
    // Translated control texts have their first letter raised too. Here it is the letter after &,
    // which is already capital.
    EXPECT_EQ(w.text("cmdOK"), "&Übernehmen");
    EXPECT_EQ(w.text("optRepeat", 2), "Wöchentlich");
    EXPECT_EQ(w.text("tabsMain", -1, 1), "Allgemein");
    EXPECT_EQ(w.text("chkLog"), "Protokoll &amp; Status"); // no character references decoded
    // Keys the group lacks keep the previous language's texts.
    EXPECT_EQ(w.text("mnuToolsItem", 1), "&Options");
    EXPECT_EQ(w.text("tabsMain", -1, 2), "Schedule");
    EXPECT_EQ(w.text("lvFiles", -1, 2), "Größe");
    EXPECT_EQ(table.getMessages("MSG_PAUSED"), "Angehalten.  Klicken Sie auf OK.");
    // The German text starts with the placeholder, so the expanded "www" gets its first letter
    // raised to "Www".
    EXPECT_EQ(table.getMessages("MSG_WEBSITE"), "Www.brevant.example.com besuchen");
    // Both entries of a key stored twice are translated.
    int sure1 = 0;
    for (const auto& s : table.messageSlots()) {
        if (s.key == "MSG_SURE1") {
            EXPECT_EQ(s.text, "Jetzt alle Sicherungen starten?");
            ++sure1;
        }
    }
    EXPECT_EQ(sure1, 2);

    // The Russian group has no line for MSG_SURE1. The checks below cover only the label and
    // MSG_PAUSED.
    table.ChangeLanguage(w, "Русский");
    EXPECT_EQ(w.text("Label1", 1), "Исходные файлы");
    EXPECT_EQ(table.getMessages("MSG_PAUSED"), "Пауза.");

    table.ChangeLanguage(w, "English");
    // The English group restores the original texts, so switching back undoes both the German and
    // the Russian changes.
    EXPECT_EQ(w.text("Label1", 0), "Source files");
    EXPECT_EQ(w.text("cmdOK"), "&OK");
    EXPECT_EQ(table.getMessages("MSG_PAUSED"), "Paused.  Click OK to continue.");
    EXPECT_EQ(table.getMessages("MSG_SURE1"), "Are you sure you want to backup all items now?");
}

TEST(LanguageTranslation, FallsBackToEnglishOnlyWhileNothingUsableIsLoaded) {
    installFixture();
    struct Case {
        const char* first;    // language asked for first ("" = none)
        const char* second;   // language asked for next
        const char* label;    // Label1 afterwards
        const char* language; // CurrentLanguage afterwards
    } cases[] = {
        {"", "Klingon", "Source files", "English"},        // nothing loaded yet: English
        {"Deutsch", "Klingon", "Quelldateien", "Klingon"}, // loaded: nothing changes, name kept
        {"", "Unix", "Source files", "English"},           // LF-only lines read as one line
        {"Deutsch", "Unix", "Source files", "English"},
        {"", "Deutsch ", "Source files", "English"}, // a trailing blank counts
    };
    for (const Case& c : cases) {
        clsLanguages table;
        LanguageTestWindow w = testWindow();
        // An empty first name means no first request.
        if (*c.first)
            table.ChangeLanguage(w, c.first);
        table.ChangeLanguage(w, c.second);
        EXPECT_EQ(w.text("Label1", 0), c.label) << c.first << " then " << c.second;
        EXPECT_EQ(CurrentLanguage, c.language) << c.first << " then " << c.second;
    }
}

TEST(LanguageTranslation, WithoutFileNothingChangesButTheLanguageName) {
    clsLanguages table;
    modLanguages::LoadDefaultMessages(table);
    LanguageTestWindow w = testWindow();
    table.ChangeLanguage(w, "Deutsch");
    // No file can be read, so the fall-back runs, the window keeps its own texts, and no
    // translation lines are kept.
    EXPECT_EQ(CurrentLanguage, "English"); // the fall-back asked for English last
    EXPECT_EQ(w.text("Label1", 0), "label 0");
    EXPECT_EQ(table.getMessages("MSG_PAUSED"), "Paused.  Click OK to continue.");
    EXPECT_FALSE(table.translationLines().has_value());
}

TEST(LanguageTranslation, ItemLinesAreMatchedByTheirWholeTag) {
    writeLanguageFile(languageFile({{"English",
                                     {
                                         "<FRMTEST_CMDOKAY>longer key</FRMTEST_CMDOKAY>",
                                         "<FRMTEST_CHKLOG>no closing tag",
                                         "<FRMTEST_CHKLOG>second line is not read</FRMTEST_CHKLOG>",
                                         "stray text without a tag",
                                         "<FRMTEST_CMDOK>okay</FRMTEST_CMDOK> and <b>bold</b>",
                                         "<MSG_A>[programname] and [WEBSITE]</MSG_A>",
                                     }}}));
    AppProductName = "Brevant Backup";
    AppComments = "www.brevant.example.com";
    clsLanguages table;
    table.setMessage("MSG_A", "a");
    LanguageTestWindow w = testWindow();
    table.ChangeLanguage(w, "English");
    // Text after the closing tag is dropped, and the first letter is raised: okay becomes Okay.
    EXPECT_EQ(w.text("cmdOK"), "Okay");
    EXPECT_EQ(w.text("chkLog"), "log");
    // Placeholders match without case: [programname] takes AppProductName and [WEBSITE] takes
    // AppComments.
    EXPECT_EQ(table.getMessages("MSG_A"), "Brevant Backup and www.brevant.example.com");
}

TEST(LanguageTranslation, LooseKindsForTheDocumentWindowVariant) {
    writeLanguageFile(languageFile({{"English", {"<FRMTEST_CMDOK>okay</FRMTEST_CMDOK>"}}}));
    clsLanguages table;
    LanguageTestWindow w;
    // The kind has surrounding blanks and lower case. ChangeLanguage passes it over, while
    // ChangeLanguageMDI still treats it as a command button.
    w.add(" commandbutton ", "cmdOK", "OK");
    table.ChangeLanguage(w, "English");
    EXPECT_EQ(w.text("cmdOK"), "OK");
    table.ChangeLanguageMDI(w, "English");
    EXPECT_EQ(w.text("cmdOK"), "Okay");
}
