/*
 * Builds the main window's widgets, menus, toolbar and tray icon, and wires them to the frmMain
 * logic object, which it owns and creates last in the constructor. User actions go one way, as
 * calls to the logic's handlers. The logic's signals come back as draw methods that copy its state
 * into the widgets: set rows, selection, file pane, enabled and checked commands, and layout. The
 * window also acts as the logic's view, answering calls about window state, the tray, column
 * widths and ending the process. A file-scope pointer records the latest window for current(), and
 * two replaceable statics stand in for the process end and the tray availability check.
 */
#include "mainwindow/ui/frmMainWindow.h"

#include "controls/ui/SkinLabel.h"
#include "controls/ui/modSkin.h"
#include "core/Globals.h"
#include "core/ui/LanguageBinding.h"
#include "core/ui/modIcon.h"
#include "mainwindow/MainWindowGlobals.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/ui/MainWindowPictures.h"
#include "mainwindow/ui/frmStillRunning.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using MainWindowPictures::pixelsToTwips;
using MainWindowPictures::twipsToPixels;

namespace {

// Points to the most recently constructed window; the destructor clears it only if it still points
// at that window.
frmMainWindow* currentWindow = nullptr;

// The end of the process: the main loop is told to end. The run or restore still under
// way (inside a timer of that loop) has been cancelled and finds every wait ended, so it
// unwinds at once, taking its temporaries with it; then the loop returns from exec().
void defaultProcessEnd() {
    BeginProcessEnd();
    QCoreApplication::exit(0);
}

// Empty by default, so the toolkit's own tray check is used; setSystemTrayAvailable fills or
// empties it.
std::optional<bool>& trayAvailableOverride() {
    static std::optional<bool> available;
    return available;
}

bool trayAvailable() {
    const std::optional<bool>& available = trayAvailableOverride();
    return available ? *available : QSystemTrayIcon::isSystemTrayAvailable();
}

// A function-local static, so the default is in place before the first call; setProcessEnd
// replaces it.
std::function<void()>& processEnd() {
    static std::function<void()> end = defaultProcessEnd;
    return end;
}

// Eight headings, and their count sets the set list's column count. Column 0 holds a row's text
// and the other columns take the row's cells.
const QStringList kSetColumns = {
    QStringLiteral("Item name"),     QStringLiteral("Item type"),     QStringLiteral("Last run time"),
    QStringLiteral("Next run time"), QStringLiteral("Next location"), QStringLiteral("Status"),
    QStringLiteral("Creation time"), QStringLiteral("Duration"),
};

const QColor kRed(255, 0, 0);

// Strip buttons show bold text under a 32-pixel icon and keep their frame drawn at all times, not
// only on hover.
QToolButton* stripButton(QWidget* parent, const QString& name, const QString& caption, const QIcon& icon) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(icon);
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(false);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

} // namespace

frmMainWindow::frmMainWindow(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), TranslatableControlList(QStringLiteral("frmMain")) {
    // Recorded before the logic is built, so anything that asks current() during construction
    // finds this window.
    currentWindow = this;
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(AppTitle.isEmpty() ? AppProductName : AppTitle);
    // 13635 by 9990 twips, which is 909 by 666 pixels at 96 DPI.
    resize(twipsToPixels(this, 13635), twipsToPixels(this, 9990));

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(4, 0, 4, 4);
    column->setSpacing(4);

    auto* strip = new QWidget(central);
    strip->setObjectName(QStringLiteral("Picture1"));
    buildButtonStrip(strip);
    column->addWidget(strip);
    buildLists(central);
    setCentralWidget(central);

    statusPanel1 = new QLabel(this);
    statusPanel1->setObjectName(QStringLiteral("StatusBar1Panel1"));
    statusPanel1->setTextFormat(Qt::PlainText);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(statusPanel1, 1);

    buildMenus();
    buildToolbar();

    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setContextMenu(mnuTray);
    // The tray's clicks reach the logic as the mouse messages of the tray callback (15
    // times the message number); the right button's menu comes with the icon itself. A
    // single click waits out the double-click time, so the menu it pops up does not eat
    // the second click of a double click.
    trayClick_.setSingleShot(true);
    trayClick_.setInterval(QApplication::doubleClickInterval());
    connect(&trayClick_, &QTimer::timeout, this, [this] { logic_->pctTray_MouseDown(514 * 15); });
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            trayClick_.start();
        } else if (reason == QSystemTrayIcon::DoubleClick) {
            // Stopping the pending single click means a double click reaches the logic only as the
            // double-click message.
            trayClick_.stop();
            logic_->pctTray_MouseDown(515 * 15);
        }
    });

    // Runs after the strip, lists and menus exist, because it binds those same widgets and
    // actions.
    registerTranslatableControls();

    // Every widget exists before the logic is built. The lambdas connected above read logic_ only
    // when a signal fires, which cannot happen before this line.
    logic_ = std::make_unique<frmMain>(*this, arguments);
    connect(logic_.get(), &frmMain::setListReset, this, &frmMainWindow::drawSetList);
    connect(logic_.get(), &frmMain::setRowChanged, this, &frmMainWindow::drawSetRow);
    connect(logic_.get(), &frmMain::setSelectionChanged, this, &frmMainWindow::drawSelection);
    connect(logic_.get(), &frmMain::filePaneChanged, this, &frmMainWindow::drawFilePane);
    connect(logic_.get(), &frmMain::commandsChanged, this, &frmMainWindow::drawCommands);
    connect(logic_.get(), &frmMain::captionsChanged, this,
            [this] { cmdWebsite->setText(logic_->websiteCaption()); });
    connect(logic_.get(), &frmMain::statusTextChanged, this,
            [this] { statusPanel1->setText(logic_->statusText()); });
    connect(logic_.get(), &frmMain::layoutChanged, this, &frmMainWindow::drawLayout);
    // The first draw is made directly, because any signals frmMain emitted while it was being
    // built were not yet connected.
    drawCommands();
    drawLayout();
    drawFilePane();
}

