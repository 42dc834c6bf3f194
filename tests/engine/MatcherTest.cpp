/*
 * Checks the file-name matchers that select and skip files. Include masks follow Windows wildcard
 * rules, ignore letter case (umlauts too) and must agree whether the name comes as a QString or as
 * UTF-8 bytes. Include text becomes a '|'-separated mask list. Exclude patterns follow LIKE rules
 * and keep letter case. A malformed exclude pattern fails with a reason, and so does any filter
 * text holding one.
 */
#include "engine/search/ExcludePattern.h"
#include "engine/search/IncludeMask.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: a mask, a bare file name, and whether the mask should select it.
struct MaskCase {
    const char* mask;
    const char* name;
    bool expected;
};

// As the rows show, "*." selects only names with no dot, "readme.*" also selects "README", "a?c"
// needs exactly one character, and an empty mask selects nothing.
TEST(IncludeMask, WindowsWildcardRules) {
    const MaskCase cases[] = {
        {"*.*", "readme", true},
        {"*.*", ".hidden", true},
        {"*", "a.b.c", true},
        {"*.doc", "Report.DOC", true},
        {"*.doc", "report.docx", false},
        {"*.doc", "report.doc.bak", false},
        {"*.doc", ".doc", true},
        {"*.tar.gz", "x.TAR.gz", true},
        {"*.", "Makefile", true},
        {"*.", "a.txt", false},
        {"readme.*", "README", true},
        {"readme.*", "readme.md", true},
        {"readme.*", "readme2.md", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "a.c", false},
        {"file??.txt", "file1.txt", true},
        {"file??.txt", "file12.txt", true},
        {"file??.txt", "file123.txt", false},
        {"Exact.Name", "exact.name", true},
        {"Exact.Name", "exact.names", false},
        {"*ä*", "BÄR.txt", true},
        {"ÜBER*", "über.txt", true},
        {"data*2024*", "data_jan_2024.csv", true},
        {"data*2024*", "data_jan_2023.csv", false},
        {"", "anything", false},
    };
    for (const auto& c : cases) {
        const IncludeMask mask(QString::fromUtf8(c.mask));
        EXPECT_EQ(mask.matches(QString::fromUtf8(c.name)), c.expected) << c.mask << " / " << c.name;
        // The UTF-8 entry point must give the same answer as the QString one for every row.
        EXPECT_EQ(mask.matchesUtf8(c.name), c.expected) << "utf8: " << c.mask << " / " << c.name;
    }
}

TEST(IncludeMask, MaskListFromTheIncludeText) {
    // Empty or blank include text falls back to the list "*.*|".
    EXPECT_EQ(IncludeMask::maskListText(QString()), QStringLiteral("*.*|"));
    EXPECT_EQ(IncludeMask::maskListText(QStringLiteral("   ")), QStringLiteral("*.*|"));
    EXPECT_EQ(IncludeMask::maskListText(QStringLiteral("*.doc, *.xls")), QStringLiteral("*.doc|*.xls"));
    EXPECT_EQ(IncludeMask::maskListText(QStringLiteral("*.txt;*.*")), QStringLiteral("*.txt|*.*"));
    // The empty entry between "||" still counts as a mask, so three come out, and that middle one
    // selects nothing.
    const auto masks = IncludeMask::parseList(QStringLiteral("*.txt||*.doc"));
    ASSERT_EQ(masks.size(), 3u);
    EXPECT_TRUE(masks[1].matchesNothing());
}

struct PatternCase {
    const char* pattern;
    const char* line;
    bool expected;
};

// Here '#' stands for one digit and "[!...]" negates a class. A '-' at a class's end and a '*'
// inside brackets are literal, and "[]" matches nothing. '?' takes one whole character, even the
// two-unit emoji.
TEST(ExcludePattern, LikeRules) {
    const PatternCase cases[] = {
        {"*.log", "[DIR]/a.log", true},
        {"*.log", "[DIR]/a.LOG", false}, // letters compare with case
        {"*.log", "[DIR]/a.log.1", false},
        {"/home/u/Docs/*.log", "/home/u/Docs/x.log", true},
        {"/home/u/Docs/*.log", "[DIR]/x.log", false},
        {"*/tmp/*", "[DIR]/tmp/cache.bin", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"file#.txt", "file7.txt", true},
        {"file#.txt", "fileX.txt", false},
        {"[abc]*", "b.txt", true},
        {"[!abc]*", "b.txt", false},
        {"[!abc]*", "d.txt", true},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[a-]x", "-x", true},
        {"[*]*", "*star", true},
        {"[*]*", "star", false},
        {"a[]b", "ab", true},
        {"*", "", true},
        {"**x", "abx", true},
        {"ä?", "äb", true},
        {"?", "😀", true},
    };
    for (const auto& c : cases) {
        const auto p = ExcludePattern::compile(QString::fromUtf8(c.pattern));
        ASSERT_TRUE(p.has_value()) << c.pattern;
        EXPECT_EQ(p->matches(QString::fromUtf8(c.line)), c.expected) << c.pattern << " / " << c.line;
    }
}

TEST(ExcludePattern, MalformedPatternsFailTheList) {
    // An unclosed bracket and a reversed range such as "[z-a]" yield no pattern but do fill in the
    // reason.
    for (const char* bad : {"[abc", "*.[log", "[z-a]"}) {
        QString why;
        EXPECT_FALSE(ExcludePattern::compile(QString::fromUtf8(bad), &why).has_value()) << bad;
        EXPECT_FALSE(why.isEmpty());
    }
    QString error;
    // One bad pattern fails the whole list, and the error names that pattern.
    EXPECT_FALSE(ExcludeFilter::fromText(QStringLiteral("*.tmp; [abc"), &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("[abc"))) << error.toStdString();

    // Spaces around each pattern are trimmed and the empty entry between ";;" is dropped, leaving
    // two patterns.
    const auto filter = ExcludeFilter::fromText(QStringLiteral(" *.tmp ;; *~ "), &error);
    ASSERT_TRUE(filter.has_value());
    EXPECT_EQ(filter->patterns.size(), 2u);
    EXPECT_TRUE(filter->excludes(QStringLiteral("[DIR]/x.tmp")));
    EXPECT_TRUE(filter->excludes(QStringLiteral("[DIR]/notes.txt~")));
    EXPECT_FALSE(filter->excludes(QStringLiteral("[DIR]/notes.txt")));
}

} // namespace
