// The language file: reading groups, the small path helpers and the writer.
#include "LanguageTestWindow.h"
#include "core/DefaultMessages.h"
#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/modLanguageFile.h"
#include "core/modLanguageForms.h"

#include "LanguageTestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace LanguageTest;

// Registers a writer window for the length of a test.
class ScopedFormLoader {
public:
    // Registration is expected to succeed. The destructor removes the loader, so a later test does
    // not inherit it.
    ScopedFormLoader(const QString& name, modLanguages::FormLoader loader) : name_(name) {
        EXPECT_TRUE(modLanguages::RegisterFormLoader(name, std::move(loader)));
    }
    ~ScopedFormLoader() { modLanguages::UnregisterFormLoader(name_); }

private:
    QString name_;
};

// The about box as a test window: its load translates it, as the real windows do.
std::unique_ptr<TranslatableWindow> loadAboutBox() {
    // One element of each kind, including a two-element array, an option with no index, tab and
    // column parts, and a TextBox that must stay out of the file. The texts with <, > and & and
    // the non-ASCII letters go into the golden comparison.
    auto w = std::make_unique<LanguageTestWindow>("frmAbout");
    w->add("SkinLabel", "lblVersion", "Version <1.0> & more", 0);
    w->add("SkinLabel", "lblVersion", "second element", 1);
    w->add("CommandButton", "cmdOK", "&OK");
    w->add("Menu", "mnuFile", "&File");
    w->add("Menu", "mnuToolsItem", "&Options", 1);
    w->add("OptionButton", "optRepeat", "Daily", 0);
    w->add("OptionButton", "optLoose", "no index: no line");
    w->add("Frame", "fraInfo", "Information");
    w->add("CheckBox", "chkLog", "Log");
    w->add("Label", "Label1", "Ünïcödé");
    w->addParts("TabStrip", "tabsMain", {"General", "Schedule"});
    w->addParts("ListView", "lvFiles", {"Name", "Size", "Date"});
    w->add("TextBox", "txtName", "not written");
    // The window is translated into CurrentLanguage before it is returned, since the writer
    // records the texts a loaded window shows.
    Languages.ChangeLanguage(*w, CurrentLanguage);
    return w;
}

} // namespace

TEST(LanguageFile, FindsTheFirstGroupOfAName) {
    const QString text = QString::fromUtf8(readAll(fixturePath("Localization.txt")));
    // Names come in file order, with every group listed, including duplicates that differ only in
    // case.
    const auto names = modLanguages::ReadGroupNames(text);
    EXPECT_TRUE(names.complete);
    EXPECT_EQ(names.names, QStringList({"English", "Deutsch", "DEUTSCH", "Русский", "Unix"}));

    // The lookup ignores case, so "DEUTSCH" here and "deutsch" in the table tests are both
    // expected to return the first German group.
    const auto items = modLanguages::FindGroupItems(text, "DEUTSCH");
    ASSERT_TRUE(items.has_value());
    EXPECT_TRUE(items->contains("Quelldateien"));
    const QStringList lines = modLanguages::SplitItemLines(*items);
    EXPECT_EQ(lines.first(), "");  // what follows the opening tag on its line
    EXPECT_EQ(lines.last(), "\t"); // the indentation before the closing tag
    // "unix" finds "Unix", and its items split into a single line because the split expects CR LF
    // and that group's lines end in LF alone.
    EXPECT_EQ(modLanguages::SplitItemLines(*modLanguages::FindGroupItems(text, "unix")).size(), 1);
    EXPECT_FALSE(modLanguages::FindGroupItems(text, "Klingon").has_value());
}

TEST(LanguageFile, MalformedGroupsEndTheLoadWithoutResult) {
    const QString good = "<LANGUAGE_GROUP><LANGUAGE_NAME>A</LANGUAGE_NAME><TRANSLATION_ITEMS>a"
                         "</TRANSLATION_ITEMS></LANGUAGE_GROUP>";
    // found is whether ask is found, names is what ReadGroupNames returns, and complete is whether
    // its walk reached the end without a broken group.
    struct Case {
        QString text;
        QString ask;
        bool found;
        QStringList names;
        bool complete;
    } cases[] = {
        {good, "a", true, {"A"}, true},
        // lower-case tags are found
        {"<language_group><Language_Name>B</language_name><translation_items>b</Translation_Items>"
         "</LANGUAGE_group>",
         "B",
         true,
         {"B"},
         true},
        // an unclosed group runs to the next closing tag and takes the first name in it
        {"<LANGUAGE_GROUP><LANGUAGE_NAME>X</LANGUAGE_NAME>" + good, "A", false, {"X"}, true},
        {good + "<LANGUAGE_GROUP><LANGUAGE_NAME>B</LANGUAGE_NAME>", "A", true, {"A"}, false},
        // a group without name tags stops the walk, even before the wanted group
        {"<LANGUAGE_GROUP>nameless</LANGUAGE_GROUP>" + good, "A", false, {}, false},
        // the wanted group without its closing items tag
        {"<LANGUAGE_GROUP><LANGUAGE_NAME>A</LANGUAGE_NAME><TRANSLATION_ITEMS>a</LANGUAGE_GROUP>",
         "A",
         false,
         {"A"},
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modLanguages::FindGroupItems(c.text, c.ask).has_value(), c.found) << c.text.toStdString();
        const auto names = modLanguages::ReadGroupNames(c.text);
        EXPECT_EQ(names.names, c.names) << c.text.toStdString();
        EXPECT_EQ(names.complete, c.complete) << c.text.toStdString();
    }
}

