// The set editor opened as the main window opens it: while the main window's scheduler
// starts a run of the same set, Ok waits for the run, which keeps the set file as it writes
// it, and once the run has ended Ok stores the changes over what the run wrote; a start
// date and time typed over the fields' whole text with the keys a keyboard sends are
// stored as typed, in the editor and in the wizard.
#include "../mainwindow/MainWindowTestSupport.h"
#include "EditorTestSupport.h"
#include "ScriptedMessageBoxes.h"
#include "ShownWindow.h"

#include "core/BackupSet.h"
#include "core/WaitUntil.h"
#include "core/modGeneralSetText.h"
#include "editors/ui/DestinationPanel.h"
#include "editors/ui/EditorPickers.h"
#include "editors/ui/EditorWindows.h"
#include "editors/ui/SchedulePanel.h"
#include "editors/ui/SourceTreePanel.h"
#include "editors/ui/frmLanAdd.h"
#include "editors/ui/frmSettings.h"
#include "editors/ui/frmWizard.h"
#include "engine/schedule/RunScheduler.h"
#include "mainwindow/frmMain.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

namespace {

frmSettings* openEditor() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* editor = qobject_cast<frmSettings*>(w); editor && editor->isVisible())
            return editor;
    return nullptr;
}

// The keyboard layout the keys come from: where ":" and "/" need Shift.
enum class Layout { US, German };

void sendKey(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
             const QString& text = {}) {
    QKeyEvent event(type, key, modifiers, text);
    QCoreApplication::sendEvent(target, &event);
}

// The widget a real keyboard's keys reach in the field (its own box, when it has one).
QWidget* keyTarget(QWidget* field) {
    field->setFocus();
    QWidget* focused = field->window()->focusWidget();
    return focused && (focused == field || field->isAncestorOf(focused)) ? focused : field;
}

