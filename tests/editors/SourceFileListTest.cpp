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

// A list of 100,000 paths (files in 1,000 folders, then a folder among them) loads in
// time that grows with the list, not with its square, with the same answers as one add
// after the other.
TEST_F(SourceFiles, LongListLoadsInLinearTime) {
    const auto lines = [](int folders) {
        QStringList l;
        for (int f = 0; f < folders; ++f)
            for (int i = 0; i < 100; ++i)
                l << QStringLiteral("/home/user/Documents/project%1/file%2.txt\t45123.5\t2048").arg(f).arg(i);
        l << QStringLiteral("/home/user/Documents/project7");
        return l;
    };
    const auto load = [](const QStringList& l, SourceFileList& list) {
        QElapsedTimer clock;
        clock.start();
        list.LoadFiles(l);
        return clock.nsecsElapsed();
    };
    ScriptedMessageBoxes boxes;
    SourceFileList tenth, whole;
    const qint64 small = load(lines(100), tenth);
    const qint64 large = load(lines(1000), whole);
    EXPECT_EQ(tenth.count(), 10000);
    EXPECT_EQ(whole.count(), 100000);
    EXPECT_EQ(boxes.asked.size(), 2); // the folder, refused in each list
    // Ten times the entries: about ten times the time (a search through every entry for
    // each would take a hundred times). The bound leaves room for a loaded machine.
    EXPECT_LT(large, 40 * small + 200000000)
        << "10,000: " << small / 1000000 << " ms, 100,000: " << large / 1000000 << " ms";
}

// A whole list loaded at once keeps and refuses what adding its paths one by one does.
TEST_F(SourceFiles, LoadingAListAnswersAsAddingItsPaths) {
    QRandomGenerator random(5);
    const QString letters = QStringLiteral("aB/\\.c");
    for (int round = 0; round < 30; ++round) {
        QStringList lines;
        for (int i = 0; i < 80; ++i) {
            QString t;
            const int n = 1 + random.bounded(6);
            for (int c = 0; c < n; ++c)
                t += letters.at(random.bounded(letters.size()));
            lines << t;
        }
        ScriptedMessageBoxes boxes;
        SourceFileList loaded, added;
        ASSERT_TRUE(loaded.StickIconOntoListView("/pre/x")); // one listed before the load
        ASSERT_TRUE(added.StickIconOntoListView("/pre/x"));
        loaded.LoadFiles(lines);
        const qsizetype loadBoxes = boxes.asked.size();
        for (const QString& l : lines)
            added.StickIconOntoListView(l);
        EXPECT_EQ(loaded.entries(), added.entries());
        EXPECT_EQ(2 * loadBoxes, boxes.asked.size());
        // What was loaded answers later adds as what was added does, also after a removal.
        if (loaded.count() > 1) {
            loaded.select(1);
            added.select(1);
            ASSERT_TRUE(loaded.RemoveSelected());
            ASSERT_TRUE(added.RemoveSelected());
        }
        for (int i = 0; i < 20; ++i) {
            const QString probe =
                letters.at(random.bounded(letters.size())) + lines[random.bounded(lines.size())];
            EXPECT_EQ(loaded.Overlaps(probe), added.Overlaps(probe)) << probe.toStdString();
        }
    }
}

} // namespace