TEST(LanguageFile, MalformedFileKeepsTheLoadedLines) {
    const QString path = modLanguages::LanguageFilePath();
    writeFile(path, readAll(fixturePath("Localization.txt")));
    clsLanguages table;
    LanguageTestWindow w;
    w.add("Label", "Label1", "");
    table.ChangeLanguage(w, "Deutsch");
    const auto before = table.translationLines();
    // The new file opens a group but never closes it. Asking for Deutsch again must keep the lines
    // already loaded and leave the label translated.
    writeFile(path, "<LANGUAGE_GROUP><LANGUAGE_NAME>Deutsch</LANGUAGE_NAME><TRANSLATION_ITEMS>");
    table.ChangeLanguage(w, "Deutsch");
    EXPECT_EQ(table.translationLines(), before);
    EXPECT_EQ(w.text("Label1"), "Quelldateien");
}

TEST(LanguageFile, WindowsOneTwoFiftyTwoFileIsRead) {
    // A file saved by an editor in the Windows code page, not UTF-8.
    QByteArray bytes = "<LANGUAGE_GROUP><LANGUAGE_NAME>Fran\xe7"
                       "ais</LANGUAGE_NAME><TRANSLATION_ITEMS>\r\n"
                       "<FRMTEST_LABEL1>Fen\xeatre</FRMTEST_LABEL1>\r\n</TRANSLATION_ITEMS></LANGUAGE_GROUP>";
    writeFile(modLanguages::LanguageFilePath(), bytes);
    clsLanguages table;
    LanguageTestWindow w;
    // A LanguageTestWindow with no name gives keys with the prefix FRMTEST_, as the file's
    // FRMTEST_LABEL1 shows.
    w.add("Label", "Label1", "");
    table.ChangeLanguage(w, QString::fromUtf8("Français"));
    EXPECT_EQ(w.text("Label1"), QString::fromUtf8("Fenêtre"));
}

TEST(LanguageFile, PathHelpers) {
    // LangTrimPath keeps what follows the last "/", and gives "" when the path ends in "/" or is
    // empty.
    EXPECT_EQ(modLanguages::LangTrimPath("/opt/brevant/Localization.txt"), "Localization.txt");
    EXPECT_EQ(modLanguages::LangTrimPath("Localization.txt"), "Localization.txt");
    EXPECT_EQ(modLanguages::LangTrimPath(""), "");
    EXPECT_EQ(modLanguages::LangTrimPath("/opt/brevant/"), "");
    EXPECT_EQ(modLanguages::LangTrimPath("/opt/a\\b.txt"), "a\\b.txt"); // "\" is a name character

    const QString home = QDir::cleanPath(qEnvironmentVariable("BREVANT_HOME"));
    writeFile(home + "/.hidden.txt", "x");
    QDir(home).mkdir("folder.txt");
    // A hidden file counts as existing. A folder, a missing file and an empty path do not.
    EXPECT_TRUE(modLanguages::LangFileExists(home + "/.hidden.txt"));
    EXPECT_FALSE(modLanguages::LangFileExists(home + "/folder.txt"));
    EXPECT_FALSE(modLanguages::LangFileExists(home + "/missing.txt"));
    EXPECT_FALSE(modLanguages::LangFileExists(""));
    EXPECT_EQ(Languages.ListLanguages(), "");
}

