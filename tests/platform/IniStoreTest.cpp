/*
 * Checks IniStore, an in-memory set of sections and named values that load fills from its file and
 * save writes back. Texts holding INI syntax, line breaks or control characters must come back
 * exactly, one line each. Section and value names match without regard to case. Typed values
 * (@dword, @hex) are read, and lines it cannot parse are kept on save. Saved files are owner-only
 * with no temporary left, and a file that failed to load is not overwritten.
 */
#include "platform/IniStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from the helper; the calling test goes on, and its
// later checks fail.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class IniStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.path() + "/store.ini"; }
};

TEST_F(IniStoreTest, TextsAndNamesSurviveTheFileExactly) {
    struct Case {
        QString name;
        QString text;
    };
    // Each case carries something a plain INI reader would take as syntax: '=' splitting, '['
    // opening a section, ';' or '#' starting a comment, line breaks, a trailing backslash, the '@'
    // typed prefix, or NUL and escape characters.
    const QList<Case> cases = {
        {"plain", "value"},
        {" padded name ", "  leading and trailing  "},
        {"empty", ""},
        {"a=b", "x=y=z"},
        {"[bracket", "[not a section]"},
        {";comment", "# not a comment"},
        {"lines", "one\r\ntwo\nthree\ttab"},
        {"backslash\\", "C:\\dir\\file\\"},
        {"at", "@dword:00000004"},
        {"nul", QString("a") + QChar(0) + "b" + QChar(0x1b)},
        {"unicode", QString::fromUtf8("Grüße – 密码 €")},
    };
    {
        IniStore store(path());
        ASSERT_EQ(store.load(), IniStore::Ok);
        for (const Case& c : cases)
            store.setText("Sec]tion\\One", c.name, c.text);
        ASSERT_EQ(store.save(), IniStore::Ok) << store.errorString().toStdString();
    }
    // A second store reads the file afresh, so the values checked come from disk, not from memory.
    IniStore again(path());
    ASSERT_EQ(again.load(), IniStore::Ok);
    for (const Case& c : cases) {
        const auto v = again.value("Sec]tion\\One", c.name);
        ASSERT_TRUE(v.has_value()) << c.name.toStdString();
        EXPECT_EQ(v->type, IniStore::Text);
        EXPECT_EQ(v->text, c.text) << c.name.toStdString();
    }
    // With 11 cases the file must hold the section line plus 11 value lines, 12 newlines in all; a
    // value split over lines would raise the count.
    EXPECT_EQ(again.valueNames("Sec]tion\\One").size(), cases.size());
    // One value per line: no line break of a value reaches the file.
    EXPECT_EQ(readAll(path()).count('\n'), cases.size() + 1);
}

TEST_F(IniStoreTest, SectionAndValueNamesCompareWithoutCase) {
    IniStore store(path());
    store.setText("SOFTWARE\\Co\\App\\Settings", "txtport", "2525");
    // Same section and name in other cases: this overwrites the first value instead of adding a
    // second section or name.
    store.setText("Software\\co\\app\\settings", "txtPort", "26");
    ASSERT_EQ(store.sections().size(), 1);
    EXPECT_EQ(store.valueNames("software\\CO\\App\\Settings"), QStringList{"txtport"}); // first spelling kept
    // "26" is the later write, reached with yet another spelling.
    EXPECT_EQ(store.value("SOFTWARE\\CO\\APP\\SETTINGS", "TXTPORT")->text, "26");
    EXPECT_FALSE(store.value("SOFTWARE\\Co\\App\\Settings", " txtPort").has_value()); // blanks count
    EXPECT_TRUE(store.removeValue("software\\co\\app\\settings", "TxtPort"));
    EXPECT_FALSE(store.value("SOFTWARE\\Co\\App\\Settings", "txtport").has_value());
    EXPECT_TRUE(store.hasSection("SOFTWARE\\Co\\App\\Settings"));
    EXPECT_TRUE(store.removeSection("software\\co\\app\\settings"));
    EXPECT_FALSE(store.hasSection("SOFTWARE\\Co\\App\\Settings"));
}

