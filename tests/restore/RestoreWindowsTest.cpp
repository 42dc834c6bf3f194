// The restore chain through its real windows: version list, file selection, restore
// window and replace prompt, opened through the window registry; and the language file.
#include "restore/ui/RestoreWindows.h"
#include "PeerProcess.h"
#include "RestoreTestSupport.h"
#include "RestoreWindowSteps.h"
#include "ScriptedMessageBoxes.h"
#include "ShownWindow.h"
#include "TimerTicks.h"
#include "core/BackupSet.h"
#include "core/DefaultMessages.h"
#include "core/SetFileIO.h"
#include "core/WaitUntil.h"
#include "core/WindowRegistry.h"
#include "core/clsLanguages.h"
#include "core/modEncryptText.h"
#include "core/modGeneralSetText.h"
#include "core/modGeneralWriteProject.h"
#include "core/modLanguageFile.h"
#include "core/modQuillet.h"
#include "core/modSettings.h"
#include "editors/ui/EditorWindows.h"
#include "engine/versions/VersionPruning.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/ui/MainWindowWindows.h"
#include "mainwindow/ui/frmMainWindow.h"
#include "restore/RestoreGlobals.h"
#include "restore/ui/frmRestoring.h"
#include "restore/ui/frmSelectFiles.h"
#include "restore/ui/frmVersions.h"
#include "restore/ui/frmWarning.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

using namespace RestoreTest;

namespace {

// The set file as the version list reads it: one version, in the local folder `version`.
bool writeVersionList(const QString& setName, const QString& version) {
    return writeFile(
        AppPaths::dataFolder() + "/" + setName + ".tvx",
        ("<VERSIONS>\r\nLAN|" + version + "|x|01/05/2024 10:00:00|1|0|0|\r\n\r\n</VERSIONS>\r\n").toUtf8());
}

TEST(RestoreWindows, EscapeClosesTheFileSelectionAsCancel) {
    ScriptedMessageBoxes boxes; // no index file: the window says so
    WindowRegistry::clear();
    int restoresStarted = 0;
    WindowRegistry::add("frmRestoring", [&](const QVariantMap&) {
        ++restoresStarted;
        return QVariant(true);
    });
    LoadedSet = BackupSet{};
    LoadedSet.ItemName = "Daily";
    frmSelectFiles select;
    select.show();
    ASSERT_TRUE(select.isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&select, &escape);
    EXPECT_FALSE(select.isVisible());
    EXPECT_EQ(restoresStarted, 0);
    WindowRegistry::clear();
}

// Once the restore has ended, Enter and Escape close its window as its Close button does.
TEST(RestoreWindows, AfterTheRestoreEnterAndEscapeCloseItsWindow) {
    modLanguages::LoadDefaultMessages();
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    QTemporaryDir dir;
    const Sources sources = makeSources(dir.path() + "/src");
    const QString version = dir.path() + "/dest/v1";
    ASSERT_TRUE(makePerFileVersion(sources, version, 0, QString()));
    ASSERT_TRUE(writeVersionList("Keys", version));
    ASSERT_TRUE(writeFileList("Keys", sources));

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        for (const auto& [path, bytes] : sources)
            QFile::remove(path); // lost files come back without a question
        LoadedSet = BackupSet{};
        LoadedSet.ItemName = "Keys";
        CancelRequested = false;
        ASSERT_TRUE(WindowRegistry::open("frmVersions", {{"setName", "Keys"}}).toBool());
        auto* versions = waitForWindow<frmVersions>();
        ASSERT_NE(versions, nullptr);
        versions->lvArchives->setCurrentItem(versions->lvArchives->topLevelItem(0));
        versions->cmdContinue->click();
        auto* select = waitForWindow<frmSelectFiles>();
        ASSERT_NE(select, nullptr);
        select->cmdOK->click();
        QPointer<frmRestoring> restoring = waitForWindow<frmRestoring>();
        ASSERT_NE(restoring, nullptr);
        ASSERT_TRUE(waitUntil(
            [&] { return restoring && restoring->logic.ended() && !restoring->logic.running(); }, 60000));
        QWidget* target = restoring->focusWidget() ? restoring->focusWidget() : restoring.data();
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        EXPECT_TRUE(!restoring || !restoring->isVisible());
        for (const auto& [path, bytes] : sources)
            EXPECT_EQ(readFile(path), bytes) << path.toStdString();
        waitUntil([&] { return restoring.isNull(); }, 30000); // a closed window goes
    }
    WindowRegistry::clear();
}