frmMainWindow::~frmMainWindow() {
    if (currentWindow == this)
        currentWindow = nullptr;
}

frmMainWindow* frmMainWindow::current() {
    return currentWindow;
}

void frmMainWindow::setProcessEnd(std::function<void()> end) {
    // A null function restores the default rather than leaving the slot empty, so endProcess
    // always has something to call.
    processEnd() = end ? std::move(end) : std::function<void()>(defaultProcessEnd);
}

void frmMainWindow::setSystemTrayAvailable(std::optional<bool> available) {
    trayAvailableOverride() = available;
}

void frmMainWindow::buildButtonStrip(QWidget* strip) {
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(6);
    cmdNewItem = stripButton(strip, QStringLiteral("cmdNewItem"), QStringLiteral("New Item"),
                             MainWindowPictures::picture(QStringLiteral("newitem"), QStyle::SP_FileIcon));
    cmdBackup =
        stripButton(strip, QStringLiteral("cmdBackup"), QStringLiteral("Backup"),
                    MainWindowPictures::picture(QStringLiteral("backup"), QStyle::SP_DialogSaveButton));
    cmdRestore =
        stripButton(strip, QStringLiteral("cmdRestore"), QStringLiteral("Restore"),
                    MainWindowPictures::picture(QStringLiteral("restore"), QStyle::SP_BrowserReload));
    cmdDelete = stripButton(strip, QStringLiteral("cmdDelete"), QStringLiteral("Delete"),
                            MainWindowPictures::picture(QStringLiteral("delete"), QStyle::SP_TrashIcon));
    cmdSettings = stripButton(
        strip, QStringLiteral("cmdSettings"), QStringLiteral("Settings"),
        MainWindowPictures::picture(QStringLiteral("settings"), QStyle::SP_FileDialogDetailedView));
    cmdWebsite = stripButton(strip, QStringLiteral("cmdWebsite"), QString(),
                             MainWindowPictures::picture(QStringLiteral("website"), QStyle::SP_DriveNetIcon));
    // 1335 by 975 twips is 89 by 65 pixels at 96 DPI. The web-site button is at least 2775 twips
    // (185 pixels) wide and takes the row's spare width.
    const int w = twipsToPixels(this, 1335);
    const int h = twipsToPixels(this, 975);
    for (QToolButton* b : {cmdNewItem, cmdBackup, cmdRestore, cmdDelete, cmdSettings}) {
        b->setMinimumSize(w, h);
        row->addWidget(b);
    }
    cmdWebsite->setMinimumSize(twipsToPixels(this, 2775), h);
    cmdWebsite->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(cmdWebsite, 1);

    // drawCommands walks this map and asks the logic, by each name, whether that button is
    // enabled.
    buttons_ = {{QStringLiteral("cmdNewItem"), cmdNewItem},   {QStringLiteral("cmdBackup"), cmdBackup},
                {QStringLiteral("cmdRestore"), cmdRestore},   {QStringLiteral("cmdDelete"), cmdDelete},
                {QStringLiteral("cmdSettings"), cmdSettings}, {QStringLiteral("cmdWebsite"), cmdWebsite}};
    connect(cmdNewItem, &QToolButton::clicked, this, [this] { logic_->cmdNewItem_Click(); });
    connect(cmdBackup, &QToolButton::clicked, this, [this] { logic_->cmdBackup_Click(); });
    connect(cmdRestore, &QToolButton::clicked, this, [this] { logic_->cmdRestore_Click(); });
    connect(cmdDelete, &QToolButton::clicked, this, [this] { logic_->cmdDelete_Click(); });
    connect(cmdSettings, &QToolButton::clicked, this, [this] { logic_->cmdSettings_Click(); });
    connect(cmdWebsite, &QToolButton::clicked, this, [this] { logic_->cmdWebsite_Click(); });
}

