#pragma once
#include "core/MainWindowPort.h"
#include "engine/schedule/SchedulerPort.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/SetListRows.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>

class MainWindowView;
class RunScheduling;

// The main window's logic: start-up, the set list, the file pane, the set commands and
// their enabled states, the tray icon and the close and exit rules. It holds everything
// the window shows; the widget (MainWindowView) draws it and passes its events here. It
// is the main window the set loader (MainWindowPort) and the scheduler (SchedulerPort)
// work on, and it owns the scheduler: its due check runs from the window's creation.
// Rows of the set list are counted from 0 (-1: none).
class frmMain : public QObject, public MainWindowPort, public SchedulerPort {
    Q_OBJECT
public:
    // arguments: the command line without the program's name.
    explicit frmMain(MainWindowView& view, QStringList arguments = {}, QObject* parent = nullptr);
    ~frmMain() override;
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    // The main window while one exists (the set editors and the restore reach it here).
    static frmMain* current();

    // Flags through which the windows it opens report back: the wizard wrote a new set,
    // the set editor applied its changes.
    bool newItem = false;
    bool Modified = false;
    // Lets the next close request through without hiding to the tray.
    bool ExitRequested = false;
    // Whether the last mouse press on the set list was with the left button.
    bool LeftButtonDown = false;

    // --- start-up and layout ---
    // The window's load: language, folders, first log lines, set list, tray icon,
    // visibility, column widths, help at the first start, hidden start.
    void Form_Load();
    // The whole command line is "/silent".
    bool silentStart() const;
    // Resize: ends a hidden start and remembers the last state that was not minimised.
    void Form_Resize();

    // --- set list ---
    // Rebuilds the list from the set files and loads the selected set (row Id, or the
    // first row for -1). A set file that cannot be read is listed as an invalid file.
    // Raises a VbError only for a row Id beyond the last row.
    void LoadBackupSets(int Id) override;
    // The set loader on this window (bFromFile false): the named set, or the selected one.
    bool LoadBackup(const QString& name = {});
    int CurrentSetRow() const override { return currentSetRow_; }
    const QVector<SetListRow>& setRows() const { return rows_; }
    QString setListCell(int row, int subItem) const override;
    QString selectedSetName() const;

    void lstBackupSet_ItemClick(int row);
    void lstBackupSet_MouseDown(bool leftButton);
    // rowUnderPointer: the row under the release point, -1 for none.
    void lstBackupSet_MouseUp(int rowUnderPointer);
    void lstBackupSet_DblClick();

    // --- file pane ---
    const FilePane& filePane() const { return pane_; }
    bool filePaneVisible() const { return paneVisible_; }
    void lstBackupFiles_ColumnClick(int columnPosition);
    void cmdRefresh_Click();
    // The folder combo: its entries (key, text) and the selected one.
    struct ComboItem {
        QString key;
        QString text;
    };
    const QVector<ComboItem>& comboItems() const { return comboItems_; }
    void imgCombo_Click(int index);
    bool ListFolderContents(QString& folder);

    // --- commands ---
    // Enabled state of a command by control name ("cmdBackup", "mnuFileDelete", ...) or
    // toolbar key ("go", "restore", "delete", "settings").
    bool isEnabled(const QString& control) const;
    QString websiteCaption() const { return websiteCaption_; }
    QString statusText() const { return statusText_; }
    void setStatusText(const QString& text);
    bool toolbarVisible() const { return toolbarVisible_; }
    bool statusBarVisible() const { return statusBarVisible_; }
    bool isChecked(const QString& menuItem) const;

    void cmdNewItem_Click() { mnuFileNewItem_Click(); }
    void cmdBackup_Click() { mnuFileExecute_Click(); }
    void cmdRestore_Click();
    void cmdDelete_Click() { mnuFileDelete_Click(); }
    void cmdSettings_Click() { mnuProjectSettings_Click(); }
    void cmdWebsite_Click();
    void Command1_Click();
    void mnuFileNewItem_Click();
    void mnuFileExecute_Click();
    void mnuBackupAll_Click();
    void mnuFileRestore_Click() { cmdRestore_Click(); }
    void mnuFileDelete_Click();
    void mnuFileSettings_Click() { mnuProjectSettings_Click(); }
    void mnuProjectSettings_Click();
    void mnu_Pref_Click();
    void mnuToolsItem_Click(int Index);
    void mnuLanguagesItem_Click(int Index);
    void mnuHelpItem_Click(int Index);
    void mnuAboutItem_Click(int Index);
    void mnuHelpAbout_Click();
    void mnuViewToolbar_Click();
    void mnuViewStatusBar_Click();
    void mnuViewRefresh_Click();
    void mnuRunItem_Click(int Index) { (void)Index; }
    void tlbTools_ButtonClick(int Button);