TEST(RestoreWindows, ARestoreRunsThroughTheRealWindows) {
    modLanguages::LoadDefaultMessages();
    LogEnabled = true;
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    QTemporaryDir dir;
    const Sources sources = makeSources(dir.path() + "/src");
    const QString version = dir.path() + "/dest/v1";
    ASSERT_TRUE(makePerFileVersion(sources, version, 0, QString()));
    LoadedSet = BackupSet{};
    LoadedSet.ItemName = "Other";
    ASSERT_TRUE(writeVersionList("Daily", version));
    ASSERT_TRUE(writeFileList("Daily", sources));
    // Lost files come back without a question; the one changed since asks first.
    for (const auto& [path, bytes] : sources)
        QFile::remove(path);
    const QString changed = dir.path() + "/src/c.txt";
    writeFile(changed, "changed since");

    CancelRequested = false;
    ASSERT_TRUE(WindowRegistry::open("frmVersions", {{"setName", "Daily"}})
                    .toBool()); // the set the main window names
    auto* versions = waitForWindow<frmVersions>();
    ASSERT_NE(versions, nullptr);
    LoadedSet.ItemName = "Daily";
    ASSERT_EQ(versions->lvArchives->topLevelItemCount(), 1);
    versions->lvArchives->setCurrentItem(versions->lvArchives->topLevelItem(0));
    versions->cmdContinue->click();

    auto* select = waitForWindow<frmSelectFiles>();
    ASSERT_NE(select, nullptr);
    ASSERT_EQ(select->List1->topLevelItemCount(), int(sources.size()));
    // The run asks from inside its own wait: the prompt is answered from the event loop.
    QStringList prompted;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* prompt = shownWindow<frmWarning>(); prompt && !prompt->logic.answered()) {
            prompted << prompt->lblFile->text();
            prompt->cmdYes->click();
        }
    });
    answer.start(50);
    select->cmdOK->click();

    auto* restoring = waitForWindow<frmRestoring>();
    ASSERT_NE(restoring, nullptr);
    ASSERT_TRUE(
        waitUntil([&] { return restoring->logic.runStarted() && !restoring->logic.running(); }, 10000));
    EXPECT_EQ(prompted, QStringList{changed});
    EXPECT_EQ(restoring->lblStatus->toPlainText(), "Done!");
    EXPECT_EQ(restoring->cmdClose->text(), "Close (14)");
    for (const auto& [path, bytes] : sources)
        EXPECT_EQ(readFile(path), bytes) << path.toStdString();
    restoring->cmdClose->click();
    EXPECT_FALSE(restoring->isVisible());

    // The program's own close at its end answers an open prompt with Cancel.
    ReplaceAnswer = 0;
    ASSERT_TRUE(WindowRegistry::open("frmWarning").toBool());
    auto* prompt = waitForWindow<frmWarning>();
    ASSERT_NE(prompt, nullptr);
    prompt->close();
    EXPECT_EQ(ReplaceAnswer, 2);
    EXPECT_FALSE(prompt->isVisible());

    // Every window the language file lists is written with its texts.
    ASSERT_TRUE(Languages.makeLocalizationFile().isEmpty());
    const QString file = QString::fromUtf8(readFile(modLanguages::LanguageFilePath()));
    for (const char* key : {"FRMRESTORING_CMDPAUSE", "FRMWARNING_CMDYESALL", "FRMRESTORETONEW_LBLINFO",
                            "FRMEXTRACT_COMMAND2", "FRMDECRYPT_LABEL3"})
        EXPECT_TRUE(file.contains(key)) << key;
    WindowRegistry::clear();
}