TEST_F(IniStoreTest, ReadsHandWrittenFilesAndKeepsWhatItDoesNotUnderstand) {
    // The input uses "\r\n" line ends; the saved file is checked for "\n" ones.
    writeAll(path(), "; kept comment\r\n"
                     "[A]\r\n"
                     "Name=Value\r\n"
                     "Count=@dword:0000000a\r\n"
                     "Blob=@hex:01,ff\r\n"
                     "Odd=@something\r\n"
                     "no equals sign here\r\n"
                     "[a]\r\n"
                     "Second=2\r\n");
    IniStore store(path());
    ASSERT_EQ(store.load(), IniStore::Ok);
    EXPECT_EQ(store.value("A", "Name")->text, "Value");
    EXPECT_EQ(store.value("A", "Count")->type, IniStore::Number);
    // The dword digits 0000000a are read as hexadecimal, giving 10.
    EXPECT_EQ(store.value("A", "Count")->number, 10u);
    EXPECT_EQ(store.value("A", "Blob")->type, IniStore::Bytes);
    EXPECT_EQ(store.value("A", "Blob")->bytes, QByteArray("\x01\xff", 2));
    // An unknown '@' form stays a text, '@' included.
    EXPECT_EQ(store.value("A", "Odd")->text, "@something");
    // "[a]" matches "[A]" without case, so its values join the first section.
    EXPECT_EQ(store.value("A", "Second")->text, "2"); // a repeated section joins the first
    store.setText("A", "New", "n");
    ASSERT_EQ(store.save(), IniStore::Ok);
    const QByteArray text = readAll(path());
    EXPECT_TRUE(text.startsWith("; kept comment\n[A]\n"));
    EXPECT_TRUE(text.contains("no equals sign here\n"));
    // An untouched Number is written back in its original form.
    EXPECT_TRUE(text.contains("Count=@dword:0000000a\n"));
    EXPECT_TRUE(text.contains("New=n\n"));
}

TEST_F(IniStoreTest, MissingFileIsAnEmptyStoreAndSavedFilesAreOwnerOnly) {
    IniStore store(path());
    // A file that does not exist loads as an empty store, not an error.
    EXPECT_EQ(store.load(), IniStore::Ok);
    EXPECT_TRUE(store.sections().isEmpty());
    // A bystander file: with it and store.ini, a count of 2 at the end means no temporary was
    // left.
    writeAll(path() + ".other", "x");
    // An existing file with a wider mode is narrowed when rewritten.
    writeAll(path(), "[S]\nk=v\n");
    ::chmod(QFile::encodeName(path()).constData(), 0644);
    ASSERT_EQ(store.load(), IniStore::Ok);
    store.setText("S", "k", "w");
    ASSERT_EQ(store.save(), IniStore::Ok);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    // The file was 0644 before; saving narrows it to 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(IniStoreTest, AFileThatCannotBeReadIsNeverReplaced) {
    // A folder at the file's path makes load fail.
    ASSERT_TRUE(QDir().mkpath(path())); // a folder where the file should be
    IniStore store(path());
    EXPECT_NE(store.load(), IniStore::Ok);
    EXPECT_FALSE(store.errorString().isEmpty());
    store.setText("S", "k", "v");
    // Save refuses after a failed load, so the unread content is never replaced.
    EXPECT_NE(store.save(), IniStore::Ok);

    // A missing parent folder loads as an empty store, but save reports IoFailed, since the folder
    // is not created.
    IniStore elsewhere(dir.path() + "/no/such/folder/store.ini");
    EXPECT_EQ(elsewhere.load(), IniStore::Ok);
    elsewhere.setText("S", "k", "v");
    EXPECT_EQ(elsewhere.save(), IniStore::IoFailed);
}

} // namespace
