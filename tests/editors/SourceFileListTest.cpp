// The source-file list: the overlap check, ticks and the fill from a loaded set.
#include "EditorTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "editors/SourceFileList.h"
#include "editors/SourceOverlapIndex.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

namespace {

class SourceFiles : public ::testing::Test {
protected:
    void SetUp() override { EditorTest::identity(); }
};

TEST_F(SourceFiles, OverlappingPathsAreRefused) {
    struct Case {
        QStringList listed;
        QString added;
        bool accepted;
    } cases[] = {
        {{"/data"}, "/data/a.txt", false},
        {{"/data"}, "/dat", false}, // contained in the listed text
        {{"/data"}, "/DATA", false},
        {{"/data"}, "/srv/data2/x", false}, // a text search, not a path
                                            // comparison
        {{"/data"}, "/srv/other", true},
        {{"/data/a.txt"}, "/data", false},
        {{"/"}, "/home/me", false},
        {{"/data/home/x"}, "/home", false}, // inside the listed text, not at its start
        {{"/srv/a"}, "/x/srv/a/b", false},  // the listed text inside, not at the start
        {{"/a/b", "/c"}, "/a", false},
        {{"/a/bc"}, "/a/b", false},
        {{"/a/b"}, "/a/c", true},
        {{"/x/Été"}, "/X/éTÉ/1", false},
        {{"C:\\Data"}, "c:\\data\\a.txt", false},
        {{"C:\\Data"}, "D:\\Data", true},
        {{"C:\\Data\\a"}, "x:\\c:\\data\\a\\b", false},
        {{"/d/file1"}, "/d/file10", false},
        {{"/d/file1.txt"}, "/d/file10.txt", true},
        {{"name"}, "/srv/name.txt", false}, // a listed text without a separator
        {{"/srv/name.txt"}, "ame", false},  // a path without one
        {{"/srv/name.txt"}, "other", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added.toStdString());
        ScriptedMessageBoxes boxes;
        SourceFileList list;
        for (const QString& p : c.listed)
            ASSERT_TRUE(list.StickIconOntoListView(p));
        EXPECT_EQ(list.StickIconOntoListView(c.added), c.accepted);
        EXPECT_EQ(list.count(), c.listed.size() + (c.accepted ? 1 : 0));
        if (!c.accepted) {
            ASSERT_EQ(boxes.asked.size(), 1);
            EXPECT_EQ(
                boxes.asked[0].text,
                "The item you are trying to add would create a duplicate backup item.\r\n\r\nIf you have "
                "already added a file there is no need to add it twice, and if you have added a folder you "
                "should not add subfolders or files of that folder.\r\n\r\nThe most recent file or folder "
                "has not been added.");
            EXPECT_EQ(boxes.asked[0].style, MsgBox::vbOKOnly);
            EXPECT_EQ(boxes.asked[0].title, AppProductName);
        }
    }
}

TEST_F(SourceFiles, TicksSelectionAndRemove) {
    SourceFileList list;
    EXPECT_FALSE(list.RemoveSelected());
    ASSERT_TRUE(list.StickIconOntoListView("/a"));
    ASSERT_TRUE(list.StickIconOntoListView("/b"));
    ASSERT_TRUE(list.StickIconOntoListView("/c"));
    EXPECT_EQ(list.selected(), 2); // the new entry is selected
    list.SetChecked(1, false);
    EXPECT_EQ(list.CheckedPaths(), (QStringList{"/a", "/c"}));
    list.select(0);
    ASSERT_TRUE(list.RemoveSelected());
    EXPECT_EQ(list.CheckedPaths(), (QStringList{"/c"}));
    EXPECT_EQ(list.count(), 2);
}

TEST_F(SourceFiles, FillFromALoadedSetAndLineBreaks) {
    ScriptedMessageBoxes boxes;
    SourceFileList list;
    list.LoadFiles({"", "/x.doc\t45123.5\t2048", "/y dir", "/x.doc/inner", ""});
    EXPECT_EQ(list.CheckedPaths(), (QStringList{"/x.doc", "/y dir"}));
    EXPECT_EQ(boxes.asked.size(), 1); // the overlapping later entry is refused with the box

    EXPECT_FALSE(list.StickIconOntoListView("/odd\nname"));
    EXPECT_FALSE(list.StickIconOntoListView(""));
    EXPECT_EQ(list.count(), 2);
}

// The index answers as the plain search through every listed path, on random lists of
// short texts that overlap often (few letters, both separators, both cases), with removals.
TEST(SourceOverlapIndexTest, AnswersAsThePlainSearch) {
    QRandomGenerator random(17);
    const QString letters = QStringLiteral("aAbB/\\.cé");
    const auto text = [&] {
        QString t;
        const int n = 1 + random.bounded(7);
        for (int i = 0; i < n; ++i)
            t += letters.at(random.bounded(letters.size()));
        return t;
    };
    for (int round = 0; round < 40; ++round) {
        SourceOverlapIndex index;
        QList<QPair<quint64, QString>> listed;
        quint64 next = 0;
        for (int step = 0; step < 200; ++step) {
            const QString path = text();
            bool expected = false;
            for (const auto& l : listed)
                expected = expected || SourceOverlapIndex::overlapsText(l.second, path);
            ASSERT_EQ(index.overlaps(path), expected) << path.toStdString();
            if (!expected) {
                index.add(next, path);
                listed.append({next++, path});
            }
            if (!listed.isEmpty() && random.bounded(4) == 0)
                index.remove(listed.takeAt(random.bounded(listed.size())).first);
        }
        const SourceOverlapIndex copy = index; // a copy answers the same
        for (int i = 0; i < 50; ++i) {
            const QString path = text();
            EXPECT_EQ(copy.overlaps(path), index.overlaps(path));
        }
    }
}

// A list of 100,000 paths (files in 1,000 folders, and folders) loads in well under the
// seconds the search through every entry took; a repeated folder is still refused.
TEST_F(SourceFiles, LongListLoadsQuickly) {
    QStringList lines;
    for (int f = 0; f < 1000; ++f)
        for (int i = 0; i < 100; ++i)
            lines << QStringLiteral("/home/user/Documents/project%1/file%2.txt\t45123.5\t2048").arg(f).arg(i);
    lines << QStringLiteral("/home/user/Documents/project7");
    ScriptedMessageBoxes boxes;
    SourceFileList list;
    QElapsedTimer clock;
    clock.start();
    list.LoadFiles(lines);
    const qint64 ms = clock.elapsed();
    EXPECT_EQ(list.count(), 100000);
    EXPECT_EQ(boxes.asked.size(), 1);
    // About 0.3 s on an idle machine; the bound leaves room for a loaded one.
    EXPECT_LT(ms, 5000);
}

} // namespace