// Files kept as they were at the replace prompt are counted and named at the end, through
// the real prompt: answered No, left to its own No after 30 seconds, No to All (which keeps
// the last file without a question). Only when the user chose to keep every file that
// was not placed does the heading call the restore a success, and then it says so.
TEST(RestoreWindows, FilesKeptAtTheReplacePromptAreCountedAndNamed) {
    modLanguages::LoadDefaultMessages();
    LogEnabled = true;
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    QTemporaryDir dir;
    const Sources sources = makeSources(dir.path() + "/src");
    const QString version = dir.path() + "/dest/v1";
    ASSERT_TRUE(makePerFileVersion(sources, version, 0, QString()));
    LoadedSet = BackupSet{};
    LoadedSet.ItemName = "Daily";
    ASSERT_TRUE(writeFileList("Daily", sources));
    const QStringList files = paths(sources); // c.txt, docs/a.txt, docs/sub dir/b.bin, empty.dat
    ASSERT_EQ(files.size(), 4);

    struct Round {
        const char* what;
        QList<QPushButton * frmWarning::*> answers; // null: left to the prompt's own answer
        QString heading;
        QStringList unanswered, chosen;
    };
    const QList<Round> rounds = {
        {"no, no answer, no to all",
         {&frmWarning::cmdNo, nullptr, &frmWarning::Command1},
         "The restore could not be completed successfully.",
         {files[1]},
         {files[0], files[2], files[3]}},
        {"no to each",
         {&frmWarning::cmdNo, &frmWarning::cmdNo, &frmWarning::cmdNo, &frmWarning::cmdNo},
         "The restore was completed successfully; the files you chose to keep were not replaced.",
         {},
         files},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        for (const QString& path : files)
            ASSERT_TRUE(writeFile(path, "the user's own"));
        QList<QPushButton* frmWarning::*> answers = round.answers;
        QStringList asked;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* prompt = shownWindow<frmWarning>();
            if (!prompt || prompt->logic.answered() || asked.contains(prompt->lblFile->text()))
                return;
            asked << prompt->lblFile->text();
            ASSERT_FALSE(answers.isEmpty());
            if (QPushButton* frmWarning::*button = answers.takeFirst())
                (prompt->*button)->click();
        });
        answer.start(20);
        const QPointer<frmRestoring> restoring = restoreFromSelection(version);
        ASSERT_FALSE(restoring.isNull());
        ASSERT_TRUE(restoreEnds(restoring, 120000));
        answer.stop();
        EXPECT_TRUE(answers.isEmpty());
        EXPECT_EQ(asked, files.mid(0, round.answers.size()));
        for (const QString& path : files)
            EXPECT_EQ(readFile(path), "the user's own") << path.toStdString();
        const QString status = restoring->logic.statusText();
        EXPECT_TRUE(
            status.startsWith("Finished: 0 of 4 files were restored; 4 kept as they were (not replaced)."))
            << status.toStdString();
        EXPECT_EQ(restoring->lblLabel->text(), round.heading);
        {
            // The heading is shown whole, in as many lines as it takes in the window's width.
            const QLabel* heading = restoring->lblLabel;
            const QRect room = heading->contentsRect();
            const QRect needed = heading->fontMetrics().boundingRect(room, Qt::TextWordWrap | Qt::AlignCenter,
                                                                     heading->text());
            EXPECT_TRUE(heading->wordWrap());
            EXPECT_LE(needed.width(), room.width());
            EXPECT_LE(needed.height(), room.height()) << heading->text().toStdString();
        }
        const auto listed = [&status](const QString& heading, const QStringList& list) {
            return list.isEmpty() ? !status.contains(heading)
                                  : status.contains(heading + "\r\n" + list.join("\r\n") + "\r\n");
        };
        EXPECT_TRUE(
            listed("The following files were not replaced: the question whether to replace them was not "
                   "answered:",
                   round.unanswered))
            << status.toStdString();
        EXPECT_TRUE(
            listed("The following files were kept as they were (not replaced), as chosen:", round.chosen))
            << status.toStdString();
        EXPECT_FALSE(status.contains("Done!"));
        restoring->cmdClose->click();
        EXPECT_FALSE(restoring->isVisible());
    }
    WindowRegistry::clear();
}

// Cancel in the restore window while the replace prompt asks: the run stops at once, not
// once the prompt has given its own answer after its 30 seconds. The prompt closes
// unanswered, and the file it asked about is kept as it was and named with the others the
// cancel left out.
TEST(RestoreWindows, CancelWhileTheReplacePromptAsksStopsTheRestoreAtOnce) {
    modLanguages::LoadDefaultMessages();
    LogEnabled = true;
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    QTemporaryDir dir;
    const Sources sources = makeSources(dir.path() + "/src");
    const QString version = dir.path() + "/dest/v1";
    ASSERT_TRUE(makePerFileVersion(sources, version, 0, QString()));
    LoadedSet = BackupSet{};
    LoadedSet.ItemName = "Daily";
    ASSERT_TRUE(writeFileList("Daily", sources));
    const QStringList files = paths(sources);
    for (const QString& path : files)
        ASSERT_TRUE(writeFile(path, "the user's own"));

    QPointer<frmRestoring> restoring = restoreFromSelection(version);
    ASSERT_FALSE(restoring.isNull());

    QPointer<frmWarning> prompt;
    int prompts = 0;
    int secondsLeft = -1; // the prompt's countdown, as last seen while it was there
    QString headingAtCancel;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* shown = shownWindow<frmWarning>();
        if (!shown || shown == prompt || shown->logic.answered() || !restoring)
            return;
        ++prompts;
        prompt = shown;
        restoring->cmdClose->click();
        headingAtCancel = restoring->lblLabel->text();
    });
    watch.start(5);
    // The minutes only guard against a run that never stops.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (prompt)
                secondsLeft = prompt->logic.lblTime;
            return restoring && restoring->logic.runStarted() && !restoring->logic.running();
        },
        120000));
    watch.stop();
    ASSERT_EQ(prompts, 1);
    EXPECT_EQ(headingAtCancel, "Cancelling the restore...");
    // The run ended before the prompt's own answer: its countdown still ran, and it closed
    // without an answer.
    EXPECT_GT(secondsLeft, 0);
    EXPECT_FALSE(prompt && prompt->isVisible());
    EXPECT_FALSE(ReplaceAnsweredByDefault);
    const QString log = logText();
    EXPECT_FALSE(log.contains("REPLACE?")) << log.toStdString();
    EXPECT_TRUE(log.contains("Skipping File (Cancelled): " + files[0]));
    for (const QString& path : files)
        EXPECT_EQ(readFile(path), "the user's own") << path.toStdString();
    ASSERT_TRUE(restoring->isVisible());
    const QString status = restoring->logic.statusText();
    EXPECT_TRUE(status.startsWith("Restore cancelled: 0 of 4 files were restored.\r\n"))
        << status.toStdString();
    EXPECT_TRUE(status.contains("The following files were not restored (the restore was cancelled):\r\n" +
                                files.join("\r\n") + "\r\n"))
        << status.toStdString();
    EXPECT_EQ(restoring->lblLabel->text(), "The restore was cancelled.");
    restoring->cmdClose->click();
    EXPECT_FALSE(restoring && restoring->isVisible());
    WindowRegistry::clear();
}

