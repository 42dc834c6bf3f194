#pragma once
#include "core/modLanguageControls.h"
#include "mainwindow/MainWindowView.h"

#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class QTreeWidget;
class SkinLabel;
class frmMain;

// The main window: the button strip, the set list, the file pane, the menus, the hidden
// toolbar, the status bar and the tray icon. It draws what its logic (frmMain) holds and
// hands the user's actions to it.
class frmMainWindow : public QMainWindow, public MainWindowView, public TranslatableControlList {
    Q_OBJECT
public:
    // arguments: the command line without the program's name.
    explicit frmMainWindow(const QStringList& arguments = {}, QWidget* parent = nullptr);
    ~frmMainWindow() override;

    frmMain& logic() { return *logic_; }
    // The main window while one exists.
    static frmMainWindow* current();

    // The load, then what the splash's hand-over does: a hidden start ends in the tray,
    // any other window is shown.
    void loadAndShow();

    // How the process ends (the exit sequence's last step). Tests replace it.
    static void setProcessEnd(std::function<void()> end);
    // Whether the desktop has a system tray; without a value the desktop is asked. Tests
    // on a platform without a tray say there is one.
    static void setSystemTrayAvailable(std::optional<bool> available);

    // --- MainWindowView ---
    TranslatableWindow& translatable() override { return *this; }
    void applyFormIcon() override;
    bool isWindowVisible() const override { return isVisible(); }
    void setWindowVisible(bool visible) override;
    int windowState() const override;
    void setWindowState(int state) override;
    void activateWindow() override;
    void setCaption(const QString& caption) override { setWindowTitle(caption); }
    void centreRaised() override;
    void focusSetList() override;
    void applySkin() override;
    bool otherWindowVisible() const override;
    int columnWidthTwips(int column) const override;
    void setColumnWidthTwips(int column, int twips) override;
    bool trayModify(const QString& tip) override;
    bool trayAdd(const QString& tip) override;
    void trayRemove() override;
    bool systemTrayAvailable() const override;
    void popupTrayMenu() override;
    void pumpOnce() override;
    void unloadWindows(const QStringList& names) override;
    void endProcess() override;

    // The controls (tests look at them).
    QToolButton* cmdNewItem = nullptr;
    QToolButton* cmdBackup = nullptr;
    QToolButton* cmdRestore = nullptr;
    QToolButton* cmdDelete = nullptr;
    QToolButton* cmdSettings = nullptr;
    QToolButton* cmdWebsite = nullptr;
    QTreeWidget* lstBackupSet = nullptr;
    QComboBox* imgCombo = nullptr;
    SkinLabel* lblBackupSet = nullptr;
    QToolButton* tlbUplevel = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QTreeWidget* lstBackupFiles = nullptr;
    QPushButton* Command1 = nullptr;
    QToolBar* tlbTools = nullptr;
    QLabel* statusPanel1 = nullptr;
    QMenu* mnuTray = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
    // Menu items by control name ("mnuFileExecute", "mnuToolsItem(2)", ...).
    QHash<QString, QAction*> menuItems;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildButtonStrip(QWidget* strip);
    void buildLists(QWidget* central);
    void buildMenus();
    void buildToolbar();
    void registerTranslatableControls();
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption, std::function<void()> slot,
                     const QKeySequence& shortcut = {});

    void drawSetList();
    void drawSetRow(int row);
    void drawSelection();
    void drawFilePane();
    void drawCommands();
    void drawLayout();
    QIcon paneIcon(const QString& key);

    std::unique_ptr<frmMain> logic_;
    QHash<QString, QIcon> paneIcons_;
    QHash<QString, QAbstractButton*> buttons_;
    QTimer trayClick_;
    bool shownOnce_ = false;
    bool paneDrawn_ = false;
    quint64 paneRevision_ = 0;
    bool syncing_ = false;
};
