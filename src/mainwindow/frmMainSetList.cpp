// The set list and the file pane of the main window.
#include "mainwindow/frmMain.h"

#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/SetFileIO.h"
#include "core/UnsavedStatus.h"
#include "core/VbError.h"
#include "core/VersionFileList.h"
#include "core/clsLanguages.h"
#include "core/frmMainLoadBackup.h"
#include "core/modEncryptText.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "engine/schedule/RunScheduler.h"
#include "mainwindow/RestorePromptHeld.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>

namespace {
bool validRow(int row, qsizetype count) {
    return row >= 0 && row < count;
}
} // namespace

// --- rows ---

QString frmMain::setListRowText(int row) const {
    return validRow(row, rows_.size()) ? rows_[row].text : QString();
}

QString frmMain::setListCell(int row, int subItem) const {
    if (!validRow(row, rows_.size()) || subItem < 1 || subItem > SetListRow::kCells)
        return {};
    return rows_[row].cells[static_cast<size_t>(subItem)];
}

QString frmMain::selectedSetName() const {
    return setListRowText(selected_);
}

void frmMain::selectSetRow(int row) {
    selected_ = validRow(row, rows_.size()) ? row : -1;
    emit setSelectionChanged();
}

void frmMain::SelectBackupSetByName(const QString& name) {
    const int row = findSetRow(name);
    if (row < 0)
        return;
    selected_ = row;
    currentSetRow_ = row;
    emit setSelectionChanged();
}

int frmMain::findSetRow(const QString& name) const {
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].text == name)
            return i;
    return -1;
}

void frmMain::setSetListCell(int row, int subItem, const QString& text) {
    if (!validRow(row, rows_.size()) || subItem < 1 || subItem > SetListRow::kCells)
        return;
    rows_[row].cells[static_cast<size_t>(subItem)] = text;
    emit setRowChanged(row);
}

void frmMain::setSetListRowRed(int row, bool red) {
    if (!validRow(row, rows_.size()))
        return;
    rows_[row].red = red;
    emit setRowChanged(row);
}

void frmMain::setSetListCellRed(int row, int subItem, bool red) {
    if (!validRow(row, rows_.size()) || subItem < 1 || subItem > SetListRow::kCells)
        return;
    rows_[row].cellRed[static_cast<size_t>(subItem)] = red;
    emit setRowChanged(row);
}

// --- rebuild and load ---

void frmMain::LoadBackupSets(int Id) {
    rebuild(Id, true);
}

void frmMain::rebuild(int Id, bool loadSelected, const QString& selectName) {
    rows_.clear();
    selected_ = -1;
    pane_.clearRows();

    // A set file renamed outside the program takes its new name before the list shows it
    // (not while a run or a restore works on a set).
    if (!busy())
        SetLoader::TakeUpRenamedSets();
    const QDateTime now = Clock::now();
    for (const QString& fileName : SetListRows::SetFileNames()) {
        // A set file that cannot be read is listed as an invalid file and the other sets
        // are listed all the same, so one damaged file never hides the rest.
        try {
            const SetFileIO::ReadResult r =
                SetFileIO::readText(QDir(AppPaths::dataFolder()).filePath(fileName));
            if (!r.ok)
                throw VbError(r.errorNumber, r.error);
            rows_.append(SetListRows::ReadRow(fileName, modEncrypt::DecryptText(r.text), now,
                                              !RunScheduler::minuteChecked(now)));
        } catch (...) {
            modErrHandler::ErrorInCaught(QStringLiteral("frmMain.LoadBackupSets(Id)"), {Id});
            rows_.append(SetListRows::InvalidRow(fileName));
        }
        // A run whose outcome its set file could not take: the row says that outcome, not
        // the one before it that the file still holds.
        SetListRow& row = rows_.last();
        const QString unsaved = UnsavedStatus::of(row.text);
        if (!unsaved.isEmpty()) {
            row.cells[5] = unsaved;
            row.red = true;
        }
    }
    emit setListReset();

    if (Id > -1) {
        if (Id >= rows_.size()) {
            emit filePaneChanged();
            throw VbError(35600, QStringLiteral("Index out of bounds"));
        }
        selected_ = Id;
    }
    if (!selectName.isEmpty() && findSetRow(selectName) >= 0)
        selected_ = findSetRow(selectName);

    if (!rows_.isEmpty()) {
        if (selected_ < 0)
            selected_ = 0;
        emit setSelectionChanged();
        if (loadSelected) {
            try {
                LoadBackup();
            } catch (...) {
                // The loader has marked the row as an invalid file and switched the set's
                // commands off; such a set can still be deleted, as after a click on it.
                modErrHandler::ErrorInCaught(QStringLiteral("frmMain.LoadBackupSets(Id)"), {Id});
                setToolButtonEnabled(QStringLiteral("delete"), true);
                SyncButtons();
            }
        }
        currentSetRow_ = selected_;
    } else {
        paneVisible_ = false;
    }
    emit filePaneChanged();
}