// Pause in the restore window while the replace prompt asks: its box holds the run, and
// the prompt's countdown waits with it until the box is closed, rather than give the
// prompt's own answer behind the box. The prompt is then in front again, taking the
// keyboard, still waiting for the user's answer.
TEST(RestoreWindows, PauseWhileTheReplacePromptAsksHoldsItsCountdown) {
    modLanguages::LoadDefaultMessages();
    LogEnabled = true;
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    QTemporaryDir dir;
    const Sources sources = makeSources(dir.path() + "/src");
    const QString version = dir.path() + "/dest/v1";
    ASSERT_TRUE(makePerFileVersion(sources, version, 0, QString()));
    LoadedSet = BackupSet{};
    LoadedSet.ItemName = "Daily";
    ASSERT_TRUE(writeFileList("Daily", sources));
    for (const QString& path : paths(sources))
        ASSERT_TRUE(writeFile(path, "the user's own"));

    // The box is read for a while, its own loop letting the events through as a shown box
    // does; the seconds the prompt had left as it came and as it went.
    QPointer<frmWarning> prompt;
    QString said;
    int before = -1;
    int after = -1;
    MsgBox::setHandler([&](const MsgBox::Request& r) {
        said = r.text;
        before = prompt ? prompt->logic.lblTime : -1;
        passTicks(1000, 2); // the prompt's second would have ticked by now
        after = prompt ? prompt->logic.lblTime : -1;
        return MsgBox::vbOK;
    });
    struct HandlerBack {
        ~HandlerBack() { MsgBox::setHandler({}); }
    } handlerBack;

    QPointer<frmRestoring> restoring = restoreFromSelection(version);
    ASSERT_FALSE(restoring.isNull());
    enum class Step { WaitForPrompt, Paused, Look, Done } step = Step::WaitForPrompt;
    QString activeAfter;
    int ticks = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        switch (step) {
        case Step::WaitForPrompt:
            if (auto* shown = shownWindow<frmWarning>(); shown && !shown->logic.answered() && restoring) {
                prompt = shown;
                step = Step::Paused;
                restoring->cmdPause->click();
                step = Step::Look;
            }
            break;
        case Step::Paused:
            break;
        case Step::Look: {
            // The activation arrives in a moment (bounded generously for a loaded machine).
            QWidget* active = QApplication::activeWindow();
            if (active != prompt.data() && ++ticks < 500)
                break;
            activeAfter = active ? active->objectName() : QStringLiteral("none");
            step = Step::Done;
            if (prompt)
                prompt->Command1->click(); // No to All: the user's files stay
            break;
        }
        case Step::Done:
            break;
        }
    });
    watch.start(20);
    // The minutes only guard against a run that never ends.
    ASSERT_TRUE(restoreEnds(restoring, 120000));
    watch.stop();
    ASSERT_EQ(step, Step::Done);
    EXPECT_EQ(said, Languages.getMessages("MSG_PAUSED"));
    EXPECT_GT(before, 0);
    EXPECT_EQ(after, before) << "counted down behind the box";
    EXPECT_EQ(activeAfter.toStdString(), "frmWarning");
    EXPECT_FALSE(ReplaceAnsweredByDefault);
    EXPECT_TRUE(logText().contains("REPLACE? NO TO ALL Clicked"));
    for (const auto& [path, bytes] : sources)
        EXPECT_EQ(readFile(path), "the user's own") << path.toStdString();
    restoring->cmdClose->click();
    WindowRegistry::clear();
}