void frmMainWindow::buildLists(QWidget* central) {
    // The cast relies on the central widget's layout being the QVBoxLayout made in the
    // constructor.
    auto* column = static_cast<QVBoxLayout*>(central->layout());

    lstBackupSet = new QTreeWidget(central);
    lstBackupSet->setObjectName(QStringLiteral("lstBackupSet"));
    lstBackupSet->setColumnCount(static_cast<int>(kSetColumns.size()));
    lstBackupSet->setHeaderLabels(kSetColumns);
    lstBackupSet->setRootIsDecorated(false);
    lstBackupSet->setUniformRowHeights(true);
    lstBackupSet->setSelectionMode(QAbstractItemView::SingleSelection);
    lstBackupSet->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstBackupSet->setAllColumnsShowFocus(true);
    lstBackupSet->header()->setStretchLastSection(false);
    lstBackupSet->header()->setSectionsMovable(false);
    // Each column starts at 2500 twips, which is 167 pixels at 96 DPI.
    for (int c = 0; c < kSetColumns.size(); ++c)
        lstBackupSet->setColumnWidth(c, twipsToPixels(this, 2500));
    // Filtering the viewport, not the tree, is what brings mouse events inside the rows to
    // eventFilter.
    lstBackupSet->viewport()->installEventFilter(this);
    column->addWidget(lstBackupSet, 1);

    // A keyboard change of the row chooses it as a click does; mouse presses come
    // through the event filter.
    connect(lstBackupSet, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // syncing_ screens out changes made by the draw methods. A change made while a mouse
        // button is down is left to itemPressed, so one click is not reported twice.
        if (syncing_ || QApplication::mouseButtons() != Qt::NoButton || !item)
            return;
        logic_->lstBackupSet_ItemClick(lstBackupSet->indexOfTopLevelItem(item));
    });
    connect(lstBackupSet, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item) {
        if (!syncing_ && item)
            logic_->lstBackupSet_ItemClick(lstBackupSet->indexOfTopLevelItem(item));
    });

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    imgCombo = new QComboBox(central);
    imgCombo->setObjectName(QStringLiteral("imgCombo"));
    // The combo, the up-level button and the refresh button all start hidden.
    imgCombo->setVisible(false);
    lblBackupSet =
        new SkinLabel(QStringLiteral("Files and folders in the currently selected backup set:"), central);
    lblBackupSet->setObjectName(QStringLiteral("lblBackupSet"));
    QFont bold = lblBackupSet->font();
    bold.setBold(true);
    lblBackupSet->setFont(bold);
    tlbUplevel = new QToolButton(central);
    tlbUplevel->setObjectName(QStringLiteral("tlbUplevel"));
    tlbUplevel->setToolTip(QStringLiteral("Up one level"));
    tlbUplevel->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    tlbUplevel->setVisible(false);
    cmdRefresh = new QPushButton(QStringLiteral("Refresh"), central);
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    cmdRefresh->setIcon(MainWindowPictures::picture(QStringLiteral("refresh"), QStyle::SP_BrowserReload));
    cmdRefresh->setFont(bold);
    cmdRefresh->setVisible(false);
    row->addWidget(imgCombo);
    row->addWidget(lblBackupSet, 1);
    row->addWidget(tlbUplevel);
    row->addWidget(cmdRefresh);
    column->addLayout(row);
    connect(imgCombo, &QComboBox::activated, this, [this](int index) { logic_->imgCombo_Click(index); });
    connect(cmdRefresh, &QPushButton::clicked, this, [this] { logic_->cmdRefresh_Click(); });

    lstBackupFiles = new QTreeWidget(central);
    lstBackupFiles->setObjectName(QStringLiteral("lstBackupFiles"));
    lstBackupFiles->setColumnCount(1);
    lstBackupFiles->setHeaderLabels({QStringLiteral("File name")});
    lstBackupFiles->setRootIsDecorated(false);
    lstBackupFiles->setUniformRowHeights(true);
    lstBackupFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstBackupFiles->header()->setSectionsClickable(true);
    lstBackupFiles->header()->setSortIndicatorShown(false);
    column->addWidget(lstBackupFiles, 1);
    connect(lstBackupFiles->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { logic_->lstBackupFiles_ColumnClick(section + 1); });

    Command1 = new QPushButton(QStringLiteral("Command1"), central);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setVisible(false);
    connect(Command1, &QPushButton::clicked, this, [this] { logic_->Command1_Click(); });
}

QAction* frmMainWindow::addItem(QMenu* menu, const QString& name, const QString& caption,
                                std::function<void()> slot, const QKeySequence& shortcut) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    if (slot)
        connect(a, &QAction::triggered, this, [slot] { slot(); });
    menuItems.insert(name, a);
    return a;
}