    // --- tray, close and exit ---
    void tmrTrayIcon_Timer();
    int trayKeeperInterval() const { return tmrTrayIcon_.interval(); }
    // X: 15 times the mouse message of the tray icon's callback.
    void pctTray_MouseDown(int X);
    void mnuTrayOpen_Click();
    // Another start of the program asked for this one's window: it comes up as the tray
    // menu's Open brings it, also from the minimised state.
    void showRequested();
    void mnuTrayHide_Click();
    void mnuTrayClose_Click();
    void mnuFileExit_Click();
    // The close request; answers Cancel (true keeps the program running). UnloadMode 0
    // the close box, 1 an unload from code, 2 the end of the session, 3 a termination.
    bool Form_QueryUnload(int UnloadMode);
    // The exit sequence: column widths saved, windows unloaded, tray icon removed,
    // " closed" logged, the process ended.
    void Form_Unload();
    // A close request followed by the exit sequence when it goes through.
    void UnloadMainWindow(int UnloadMode = 1);

    // The windows the exit sequence unloads, in order.
    static const QStringList& ExitWindowNames();

    // --- the run side and the restore ---
    // The scheduler's run commands (the engine's scheduler unless a test puts another).
    void setRunScheduling(std::unique_ptr<RunScheduling> scheduling);
    RunScheduling* runScheduling() const { return scheduling_.get(); }
    // The restore tells whether it is running.
    void setRestoreRunningCheck(std::function<bool()> check) { restoreRunning_ = std::move(check); }
    bool restoreRunning() const override { return restoreRunning_ && restoreRunning_(); }
    // A run or a restore is active, or a load prunes versions: the loaded set stays as it
    // is.
    bool busy() const;
    // When busy, tells the user what holds the set and that `command` waits for its end
    // (a message box), and answers true: the command is refused.
    bool refusedWhileBusy(const QString& command);
    // Brings a running restore's window and its replace prompt back in front of this one.
    void keepRestoreInFront();
    // While a message of this window is shown over the restore's replace prompt, the
    // prompt's countdown waits (`held` true before it, false after).
    static void holdRestorePrompt(bool held);

    // --- SchedulerPort: the main window as the scheduler and the progress window see it ---
    MainWindowPort& mainWindow() override { return *this; }
    bool mainWindowVisible() const override;
    bool mainWindowMinimized() const override;
    void restoreMainWindowLastState() override;
    void minimizeAndHideMainWindow() override;

    // --- MainWindowPort ---
    int setListRowCount() const override { return static_cast<int>(rows_.size()); }
    int selectedSetRow() const override { return selected_; }
    QString setListRowText(int row) const override;
    void selectSetRow(int row) override;
    void SelectBackupSetByName(const QString& name) override;
    int findSetRow(const QString& name) const override;
    void setSetListCell(int row, int subItem, const QString& text) override;
    void setSetListRowRed(int row, bool red) override;
    void setSetListCellRed(int row, int subItem, bool red) override;
    void clearFilePane() override;
    void resetFilePaneFilterAndImages() override;
    void StickIconOntoListView(QString& strFile) override;
    void refreshFilePane() override;
    void showFilePane() override;
    void SaveFileListCache() override;
    void setToolButtonEnabled(const QString& key, bool enabled) override;
    bool toolButtonEnabled(const QString& key) const override;
    void SyncButtons() override;
    QString CalculateDate(QString& schedulerSection) override;
    void SyncVersions(QStringList& arrVersions, int& iKeep, int& iQuantity, QString& prjData) override;

signals:
    void setListReset();         // every row changed
    void setRowChanged(int row); // texts or colours of one row
    void setSelectionChanged();  // the selected row
    void filePaneChanged();      // rows, images, order or visibility of the pane
    void commandsChanged();      // enabled or checked states
    void captionsChanged();      // web-site button caption
    void statusTextChanged();    // first panel of the status bar
    void layoutChanged();        // toolbar or status bar shown or hidden

private:
    QString machineSetting(const QString& key, const QString& def) const;
    QString userSetting(const QString& key, const QString& def) const;
    // selectName: the row to select when listed (else Id's row, else the first).
    void rebuild(int Id, bool loadSelected, const QString& selectName = {});
    void reloadListForCommand();
    void setEnabled(const QString& control, bool enabled);
    void setAllSetCommands(bool enabled);
    // Where the window would hide (to the tray), it is minimised when there is no tray.
    void hideOrMinimize();
    // The set commands act on the selected row's set: loads it when another is loaded.
    void loadSelectedSet();
    void busyWatch_Timer();
    void openHelpWindow(bool fromMenu = false);
    void showReminder();
    // Ends the process: the active run or restore is cut off, every wait ends and nothing
    // new starts (ProcessEnding); then the window ends the process.
    void endProcess();

    MainWindowView& view_;
    QStringList arguments_;
    QVector<SetListRow> rows_;
    int selected_ = -1;
    int currentSetRow_ = -1;
    FilePane pane_;
    bool paneVisible_ = false;
    QVector<ComboItem> comboItems_;
    QHash<QString, bool> enabled_;
    QHash<QString, bool> checked_;
    bool toolbarVisible_ = false;
    bool statusBarVisible_ = true;
    QString websiteCaption_;
    QString statusText_;
    QTimer tmrTrayIcon_;
    // Looks, while a run or a restore is active, for its end, to load the set of a row
    // chosen meanwhile.
    QTimer busyWatch_;
    std::function<bool()> restoreRunning_;
    // The exit cut off a run or a restore: " closed" is logged once they have unwound.
    bool closedLineOwed_ = false;
    // Last, so the scheduler and its progress windows end before the rest of the window.
    std::unique_ptr<RunScheduling> scheduling_;
};