// The program ends (Exit, SIGTERM) while the replace prompt asks: the prompt opened where
// the restore window's buttons stay in view, and the log says that the program ended the
// question, not that somebody pressed Cancel. The existing files stay as they are.
TEST(RestoreWindows, ExitWhileTheReplacePromptAsksIsLoggedAsTheProgramsEnd) {
    modLanguages::LoadDefaultMessages();
    LogEnabled = true;
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    QTemporaryDir dir;
    const Sources sources = makeSources(dir.path() + "/src");
    const QString version = dir.path() + "/dest/v1";
    ASSERT_TRUE(makePerFileVersion(sources, version, 0, QString()));
    LoadedSet = BackupSet{};
    LoadedSet.ItemName = "Daily";
    ASSERT_TRUE(writeFileList("Daily", sources));
    const QStringList files = paths(sources);
    for (const QString& path : files)
        ASSERT_TRUE(writeFile(path, "the user's own"));

    QPointer<frmRestoring> restoring = restoreFromSelection(version);
    ASSERT_FALSE(restoring.isNull());

    QPointer<frmWarning> prompt;
    bool cancelInView = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* shown = shownWindow<frmWarning>();
        if (prompt || !shown || shown->logic.answered() || !restoring)
            return;
        prompt = shown;
        // Its frame leaves the restore window's buttons in view: Minimize, Pause, Cancel.
        QRect buttons;
        for (const QPushButton* b : {restoring->cmdMin, restoring->cmdPause, restoring->cmdClose})
            buttons |= QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
        cancelInView = restoring->cmdClose->isVisible() && !shown->frameGeometry().intersects(buttons);
        // The program's end closes its windows.
        BeginProcessEnd();
        shown->close();
    });
    watch.start(5);
    ASSERT_TRUE(restoreEnds(restoring, 120000));
    watch.stop();
    ASSERT_TRUE(prompt.isNull() || !prompt->isVisible());
    EXPECT_TRUE(cancelInView);
    const QString log = logText();
    EXPECT_TRUE(log.contains("REPLACE? No answer: the program is ending. The existing file is kept."))
        << log.toStdString();
    EXPECT_FALSE(log.contains("REPLACE? CANCEL Clicked")) << log.toStdString();
    EXPECT_FALSE(log.contains("Cancel Button Pressed by User")) << log.toStdString();
    EXPECT_TRUE(log.contains("Skipping File (Cancelled): " + files[0]));
    for (const QString& path : files)
        EXPECT_EQ(readFile(path), "the user's own") << path.toStdString();
    WindowRegistry::clear();
}