void frmMain::reloadListForCommand() {
    // While a run or a restore is active the list is rebuilt but its set stays loaded.
    rebuild(-1, !busy());
}

bool frmMain::LoadBackup(const QString& name) {
    return SetLoader::LoadBackup(*this, name);
}

void frmMain::loadSelectedSet() {
    if (busy() || selected_ < 0 || LoadedSet.ItemName == selectedSetName())
        return;
    try {
        LoadBackup();
        currentSetRow_ = selected_;
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.lstBackupSet_ItemClick(Item)"), {selected_});
        currentSetRow_ = SelectedSetIndex;
    }
}

void frmMain::busyWatch_Timer() {
    if (busy())
        return;
    busyWatch_.stop();
    loadSelectedSet();
}

// --- the list's events ---

void frmMain::lstBackupSet_ItemClick(int row) {
    if (!validRow(row, rows_.size()))
        return;
    selected_ = row;
    if (busy()) {
        // The active run or restore keeps its set; the chosen one is loaded at its end.
        currentSetRow_ = row;
        busyWatch_.start();
        return;
    }
    try {
        LoadBackup();
        currentSetRow_ = row;
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.lstBackupSet_ItemClick(Item)"), {row});
        currentSetRow_ = SelectedSetIndex;
    }
}

void frmMain::lstBackupSet_MouseDown(bool leftButton) {
    LeftButtonDown = leftButton;
}

void frmMain::lstBackupSet_MouseUp(int rowUnderPointer) {
    if (!validRow(rowUnderPointer, rows_.size())) {
        selected_ = -1;
        emit setSelectionChanged();
        setAllSetCommands(false);
        for (const char* menu :
             {"mnuFileDelete", "mnuFileSettings", "mnuFileRestore", "mnuFileExecute", "mnuBackupAll"})
            setEnabled(QLatin1String(menu), false);
    } else if (LoadedSet.InvalidFile) {
        setAllSetCommands(false);
        for (const char* menu : {"mnuFileSettings", "mnuFileRestore", "mnuFileExecute", "mnuBackupAll"})
            setEnabled(QLatin1String(menu), false);
        setEnabled(QStringLiteral("delete"), true);
        setEnabled(QStringLiteral("cmdDelete"), true);
        setEnabled(QStringLiteral("mnuFileDelete"), true);
    } else {
        setAllSetCommands(true);
        for (const char* menu :
             {"mnuFileDelete", "mnuFileSettings", "mnuFileRestore", "mnuFileExecute", "mnuBackupAll"})
            setEnabled(QLatin1String(menu), true);
        setEnabled(QStringLiteral("restore"), LoadedSet.Ran);
        setEnabled(QStringLiteral("cmdRestore"), LoadedSet.Ran);
    }
    SyncButtons();
}

void frmMain::lstBackupSet_DblClick() {
    if (LeftButtonDown && isEnabled(QStringLiteral("mnuProjectSettings")))
        mnuProjectSettings_Click();
}

// --- deleting a set ---