void frmMainWindow::buildMenus() {
    auto go = [this](void (frmMain::*member)()) { return [this, member] { (logic_.get()->*member)(); }; };
    auto goIndex = [this](void (frmMain::*member)(int), int index) {
        return [this, member, index] { (logic_.get()->*member)(index); };
    };

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    addItem(file, QStringLiteral("mnuFileNewItem"), QStringLiteral("&New Item..."),
            go(&frmMain::mnuFileNewItem_Click), QKeySequence(Qt::CTRL | Qt::Key_N));
    file->addSeparator();
    addItem(file, QStringLiteral("mnuFileExecute"), QStringLiteral("&Backup"),
            go(&frmMain::mnuFileExecute_Click), QKeySequence(Qt::CTRL | Qt::Key_F5));
    addItem(file, QStringLiteral("mnuBackupAll"), QStringLiteral("Backup &All"),
            go(&frmMain::mnuBackupAll_Click));
    addItem(file, QStringLiteral("mnuFileRestore"), QStringLiteral("&Restore"),
            go(&frmMain::mnuFileRestore_Click));
    // Stop has no handler and stays hidden, but it is still recorded by name, so it can be
    // translated and enabled like the rest.
    QAction* stop = addItem(file, QStringLiteral("mnuFileStop"), QStringLiteral("&Stop"), {});
    stop->setVisible(false);
    addItem(file, QStringLiteral("mnuFileDelete"), QStringLiteral("&Delete"),
            go(&frmMain::mnuFileDelete_Click), QKeySequence(Qt::Key_Delete));
    addItem(file, QStringLiteral("mnuFileSettings"), QStringLiteral("&Settings"),
            go(&frmMain::mnuFileSettings_Click));
    file->addSeparator();
    addItem(file, QStringLiteral("mnu_Pref"), QStringLiteral("General Preferences"),
            go(&frmMain::mnu_Pref_Click));
    file->addSeparator();
    addItem(file, QStringLiteral("mnuFileExit"), QStringLiteral("E&xit"), go(&frmMain::mnuFileExit_Click));

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("mnuTools"));
    const QStringList toolCaptions = {QStringLiteral("File Extractor"), QStringLiteral("File Decryptor"),
                                      QStringLiteral("View Log")};
    // Each tool item carries its index in its name, mnuToolsItem(0) to mnuToolsItem(2), and passes
    // that same index to the logic.
    for (int i = 0; i < toolCaptions.size(); ++i)
        addItem(tools, QStringLiteral("mnuToolsItem(%1)").arg(i), toolCaptions[i],
                goIndex(&frmMain::mnuToolsItem_Click, i));

    QMenu* languages = menuBar()->addMenu(QStringLiteral("Language"));
    languages->setObjectName(QStringLiteral("mnuLanguages"));
    addItem(languages, QStringLiteral("mnuLanguagesItem(0)"), QStringLiteral("Change Language"),
            goIndex(&frmMain::mnuLanguagesItem_Click, 0));
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    addItem(help, QStringLiteral("mnuHelpItem(0)"), QStringLiteral("View Help"),
            goIndex(&frmMain::mnuHelpItem_Click, 0));
    QMenu* about = menuBar()->addMenu(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("mnuAbout"));
    addItem(about, QStringLiteral("mnuAboutItem(0)"), QStringLiteral("About this software"),
            goIndex(&frmMain::mnuAboutItem_Click, 0));

    // Menus that are never shown in the menu bar; their shortcuts do not act.
    auto* project = new QMenu(QStringLiteral("&Backup Set"), this);
    project->setObjectName(QStringLiteral("mnuProject"));
    addItem(project, QStringLiteral("mnuProjectSettings"), QStringLiteral("&Settings..."),
            go(&frmMain::mnuProjectSettings_Click), QKeySequence(Qt::CTRL | Qt::Key_F7));
    auto* view = new QMenu(QStringLiteral("&View"), this);
    view->setObjectName(QStringLiteral("mnuView"));
    QAction* toolbar = addItem(view, QStringLiteral("mnuViewToolbar"), QStringLiteral("&Toolbar"),
                               go(&frmMain::mnuViewToolbar_Click));
    toolbar->setCheckable(true);
    QAction* statusItem = addItem(view, QStringLiteral("mnuViewStatusBar"), QStringLiteral("&Status bar"),
                                  go(&frmMain::mnuViewStatusBar_Click));
    statusItem->setCheckable(true);
    view->addSeparator()->setVisible(false);
    addItem(view, QStringLiteral("mnuViewRefresh"), QStringLiteral("&Refresh"),
            go(&frmMain::mnuViewRefresh_Click), QKeySequence(Qt::Key_F5))
        ->setVisible(false);
    auto* actions = new QMenu(QStringLiteral("&Actions"), this);
    actions->setObjectName(QStringLiteral("mnuActions"));
    auto* run = new QMenu(QStringLiteral("&Run"), this);
    run->setObjectName(QStringLiteral("mnuRun"));
    addItem(run, QStringLiteral("mnuRunItem(0)"), QStringLiteral("On Windows Startup"),
            goIndex(&frmMain::mnuRunItem_Click, 0));
    addItem(run, QStringLiteral("mnuRunItem(1)"), QStringLiteral("As Service"),
            goIndex(&frmMain::mnuRunItem_Click, 1));

    mnuTray = new QMenu(QStringLiteral("&Tray"), this);
    mnuTray->setObjectName(QStringLiteral("mnuTray"));
    QAction* open = addItem(mnuTray, QStringLiteral("mnuTrayOpen"), QStringLiteral("&Open"),
                            go(&frmMain::mnuTrayOpen_Click));
    // Open becomes the tray menu's default action, which the menu shows in bold.
    mnuTray->setDefaultAction(open);
    addItem(mnuTray, QStringLiteral("mnuTrayHide"), QStringLiteral("&Hide window"),
            go(&frmMain::mnuTrayHide_Click));
    mnuTray->addSeparator();
    addItem(mnuTray, QStringLiteral("mnuTrayClose"), QStringLiteral("&Exit"),
            go(&frmMain::mnuTrayClose_Click));

    // Each menu's own action is stored under the menu's name, so whole menus are enabled and
    // translated by name like their items.
    for (QMenu* m : {file, tools, languages, help, about, project, view, actions, run, mnuTray})
        menuItems.insert(m->objectName(), m->menuAction());
}