// A command the main window refuses while the restore asks whether to replace a file, and
// the other boxes and modal windows of the main window (Delete's confirmation for another
// set, View Log's question, the wizard, About and Exit's question): the click brought the
// main window over the restore window and its prompt, which counts down to its own answer.
// The prompt's countdown waits while the box is shown; a refusal says why, and the prompt
// is in front again, taking the keyboard, still waiting for the user's answer.
TEST(RestoreWindows, ABoxOfTheMainWindowWhileTheReplacePromptAsksLeavesThePromptInFront) {
    loadProgramInEnglish();
    LogEnabled = true;
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    MainWindowWindows::registerAll();
    EditorWindows::registerAll();
    QTemporaryDir dir;
    const Sources sources = makeSources(dir.path() + "/src");
    const QString version = dir.path() + "/dest/v1";
    ASSERT_TRUE(makePerFileVersion(sources, version, 0, QString()));
    ASSERT_TRUE(writeDailySet(sources, dir.path() + "/dest"));
    BackupSet other; // another set, which the user may delete meanwhile
    other.ItemName = "Weekly";
    other.Include = "*.*";
    ASSERT_TRUE(modGeneral::WriteProject(other, {dir.path() + "/src"}));

    // The main window as the program shows it, its set selected with a click.
    std::unique_ptr<frmMainWindow> main = mainWindowWithTheSetClicked(2);
    ASSERT_TRUE(main != nullptr);
    ASSERT_EQ(LoadedSet.ItemName, "Daily");
    ASSERT_TRUE(main->cmdBackup->isEnabled());
    for (const auto& [path, bytes] : sources)
        ASSERT_TRUE(writeFile(path, "the user's own"));
    const auto toolbarButton = [&](int number) {
        for (QAction* a : main->tlbTools->actions())
            if (a->objectName() == QStringLiteral("tlbTools_%1").arg(number))
                return a;
        return static_cast<QAction*>(nullptr);
    };

    QPointer<frmRestoring> restoring = restoreFromSelection(version);
    ASSERT_FALSE(restoring.isNull());

    struct Command {
        const char* what;
        std::function<void()> press;
        QString said; // the box's text, or the modal window's name
        int answer;   // the box's answer
    };
    const QString log = AppPaths::inProgramFolder("status.log");
    QString deletion = Languages.getMessages("MSG_CONFIRM_DELETION");
    deletion.replace("<filename>", "Weekly");
    const std::vector<Command> commands = {
        {"Backup", [&] { main->cmdBackup->click(); },
         "A restore is running. Start the backup once it has ended.", MsgBox::vbOK},
        {"Backup All, answered No", [&] { main->menuItems["mnuBackupAll"]->trigger(); },
         "A restore is running. The sets start once it has ended.\r\n\r\n" +
             Languages.getMessages("MSG_SURE1") + "\r\n\r\n" + Languages.getMessages("MSG_SURE2"),
         MsgBox::vbNo},
        {"Delete of another set, answered No",
         [&] {
             ASSERT_TRUE(clickSetRow(*main, "Weekly"));
             main->cmdDelete->click();
         },
         deletion, MsgBox::vbNo},
        {"View Log with no log yet, answered No",
         [&] {
             QFile::remove(log);
             main->menuItems["mnuToolsItem(2)"]->trigger();
         },
         Languages.getMessages("MSG_LOGGING"), MsgBox::vbNo},
        {"New Item (the wizard), cancelled", [&] { main->cmdNewItem->click(); }, "frmWizard", 0},
        {"About, closed", [&] { toolbarButton(10)->trigger(); }, "frmAbout", 0},
        {"Exit, answered No", [&] { toolbarButton(14)->trigger(); }, Languages.getMessages("MSG_REALLY_EXIT"),
         MsgBox::vbNo},
    };
    ASSERT_NE(toolbarButton(10), nullptr);
    ASSERT_NE(toolbarButton(14), nullptr);
    // The run asks from inside its own wait: the steps go from the event loop, one a tick.
    QPointer<frmWarning> prompt;
    // Each box or window is read for a while, its own loop letting the events through as a
    // shown box does; what it said, and the seconds the prompt had left as it came and as
    // it went.
    struct Seen {
        QString said;
        int before;
        int after;
    };
    QList<Seen> seen;
    std::size_t next = 0;
    MsgBox::setHandler([&](const MsgBox::Request& r) {
        const int before = prompt ? prompt->logic.lblTime : -1;
        passTicks(1000, 2); // the prompt's second would have ticked by now
        seen.append({r.text, before, prompt ? prompt->logic.lblTime : -1});
        return next < commands.size() ? commands[next].answer : MsgBox::defaultAnswer(r);
    });
    struct HandlerBack {
        ~HandlerBack() { MsgBox::setHandler({}); }
    } handlerBack;
    // A modal window is read as long and then closed with its Cancel (Escape).
    QPointer<QDialog> reading;
    int readingBefore = -1;
    int readTicks = 0; // seconds read, by a timer that ticks after the prompt's own would
    QTimer readFor;
    readFor.setTimerType(Qt::PreciseTimer);
    readFor.setInterval(1000);
    QObject::connect(&readFor, &QTimer::timeout, [&] { ++readTicks; });
    QTimer modalWatch;
    QObject::connect(&modalWatch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (dialog != reading) {
            reading = dialog;
            readingBefore = prompt ? prompt->logic.lblTime : -1;
            readTicks = 0;
            readFor.start();
            return;
        }
        if (readTicks < 2)
            return;
        readFor.stop();
        seen.append({dialog->objectName(), readingBefore, prompt ? prompt->logic.lblTime : -1});
        reading.clear();
        dialog->reject();
    });
    modalWatch.start(20);
    enum class Step { WaitForPrompt, MainToFront, Press, Look, Done } step = Step::WaitForPrompt;
    QStringList activeAfter; // the window that had the keyboard after each box
    int ticks = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        switch (step) {
        case Step::WaitForPrompt:
            if (auto* shown = shownWindow<frmWarning>(); shown && !shown->logic.answered()) {
                prompt = shown;
                step = Step::MainToFront;
            }
            break;
        case Step::MainToFront: // the user clicks on the main window
            main->raise();
            main->activateWindow();
            step = Step::Press;
            break;
        case Step::Press:
            if (QApplication::activeWindow() != main.get())
                break;
            step = Step::Look;
            ticks = 0;
            commands[next].press();
            break;
        case Step::Look: {
            // The prompt's activation arrives after the box or modal window has gone, later
            // on a loaded machine: wait for it, bounded, before reading who has the keyboard.
            QWidget* active = QApplication::activeWindow();
            if (active != prompt.data() && ++ticks < 1500)
                break;
            activeAfter << (active ? active->objectName() : QStringLiteral("none"));
            if (++next < commands.size()) {
                step = Step::MainToFront;
            } else if (prompt) {
                step = Step::Done;
                prompt->Command1->click(); // No to All: the user's files stay
            }
            break;
        }
        case Step::Done:
            break;
        }
    });
    watch.start(20);
    // The minutes only guard against a run that never ends.
    ASSERT_TRUE(restoreEnds(restoring, 120000));
    watch.stop();
    modalWatch.stop();
    ASSERT_EQ(step, Step::Done);
    ASSERT_EQ(seen.size(), qsizetype(commands.size()));
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i].what);
        const Seen& box = seen[qsizetype(i)];
        EXPECT_EQ(box.said, commands[i].said);
        EXPECT_EQ(activeAfter.value(qsizetype(i)).toStdString(), "frmWarning");
        EXPECT_GT(box.before, 0);
        EXPECT_EQ(box.after, box.before) << "counted down behind it";
    }
    // The prompt was answered by the user, not by its countdown; nothing was replaced, and
    // the other set is still there.
    EXPECT_FALSE(ReplaceAnsweredByDefault);
    EXPECT_TRUE(logText().contains("REPLACE? NO TO ALL Clicked"));
    for (const auto& [path, bytes] : sources)
        EXPECT_EQ(readFile(path), "the user's own") << path.toStdString();
    EXPECT_TRUE(QFile::exists(SetFileIO::setFilePath("Weekly")));
    EXPECT_FALSE(ProcessEnding);
    restoring->cmdClose->click();
    main.reset();
    WindowRegistry::clear();
}

