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

// A path overlaps an entry only when it is that path, lies inside it or holds it, by whole
// path parts and with case.
TEST_F(SourceFiles, OverlappingPathsAreRefused) {
    struct Case {
        QStringList listed;
        QString added;
        bool accepted;
    } cases[] = {
        // Texts inside one another, but no path inside the other.
        {{"/data"}, "/srv/data", true},
        {{"/srv/data"}, "/data", true},
        {{"/home/u/a"}, "/home/u/ab", true},
        {{"/home/u/ab"}, "/home/u/a", true},
        {{"/home/u/Music"}, "/home/u/music", true},
        {{"/home/u/docs"}, "/mnt/old/home/u/docs/x.txt", true},
        {{"/data"}, "/dat", true},
        {{"/d/file1"}, "/d/file10", true},
        {{"/a/b"}, "/a/c", true},
        {{"/x/back\\slash"}, "/x/back", true}, // "\" is part of a name here
        {{"C:\\Data"}, "C:\\Data\\a.txt", true},
        // True overlaps, either way round.
        {{"/data"}, "/data/a.txt", false},
        {{"/data"}, "/data", false},
        {{"/data"}, "/data/", false},
        {{"/data"}, "/data//sub/./x", false},
        {{"/data/a.txt"}, "/data", false},
        {{"/home/u/Music"}, "/home/u/Music/song.ogg", false},
        {{"/srv/x", "/home/u/docs/deep/file"}, "/home/u", false},
        {{"/"}, "/home/me", false},
        {{"/home/me"}, "/", false},
        {{"/x/Été"}, "/x/Été/1", false},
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
        } else {
            EXPECT_TRUE(boxes.asked.isEmpty());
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

// A loaded set keeps every entry it holds, overlapping or twice listed; later adds are
// checked against all of them.
TEST_F(SourceFiles, FillFromALoadedSetKeepsEveryEntry) {
    ScriptedMessageBoxes boxes;
    SourceFileList list;
    list.LoadFiles({"", "/x.doc\t45123.5\t2048", "/y dir", "/x.doc/inner", "/y dir", ""});
    EXPECT_EQ(list.CheckedPaths(), (QStringList{"/x.doc", "/y dir", "/x.doc/inner", "/y dir"}));
    EXPECT_TRUE(boxes.asked.isEmpty());

    EXPECT_FALSE(list.StickIconOntoListView("/y dir/z"));
    EXPECT_FALSE(list.StickIconOntoListView("/odd\nname"));
    EXPECT_FALSE(list.StickIconOntoListView(""));
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(boxes.asked.size(), 2);
}

// The index answers as a comparison with every listed path, on random lists of short
// paths that overlap often (few names, doubled and trailing "/", "\" inside names, both
// cases), with removals.
TEST(SourceOverlapIndexTest, AnswersAsTheComparisonWithEachPath) {
    QRandomGenerator random(17);
    const QStringList names = {"a", "A", "ab", "b\\c", "é", "", "."};
    const auto text = [&] {
        QString t = random.bounded(6) == 0 ? QString() : QStringLiteral("/");
        const int n = random.bounded(4);
        for (int i = 0; i < n; ++i)
            t += names.at(random.bounded(names.size())) + (i + 1 < n || random.bounded(3) == 0 ? "/" : "");
        return t.isEmpty() ? QStringLiteral("/") : t;
    };
    for (int round = 0; round < 40; ++round) {
        SourceOverlapIndex index;
        QList<QPair<quint64, QString>> listed;
        quint64 next = 0;
        for (int step = 0; step < 200; ++step) {
            const QString path = text();
            bool expected = false;
            for (const auto& l : listed)
                expected = expected || SourceOverlapIndex::overlapsPath(l.second, path);
            ASSERT_EQ(index.overlaps(path), expected) << path.toStdString();
            if (!expected || random.bounded(8) == 0) { // now and then a path twice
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

// A list of 100,000 paths (files in 1,000 folders, then a folder among them) loads whole,
// in time that grows with the list, not with its square.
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
    EXPECT_EQ(tenth.count(), 10001);
    EXPECT_EQ(whole.count(), 100001);
    EXPECT_TRUE(boxes.asked.isEmpty());
    // Every one of them answers a later add.
    EXPECT_FALSE(whole.StickIconOntoListView("/home/user/Documents/project999/file99.txt"));
    EXPECT_FALSE(whole.StickIconOntoListView("/home/user/Documents"));
    EXPECT_TRUE(whole.StickIconOntoListView("/home/user/Documents/project1000"));
    // Ten times the entries: about ten times the time (a look through every entry for
    // each would take a hundred times). The bound leaves room for a loaded machine.
    EXPECT_LT(large, 40 * small + 200000000)
        << "10,000: " << small / 1000000 << " ms, 100,000: " << large / 1000000 << " ms";
}

} // namespace