void frmMainWindow::buildToolbar() {
    tlbTools = new QToolBar(QStringLiteral("tlbTools"), this);
    tlbTools->setObjectName(QStringLiteral("tlbTools"));
    tlbTools->setMovable(false);
    addToolBar(Qt::BottomToolBarArea, tlbTools);
    struct Button {
        int number;
        const char* key;
        const char* caption;
        const char* tip;
    };
    // A null key makes a separator. The number passed to tlbTools_ButtonClick counts the
    // separators too, so "Go !" is 3. Exit and the web-site button have empty keys, which
    // drawCommands skips.
    static const Button kButtons[] = {
        {1, "new", "New item...", "New item..."},
        {2, nullptr, nullptr, nullptr},
        {3, "go", "Go !", "Execute item"},
        {4, "restore", "Restore", ""},
        {5, "delete", "Delete", "Delete item"},
        {6, nullptr, nullptr, nullptr},
        {7, "settings", "Settings...", "Settings..."},
        {8, "refresh", "Refresh", "Refresh (F5)"},
        {9, nullptr, nullptr, nullptr},
        {10, "about", "About...", ""},
        {11, "service", "Run as service", ""},
        {12, "start", "Run on start", "Run when the computer starts..."},
        {13, nullptr, nullptr, nullptr},
        {14, "", "Exit", ""},
        {15, "", "Visit the web site", ""},
    };
    for (const Button& b : kButtons) {
        if (!b.key) {
            tlbTools->addSeparator();
            continue;
        }
        QAction* a = tlbTools->addAction(QLatin1String(b.caption));
        a->setObjectName(QStringLiteral("tlbTools_%1").arg(b.number));
        a->setData(QLatin1String(b.key));
        a->setToolTip(QLatin1String(b.tip));
        const int number = b.number;
        connect(a, &QAction::triggered, this, [this, number] { logic_->tlbTools_ButtonClick(number); });
    }
    // The toolbar starts hidden; drawLayout shows it when the logic asks for it.
    tlbTools->setVisible(false);
}