TEST(LanguageWriter, OutputMatchesGoldenFile) {
    modLanguages::LoadDefaultMessages();
    writeFile(modLanguages::LanguageFilePath(), "old file");
    // The main window is open: every loaded window is written, in the order loaded, and
    // each once.
    LanguageTestWindow main("frmMain");
    // The menu "&About" has index 2 and so gets key suffix 2, while mnuFile, outside an array,
    // gets "0".
    main.add("Menu", "mnuFile", "&File");
    main.add("Menu", "mnuHelpItem", "&About", 2);
    main.addParts("ListView", "lstBackupSet", {"Backup set", "Item type"});
    // A second window with the same name must not be written again: LBLSECOND may not appear in
    // the output.
    const auto second = std::make_unique<LanguageTestWindow>("frmMain"); // listed once
    second->add("Label", "lblSecond", "never written");
    ScopedFormLoader about("frmAbout", loadAboutBox);
    // This loader throws, yet the whole write is still expected to succeed and to match the golden
    // file.
    ScopedFormLoader failing("Form8", []() -> std::unique_ptr<TranslatableWindow> { throw 1; });
    // makeLocalizationFile returns "" on success and an error text on failure, as
    // FailedWriteKeepsTheOldFileAndSaysWhy shows.
    EXPECT_EQ(Languages.makeLocalizationFile(), "");
    const QByteArray written = readAll(modLanguages::LanguageFilePath());
    const QByteArray golden = readAll(fixturePath("WriterGolden.txt"));
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(written, golden);
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<XML_DIZ_INFO>\r\n"));
    EXPECT_TRUE(written.contains("\t\t<FRMMAIN_MNUFILE0>&File</FRMMAIN_MNUFILE0>\r\n"));
    EXPECT_FALSE(written.contains("LBLSECOND"));
    EXPECT_TRUE(written.endsWith("</LANGUAGE_GROUP>\r\n</XML_DIZ_INFO>\r\n"));
}

TEST(LanguageWriter, WritesTheLoadedLanguageAsEnglishAndReadsBack) {
    writeFile(modLanguages::LanguageFilePath(), readAll(fixturePath("Localization.txt")));
    modLanguages::LoadDefaultMessages();
    // Deutsch is loaded, so the file is written under the name English but with the German texts
    // the windows and messages now hold.
    CurrentLanguage = "Deutsch";
    ScopedFormLoader loader("frmSettings", [] {
        // The loader is registered as frmSettings, but keys follow the window's own name
        // "frmTest", giving FRMTEST_ keys.
        auto w = std::make_unique<LanguageTestWindow>("frmTest"); // keys follow the window's name
        w->add("Label", "Label1", "label");
        w->add("Menu", "mnuFile", "File");
        Languages.ChangeLanguage(*w, CurrentLanguage);
        return std::unique_ptr<TranslatableWindow>(std::move(w));
    });
    EXPECT_EQ(Languages.makeLocalizationFile(), "");
    const QString text = QString::fromUtf8(readAll(modLanguages::LanguageFilePath()));
    EXPECT_TRUE(text.contains("<LANGUAGE_NAME>English</LANGUAGE_NAME>"));
    EXPECT_TRUE(text.contains("\t\t<FRMTEST_LABEL1>Quelldateien</FRMTEST_LABEL1>\r\n"));
    EXPECT_TRUE(text.contains("\t\t<FRMTEST_MNUFILE0>&Datei</FRMTEST_MNUFILE0>\r\n"));
    EXPECT_TRUE(text.contains("\t\t<MSG_PAUSED>Angehalten.  Klicken Sie auf OK.</MSG_PAUSED>\r\n"));
    // MSG_SURE1 appears twice because the built-in table stores that key twice.
    EXPECT_EQ(text.count("<MSG_SURE1>Jetzt alle Sicherungen starten?</MSG_SURE1>"), 2);

    // The written file is a language file the reader takes.
    clsLanguages table;
    modLanguages::LoadDefaultMessages(table);
    LanguageTestWindow w;
    w.add("Label", "Label1", "");
    // The written file is read back through a lowercase name, and the label takes the German text
    // that was written as English.
    table.ChangeLanguage(w, "english");
    EXPECT_EQ(w.text("Label1"), "Quelldateien");
    EXPECT_EQ(table.getMessages("MSG_SUNDAY"), "Sunday");
}

TEST(LanguageWriter, FailedWriteKeepsTheOldFileAndSaysWhy) {
    const QString path = modLanguages::LanguageFilePath();
    if (::geteuid() == 0) {
        // Root writes into read-only folders: a folder in the file's place makes it fail.
        QDir().mkpath(path);
        EXPECT_NE(Languages.makeLocalizationFile(), "");
        EXPECT_TRUE(QFileInfo(path).isDir());
        return;
    }
    writeFile(path, "old file");
    const QString folder = QDir::cleanPath(qEnvironmentVariable("BREVANT_HOME"));
    // The home folder is made read-only for the owner. Its write bit is restored right after the
    // call, before the checks, so later tests can write there again.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    const QString error = Languages.makeLocalizationFile();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_NE(error, "");
    // A failed write leaves the previous file content untouched.
    EXPECT_EQ(readAll(path), "old file");
}

TEST(LanguageWriter, RegistryTakesOnlyTheWritersWindows) {
    // The writer knows 20 window names. frmMain is not one a loader may claim, so registering it
    // is refused and it stays unregistered.
    EXPECT_EQ(modLanguages::WriterFormNames().size(), 20);
    EXPECT_FALSE(modLanguages::RegisterFormLoader("frmMain", [] { return nullptr; }));
    EXPECT_FALSE(modLanguages::HasFormLoader("frmMain"));
}
