// The mark a killed run left of the version folder it delivered into, when the next run
// comes while that folder's disk is not connected: the mark waits for the disk, with the
// lists the dead run kept, and the first run that finds the disk back names the folder.
#include "core/VersionFileList.h"
#include "engine/run/DeliveryMarker.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeMarkTestFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

TEST(DeliveryMark, AKilledRunsMarkWaitsForItsFoldersDisk) {
    QTemporaryDir box;
    const QString set = "Marked";
    const QString disk = box.path() + "/disk";
    const QString folder = disk + "/backups/-2024_03_05- Marked";
    writeMarkTestFile(folder + "/a.txt", "delivered by the killed run");
    // What the killed run left in the data folder: its mark, that no process holds, and
    // the list it kept for the folder.
    QDir().mkpath(AppPaths::dataFolder());
    const QString mark = AppPaths::dataFolder() + "/" + set + ".0123456789abcdef.delivering";
    writeMarkTestFile(mark, (folder + "\n").toUtf8());
    const QString list = VersionFileList::path(set, VersionFileList::folderLocation(folder));
    writeMarkTestFile(list, "a.txt\n");

    ASSERT_TRUE(QDir().rename(disk, disk + ".away"));
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(DeliveryMarker::takeUp(set, {}), QStringList());
        EXPECT_TRUE(QFileInfo::exists(mark));
        EXPECT_TRUE(QFileInfo::exists(list));
    }

    ASSERT_TRUE(QDir().rename(disk + ".away", disk));
    EXPECT_EQ(DeliveryMarker::takeUp(set, {}), QStringList{DeliveryMarker::leftNote(folder)});
    EXPECT_FALSE(QFileInfo::exists(mark));
    EXPECT_FALSE(QFileInfo::exists(list));
    EXPECT_TRUE(QFileInfo::exists(folder + "/a.txt")); // the user's backup stays
    EXPECT_EQ(DeliveryMarker::takeUp(set, {}), QStringList());
}

} // namespace
