// The set editor, opened as the main window opens it, notes on Ok the disk each destination
// folder chosen in its folder dialog lies on (the file system's mount root): a folder added,
// and one chosen again with Details (the way on a run names for a folder that is not on
// its disk). A folder the set's runs went to that is not there lies on a disk that is away:
// choosing it again keeps what the set noted of it. Cancel notes nothing.
#include "EditorTestSupport.h"
#include "ScriptedMessageBoxes.h"
#include "core/DestinationDisk.h"
#include "core/SetFileParser.h"
#include "core/VersionFileList.h"
#include "core/WindowRegistry.h"
#include "core/modGeneralWriteProject.h"
#include "editors/ui/DestinationPanel.h"
#include "editors/ui/EditorWindows.h"
#include "editors/ui/frmLanAdd.h"
#include "editors/ui/frmSettings.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

namespace chosen_disk_note {

const QString kSet = "Disks";

class ChosenDiskNote : public ::testing::Test {
protected:
    void SetUp() override {
        EditorTest::identity();
        WindowRegistry::clear();
        EditorWindows::registerAll();
        there = dir.filePath("there");
        away = dir.filePath("away/Backups");
        added = dir.filePath("new/Backups");
        QDir().mkpath(there);
        QDir().mkpath(dir.filePath("new"));
        BackupSet s;
        s.ItemName = kSet;
        s.ZIPName = kSet + ".zip";
        s.DestCount = 2;
        s.Destinations[1].Type = 1;
        s.Destinations[1].LocalFolder = there;
        s.Destinations[2].Type = 1;
        s.Destinations[2].LocalFolder = away;
        ASSERT_TRUE(modGeneral::WriteProject(s, {dir.filePath("docs")}));
        const SetFileIO::ReadResult r = SetFileIO::readText(SetFileIO::setFilePath(kSet));
        LoadedSetText = r.text;
        LoadedSet = ParseSetText(r.text).set;
        // Noted when the disks were elsewhere; the set's runs went to the one that is away.
        ASSERT_TRUE(DestinationDisk::note(kSet, there, "/media/old", nullptr));
        ASSERT_TRUE(DestinationDisk::note(kSet, away, "/media/backup", nullptr));
        ASSERT_TRUE(VersionFileList::noteRunAt(kSet, VersionFileList::folderLocation(away), nullptr));
    }
    void TearDown() override { WindowRegistry::clear(); }

    // The folder dialog the next call opens: Ok on the folder it shows, or on `folder`.
    static void okOnNextFolderDialog(const QString& folder = {}) {
        QTimer::singleShot(0, [folder] {
            auto* d = qobject_cast<frmLanAdd*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            if (!folder.isEmpty())
                d->txtFolderBackup->setText(folder);
            d->cmdOK->click();
        });
    }
    static void details(frmSettings* w, int row) {
        w->destinations->lvDestinations->setCurrentItem(w->destinations->lvDestinations->topLevelItem(row));
        okOnNextFolderDialog();
        w->destinations->cmdDestDetails_Click();
    }

    QTemporaryDir dir;
    QString there, away, added;
};

TEST_F(ChosenDiskNote, OkNotesTheDiskOfEachFolderChosenAndKeepsWhatItKnowsOfAFolderAway) {
    ScriptedMessageBoxes boxes; // the offer to create the folder that is away: No, its default
    QTimer::singleShot(0, [this] {
        auto* w = qobject_cast<frmSettings*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        details(w, 0);
        details(w, 1);
        okOnNextFolderDialog(added);
        w->destinations->mnuLocalLANFolder_Click();
        w->cmdOK->click();
    });
    EXPECT_TRUE(WindowRegistry::open("frmSettings", {{"modal", true}}).toBool());
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_TRUE(boxes.asked[0].text.startsWith(away + " is not there. Create it now?"));
    EXPECT_FALSE(QFileInfo::exists(away));

    EXPECT_EQ(DestinationDisk::noted(kSet, there), DestinationDisk::mountRootOf(there));
    EXPECT_EQ(DestinationDisk::noted(kSet, added), DestinationDisk::mountRootOf(dir.filePath("new")));
    EXPECT_EQ(DestinationDisk::noted(kSet, away), "/media/backup");
    EXPECT_EQ(EditorTest::parseSet(kSet).set.DestCount, 3);
}

TEST_F(ChosenDiskNote, CancelNotesNothing) {
    QTimer::singleShot(0, [this] {
        auto* w = qobject_cast<frmSettings*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        details(w, 0);
        okOnNextFolderDialog(added);
        w->destinations->mnuLocalLANFolder_Click();
        w->cmdCancel->click();
    });
    WindowRegistry::open("frmSettings", {{"modal", true}});
    EXPECT_EQ(DestinationDisk::noted(kSet, there), "/media/old");
    EXPECT_EQ(DestinationDisk::noted(kSet, added), "");
}

} // namespace chosen_disk_note
