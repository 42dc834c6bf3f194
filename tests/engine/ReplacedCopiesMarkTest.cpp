// The mark of copies a run wrote over in a place without timestamp folders: written before
// the run writes (so that a run that ends with its process leaves it), taken back for what
// the run left as it was, and made for a version of a full run from its list of what it
// holds.
#include "RunTestSupport.h"

#include "core/VersionFileList.h"
#include "engine/search/BackupFileList.h"
#include "engine/versions/VersionHolders.h"
#include "engine/versions/VersionSources.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeList(const QString& path, const QStringList& files) {
    BackupFileList::Writer writer;
    ASSERT_TRUE(writer.open(path));
    for (const QString& file : files)
        writer.writeLine(file);
    ASSERT_TRUE(writer.close());
}

class ReplacedCopies : public ::testing::Test {
protected:
    void SetUp() override {
        RunTest::setUpProgram();
        QDir().mkpath(AppPaths::dataFolder());
    }
    QTemporaryDir work;
    const QString set = "Marks";
    const QString place = VersionFileList::folderLocation("/backups/d1");
    const QString elsewhere = VersionFileList::folderLocation("/backups/d2");
    const QString f = "/src/f.txt", g = "/src/g.txt", h = "/src/h.txt";
};

// Marked before the run writes, then taken back for the copy it left: the list names the
// copy it wrote over as gone and the others as they were; a copy elsewhere is not the
// place's to mark, and a mark is made once.
TEST_F(ReplacedCopies, MarkedBeforeAndTakenBackForWhatTheRunLeft) {
    const QString all = work.filePath("all.lst"), taken = work.filePath("taken.lst");
    writeList(all, {f, g, h});
    writeList(taken, {f, g});
    const QString run = VersionSources::newRun();
    const VersionSources::Holder before{elsewhere, VersionSources::newRun()};
    QString why;
    ASSERT_TRUE(VersionSources::keep(
        set, place, all, taken, run, [&](const QString&) { return before; }, &why))
        << why.toStdString();
    const QString path = VersionFileList::setListPath(set, place);

    QStringList marked;
    ASSERT_TRUE(VersionSources::markReplacedIn(path, place, {f, g, h}, false, &why, &marked))
        << why.toStdString();
    EXPECT_EQ(marked, (QStringList{f, g}));
    QStringList again;
    ASSERT_TRUE(VersionSources::markReplacedIn(path, place, {f}, false, &why, &again));
    EXPECT_TRUE(again.isEmpty()) << "marked once";

    // The run wrote over f alone.
    ASSERT_TRUE(VersionSources::unmarkReplaced(path, place, {g}, &why)) << why.toStdString();
    VersionSources::List list;
    ASSERT_TRUE(VersionSources::read(path, list));
    EXPECT_EQ(list.files, (QStringList{f, g, h}));
    EXPECT_TRUE(VersionSources::isReplaced(list.holderOf(f)));
    EXPECT_EQ(list.holderOf(g), (VersionSources::Holder{place, run}));
    EXPECT_EQ(list.holderOf(h), before);
    VersionHolders::StillThere there(set, place);
    EXPECT_FALSE(there(f, list.holderOf(f)));
    EXPECT_TRUE(there(g, {place, run}));
}

// A version of a full run has no set list: the mark makes one from its exact list of what
// it holds, each file held in its place, the copies written over marked (every copy when
// the run replaced the one archive). Without a list of what it holds nothing is made.
TEST_F(ReplacedCopies, AVersionOfAFullRunGetsItsMarksFromWhatItHolds) {
    const QString held = work.filePath("held.lst");
    writeList(held, {f, g, h});
    struct Case {
        const char* name;
        QStringList files;
        bool all;
        QStringList gone;
    };
    for (const Case& c : {Case{"copies", {g}, false, {g}}, Case{"one archive", {}, true, {f, g, h}}}) {
        SCOPED_TRACE(c.name);
        const QString path = VersionFileList::besideSetListPath(set, place, "/backups/d1/Marks.zip");
        ASSERT_FALSE(path.isEmpty());
        QFile::remove(path);
        QString why;
        ASSERT_TRUE(VersionSources::markReplacedIn(path, place, {}, false, &why, nullptr, {}));
        EXPECT_FALSE(QFile::exists(path)) << "nothing tells what it holds";

        QStringList marked;
        ASSERT_TRUE(VersionSources::markReplacedIn(path, place, c.files, c.all, &why, &marked, held))
            << why.toStdString();
        EXPECT_EQ(marked, c.gone);
        EXPECT_EQ(VersionFileList::findSetList(set, place, "/backups/d1/Marks.zip"), path);
        EXPECT_TRUE(VersionFileList::findSetList(set, place).isEmpty()) << "the place's own list is not made";
        VersionSources::List list;
        ASSERT_TRUE(VersionSources::read(path, list));
        EXPECT_EQ(list.files, (QStringList{f, g, h}));
        for (const QString& file : list.files) {
            const VersionSources::Holder holder = list.holderOf(file);
            EXPECT_EQ(holder.location, place);
            EXPECT_EQ(VersionSources::isReplaced(holder), c.gone.contains(file)) << file.toStdString();
        }
    }
}

} // namespace
