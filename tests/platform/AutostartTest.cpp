/*
 * Checks Autostart's desktop entries. install writes an entry into XDG_CONFIG_HOME/autostart with
 * a quoted and escaped Exec line, and programOfExec reads the program path back out of it. remove
 * and exists act on one name only, and install reports failure when the folder cannot be used.
 * execLineOf reads an entry back from disk.
 */
#include "platform/Autostart.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Returns empty when the file cannot be read or has no Exec line, so the comparison then fails
// instead of the test stopping; mid(5) drops the "Exec=" prefix.
QString execLineOf(const QString& entryFile) {
    QFile f(entryFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

TEST(Autostart, EntryLivesInTheConfigFolderAndExecSurvivesBlanksAndSpecialCharacters) {
    struct Case {
        QString program;
        QString exec; // as written to the file
    };
    // Worked example: "$HOME" first gets a quoting backslash ("\$"), which the string escape then
    // doubles to "\\$". A literal "%" is written "%%" because a single % starts a field code in
    // desktop entries.
    const QList<Case> cases = {
        {"/opt/Brevant Backup/brevant-backup", R"("/opt/Brevant Backup/brevant-backup")"},
        {"/usr/bin/plain", R"("/usr/bin/plain")"},
        {R"(/home/u/it's "quoted")", R"("/home/u/it's \\"quoted\\"")"},
        {"/a/$HOME/`x`/100%", R"("/a/\\$HOME/\\`x\\`/100%%")"},
        {R"(/back\slash)", R"("/back\\\\slash")"},
        {"/semi;colon & pipe|(x)", R"x("/semi;colon & pipe|(x)")x"},
    };
    // The string escapes of desktop entries apply before the quoting, so a backslash that
    // quotes is itself doubled ("\\$"), and a literal backslash takes four.
    const QString name = "Brevant Backup-1";
    for (const Case& c : cases) {
        // Every case installs under the same name, so each install overwrites the entry and the
        // Exec line read back belongs to the current case.
        ASSERT_TRUE(Autostart::install(name, c.program)) << c.program.toStdString();
        const QString path = Autostart::entryPath(name);
        EXPECT_EQ(path, qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/Brevant Backup-1.desktop");
        const QString exec = execLineOf(path);
        EXPECT_EQ(exec, c.exec) << c.program.toStdString();
        // Round trip: the escaped Exec text must give back exactly the original path.
        EXPECT_EQ(Autostart::programOfExec(exec), c.program);
    }
    // Only the last case's entry is read here, to check the header lines at its start.
    QFile f(Autostart::entryPath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\nName=Brevant Backup-1\n"));
}

TEST(Autostart, RemoveLeavesOtherEntriesAndAMissingEntryIsNoFailure) {
    // The entry may or may not be left from the test above; remove returns true either way.
    EXPECT_TRUE(Autostart::remove("Brevant Backup-1"));
    ASSERT_TRUE(Autostart::install("Other", "/usr/bin/other"));
    ASSERT_TRUE(Autostart::install("Brevant Backup-1", "/opt/x"));
    EXPECT_TRUE(Autostart::exists("Brevant Backup-1"));
    EXPECT_TRUE(Autostart::remove("Brevant Backup-1"));
    EXPECT_FALSE(Autostart::exists("Brevant Backup-1"));
    EXPECT_TRUE(Autostart::exists("Other"));
    // A slash in the name becomes an underscore, so the entry stays directly in the autostart
    // folder.
    EXPECT_EQ(Autostart::entryPath("a/b"), Autostart::folder() + "/a_b.desktop");
}

TEST(Autostart, UnwritableFolderFailsQuietly) {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QDir().mkpath(config);
    // A plain file at the autostart path keeps the folder from being made.
    QFile block(config + "/autostart"); // a file where the folder should be
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    EXPECT_FALSE(Autostart::install("Brevant Backup-1", "/opt/x"));
}

} // namespace
