// The set editor opened as the main window opens it: while the main window's scheduler
// starts a run of the same set, Ok waits for the run, which keeps the set file as it writes
// it, and once the run has ended Ok stores the changes over what the run wrote; a start
// date and time typed over the fields' whole text are stored as typed.
#include "../mainwindow/MainWindowTestSupport.h"
#include "EditorTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "core/BackupSet.h"
#include "core/WaitUntil.h"
#include "core/modGeneralSetText.h"
#include "editors/ui/EditorWindows.h"
#include "editors/ui/SchedulePanel.h"
#include "editors/ui/frmSettings.h"
#include "engine/RunScheduler.h"
#include "mainwindow/frmMain.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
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

// Types `text` into a field as the keyboard does, one key at a time.
void typeInto(QWidget* field, const QString& text) {
    for (const QChar c : text) {
        const int key = c.isDigit() ? Qt::Key_0 + c.digitValue() : c.unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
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
    set.Schedule.StartTime = "22:00:00";
    MainWindowTest::writeSet(set, {"/home/u/docs"});
    TestView view;
    frmMain main(view);
    main.LoadBackupSets(-1);

    struct Entry {
        const char* time;
        const char* date;
        const char* storedTime;
        const char* storedDate;
    };
    const Entry entries[] = {
        {"23:45:00", "15/05/2024", "23:45:00", "15/05/2024"},
        {"7:05:09", "5/6/2025", "07:05:09", "05/06/2025"},
        {"083000", "01022026", "08:30:00", "01/02/2026"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.time);
        QTimer::singleShot(0, [&] {
            frmSettings* editor = openEditor();
            ASSERT_NE(editor, nullptr);
            editor->TSMenu->setCurrentIndex(4);
            for (const auto& [field, text] :
                 {std::pair<QDateTimeEdit*, const char*>{editor->schedule->dtTime, e.time},
                  {editor->schedule->dtDate, e.date}}) {
                field->setFocus();
                field->selectAll();
                typeInto(field, text);
            }
            editor->cmdOK->click();
        });
        main.mnuProjectSettings_Click();
        const ParsedSet saved = EditorTest::parseSet("Evening");
        EXPECT_EQ(saved.set.Schedule.StartTime, e.storedTime);
        EXPECT_EQ(saved.set.Schedule.StartDate, e.storedDate);
    }
}
