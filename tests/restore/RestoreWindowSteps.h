#pragma once
// Steps of a restore through its real windows, as a user takes them: the file selection's
// Ok, the end of the run in the restore window, and the main window beside it.
#include "RestoreTestSupport.h"
#include "ShownWindow.h"
#include "core/BackupSet.h"
#include "core/DefaultMessages.h"
#include "core/WaitUntil.h"
#include "core/WindowRegistry.h"
#include "core/modGeneralWriteProject.h"
#include "core/modQuillet.h"
#include "core/modSettings.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/ui/frmMainWindow.h"
#include "restore/RestoreGlobals.h"
#include "restore/ui/frmRestoring.h"
#include "restore/ui/frmSelectFiles.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>

namespace RestoreTest {

// The shown window of class T once it is there, or null after `ms`.
template <class T> T* waitForWindow(int ms = 5000) {
    T* found = nullptr;
    waitUntil([&] { return (found = shownWindow<T>()) != nullptr; }, ms);
    return found;
}

// The file selection opened for the version in the local folder `version` of the set
// `setName` as the version list hands it over (restored to `target`, "" for the files' own
// places), and its Ok clicked: the restore window, or null (the failure says why).
inline QPointer<frmRestoring> restoreFromSelection(const QString& version, const QString& target = QString(),
                                                   const QString& setName = QStringLiteral("Daily")) {
    CancelRequested = false;
    if (!WindowRegistry::open("frmSelectFiles",
                              RestoreHandOver{"1", version, target, "0", "0", "", setName}.toArgs())
             .toBool()) {
        ADD_FAILURE() << "the file selection did not open";
        return nullptr;
    }
    auto* select = waitForWindow<frmSelectFiles>(20000);
    if (!select) {
        ADD_FAILURE() << "no file selection";
        return nullptr;
    }
    select->cmdOK->click();
    QPointer<frmRestoring> restoring = waitForWindow<frmRestoring>(20000);
    if (restoring.isNull())
        ADD_FAILURE() << "no restore window";
    return restoring;
}

// Whether the run of the restore window has started and ended within `ms` (which only
// guards against a run that never ends).
inline bool restoreEnds(const QPointer<frmRestoring>& restoring, int ms) {
    return waitUntil(
        [&] { return restoring && restoring->logic.runStarted() && !restoring->logic.running(); }, ms);
}

// The program's identity and messages, in English and without the help at the start, as
// the main window's load reads them.
inline void loadProgramInEnglish() {
    modQuillet::LoadProductIdentity();
    modLanguages::LoadDefaultMessages();
    modSettings::SaveUserSetting(AppProductName, "Settings", "Language", "English");
    modSettings::SaveUserSetting(AppProductName, "Settings", "showHelp", "0");
}

// The set "Daily" of the sources, full copies into the local folder `destFolder`, and its
// file list.
inline bool writeDailySet(const Sources& sources, const QString& destFolder) {
    BackupSet daily;
    daily.ItemName = "Daily";
    daily.Include = "*.*";
    daily.DestCount = 1;
    daily.RotationType = 1;
    daily.Destinations[1].Type = 1;
    daily.Destinations[1].LocalFolder = destFolder;
    return modGeneral::WriteProject(daily, paths(sources)) && writeFileList("Daily", sources);
}

// A click on the row of the set `name` in the main window's list; false when it lists no
// such set.
inline bool clickSetRow(frmMainWindow& main, const QString& name) {
    QTreeWidget* list = main.lstBackupSet;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        if (list->topLevelItem(r)->text(0) != name)
            continue;
        const QPoint row = list->visualItemRect(list->topLevelItem(r)).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, row, list->viewport()->mapToGlobal(row), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &event);
        }
        return true;
    }
    return false;
}

// The main window as the program shows it, wired to the restore as the program wires it,
// with the set "Daily" selected by a click on its row; null when it lists another number
// of sets than `listed` (the failure says so).
inline std::unique_ptr<frmMainWindow> mainWindowWithTheSetClicked(int listed = 1) {
    auto main = std::make_unique<frmMainWindow>();
    main->loadAndShow();
    main->logic().setRestoreRunningCheck([] { return RestoreState::running(); });
    if (main->lstBackupSet->topLevelItemCount() != listed) {
        ADD_FAILURE() << "the main window lists " << main->lstBackupSet->topLevelItemCount() << " sets, not "
                      << listed;
        return nullptr;
    }
    if (!clickSetRow(*main, QStringLiteral("Daily"))) {
        ADD_FAILURE() << "the main window lists no set Daily";
        return nullptr;
    }
    return main;
}

} // namespace RestoreTest
