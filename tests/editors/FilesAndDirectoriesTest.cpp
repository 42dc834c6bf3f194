// The file-and-folder picker without its widgets: the lazily read tree and what "Select"
// hands over.
#include "EditorTestSupport.h"

#include "editors/frmFilesAndDirectoriesLogic.h"

#include <QTemporaryDir>

namespace {

int childNamed(const frmFilesAndDirectoriesLogic& p, int parent, const QString& text) {
    const QList<int>& nodes = parent < 0 ? p.roots() : p.nodes().at(parent).children;
    for (int n : nodes)
        if (p.nodes().at(n).text == text)
            return n;
    return -1;
}

TEST(FilesAndDirectories, ReadsEachFolderOnceAndHandsOverFolders) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("Data/inner");
    EditorTest::writeBytes(dir.filePath("Data/a.txt"), "a");
    frmFilesAndDirectoriesLogic p;
    p.CalledBy = "frmWizard";
    p.Form_Load({dir.path(), dir.path()});
    // The same folder twice: two nodes with different keys, each with its placeholder.
    ASSERT_EQ(p.roots().size(), 2);
    EXPECT_EQ(p.nodes().at(p.roots()[0]).key, "1:" + dir.path());
    EXPECT_EQ(p.nodes().at(p.roots()[1]).key, "3:" + dir.path());
    EXPECT_EQ(p.NodeCount(), 4);
    const int top = p.roots()[0];
    ASSERT_EQ(p.nodes().at(top).children.size(), 1);
    EXPECT_EQ(p.nodes().at(p.nodes().at(top).children[0]).key, "TODO:2");

    ASSERT_TRUE(p.NodeExpand(top));
    const int data = childNamed(p, top, "Data");
    ASSERT_GE(data, 0);
    ASSERT_TRUE(p.NodeExpand(data));
    const int file = childNamed(p, data, "a.txt");
    const int inner = childNamed(p, data, "inner");
    ASSERT_GE(file, 0);
    ASSERT_GE(inner, 0);
    EXPECT_TRUE(p.nodes().at(file).isFile);
    EXPECT_TRUE(p.nodes().at(file).children.isEmpty());

    // Read once: a later expansion shows what was read then.
    EditorTest::writeBytes(dir.filePath("Data/b.txt"), "b");
    EXPECT_FALSE(p.NodeExpand(data));
    EXPECT_EQ(childNamed(p, data, "b.txt"), -1);

    EXPECT_FALSE(p.cmdSelectFolder_Click()); // nothing selected yet
    p.SelectedNodeChanged(file);
    EXPECT_FALSE(p.selectEnabled());
    EXPECT_FALSE(p.cmdSelectFolder_Click());
    p.SelectedNodeChanged(data);
    EXPECT_TRUE(p.selectEnabled());
    EXPECT_EQ(p.cmdSelectFolder_Click(), dir.path() + "/Data/");

    p.CalledBy.clear();
    EXPECT_FALSE(p.cmdSelectFolder_Click());

    // A folder that has gone shows no children once expanded.
    QDir(dir.filePath("Data/inner")).removeRecursively();
    EXPECT_TRUE(p.NodeExpand(inner));
    EXPECT_TRUE(p.nodes().at(inner).children.isEmpty());
}

TEST(FilesAndDirectories, RootKeepsItsSlash) {
    frmFilesAndDirectoriesLogic p;
    p.CalledBy = "frmSettings";
    p.Form_Load({"/"});
    p.SelectedNodeChanged(p.roots()[0]);
    EXPECT_EQ(p.cmdSelectFolder_Click(), "/");
}

} // namespace