void frmMainWindow::registerTranslatableControls() {
    for (QToolButton* b : {cmdNewItem, cmdBackup, cmdRestore, cmdDelete, cmdSettings, cmdWebsite})
        addControl(LanguageBinding::commandButton(b->objectName(), b));
    addControl(LanguageBinding::commandButton(QStringLiteral("cmdRefresh"), cmdRefresh));
    addControl(LanguageBinding::commandButton(QStringLiteral("Command1"), Command1));
    addControl(LanguageBinding::skinLabel(QStringLiteral("lblBackupSet"), lblBackupSet));
    addControl(LanguageBinding::listView(QStringLiteral("lstBackupSet"), lstBackupSet));
    addControl(LanguageBinding::listView(QStringLiteral("lstBackupFiles"), lstBackupFiles));
    addControl(LanguageBinding::untranslated(QStringLiteral("ImageCombo"), QStringLiteral("imgCombo")));
    addControl(LanguageBinding::untranslated(QStringLiteral("Toolbar"), QStringLiteral("tlbTools")));
    addControl(LanguageBinding::untranslated(QStringLiteral("StatusBar"), QStringLiteral("StatusBar1")));

    // Menus in their order; an element of a menu array carries its index.
    const QStringList order = {
        QStringLiteral("mnuFile"),          QStringLiteral("mnuFileNewItem"),
        QStringLiteral("mnuFileExecute"),   QStringLiteral("mnuBackupAll"),
        QStringLiteral("mnuFileRestore"),   QStringLiteral("mnuFileStop"),
        QStringLiteral("mnuFileDelete"),    QStringLiteral("mnuFileSettings"),
        QStringLiteral("mnu_Pref"),         QStringLiteral("mnuFileExit"),
        QStringLiteral("mnuTools"),         QStringLiteral("mnuToolsItem(0)"),
        QStringLiteral("mnuToolsItem(1)"),  QStringLiteral("mnuToolsItem(2)"),
        QStringLiteral("mnuLanguages"),     QStringLiteral("mnuLanguagesItem(0)"),
        QStringLiteral("mnuHelp"),          QStringLiteral("mnuHelpItem(0)"),
        QStringLiteral("mnuAbout"),         QStringLiteral("mnuAboutItem(0)"),
        QStringLiteral("mnuProject"),       QStringLiteral("mnuProjectSettings"),
        QStringLiteral("mnuView"),          QStringLiteral("mnuViewToolbar"),
        QStringLiteral("mnuViewStatusBar"), QStringLiteral("mnuViewRefresh"),
        QStringLiteral("mnuActions"),       QStringLiteral("mnuRun"),
        QStringLiteral("mnuRunItem(0)"),    QStringLiteral("mnuRunItem(1)"),
        QStringLiteral("mnuTray"),          QStringLiteral("mnuTrayOpen"),
        QStringLiteral("mnuTrayHide"),      QStringLiteral("mnuTrayClose"),
    };
    for (const QString& key : order) {
        // A key that buildMenus never inserted yields a null action, so this list must match those
        // names.
        QAction* a = menuItems.value(key);
        const qsizetype paren = key.indexOf(QLatin1Char('('));
        if (paren < 0) {
            addControl(LanguageBinding::menu(key, a));
        } else {
            // For mnuToolsItem(2), paren is 12 and the size is 15, so mid takes 1 character from
            // position 13. That gives index 2, bound under the array name mnuToolsItem.
            const int index = key.mid(paren + 1, key.size() - paren - 2).toInt();
            addControl(LanguageBinding::menu(key.left(paren), a, index));
        }
    }
}

// --- drawing the logic's state ---

void frmMainWindow::drawSetList() {
    // syncing_ stays set while the rows are rebuilt, so the tree's current-item changes are not
    // sent back to the logic as clicks.
    syncing_ = true;
    lstBackupSet->clear();
    QList<QTreeWidgetItem*> items;
    // Empty items are added in one call and then filled by drawSetRow, which is also how a single
    // changed row is redrawn.
    for (int row = 0; row < logic_->setListRowCount(); ++row)
        items.append(new QTreeWidgetItem);
    lstBackupSet->addTopLevelItems(items);
    for (int row = 0; row < items.size(); ++row)
        drawSetRow(row);
    syncing_ = false;
    drawSelection();
}

void frmMainWindow::drawSetRow(int row) {
    QTreeWidgetItem* item = lstBackupSet->topLevelItem(row);
    // A row that the tree or the logic lacks is skipped, so a signal for a row beyond either list
    // draws nothing.
    if (!item || row >= logic_->setRows().size())
        return;
    const SetListRow& r = logic_->setRows()[row];
    item->setText(0, r.text);
    // Red rows and cells get a red brush. An empty QVariant returns the default colour, which
    // matters when a redrawn row is no longer red.
    item->setData(0, Qt::ForegroundRole, r.red ? QVariant(QBrush(kRed)) : QVariant());
    for (int cell = 1; cell <= SetListRow::kCells; ++cell) {
        item->setText(cell, r.cells[static_cast<size_t>(cell)]);
        item->setData(cell, Qt::ForegroundRole,
                      r.cellRed[static_cast<size_t>(cell)] ? QVariant(QBrush(kRed)) : QVariant());
    }
}

void frmMainWindow::drawSelection() {
    syncing_ = true;
    const int row = logic_->selectedSetRow();
    // A negative row from the logic means nothing is selected, so both the selection and the
    // current item are cleared.
    QTreeWidgetItem* item = row >= 0 ? lstBackupSet->topLevelItem(row) : nullptr;
    if (item) {
        lstBackupSet->setCurrentItem(item);
        lstBackupSet->scrollToItem(item);
    } else {
        lstBackupSet->clearSelection();
        lstBackupSet->setCurrentItem(nullptr);
    }
    syncing_ = false;
}

