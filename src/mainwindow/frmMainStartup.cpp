// The main window's load.
#include "mainwindow/frmMain.h"

#include "core/DefaultMessages.h"
#include "core/Globals.h"
#include "core/SetFileParser.h"
#include "core/VbError.h"
#include "core/WindowRegistry.h"
#include "core/clsLanguages.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "core/modGeneralNotification.h"
#include "core/modQuillet.h"
#include "core/modSettings.h"
#include "mainwindow/MainWindowView.h"
#include "mainwindow/SingleInstance.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"

#include <QDir>

namespace {

// This is the section name used for every user setting read and written here.
const QString kSettings = QStringLiteral("Settings");

// An existing folder is left alone, and mkpath also creates missing parent folders. A failure
// throws error 75, which Form_Load's handler catches, so the steps after it are skipped.
void makeFolder(const QString& path) {
    if (QDir(path).exists())
        return;
    if (!QDir().mkpath(path))
        throw VbError(75, QStringLiteral("Path/File access error: ") + path);
}

} // namespace

// The steps run in order, and any throw jumps to the handler at the end. For example, if the work
// folders cannot be made, the set list is never loaded.
void frmMain::Form_Load() {
    try {
        // 1. Icon.
        view_.applyFormIcon();

        // 2. Language. The built-in messages are stored once per process.
        const QString firstLanguage =
            modSettings::GetUserSetting(AppProductName, kSettings, QStringLiteral("Language"), {});
        // The first read has an empty default and only detects a first start. This read falls back
        // to English.
        CurrentLanguage = modSettings::GetUserSetting(AppProductName, kSettings, QStringLiteral("Language"),
                                                      QStringLiteral("English"));
        // If no message slots are used yet, the built-in messages are loaded first.
        if (Languages.usedSlots() == 0)
            modLanguages::LoadDefaultMessages();
        Languages.ChangeLanguage(view_.translatable(), CurrentLanguage);

        // 3. First start: English is stored, then the user may choose another language.
        if (firstLanguage.isEmpty()) {
            modSettings::SaveUserSetting(AppProductName, kSettings, QStringLiteral("Language"),
                                         QStringLiteral("English"));
            // The choice is modal, so the language is settled before loading goes on.
            WindowRegistry::open(QStringLiteral("frmLanguage"), {{QStringLiteral("modal"), true}});
        }

        // 4. Another copy that got going meanwhile: this one ends.
        if (SingleInstance::process().anotherInstanceRunning()) {
            // This instance stops here, with no folders made and no list loaded.
            endProcess();
            return;
        }

        // 5. Log switches.
        if (machineSetting(QStringLiteral("chkLog"), QStringLiteral("0")) == QLatin1String("1"))
            LogEnabled = true;
        if (machineSetting(QStringLiteral("chkLog2"), QStringLiteral("0")) == QLatin1String("1"))
            FtpLogEnabled = true;

        // 6. Web-site button.
        websiteCaption_ = Languages.getMessages(QStringLiteral("MSG_WEBSITE"));
        emit captionsChanged();

        // 7. Work folders.
        makeFolder(AppPaths::dataFolder());
        makeFolder(AppPaths::tmpFolder());

        // 8., 9. First log lines and the title.
        const QString version = QStringLiteral("%1.%2").arg(AppMajor).arg(AppMinor);
        // A line of 59 dashes separates this start from earlier entries in the log.
        modGeneral::LogEvent(QString(59, QLatin1Char('-')));
        modGeneral::LogEvent(QStringLiteral("Loading ") + AppProductName + QLatin1Char(' ') + version);
        // With AppMajor 2 and AppMinor 5, for example, the title is the product name followed by
        // "2.5".
        AppTitle = AppProductName + QLatin1Char(' ') + version;

        // 10., 11. Position and caption.
        view_.centreRaised();
        view_.setCaption(AppTitle);

        // 12. Menus follow the toolbar.
        SyncButtons();

        // 13. Start-up date and time.
        const QDateTime now = Clock::now();
        // The start-up time is captured once from Clock::now and formatted as text.
        StartupDateText = DateFormat::shortDate(now.date());
        StartupTimeText = DateFormat::longTime(now.time());

        // 14. The set list, with its selected set loaded.
        LoadBackupSets(-1);

        // 15. Tray icon.
        tmrTrayIcon_Timer();

        // 16. Visibility.
        if (!silentStart()) {
            view_.setWindowVisible(true);
            view_.focusSetList();
        }

        // 17., 18.
        modGeneral::LogEvent(AppProductName + QStringLiteral("Started successfull"));
        modGeneral::LoadNotificationSettings();

        // 19. Column widths, all but "Item type".
        for (int column = 1; column <= SetListRow::kCells + 1; ++column) {
            if (column == 2)
                continue;
            const QString stored = modSettings::GetUserSetting(
                AppProductName, kSettings, QStringLiteral("BackupSetColumn%1").arg(column),
                QStringLiteral("2500"));
            view_.setColumnWidthTwips(column, SetValues::integer(stored));
        }

        // 20. Skin.
        if (SkinEnabled)
            view_.applySkin();

        // 21. Help at the first start.
        if (userSetting(QStringLiteral("showHelp"), QStringLiteral("1")) == QLatin1String("1")) {
            // showHelp defaults to "1", so help opens on the first start and is then stored as
            // "0".
            openHelpWindow();
            modSettings::SaveUserSetting(AppProductName, kSettings, QStringLiteral("showHelp"),
                                         QStringLiteral("0"));
        }

        // 22. Hidden start.
        if (machineSetting(QStringLiteral("chkMin"), QStringLiteral("0")) == QLatin1String("1") ||
            silentStart()) {
            // The window is minimised first whenever chkMin is set or the start is silent.
            view_.setWindowState(1);
            // Without a tray the program waits minimised, where it can be reached.
            if (view_.systemTrayAvailable()) {
                // The window is hidden only when a tray is available, and StartHidden records
                // that.
                view_.setWindowVisible(false);
                StartHidden = true;
            } else {
                view_.setWindowVisible(true);
            }
        }
    } catch (...) {
        // The failure is logged as an "E:" line before the error is reported.
        modGeneral::LogEvent(QStringLiteral("E: Error loading ") + AppProductName);
        modErrHandler::ErrorInCaught(QStringLiteral("frmMain.Form_Load"));
    }
}

void frmMain::openHelpWindow(bool fromMenu) {
    // fromMenu adds a fromMenu option to the help window. Otherwise it opens with no options.
    if (fromMenu)
        WindowRegistry::open(QStringLiteral("Form8"), {{QStringLiteral("fromMenu"), true}});
    else
        WindowRegistry::open(QStringLiteral("Form8"));
}
