// The section cut, the value reader and replacers, the set-text transform and SaveProject.
#include "SetFileTestSupport.h"

#include "core/SetFileParser.h"
#include "core/VbError.h"
#include "core/VersionList.h"
#include "core/modEncryptText.h"
#include "core/modErrHandler.h"
#include "core/modGeneralSetText.h"
#include "core/modGeneralWriteProject.h"
#include "platform/TextCodec.h"

#include <QFileInfo>

#include <functional>
#include <gtest/gtest.h>

using namespace SetFileTest;
using modGeneral::ExtractItem;
using modGeneral::ReplaceValue;
using modGeneral::SaveProject;

namespace {

QString newSetText() {
    fixGoldenClock();
    return modGeneral::BuildProjectText(goldenSet(), goldenFiles());
}

} // namespace

TEST(SetText, CutSectionTakesFirstOpeningToLastClosingTagLine) {
    struct Case {
        const char* text;
        const char* open;
        const char* close;
        const char* expected;
    } cases[] = {
        {"<A>\r\nx=1\r\n</A>\r\n", "<A>", "</A>", "\r\nx=1\r\n"},
        {"<A>\r\none\r\n</A>\r\n<A>\r\ntwo\r\n</A>", "<A>", "</A>",
         "\r\none\r\n</A>\r\n<A>\r\ntwo\r\n"}, // the closing tag is searched from the end
        {"<A>\nLF only\n</A>\n", "<A>", "</A>", "\nLF only\n"},
        {"<A>\r\nno end", "<A>", "</A>", ""},
        {"</A>\r\n<A>\r\n", "<A>", "</A>", ""}, // closing before opening
        {"S>junk\r\n</A>\r\n", "<A>", "</A>",
         ""}, // a missing opening tag gives nothing, not the text's start
        {"<a>\r\nx\r\n</a>\r\n", "<A>", "</A>", ""}, // with case
        {"<TIMESTAMP>\r\nAccurancy=1\r\n", "<TIMESTAMP>", "</TIMESTAMP>", ""},
        // Tags count only as lines of their own, never inside a value.
        {"<A>one</A><A>two</A>", "<A>", "</A>", ""},
        {"S=x<A>\r\n<A>\r\ny\r\n</A>\r\nT=</A>\r\n", "<A>", "</A>", "\r\ny\r\n"},
        {"<A> \r\nx\r\n</A>\r\n", "<A>", "</A>", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutSection(c.text, c.open, c.close), QString(c.expected)) << c.text;
}

TEST(SetText, TagLines) {
    for (const char* line :
         {"<STATS>", "</STATS>", "<versions>", "</Files>", "<DEST1>", "</DEST30>", "<DEST007>"})
        EXPECT_TRUE(SetText::isTagLine(QString(line))) << line;
    for (const char* line : {"", "<>", "<DEST>", "<DESTx>", "<OTHER>", " <FILES>", "<FILES> ", "/a/<FILES>",
                             "LAN|<VERSIONS>|x", "<STATS"})
        EXPECT_FALSE(SetText::isTagLine(QString(line))) << line;
}

// What the program stores (a status naming a file, a source entry, a destination's field,
// a version line) can hold the text of a tag or of "Key=" and still read as the value it
// is: no section opens or ends early, no key is read out of another key's value, and no
// version is lost or made up.
TEST(SetText, TagsAndKeysInsideValuesReadAsValues) {
    fixGoldenClock();
    const QString clean = QString::fromUtf8(fixture("new-set.tvx"));
    const ParsedSet reference = ParseSetText(clean);
    struct Case {
        const char* what;
        QString from;
        QString to;
        std::function<void(ParsedSet&)> change; // what reads differently: the value itself
    } cases[] = {
        {"a status naming a passed-over file", "Status=Never ran",
         "Status=Success, but passed over: /src/<VERSIONS>\\xFF.txt: the name is not valid UTF-8",
         [](ParsedSet&) {}},
        {"a failure naming files that hold tags and keys", "Status=Never ran",
         "Status=FAILURE Could not copy /src/</STATS> <VERSIONS>: CurrentDestination=7 </FILES>",
         [](ParsedSet&) {}},
        {"source entries named like tags", "/home/user/notes.txt\r\n",
         "/home/user/<VERSIONS>\r\n/home/user/</FILES>\r\n",
         [](ParsedSet& p) {
             p.files[2] = "/home/user/<VERSIONS>";
             p.files.insert(3, "/home/user/</FILES>");
         }},
        {"a destination folder holding keys", "LastFolder=", "LastFolder=/b/UseTimeStamp=0/DestCount=9",
         [](ParsedSet& p) { p.set.LastFolder = "/b/UseTimeStamp=0/DestCount=9"; }},
        {"an e-mail subject holding a block's tags", "Subject=Weekly backup",
         "Subject=</DEST3> <DEST4> Type=1 Body=x",
         [](ParsedSet& p) { p.set.Destinations[3].Subject = "</DEST3> <DEST4> Type=1 Body=x"; }},
        {"exclude masks holding the section's end", "Exclude=*.tmp; *.bak", "Exclude=</GENERAL>; *.bak",
         [](ParsedSet& p) {
             p.set.Exclude = "</GENERAL>; *.bak";
             p.excludes = QStringList{"</GENERAL>", "*.bak"};
         }},
        {"a version line holding tags", "<VERSIONS>\r\n",
         "<VERSIONS>\r\nLAN|/b/<VERSIONS>|/b/<VERSIONS>/x.zip|14/03/2024|1|1|0|\r\n",
         [](ParsedSet& p) {
             p.versions = QStringList{"", "LAN|/b/<VERSIONS>|/b/<VERSIONS>/x.zip|14/03/2024|1|1|0|", ""};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString text = clean;
        ASSERT_TRUE(text.contains(c.from));
        text.replace(text.indexOf(c.from), c.from.size(), c.to);
        ParsedSet expected = reference;
        c.change(expected);
        const ParsedSet got = ParseSetText(text);
        EXPECT_EQ(got.set, expected.set);
        EXPECT_EQ(got.files, expected.files);
        EXPECT_EQ(got.excludes, expected.excludes);
        EXPECT_EQ(got.versions, expected.versions);
        EXPECT_EQ(got.schedulerSection, expected.schedulerSection);

        // The writers keep to the lines as well: one Duration line before the real
        // "</STATS>", one version line in the real section, and the same from disk.
        const QString ran = modGeneral::AddVersion(ReplaceValue(text, "Duration", "0:00:01"),
                                                   "LAN|/n|/n/x.zip|15/03/2024|1|1|0|", {});
        EXPECT_EQ(ran.count("Duration="), 1);
        EXPECT_TRUE(ran.contains("\r\nDuration=0:00:01\r\n</STATS>\r\n"));
        const ParsedSet after = ParseSetText(ran);
        ASSERT_GE(after.versions.size(), 3);
        EXPECT_EQ(after.versions[1], "LAN|/n|/n/x.zip|15/03/2024|1|1|0|");
        EXPECT_EQ(after.versions.mid(2), expected.versions.mid(1));
        EXPECT_EQ(after.files, expected.files);
        EXPECT_EQ(modGeneral::DeleteVersion(ran, "LAN|/n|/n/x.zip|15/03/2024|1|1|0|"),
                  ReplaceValue(text, "Duration", "0:00:01"));
        putSet("Tagged", ran.toUtf8());
        const QString block = modGeneral::ReadVersionsSection(setPath("Tagged"));
        EXPECT_EQ(block, "<VERSIONS>\r\n" +
                             QStringList(after.versions.mid(1, after.versions.size() - 2)).join("\r\n") +
                             "\r\n\r\n</VERSIONS>");
    }
}

TEST(SetText, ExtractItemTakesTheFirstKeyOccurrence) {
    const QString text = newSetText();
    const QString dest2 = CutSection(text, "<DEST2>", "</DEST2>");
    const QString general = CutSection(text, "<GENERAL>", "</GENERAL>");
    EXPECT_EQ(ExtractItem(text, "Type"), "0");    // hits "ItemType=" of STATS first
    EXPECT_EQ(ExtractItem(dest2, "Type"), "2");   // the block's own line
    EXPECT_EQ(ExtractItem(dest2, "FTPPass"), ""); // not the passive flag
    EXPECT_EQ(ExtractItem(dest2, "FTPPassive"), "True");
    EXPECT_EQ(ExtractItem(general, "Exclude"), "*.tmp; *.bak"); // not ExcludeFolders
    EXPECT_EQ(ExtractItem(general, "Missing"), "");
    EXPECT_EQ(ExtractItem("", "Type"), "");
    EXPECT_EQ(ExtractItem("a=1\r\nb=2", "b"), ""); // last line without line end reads empty
    EXPECT_EQ(ExtractItem("a=1\r\nb=2\r\n", "b"), "2");
    // A key inside another key's value is that value, not the key.
    EXPECT_EQ(ExtractItem("Status=x Ran=5\r\nRan=0\r\n", "Ran"), "0");
    EXPECT_EQ(ExtractItem("Status=x Ran=5\r\n", "Ran"), "");
    EXPECT_EQ(ExtractItem("Status=x\r\nItemType=3\r\n", "Type"), "3");
}

TEST(SetText, ReplaceValueChangesOnlyTheKeysLine) {
    const QString text = newSetText();
    const QString changed = ReplaceValue(text, "Status", "Success");
    QString expected = text;
    expected.replace("Status=Never ran\r\n", "Status=Success\r\n");
    EXPECT_EQ(changed, expected);

    // A key must begin a line: "Accurancy" does not hit "SAccurancy=".
    const QString acc = ReplaceValue(text, "Accurancy", "3");
    EXPECT_TRUE(acc.contains("\r\nAccurancy=3\r\n"));
    EXPECT_TRUE(acc.contains("\r\nSAccurancy=1\r\n"));

    // The very first line is never hit; absent keys leave the text as it is.
    EXPECT_EQ(ReplaceValue("Ran=0\r\nX=1\r\n", "Ran", "-1"), "Ran=0\r\nX=1\r\n");
    EXPECT_EQ(ReplaceValue(text, "NoSuchKey", "1"), text);
}

TEST(SetText, DurationIsInsertedBeforeStatsEndTheFirstTime) {
    const QString text = newSetText();
    const QString once = ReplaceValue(text, "Duration", "0:01:12");
    EXPECT_TRUE(once.contains("CurrentDestination=1\r\nDuration=0:01:12\r\n</STATS>\r\n"));
    EXPECT_EQ(once.size(), text.size() + QString("Duration=0:01:12\r\n").size());
    const QString twice = ReplaceValue(once, "Duration", "1:00:00");
    EXPECT_TRUE(twice.contains("\r\nDuration=1:00:00\r\n</STATS>"));
    EXPECT_EQ(twice.count("Duration="), 1);
}

TEST(SetText, ReplacedValuesStayOnTheirLine) {
    const QString text = newSetText();
    const QString changed = ReplaceValue(text, "Status", "FAILURE 530 Login\r\nincorrect\nnow\r");
    EXPECT_TRUE(changed.contains("\r\nStatus=FAILURE 530 Login incorrect now \r\n"));
    EXPECT_EQ(changed.count("\r\n"), text.count("\r\n"));
}

TEST(SetText, AFailedReplaceReturnsTheTextWhole) {
    Err().clear();
    // The key line has no line end: nothing may be cut off.
    const QString text = "<STATS>\r\nStatus=Never ran";
    EXPECT_EQ(ReplaceValue(text, "Status", "Success"), text);
    EXPECT_TRUE(modErrHandler::LastReport().contains("modGeneral.ReplaceValue"));
    EXPECT_FALSE(
        modErrHandler::LastReport().contains("Never ran")); // the set text is not put into the report
}

TEST(SetText, LongTextsHaveNoPositionLimit) {
    QString text = newSetText();
    QString versions;
    for (int i = 0; i < 3000; ++i)
        versions += QString("LAN|/mnt/backup/%1|/mnt/backup/%1/My_Backup.zip|14/03/2024|1.5|1|0|\r\n").arg(i);
    text.replace("<VERSIONS>\r\n", "<VERSIONS>\r\n" + versions);
    text += "<DEST9>\r\nFarKey=far\r\n</DEST9>\r\n";
    ASSERT_GT(text.size(), 200000);
    EXPECT_EQ(ExtractItem(CutSection(text, "<DEST9>", "</DEST9>"), "FarKey"), "far");
    const QString changed = ReplaceValue(text, "FarKey", "near");
    EXPECT_TRUE(changed.endsWith("<DEST9>\r\nFarKey=near\r\n</DEST9>\r\n"));
    EXPECT_EQ(changed.size(), text.size() + 1);
}

TEST(SetText, ReplaceFileValueAnnotatesTheFirstLineWithThePrefix) {
    const QString text = "<FILES>\r\n/home/a/report.txt.old\r\n/home/a/report.txt\r\n</FILES>\r\n";
    const QString changed = modGeneral::ReplaceFileValue(text, "/home/a/report.txt", 45000.5, 1536);
    EXPECT_EQ(changed, "<FILES>\r\n/home/a/report.txt\t45000.5\t1536\r\n/home/a/report.txt\r\n</FILES>\r\n");
    EXPECT_EQ(modGeneral::ReplaceFileValue(text, "/nowhere", 1, 1), text);
}

TEST(SetText, NumbersInTheirShortestForm) {
    EXPECT_EQ(SetText::numberText(1.5), "1.5");
    EXPECT_EQ(SetText::numberText(0), "0");
    EXPECT_EQ(SetText::numberText(1048576.0 / 1024.0), "1024");
    EXPECT_EQ(SetText::numberText(1.0 / 3.0), "0.333333333333333");
    EXPECT_EQ(SetText::numberText(1e16), "1E+16");
}

TEST(SetText, TransformIsIdentity) {
    for (const QString& t : {QString(), QString("a=1\r\nb=2\r\n"), QString::fromUtf8("Übersicht € ☃")}) {
        EXPECT_EQ(modEncrypt::EncryptText(t), t);
        EXPECT_EQ(modEncrypt::DecryptText(t), t);
    }
}

// --- SaveProject ---

TEST(SaveProject, KeepsTheEndingAndMakesABakCopy) {
    const QString path = setPath("Docs");
    QString text = "<STATS>\r\nStatus=Never ran\r\n</STATS>\r\n\r\n";
    ASSERT_TRUE(SaveProject("Docs", text)); // no file yet: no .bak
    EXPECT_FALSE(QFileInfo::exists(path + ".bak"));
    EXPECT_EQ(text,
              "<STATS>\r\nStatus=Never ran\r\n</STATS>\r\n"); // one CR LF removed from the caller's text
    EXPECT_EQ(readBytes(path), QByteArray("<STATS>\r\nStatus=Never ran\r\n</STATS>\r\n\r\n"));

    QString second = "<STATS>\r\nStatus=Success\r\n</STATS>";
    ASSERT_TRUE(SaveProject("Docs", second));
    EXPECT_EQ(readBytes(path), QByteArray("<STATS>\r\nStatus=Success\r\n</STATS>\r\n"));
    EXPECT_EQ(readBytes(path + ".bak"), QByteArray("<STATS>\r\nStatus=Never ran\r\n</STATS>\r\n\r\n"));

    EXPECT_EQ(fileMode(path), 0600);
    EXPECT_EQ(fileMode(path + ".bak"), 0600);
}

TEST(SaveProject, AWriteFailureLeavesThePreviousFile) {
    const QByteArray before = "<STATS>\r\nStatus=Never ran\r\n</STATS>\r\n\r\n";
    putSet("Docs", before);
    QString text = "<STATS>\r\nStatus=" + QString(4000, 'x') + "\r\n</STATS>\r\n";
    bool saved = true;
    {
        FileSizeLimit limit(1024); // the .bak copy fits, the new text does not
        saved = SaveProject("Docs", text);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(readBytes(setPath("Docs")), before);
    EXPECT_TRUE(modErrHandler::LastReport().contains("modGeneral.SaveProject"));
    const QStringList left = QDir(AppPaths::dataFolder()).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList({"Docs.tvx", "Docs.tvx.bak"})); // no temporary file stays behind
}

TEST(SaveProject, AFailedBakCopyStopsTheSave) {
    const QByteArray before = "<STATS>\r\nStatus=Never ran\r\n</STATS>\r\n";
    putSet("Docs", before);
    QDir().mkpath(setPath("Docs") + ".bak"); // a folder where the copy must go
    QString text = "<STATS>\r\nStatus=Success\r\n</STATS>\r\n";
    EXPECT_FALSE(SaveProject("Docs", text));
    EXPECT_EQ(readBytes(setPath("Docs")), before);
}

TEST(SaveProject, RefusesBadNamesAndEmptyTexts) {
    for (const QString& name : {QString(), QString("."), QString(".."), QString("../evil"), QString("a/b"),
                                QString("a\nb"), QString("a") + QChar(0)}) {
        QString text = "<STATS>\r\n</STATS>\r\n";
        EXPECT_FALSE(SaveProject(name, text)) << name.toStdString();
    }
    EXPECT_TRUE(QDir(AppPaths::programFolder()).entryList(QDir::Files).isEmpty());
    putSet("Docs", "<STATS>\r\n</STATS>\r\n");
    QString empty = "\r\n";
    EXPECT_FALSE(SaveProject("Docs", empty));
    EXPECT_EQ(readBytes(setPath("Docs")), QByteArray("<STATS>\r\n</STATS>\r\n"));
}

// Which code page a save keeps: the Windows program's files (bytes that are not UTF-8, or
// plain ASCII with CR LF line ends) stay Windows-1252 where the text fits it and cannot be
// mistaken for UTF-8; everything else is UTF-8. What is saved always reads back as itself.
TEST(SaveProject, KeepsTheCodePageOfTheFileItReplaces) {
    const struct {
        const char* what;
        QByteArray before; // empty: no file yet
        QString value;
        bool ansi;
    } cases[] = {
        {"ASCII with CR LF", "<STATS>\r\nStatus=x\r\n</STATS>\r\n", QString::fromUtf8("Réseau €"), true},
        {"Windows-1252 bytes", "<STATS>\r\nStatus=Caf\xE9\r\n</STATS>\r\n", QString::fromUtf8("Réseau"),
         true},
        {"ASCII with LF only", "<STATS>\nStatus=x\n</STATS>\n", QString::fromUtf8("Réseau"), false},
        {"UTF-8 beyond ASCII", "<STATS>\r\nStatus=Caf\xC3\xA9\r\n</STATS>\r\n", QString::fromUtf8("Réseau"),
         false},
        {"no file yet", "", QString::fromUtf8("Réseau"), false},
        {"text beyond the code page", "<STATS>\r\nStatus=x\r\n</STATS>\r\n", QString::fromUtf8("Réseau ✓"),
         false},
        // "Ã©" is C3 A9 in Windows-1252, which UTF-8 reads as "é".
        {"code-page bytes that pass for UTF-8", "<STATS>\r\nStatus=x\r\n</STATS>\r\n",
         QString::fromUtf8("RÃ©seau"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(setPath("Docs"));
        if (!c.before.isEmpty())
            putSet("Docs", c.before);
        QString text = "<STATS>\r\nStatus=" + c.value + "\r\n</STATS>";
        ASSERT_TRUE(SaveProject("Docs", text));
        const QByteArray saved = readBytes(setPath("Docs"));
        EXPECT_EQ(saved, c.ansi ? TextCodec::toAnsi(text + "\r\n") : (text + "\r\n").toUtf8());
        EXPECT_EQ(TextCodec::decode(saved), text + "\r\n");
    }
}

TEST(SaveProject, LegacyFileSurvivesAnEditByteForByte) {
    const QByteArray original = fixture("legacy-set.tvx");
    ASSERT_FALSE(original.isEmpty());
    putSet("Legacy Set", original);
    QString text = TextCodec::decode(readBytes(setPath("Legacy Set"))); // read as the loader reads it
    text = ReplaceValue(text, "Status", "FAILURE Host unreachable");
    text = ReplaceValue(text, "Duration", "0:00:31");
    ASSERT_TRUE(SaveProject("Legacy Set", text));
    EXPECT_EQ(readBytes(setPath("Legacy Set")), fixture("legacy-set-edited.tvx")); // still Windows-1252
    EXPECT_EQ(readBytes(setPath("Legacy Set") + ".bak"), original);
}