QIcon frmMainWindow::paneIcon(const QString& key) {
    // Icons are cached by key, so redrawing the pane does not look each icon up again;
    // drawFilePane drops entries for paths the pane no longer holds.
    const auto it = paneIcons_.constFind(key);
    if (it != paneIcons_.constEnd())
        return *it;
    QIcon icon;
    switch (logic_->filePane().iconKind(key)) {
    case FilePane::IconKind::Shell: {
        static QFileIconProvider provider;
        icon = provider.icon(QFileInfo(key));
        break;
    }
    case FilePane::IconKind::Missing:
        // The mark the set's editor gives an entry that is not there.
        icon = style()->standardIcon(QStyle::SP_MessageBoxQuestion);
        break;
    }
    paneIcons_.insert(key, icon);
    return icon;
}

void frmMainWindow::drawFilePane() {
    const FilePane& pane = logic_->filePane();
    lstBackupFiles->setVisible(logic_->filePaneVisible());
    lblBackupSet->setVisible(logic_->filePaneVisible());
    // The rows are drawn again only when they changed (a load shows the pane after it
    // has drawn it).
    if (paneDrawn_ && pane.revision() == paneRevision_)
        return;
    paneDrawn_ = true;
    paneRevision_ = pane.revision();
    // Images of paths the pane no longer holds are dropped.
    for (auto it = paneIcons_.begin(); it != paneIcons_.end();) {
        if (!pane.hasImage(it.key()))
            it = paneIcons_.erase(it);
        else
            ++it;
    }
    // Updates are held while the list is cleared and refilled, so it paints once at the end.
    lstBackupFiles->setUpdatesEnabled(false);
    lstBackupFiles->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(pane.rows().size());
    for (const FilePane::Row& row : pane.rows()) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, row.text);
        item->setIcon(0, paneIcon(row.iconKey));
        items.append(item);
    }
    lstBackupFiles->addTopLevelItems(items);
    lstBackupFiles->setUpdatesEnabled(true);

    // The combo is refilled only with the rows, so it is also rebuilt only when the revision
    // changes.
    imgCombo->clear();
    for (const frmMain::ComboItem& c : logic_->comboItems())
        imgCombo->addItem(c.text, c.key);
}

void frmMainWindow::drawCommands() {
    // Enabled states come from the logic by name: buttons_ for the strip, menuItems for menus and
    // their items (including checked state for checkable ones), and each action's data key for the
    // toolbar.
    for (auto it = buttons_.constBegin(); it != buttons_.constEnd(); ++it)
        it.value()->setEnabled(logic_->isEnabled(it.key()));
    for (auto it = menuItems.constBegin(); it != menuItems.constEnd(); ++it) {
        it.value()->setEnabled(logic_->isEnabled(it.key()));
        if (it.value()->isCheckable())
            it.value()->setChecked(logic_->isChecked(it.key()));
    }
    for (QAction* a : tlbTools->actions()) {
        const QString key = a->data().toString();
        // Separators and the actions with an empty key, Exit and the web-site button, are never
        // changed here.
        if (!key.isEmpty())
            a->setEnabled(logic_->isEnabled(key));
    }
}

void frmMainWindow::drawLayout() {
    tlbTools->setVisible(logic_->toolbarVisible());
    statusBar()->setVisible(logic_->statusBarVisible());
}

// --- MainWindowView ---

void frmMainWindow::applyFormIcon() {
    modIcon::SetFormIcon(this, QStringLiteral("AAA"), true);
    trayIcon->setIcon(windowIcon());
}

void frmMainWindow::setWindowVisible(bool visible) {
    // Only the first show maximises the window; later shows keep whatever state the window was
    // left in.
    if (visible && !shownOnce_) {
        // The window opens maximised.
        shownOnce_ = true;
        QMainWindow::setWindowState(QMainWindow::windowState() | Qt::WindowMaximized);
    }
    setVisible(visible);
}

int frmMainWindow::windowState() const {
    // Minimised is tested first, so a window that is both minimised and maximised counts as
    // minimised.
    if (isMinimized())
        return MainWindowState::vbMinimized;
    if (isMaximized())
        return MainWindowState::vbMaximized;
    return MainWindowState::vbNormal;
}

void frmMainWindow::setWindowState(int state) {
    // Only the minimised and maximised bits are replaced; other state flags are kept, and vbNormal
    // simply clears both bits.
    Qt::WindowStates s = QMainWindow::windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == MainWindowState::vbMinimized)
        s |= Qt::WindowMinimized;
    else if (state == MainWindowState::vbMaximized)
        s |= Qt::WindowMaximized;
    QMainWindow::setWindowState(s);
}

void frmMainWindow::activateWindow() {
    raise();
    QMainWindow::activateWindow();
}

