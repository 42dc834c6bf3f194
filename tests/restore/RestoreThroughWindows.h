#pragma once
// A restore as a user clicks it through the windows the main window's Restore opens.
#include "../engine/RunTestSupport.h"
#include "ShownWindow.h"
#include "core/WaitUntil.h"
#include "core/WindowRegistry.h"
#include "restore/ui/frmRestoreToNew.h"
#include "restore/ui/frmRestoring.h"
#include "restore/ui/frmSelectFiles.h"
#include "restore/ui/frmVersions.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace RestoreTest {

// Restores row `row` of the set's version list into `target` the way a user clicks it:
// Restore opens the version list, "Restore to New Location", the folder, the file
// selection with every file ticked, Ok. Gives the files the selection offered, sorted, and
// the restore window's text at its end in `shown`. The list must show `rows` versions
// (any number when `rows` is negative). `kept`: what the version list shows below itself
// for the row, why its version is kept beyond the number to keep ("" for nothing).
inline QStringList restoreThroughWindows(RunTest::TestMainWindow& main, const QString& set, int row, int rows,
                                         const QString& target, QString* shown, QString* kept = nullptr) {
    QStringList offered;
    if (!SetLoader::LoadBackup(main, set)) {
        ADD_FAILURE() << "the set did not load";
        return offered;
    }
    CancelRequested = false;
    WindowRegistry::open("frmVersions", {{"setName", set}});
    auto* versions = shownWindow<frmVersions>();
    if (!versions || versions->lvArchives->topLevelItemCount() <= row ||
        (rows >= 0 && versions->lvArchives->topLevelItemCount() != rows)) {
        ADD_FAILURE() << "the version list does not show " << (rows >= 0 ? rows : row + 1) << " versions but "
                      << (versions ? versions->lvArchives->topLevelItemCount() : 0);
        return offered;
    }
    versions->lvArchives->setCurrentItem(versions->lvArchives->topLevelItem(row));
    if (kept)
        *kept = versions->lblKept->isVisible() ? versions->lblKept->text() : QString();
    versions->cmdRestoreToNewLocation->click();
    auto* folder = shownWindow<frmRestoreToNew>();
    if (!folder) {
        ADD_FAILURE() << "no target-folder dialog";
        return offered;
    }
    folder->txtnewFolder->setText(target);
    folder->cmdOK->click();
    auto* select = shownWindow<frmSelectFiles>();
    if (!select) {
        ADD_FAILURE() << "no file selection";
        return offered;
    }
    for (int r = 0; r < select->List1->topLevelItemCount(); ++r) {
        EXPECT_EQ(select->List1->topLevelItem(r)->checkState(0), Qt::Checked);
        offered << select->List1->topLevelItem(r)->text(0);
    }
    offered.sort();
    select->cmdOK->click();
    auto* restoring = shownWindow<frmRestoring>();
    if (!restoring) {
        ADD_FAILURE() << "no restore window";
        return offered;
    }
    EXPECT_TRUE(
        waitUntil([&] { return restoring->logic.runStarted() && !restoring->logic.running(); }, 60000));
    *shown = restoring->lblStatus->toPlainText();
    restoring->cmdClose->click();
    return offered;
}

} // namespace RestoreTest
