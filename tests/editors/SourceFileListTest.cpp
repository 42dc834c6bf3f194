// The source-file list: the overlap check, ticks and the fill from a loaded set.
#include "EditorTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "editors/SourceFileList.h"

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

} // namespace
