#include "restore/frmSelectFilesLogic.h"

#include "core/Globals.h"
#include "core/SetFileIO.h"
#include "core/WindowRegistry.h"
#include "engine/run/BusyNotice.h"
#include "engine/schedule/RunScheduler.h"
#include "engine/search/BackupFileList.h"
#include "engine/versions/VersionReader.h"
#include "platform/MessageBox.h"
#include "restore/RestoreGlobals.h"
#include "restore/frmRestoringLogic.h"

bool frmSelectFilesLogic::readIndexFile(const QString& path, QStringList& paths) {
    paths.clear();
    BackupFileList::Reader reader(path);
    if (!reader.isOpen())
        return false;
    BackupFileList::Reader::Line line;
    while (reader.next(line))
        if (line.kind == BackupFileList::Reader::Kind::File)
            paths << line.path;
    return !reader.failed();
}

void frmSelectFilesLogic::Form_Load() {
    // A restore that still runs keeps its window, with its Pause and Cancel, in reach.
    if (frmRestoringLogic* restoring = frmRestoringLogic::current(); restoring && !restoring->running())
        restoring->hideWindow();
    rows.clear();
    // The set whose version was chosen, whatever set the main window has loaded since.
    // For an incremental version, every file of the set as it was at its run.
    QString path;
    QStringList paths;
    if (!VersionReader::offeredFiles(handOver(), paths, &path)) {
        MsgBox::show(QStringLiteral("The list of the files this set backed up could not be read:\n") + path,
                     MsgBox::vbExclamation, AppTitle);
        return;
    }
    for (const QString& p : paths)
        rows.append({p, false});
    cmdSelectAll_Click();
}

void frmSelectFilesLogic::cmdSelectAll_Click() {
    for (Row& row : rows)
        row.checked = true;
}

void frmSelectFilesLogic::cmdSelInv_Click() {
    for (Row& row : rows)
        row.checked = !row.checked;
}

bool frmSelectFilesLogic::cmdOK_Click() {
    // One run or restore at a time: this selection stays open until the other has ended.
    const bool restoring = RestoreState::running();
    if (BusyNotice::tell(
            BusyNotice::reason(!restoring && RunScheduler::runActive(), restoring),
            restoring ? QStringLiteral("Wait for it to end, or cancel it, before you start another one.")
                      : QStringLiteral("Start the restore once it has ended.")))
        return false;
    if (!SetFileIO::isValidSetName(setName)) {
        MsgBox::show(QStringLiteral("The backup set of this restore is not known. Choose the version again."),
                     MsgBox::vbExclamation, AppTitle);
        return false;
    }
    QStringList chosen;
    for (const Row& row : rows)
        if (row.checked)
            chosen << row.text;
    // A restore of nothing would fetch and unpack the version only to bring nothing back.
    if (chosen.isEmpty()) {
        MsgBox::show(rows.isEmpty()
                         ? QStringLiteral("There is no file to restore: the list of the files this "
                                          "version holds could not be read.")
                         : QStringLiteral("No file is chosen. Tick the files to restore, then press Ok."),
                     MsgBox::vbExclamation, AppTitle);
        return false;
    }
    QString error;
    const QString list = RestorePaths::restoreListPath(setName);
    if (!RestorePaths::writeRestoreList(list, chosen, &error)) {
        MsgBox::show(QStringLiteral("The restore list could not be written:\n") + error,
                     MsgBox::vbExclamation, AppTitle);
        return false;
    }
    // A new restore starts with no cancel pending: the Cancel or the countdown of an
    // earlier restore leaves the request set.
    ClearCancelRequested();
    // Show the restore window (its load clears the start flag), set the flag, hand the
    // values over, show it again and arm its start timer.
    WindowRegistry::open(QStringLiteral("frmRestoring"));
    RestoreStartRequested = -1;
    QVariantMap args = handOver().toArgs();
    args.insert(QStringLiteral("turnOnTimer"), true);
    WindowRegistry::open(QStringLiteral("frmRestoring"), args);
    return true;
}