void frmMainWindow::centreRaised() {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->geometry();
    // The window is centred on the whole screen and raised 300 twips, 20 pixels at 96 DPI. For
    // example, a 909-pixel-wide window on a 1920-pixel screen gets a left offset of 505.
    const int left = (area.width() - width()) / 2;
    const int top = (area.height() - height()) / 2 - twipsToPixels(this, 300);
    move(area.left() + left, area.top() + top);
}

void frmMainWindow::focusSetList() {
    lstBackupSet->setFocus();
}

void frmMainWindow::applySkin() {
    modSkin::SkinBlock(this);
}

bool frmMainWindow::otherWindowVisible() const {
    // Only the program's own windows count: its dialogs, the progress window and the
    // restore are all dialogs. A tray of the embedding kind holds a top-level window of the
    // toolkit's for the icon, shown for as long as the icon is; the splash, the tray menu
    // and tool tips are no windows the user works in either; nor is the reminder that the
    // program goes on in the tray, which is what hiding the window leads to.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible() || !qobject_cast<QDialog*>(w) || qobject_cast<frmStillRunning*>(w))
            continue;
        // Among visible dialogs, only plain windows and dialogs count; tool, popup and other
        // window types are skipped.
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Window || type == Qt::Dialog)
            return true;
    }
    return false;
}

int frmMainWindow::columnWidthTwips(int column) const {
    // Column 1 for the logic is the tree's column 0.
    return pixelsToTwips(this, lstBackupSet->columnWidth(column - 1));
}

void frmMainWindow::setColumnWidthTwips(int column, int twips) {
    // A negative width is raised to zero.
    lstBackupSet->setColumnWidth(column - 1, std::max(0, twipsToPixels(this, twips)));
}

bool frmMainWindow::trayModify(const QString& tip) {
    // Answers false, without touching the tip, when the icon is not shown or no tray is available.
    if (!trayIcon->isVisible() || !trayAvailable())
        return false;
    trayIcon->setToolTip(tip);
    return true;
}

bool frmMainWindow::systemTrayAvailable() const {
    return trayAvailable();
}

bool frmMainWindow::trayAdd(const QString& tip) {
    if (!trayAvailable())
        return false;
    // The icon must have a picture before it is shown, so it takes the window icon, or a drive
    // picture when even that is null.
    if (trayIcon->icon().isNull())
        trayIcon->setIcon(windowIcon().isNull() ? style()->standardIcon(QStyle::SP_DriveHDIcon)
                                                : windowIcon());
    trayIcon->setToolTip(tip);
    trayIcon->show();
    // Answers whether the icon actually became visible, not just whether show was called.
    return trayIcon->isVisible();
}

void frmMainWindow::trayRemove() {
    trayIcon->hide();
}

void frmMainWindow::popupTrayMenu() {
    mnuTray->popup(QCursor::pos());
}

void frmMainWindow::pumpOnce() {
    QCoreApplication::processEvents();
}

void frmMainWindow::unloadWindows(const QStringList& names) {
    // Every top-level window whose object name matches is closed, except this one; a name that
    // matches nothing is ignored.
    for (const QString& name : names)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && w->objectName() == name)
                w->close();
}

void frmMainWindow::endProcess() {
    processEnd()();
}

// --- events ---

void frmMainWindow::loadAndShow() {
    logic_->Form_Load();
    if (ProcessEnding)
        return; // the load found another copy running
    if (StartHidden)
        logic_->Form_Resize(); // the hidden start ends in the tray
    else if (!isVisible())
        setWindowVisible(true);
}

void frmMainWindow::closeEvent(QCloseEvent* event) {
    // A true answer from Form_QueryUnload cancels the close; Form_Unload runs only for a close
    // that is accepted.
    if (logic_->Form_QueryUnload(0)) {
        event->ignore();
        return;
    }
    event->accept();
    logic_->Form_Unload();
}

void frmMainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The logic is told only while the window is visible, so sizing during construction and while
    // hidden does not reach Form_Resize.
    if (isVisible())
        logic_->Form_Resize();
}

void frmMainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isVisible())
        logic_->Form_Resize();
}

bool frmMainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lstBackupSet->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // A press tells the logic only whether it was the left button. A release sends the row
            // under the pointer, or -1 over empty space.
            logic_->lstBackupSet_MouseDown(static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton);
            break;
        case QEvent::MouseButtonRelease: {
            const QModelIndex index =
                lstBackupSet->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            logic_->lstBackupSet_MouseUp(index.isValid() ? index.row() : -1);
            break;
        }
        case QEvent::MouseButtonDblClick:
            // A double click sends a press first and then the double-click call.
            logic_->lstBackupSet_MouseDown(static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton);
            logic_->lstBackupSet_DblClick();
            break;
        default:
            break;
        }
    }
    // The event is never consumed here, so the tree's own press and selection handling still run.
    return QMainWindow::eventFilter(watched, event);
}