void frmMain::mnuFileDelete_Click() {
    if (!validRow(selected_, rows_.size()))
        return;
    const QString name = rows_[selected_].text;
    // The set a run or a restore works on is not deleted under it.
    if (name == LoadedSet.ItemName && refusedWhileBusy(QStringLiteral("Delete the set once it has ended.")))
        return;

    QString question = Languages.getMessages(QStringLiteral("MSG_CONFIRM_DELETION"));
    question.replace(QStringLiteral("<filename>"), name, Qt::CaseSensitive);
    int answer = MsgBox::vbNo;
    {
        const RestorePromptHeld held(*this);
        answer = MsgBox::show(question, MsgBox::vbYesNo | MsgBox::vbExclamation | MsgBox::vbDefaultButton2,
                              AppTitle);
    }
    if (answer != MsgBox::vbYes)
        return;
    // The question let events through: a run or a restore of the set may have begun.
    if (name == LoadedSet.ItemName && refusedWhileBusy(QStringLiteral("Delete the set once it has ended.")))
        return;

    // The set file goes with the copy that its last save kept.
    for (const char* extension : {".tvx", ".tvx.bak", ".tvq", ".lst", ".inc", ".ahead"}) {
        try {
            const QString path = SetFileIO::pathInData(name, QLatin1String(extension));
            if (QFile::exists(path))
                QFile::remove(path);
        } catch (...) {
            // a name that cannot be a file name has no files to delete
        }
    }
    for (const QString& list : VersionFileList::allOf(name))
        QFile::remove(list);
    setAllSetCommands(false);
    SyncButtons();
    try {
        reloadListForCommand();
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.mnuFileDelete_Click"));
    }
}

// --- file pane ---

void frmMain::clearFilePane() {
    pane_.clearRows();
    emit filePaneChanged();
}

void frmMain::resetFilePaneFilterAndImages() {
    comboItems_ = {ComboItem{QStringLiteral("*.*"), QStringLiteral("(All files)")}};
    pane_.clearImages();
    emit filePaneChanged();
}

void frmMain::StickIconOntoListView(QString& strFile) {
    pane_.StickIconOntoListView(strFile);
}

void frmMain::refreshFilePane() {
    emit filePaneChanged();
}

void frmMain::showFilePane() {
    paneVisible_ = true;
    emit filePaneChanged();
}

void frmMain::SaveFileListCache() {
    try {
        const QString path = SetFileIO::pathInData(selectedSetName(), QStringLiteral(".tvq"));
        QString why;
        // The cache only spares a rebuild: a failed write keeps the earlier cache and is
        // logged with its reason.
        if (!SetFileIO::writeAtomically(path, pane_.cacheText().toUtf8(), &why))
            modGeneral::LogEvent(QStringLiteral("Could not write the file list cache: ") + why);
    } catch (...) {
        // no selected set, or a name that cannot be a file name: no cache
    }
}

void frmMain::lstBackupFiles_ColumnClick(int columnPosition) {
    try {
        pane_.ColumnClick(columnPosition);
        emit filePaneChanged();
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.lstBackupFiles_ColumnClick(ColumnHeader)"),
                                     {columnPosition});
    }
}

void frmMain::cmdRefresh_Click() {
    // The loader may prune the set's old versions: not while a run, a restore or a pruning
    // works, and the user is told why nothing happens.
    if (refusedWhileBusy(QStringLiteral("Refresh the list once it has ended.")))
        return;
    try {
        LoadBackup();
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.cmdRefresh_Click"));
    }
}

void frmMain::imgCombo_Click(int index) {
    try {
        if (index == 0) {
            if (!busy())
                LoadBackup();
        } else if (index > 0 && index < comboItems_.size()) {
            QString folder = comboItems_[index].text;
            ListFolderContents(folder);
        }
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.imgCombo_Click"));
    }
}

bool frmMain::ListFolderContents(QString& folder) {
    pane_.clearRows();
    if (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
        folder.chop(1);
    pane_.clearImages();
    const QDir dir(folder.trimmed());
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
        QString entry = (folder + QLatin1Char('/') + name).trimmed();
        pane_.StickIconOntoListView(entry);
    }
    emit filePaneChanged();
    return true;
}