// While the main window loads a set whose pruning waits for an FTP server (letting events
// through), the file selection's Ok says why it waits and starts no restore nested in that
// wait; the selection stays open, and its Ok starts the restore once the pruning has ended.
TEST(RestoreWindows, TheFileSelectionsOkWaitsForALoadThatPrunesVersions) {
    loadProgramInEnglish();
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    QTemporaryDir dir;
    const Sources sources = makeSources(dir.path() + "/src");
    const QString version = dir.path() + "/dest/v1";
    ASSERT_TRUE(makePerFileVersion(sources, version, 0, QString()));
    ASSERT_TRUE(writeDailySet(sources, dir.path() + "/dest"));
    // A set whose load removes its two oldest versions from an FTP server that never
    // answers a deletion: the load waits for it, letting events through.
    const QString ftpRoot = dir.path() + "/ftproot";
    ASSERT_TRUE(QDir().mkpath(ftpRoot + "/backups"));
    FtpPeer peer(ftpRoot, "tester", "secret", {"--stall", "DELE"});
    ASSERT_TRUE(peer.started()) << peer.errorText().toStdString();
    BackupSet pruned;
    pruned.ItemName = "Pruned";
    pruned.Include = "*.*";
    pruned.DestCount = 1;
    pruned.RotationType = 1;
    pruned.ZIPName = "Pruned.zip";
    pruned.Compression = 1;
    pruned.UseTimeStamp = true;
    pruned.TimeStamp.DeleteBackups = 1;
    pruned.TimeStamp.KeepVersions = 1;
    pruned.LastFolder = "v3 Pruned";
    pruned.Destinations[1].Type = 2;
    pruned.Destinations[1].FTPHost = "127.0.0.1";
    pruned.Destinations[1].FTPPort = QString::number(peer.port());
    pruned.Destinations[1].FTPUser = "tester";
    pruned.Destinations[1].FTPPass = "secret";
    pruned.Destinations[1].FTPFolder = "/backups";
    ASSERT_TRUE(modGeneral::WriteProject(pruned, {dir.path() + "/src"}));
    QString lines;
    for (int v = 3; v >= 1; --v) {
        const QString folder = QString("/backups/v%1 Pruned").arg(v);
        ASSERT_TRUE(writeFile(ftpRoot + folder + "/Pruned.zip", "zip"));
        lines += "FTP|tester|secret|127.0.0.1|" + QString::number(peer.port()) + "|" + folder + "|" + folder +
                 "/Pruned.zip|05/03/2024 10:00:00|1|1|0|\r\n";
    }
    const SetFileIO::ReadResult read = SetFileIO::readText(SetFileIO::setFilePath("Pruned"));
    ASSERT_TRUE(read.ok);
    QString text = modEncrypt::DecryptText(read.text);
    ASSERT_TRUE(text.contains("<VERSIONS>\r\n"));
    text.replace("<VERSIONS>\r\n", "<VERSIONS>\r\n" + lines);
    ASSERT_TRUE(modGeneral::SaveProject("Pruned", text));
    VersionPruning::setFtpWaitLimit(3000); // the load ends once the server has not answered
    struct LimitBack {
        ~LimitBack() { VersionPruning::setFtpWaitLimit(-1); }
    } limitBack;

    std::unique_ptr<frmMainWindow> main = mainWindowWithTheSetClicked(2);
    ASSERT_TRUE(main != nullptr);
    for (const auto& [path, bytes] : sources)
        ASSERT_TRUE(writeFile(path, "the user's own"));
    // The file selection of Daily's version, as the version list opens it.
    CancelRequested = false;
    ASSERT_TRUE(WindowRegistry::open("frmSelectFiles",
                                     RestoreHandOver{"1", version, "", "0", "0", "", "Daily"}.toArgs())
                    .toBool());
    QPointer<frmSelectFiles> select = waitForWindow<frmSelectFiles>(20000);
    ASSERT_FALSE(select.isNull());

    // Ok is pressed while the load of the other set waits for the server.
    ScriptedMessageBoxes boxes;
    bool pressed = false, restoreDuringPruning = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!VersionPruning::active())
            return;
        if (!pressed && select) {
            pressed = true;
            select->cmdOK->click();
        }
        restoreDuringPruning = restoreDuringPruning || RestoreState::running();
    });
    during.start(5);
    ASSERT_TRUE(clickSetRow(*main, "Pruned"));
    during.stop();
    ASSERT_FALSE(VersionPruning::active());
    ASSERT_TRUE(pressed) << "the load never waited for the server";
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text.toStdString(),
              "Old versions of a set are being removed. Start the restore once it has ended.");
    EXPECT_FALSE(restoreDuringPruning);
    EXPECT_EQ(shownWindow<frmRestoring>(), nullptr);
    ASSERT_FALSE(select.isNull());
    EXPECT_TRUE(select->isVisible());

    // Once the load has ended, the same Ok starts the restore.
    select->cmdOK->click();
    QPointer<frmRestoring> restoring = waitForWindow<frmRestoring>(20000);
    ASSERT_FALSE(restoring.isNull());
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* prompt = shownWindow<frmWarning>(); prompt && !prompt->logic.answered())
            prompt->Command1->click(); // No to All: the user's files stay
    });
    answer.start(20);
    // The minutes only guard against a run that never ends.
    EXPECT_TRUE(restoreEnds(restoring, 120000));
    answer.stop();
    for (const auto& [path, bytes] : sources)
        EXPECT_EQ(readFile(path), "the user's own") << path.toStdString();
    if (restoring)
        restoring->cmdClose->click();
    main.reset();
    WindowRegistry::clear();
}