// Ctrl+A as the keyboard sends it: Control down, A, Control up.
void selectAllByKeys(QWidget* field) {
    QWidget* target = keyTarget(field);
    sendKey(target, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    sendKey(target, QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    sendKey(target, QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    sendKey(target, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
}

// Types `text` as the keyboard does, one key at a time: a character that needs Shift on
// the layout (":" on both, "/" on the German one) comes between a press and a release of
// Shift on its own, the press without the modifier and the rest with it, as X sends them.
void typeKeys(QWidget* field, const QString& text, Layout layout) {
    QWidget* target = keyTarget(field);
    for (const QChar c : text) {
        const bool shifted = c == QLatin1Char(':') || (c == QLatin1Char('/') && layout == Layout::German);
        const int key = c.isDigit() ? Qt::Key_0 + c.digitValue() : c.unicode();
        const Qt::KeyboardModifiers modifiers = shifted ? Qt::ShiftModifier : Qt::NoModifier;
        if (shifted)
            sendKey(target, QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
        sendKey(target, QEvent::KeyPress, key, modifiers, QString(c));
        sendKey(target, QEvent::KeyRelease, key, modifiers, QString(c));
        if (shifted)
            sendKey(target, QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    }
}

// Times and dates typed over the whole text of the fields, and what is stored. Each entry
// types over what the one before it stored.
struct TypedEntry {
    const char* time;
    const char* date;
    Layout layout;
    const char* storedTime;
    const char* storedDate;
};
const TypedEntry kTypedEntries[] = {
    {"04:26:00", "15/05/2024", Layout::US, "04:26:00", "15/05/2024"},
    {"7:05:09", "5/6/2025", Layout::German, "07:05:09", "05/06/2025"},
    {"23:45", "01022026", Layout::German, "23:45:00", "01/02/2026"}, // the seconds not typed are 0
    {"083000", "31/12/2026", Layout::US, "08:30:00", "31/12/2026"},
};

void typeSchedule(SchedulePanel* schedule, const TypedEntry& e) {
    for (const auto& [field, text] :
         {std::pair<QDateTimeEdit*, const char*>{schedule->dtTime, e.time}, {schedule->dtDate, e.date}}) {
        selectAllByKeys(field);
        typeKeys(field, QString::fromLatin1(text), e.layout);
    }
}

QString stat(const QString& setText, const QString& key) {
    return modGeneral::ExtractItem(CutSection(setText, "<STATS>", "</STATS>"), key);
}

} // namespace

TEST(SetEditorFromMainWindow, OkWaitsForAScheduledRunOfTheSetAndThenKeepsWhatTheRunWrote) {
    MainWindowTest::identity();
    EditorTest::identity();
    LogEnabled = true;
    EditorWindows::registerAll();
    QTemporaryDir dir;
    const QString source = dir.filePath("source");
    MainWindowTest::writeFile(source + "/notes.txt", "the notes\n");
    QDir().mkpath(dir.filePath("dest"));
    BackupSet set = MainWindowTest::folderSet("Work", dir.filePath("dest"));
    set.Schedule.Scheduler = true;
    set.Schedule.Repeat = true;
    set.Schedule.StartDate = "01/03/2024";
    set.Schedule.StartTime = "10:00:00";
    MainWindowTest::writeSet(set, {source});
    Clock::setFixed(QDateTime(QDate(2024, 3, 14), QTime(9, 59, 50)));

    TestView view; // hidden in the tray: the run shows no window
    frmMain main(view);
    main.LoadBackupSets(-1);
    ASSERT_EQ(LoadedSet.ItemName, "Work");

    ScriptedMessageBoxes boxes;
    enum class Step { Edit, OkDuringRun, AfterRun, Done } step = Step::Edit;
    QByteArray asTheRunWroteIt;
    bool refusedDuringRun = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        frmSettings* editor = openEditor();
        if (!editor)
            return;
        switch (step) {
        case Step::Edit:
            editor->txtIncludeMasks->setText("*.odt");
            Clock::setFixed(QDateTime(QDate(2024, 3, 14), QTime(10, 0, 5))); // the set falls due
            step = Step::OkDuringRun;
            break;
        case Step::OkDuringRun:
            if (!RunScheduler::runActive() || RunFinished)
                return;
            editor->cmdOK->click();
            refusedDuringRun = editor->isVisible() && boxes.asked.size() == 1;
            step = Step::AfterRun;
            break;
        case Step::AfterRun:
            // The run has written its end and let go of the set (its window may still be
            // winding down for a moment after the log's last line).
            if (!MainWindowTest::logTexts().contains("=============SCHEDULE FINISHED===============") ||
                main.busy())
                return;
            asTheRunWroteIt = MainWindowTest::readFile(EditorTest::setPath("Work"));
            editor->cmdOK->click();
            step = Step::Done;
            break;
        case Step::Done:
            // Ok after the run closes the editor; should it stay open, the test ends here.
            ADD_FAILURE() << "Ok after the run left the editor open";
            editor->cmdCancel->click();
            break;
        }
    });
    watch.start();
    main.mnuProjectSettings_Click();
    watch.stop();

    ASSERT_EQ(step, Step::Done);
    EXPECT_TRUE(refusedDuringRun);
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_TRUE(boxes.asked[0].text.startsWith("A backup or a restore is running."))
        << boxes.asked[0].text.toStdString();
    // Nothing of the editor reached the file while the run wrote it.
    const QString ranText = QString::fromUtf8(asTheRunWroteIt);
    const ParsedSet ran = ParseSetText(ranText);
    EXPECT_EQ(ran.set.Include, "*.*");
    EXPECT_EQ(stat(ranText, "Status"), "Success");
    EXPECT_FALSE(stat(ranText, "LastRunTime").isEmpty());
    // The later Ok changed the include masks and kept the run's outcome.
    const QString savedText = QString::fromUtf8(MainWindowTest::readFile(EditorTest::setPath("Work")));
    const ParsedSet saved = ParseSetText(savedText);
    EXPECT_EQ(saved.set.Include, "*.odt");
    EXPECT_EQ(stat(savedText, "Status"), "Success");
    EXPECT_EQ(stat(savedText, "LastRunTime"), stat(ranText, "LastRunTime"));
    EXPECT_EQ(saved.files, ran.files);
    Clock::reset();
}

TEST(SetEditorFromMainWindow, ADateAndTimeTypedOverTheWholeFieldAreStoredAsTyped) {
    MainWindowTest::identity();
    EditorTest::identity();
    EditorWindows::registerAll();
    BackupSet set = MainWindowTest::folderSet("Evening");
    set.Schedule.Scheduler = true;
    set.Schedule.Repeat = true;
    set.Schedule.StartDate = "01/03/2024";
    set.Schedule.StartTime = "22:00:30";
    MainWindowTest::writeSet(set, {"/home/u/docs"});
    TestView view;
    frmMain main(view);
    main.LoadBackupSets(-1);

    for (const TypedEntry& e : kTypedEntries) {
        SCOPED_TRACE(e.time);
        QTimer::singleShot(0, [&] {
            frmSettings* editor = openEditor();
            ASSERT_NE(editor, nullptr);
            editor->TSMenu->setCurrentIndex(4);
            typeSchedule(editor->schedule, e);
            editor->cmdOK->click();
        });
        main.mnuProjectSettings_Click();
        const ParsedSet saved = EditorTest::parseSet("Evening");
        EXPECT_EQ(saved.set.Schedule.StartTime, e.storedTime);
        EXPECT_EQ(saved.set.Schedule.StartDate, e.storedDate);
    }
}

// The same in the new-set wizard that New Item opens, whose fields start at the time of
// day (with its seconds).
TEST(SetEditorFromMainWindow, ADateAndTimeTypedInTheWizardAreStoredAsTyped) {
    MainWindowTest::identity();
    EditorTest::identity();
    EditorWindows::registerAll();
    Clock::setFixed(QDateTime(QDate(2024, 3, 14), QTime(9, 59, 50)));
    QTemporaryDir source;
    EditorPickers::setFolderChooser([&](QWidget*) { return source.path(); });
    ScriptedMessageBoxes boxes;
    TestView view;
    frmMain main(view);
    main.LoadBackupSets(-1);

    int n = 0;
    for (const TypedEntry& e : kTypedEntries) {
        SCOPED_TRACE(e.time);
        const QString name = QStringLiteral("Typed %1").arg(++n);
        QTimer::singleShot(0, [&] {
            auto* w = shownWindow<frmWizard>();
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(w->isModal());
            w->txtItemName->setText(name);
            w->cmdNext->click();
            w->sources->mnuFolder_Click();
            w->cmdNext->click();
            QTimer::singleShot(0, [] {
                auto* d = qobject_cast<frmLanAdd*>(QApplication::activeModalWidget());
                ASSERT_NE(d, nullptr);
                d->txtFolderBackup->setText("/mnt/typed");
                d->cmdOK->click();
            });
            w->destinations->mnuLocalLANFolder_Click();
            while (w->steps->currentIndex() < 5 && w->isVisible())
                w->cmdNext->click();
            ASSERT_EQ(w->steps->currentIndex(), 5);
            w->schedule->chkScheduler->setChecked(true);
            typeSchedule(w->schedule, e);
            w->cmdNext->click(); // the summary
            w->cmdNext->click(); // Finish
        });
        main.mnuFileNewItem_Click();
        const ParsedSet saved = EditorTest::parseSet(name);
        EXPECT_EQ(saved.set.Schedule.StartTime, e.storedTime);
        EXPECT_EQ(saved.set.Schedule.StartDate, e.storedDate);
    }
    EXPECT_TRUE(boxes.asked.isEmpty());
    EditorPickers::setFolderChooser({});
    Clock::reset();
}
