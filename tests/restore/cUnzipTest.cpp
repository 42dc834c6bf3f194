// The archive class and its binding to our UnZip layer.
#include "restore/cUnzip.h"
#include "RestoreTestSupport.h"
#include "core/VbError.h"
#include "restore/UnzipReader.h"

using namespace RestoreTest;

namespace {

// Each test gets a fresh temporary folder with three source files under src, at depths zero, one
// and two. They are packed into a.zip with src as the root directory, so the entries are named
// relative to src, such as a/b/c.txt.
class cUnzipTest : public ::testing::Test {
protected:
    void SetUp() override {
        files = {{root() + "/top.txt", "top"}, {root() + "/a/b/c.txt", "deep"}, {root() + "/a/d.txt", "dee"}};
        for (const auto& [path, bytes] : files)
            writeFile(path, bytes);
        ZipWriter::Options o;
        o.rootDirectory = root();
        ZipWriter w(archive(), o);
        for (const auto& [path, bytes] : files)
            w.addFile(path);
        // A failed assertion here ends the test before its body runs, so no cUnzip call is ever
        // made against a missing archive.
        ASSERT_EQ(w.write(), ZipWriter::Ok);
    }
    QString root() const { return dir.path() + "/src"; }
    QString archive() const { return dir.path() + "/a.zip"; }
    QString out() const { return dir.path() + "/out"; }

