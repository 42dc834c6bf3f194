// The set's list kept with each incremental version: over many runs that each take a few
// changed files into a version of their own, the list stays about the size of the set's
// list, and it names for every file the version of the run that last took it.
#include "RestoreTestSupport.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "engine/search/BackupFileList.h"
#include "engine/versions/VersionSources.h"
#include "platform/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// A list as the incremental filter writes it: each entry under a folder line of its parent.
void writeList(const QString& path, const QStringList& files) {
    BackupFileList::Writer writer;
    ASSERT_TRUE(writer.open(path));
    QString folder;
    for (const QString& file : files) {
        const QString parent = BackupFileList::parentFolder(file);
        if (parent != folder) {
            writer.writeFolder(parent);
            folder = parent;
        }
        writer.writeLine(BackupFileList::entryLine(file, parent));
    }
    ASSERT_TRUE(writer.close());
}

TEST(VersionSetList, StaysNearTheSizeOfTheSetsListOverManyRuns) {
    QTemporaryDir dir;
    QDir().mkpath(AppPaths::dataFolder());
    const QString set = "Many";
    QStringList files;
    for (int folder = 0; folder < 40; ++folder)
        for (int i = 0; i < 50; ++i)
            files << QString("/home/someone/Documents/part %1/report %2.odt").arg(folder).arg(i);
    const QString setList = dir.filePath("filestemp2.lst"), taken = dir.filePath("Many.inctemp");
    writeList(setList, files);
    const qint64 lstSize = QFileInfo(setList).size();

    QRandomGenerator random(7);
    QHash<QString, QString> lastTaken; // file -> the location of the run that last took it
    QString previousLine;
    const QDateTime first(QDate(2024, 8, 1), QTime(9, 0));
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        QStringList took;
        for (const QString& file : files)
            if (run == 0 || random.bounded(100) < 3)
                took << file;
        writeList(taken, took);
        const QDateTime at = first.addSecs(60 * run);
        const QString folder = "/backups/" + at.toString("-yyyy_MM_dd--HH_mm-") + " Many";
        const QString location = VersionFileList::folderLocation(folder);
        QString error;
        ASSERT_TRUE(VersionSources::keep(set, location, setList, taken, previousLine, &error))
            << error.toStdString();
        for (const QString& file : took)
            lastTaken[file] = location;
        previousLine = VersionRecord::folderLine(folder, "Many.zip", at, 0, 0, 0, {});

        const QString kept = VersionFileList::setListPath(set, location);
        EXPECT_LE(QFileInfo(kept).size(), lstSize * 5 / 4);
        VersionSources::List list;
        ASSERT_TRUE(VersionSources::read(kept, list));
        EXPECT_EQ(list.files, files);
        int wrong = 0;
        for (const QString& file : files)
            wrong += list.holderOf(file).location != lastTaken.value(file);
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