// Cancel in the restore window while files are placed: the window stays in view (its
// Cancel waiting) until the run has stopped, then says how many of the chosen files were
// restored and which were not, and counts down to its close.
TEST(RestoreWindows, CancelKeepsTheWindowUntilItSaysWhatWasRestored) {
    modLanguages::LoadDefaultMessages();
    LogEnabled = true;
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    QTemporaryDir dir;
    constexpr int kFiles = 600;
    Sources sources;
    QByteArray index;
    for (int i = 0; i < kFiles; ++i) {
        const QString path = dir.path() + QString("/src/d%1/f%2.txt").arg(i / 100).arg(i);
        sources[path] = QByteArray("file ") + QByteArray::number(i);
        index += path.toUtf8() + "\r\n";
    }
    const QString version = dir.path() + "/dest/v1";
    ASSERT_TRUE(makePerFileVersion(sources, version, 0, QString()));
    LoadedSet = BackupSet{};
    LoadedSet.ItemName = "Daily";
    ASSERT_TRUE(writeFile(AppPaths::dataFolder() + "/Daily.lst", index));
    const QString target = dir.path() + "/out";

    QPointer<frmRestoring> restoring = restoreFromSelection(version, target);
    ASSERT_FALSE(restoring.isNull());

    bool cancelled = false, hiddenWhileStopping = false;
    QString headingAtCancel;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!restoring)
            return;
        if (cancelled) {
            hiddenWhileStopping |= restoring->logic.running() && !restoring->isVisible();
            return;
        }
        if (!restoring->logic.statusText().startsWith("[Restoring Files]") || treeOf(target).size() < 5)
            return;
        cancelled = true;
        restoring->cmdClose->click();
        headingAtCancel = restoring->lblLabel->text();
        EXPECT_FALSE(restoring->cmdClose->isEnabled());
    });
    watch.start(5);
    ASSERT_TRUE(restoreEnds(restoring, 60000));
    watch.stop();
    ASSERT_TRUE(cancelled) << "the restore ended before the cancel";
    EXPECT_EQ(headingAtCancel, "Cancelling the restore...");
    EXPECT_FALSE(hiddenWhileStopping);
    ASSERT_TRUE(restoring->isVisible());
    const size_t restored = treeOf(target).size();
    EXPECT_GT(restored, 0u);
    EXPECT_LT(restored, size_t(kFiles));
    const QString status = restoring->logic.statusText();
    EXPECT_TRUE(status.startsWith(
        QString("Restore cancelled: %1 of %2 files were restored.\r\n").arg(restored).arg(kFiles)))
        << status.left(300).toStdString();
    EXPECT_TRUE(status.contains("The following files were not restored (the restore was cancelled):\r\n"));
    EXPECT_TRUE(status.contains(paths(sources).last()));
    EXPECT_EQ(restoring->lblLabel->text(), "The restore was cancelled.");
    EXPECT_TRUE(restoring->cmdClose->isEnabled());
    EXPECT_EQ(restoring->cmdClose->text(), "Close (14)");
    restoring->cmdClose->click();
    EXPECT_FALSE(restoring && restoring->isVisible());
    EXPECT_EQ(logText().count("RESTORE CANCEL/STOP BUTTON PRESSED"), 1);
    WindowRegistry::clear();
}

} // namespace