    QTemporaryDir dir;
    Sources files;
};

TEST_F(cUnzipTest, ListsEntriesWithFoldersAndExtractsOnlyATrueSubset) {
    cUnzip u;
    u.setZipFile(archive());
    u.setUnzipFolder(out());
    u.setUseFolderNames(true);
    // Directory() fills the entry list. Entries are numbered from 1 to FileCount(), and every
    // listed entry starts out selected.
    u.Directory();
    ASSERT_EQ(u.FileCount(), 3);
    QStringList listed;
    for (int i = 1; i <= u.FileCount(); ++i) {
        listed << u.FileDirectory(i) + "|" + u.Filename(i);
        EXPECT_TRUE(u.FileSelected(i));
    }
    // Sorting makes the check independent of archive order. A top-level entry lists with an empty
    // folder, so "|top.txt" has nothing before the bar.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"a/b|c.txt", "a|d.txt", "|top.txt"}));

    // Deselecting one entry names the other two; the result is false on success.
    int deselect = 0;
    for (int i = 1; i <= u.FileCount(); ++i)
        if (u.Filename(i) == "d.txt")
            deselect = i;
    // The index is looked up by name because the test assumes no listing order.
    u.setFileSelected(deselect, false);
    EXPECT_FALSE(u.Unzip());
    EXPECT_EQ(treeOf(out()), (std::map<QString, QByteArray>{{"a/b/c.txt", "deep"}, {"top.txt", "top"}}));

    // Listing again appends; setting the archive empties the list.
    u.Directory();
    // The second listing adds the same three entries again, giving 3 + 3 = 6, instead of replacing
    // them.
    EXPECT_EQ(u.FileCount(), 6);
    u.setZipFile(archive());
    EXPECT_EQ(u.FileCount(), 0);
    // After the reset, index 1 is out of range and raises VbError instead of returning an empty
    // name.
    EXPECT_THROW(u.Filename(1), VbError);
}

TEST_F(cUnzipTest, WithoutAListingEveryEntryIsExtracted) {
    cUnzip u;
    u.setZipFile(archive());
    u.setUnzipFolder(out());
    u.setUseFolderNames(true);
    // Without a Directory() call there is no selection list, so all three files are written.
    EXPECT_FALSE(u.Unzip());
    EXPECT_EQ(treeOf(out()).size(), 3u);

    cUnzip none;
    EXPECT_FALSE(none.Unzip()); // no archive: nothing done

    cUnzip missing;
    missing.setZipFile(dir.path() + "/nothing.zip");
    missing.setUnzipFolder(out());
    EXPECT_TRUE(missing.Unzip()); // true reports a failure
    EXPECT_EQ(missing.LastResult(), UnzipReader::NotZip);
}

TEST_F(cUnzipTest, OptionsAreStoredAsOneOrZeroAndEventsReachTheObject) {
    cUnzip u;
    u.setExtractOnlyNewer(true);
    EXPECT_TRUE(u.ExtractOnlyNewer());
    // The option is kept in the options record as the integer 1, not as a bool.
    EXPECT_EQ(u.options().ExtractOnlyNewer, 1);
    u.setCaseSensitiveFileNames(true);
    EXPECT_EQ(u.options().CaseSensitiveFileNames, 1);

    writeFile(out() + "/top.txt", "old");
    cUnzip prompt;
    prompt.setZipFile(archive());
    prompt.setUnzipFolder(out());
    prompt.setUseFolderNames(true);
    prompt.setPromptToOverwrite(true);
    QStringList asked, progress;
    // The callback sees 100 as the incoming response and replies 102. The old top.txt is then
    // replaced, as the read-back of "top" below shows.
    prompt.OverwritePrompt = [&](const QString& file, qint32& response) {
        asked << file;
        EXPECT_EQ(response, 100);
        response = 102;
    };
    prompt.Progress = [&](qint32 count, const QString& msg) {
        // Each progress event here reports a count of 1.
        EXPECT_EQ(count, 1);
        progress << msg;
    };
    EXPECT_FALSE(prompt.Unzip());
    EXPECT_EQ(asked, QStringList{out() + "/top.txt"});
    EXPECT_EQ(readFile(out() + "/top.txt"), "top");
    EXPECT_FALSE(progress.isEmpty());

    cUnzip stop;
    stop.setZipFile(archive());
    stop.setUnzipFolder(dir.path() + "/stopped");
    QStringList cancels;
    // Cancelling on the first name stops the whole run. The callback is called once, nothing is
    // written, the result is Cancelled and Unzip returns true.
    stop.Cancel = [&](const QString& name, bool& cancel) {
        cancels << name;
        cancel = true;
    };
    EXPECT_TRUE(stop.Unzip());
    EXPECT_EQ(stop.LastResult(), UnzipReader::Cancelled);
    EXPECT_EQ(cancels.size(), 1);
    EXPECT_TRUE(treeOf(dir.path() + "/stopped").empty());
}

TEST_F(cUnzipTest, BindingRefusesMoreThan1023NamesWithItsSource) {
    cUnzip u;
    u.setZipFile(archive());
    UnzipOptions o;
    o.ZipFile = archive();
    o.UnzipFolder = out();
    QStringList names;
    // One list of 1024 names serves both calls. The count argument, 1024 and then 1023, decides
    // how many of them are passed.
    for (int i = 0; i < 1024; ++i)
        names << QString("n%1").arg(i);
    try {
        mUnzip::VBUnzip(u, o, 1024, names, 0, {});
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 9);
        EXPECT_TRUE(e.source().endsWith(".VBUnzip"));
    }
    // 1023 names are handed over whole (none of them is in the archive).
    EXPECT_EQ(mUnzip::VBUnzip(u, o, 1023, names, 0, {}), UnzipReader::NoMatch);
}

TEST(SplitEntryPath, SplitsAtTheLastSlash) {
    struct Case {
        QString in, name, folder;
    };
    // With no slash, the folder keeps its preset "keep". A trailing slash leaves an empty name and
    // puts the part before the slash in the folder.
    for (const Case& c : {Case{"docs/readme.txt", "readme.txt", "docs"}, Case{"a/b/c.txt", "c.txt", "a/b"},
                          Case{"/top.txt", "top.txt", ""}, Case{"docs/", "", "docs"},
                          Case{"plain.txt", "plain.txt", "keep"}}) {
        QString name = c.in;
        // The folder is preset so the test can tell whether the call wrote to it at all.
        QString folder = "keep";
        mUnzip::SplitEntryPath(name, folder);
        EXPECT_EQ(name, c.name) << c.in.toStdString();
        EXPECT_EQ(folder, c.folder) << c.in.toStdString();
    }
}

} // namespace
