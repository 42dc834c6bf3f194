// Restores of many files through the windows the main window opens: Cancel and the end of
// the program stop the placing of a one-archive restore between two files and say what
// was and was not restored; a choice longer than any limit of the list is restored whole.
#include "RestoreTestSupport.h"
#include "ScriptedMessageBoxes.h"
#include "ShownWindow.h"
#include "core/DefaultMessages.h"
#include "core/WaitUntil.h"
#include "core/WindowRegistry.h"
#include "mainwindow/frmMain.h"
#include "restore/RestoreGlobals.h"
#include "restore/ui/RestoreWindows.h"
#include "restore/ui/frmRestoring.h"
#include "restore/ui/frmSelectFiles.h"

#include <QApplication>
#include <QDirIterator>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

using namespace RestoreTest;

namespace {

class LongRestore : public ::testing::Test {
protected:
    void SetUp() override {
        modLanguages::LoadDefaultMessages();
        LogEnabled = true;
        AppTitle = "Brevant Backup 1.0";
        QDir().mkpath(AppPaths::dataFolder());
        WindowRegistry::clear();
        RestoreWindows::registerAll();
    }
    void TearDown() override { WindowRegistry::clear(); }

    QString at(const QString& name) const { return dir.path() + "/" + name; }

    // The files below a folder, by their paths.
    static QStringList filesBelow(const QString& root) {
        QStringList files;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // `count` small files of set "Big" in folders of a hundred, each with bytes of its own,
    // and the set's list of them, as the last run left it.
    QStringList makeFiles(int count, Sources* sources = nullptr) {
        QStringList paths;
        QByteArray list;
        for (int i = 0; i < count; ++i) {
            const QString path = at(QString("src/d%1/f%2.txt").arg(i / 100).arg(i));
            paths << path;
            if (sources)
                (*sources)[path] = QByteArray("file ") + QByteArray::number(i) + '\n';
            list += path.toUtf8() + "\r\n";
        }
        EXPECT_TRUE(writeFile(RestorePaths::indexFilePath("Big"), list));
        return paths;
    }

    // Opens the file selection for the version as the version list does and presses Ok;
    // the restore window that runs it.
    QPointer<frmRestoring> start(const RestoreHandOver& h, int offered) {
        CancelRequested = false;
        EXPECT_TRUE(WindowRegistry::open("frmSelectFiles", h.toArgs()).toBool());
        auto* select = shownWindow<frmSelectFiles>();
        if (!select)
            return nullptr;
        EXPECT_EQ(select->List1->topLevelItemCount(), offered);
        select->cmdOK->click();
        return shownWindow<frmRestoring>();
    }

    QTemporaryDir dir;
};

// A one-archive version of 4,000 files, stopped while its files are placed: by Cancel,
// and by the program's Exit under its own main loop. The stop comes once the window has
// shown the placing move on from one file to another; no file is placed after it (the
// restore's end may then still wait for the disk to take the placed files); the files
// placed stay whole, no other file stands at its target, nothing of the restore stays in
// the program's folder, and the log says what was and was not restored.
TEST_F(LongRestore, CancelAndExitStopThePlacingOfOneArchiveBetweenTwoFiles) {
    constexpr int kFiles = 4000;
    Sources sources;
    const QStringList paths = makeFiles(kFiles, &sources);
    for (const auto& [path, bytes] : sources)
        ASSERT_TRUE(writeFile(path, bytes));
    const QString version = at("dest/v1");
    ASSERT_TRUE(makeSingleArchive(sources, version + "/Big.zip"));

    for (const bool exitProgram : {false, true}) {
        SCOPED_TRACE(exitProgram ? "Exit" : "Cancel");
        ResetProcessState(); // what the last round's end left
        LogEnabled = true;
        const QString target = at(exitProgram ? "out-exit" : "out-cancel");
        QPointer<frmRestoring> restoring =
            start({"1", version, target, "1", "0", "", "Big", version + "/Big.zip"}, kFiles);
        ASSERT_FALSE(restoring.isNull());

        // The window keeps up with the files placed: its box shows one file being placed
        // and later another. The stop comes then, between two files; what stands at the
        // target then is what the restore placed before it.
        QStringList shownPlacing;
        bool stopped = false;
        QStringList placedAtStop;
        QTimer watch;
        watch.setInterval(2);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (stopped || !restoring)
                return;
            const QString shown = restoring->lblStatus->toPlainText();
            if (shown.startsWith("[Restoring Files]\n/") && !shownPlacing.contains(shown))
                shownPlacing << shown;
            if (shownPlacing.size() < 2)
                return;
            stopped = true;
            placedAtStop = filesBelow(target);
            if (exitProgram) {
                // What the main window's Exit does: the process ends, its windows close,
                // and the main loop is asked to return.
                BeginProcessEnd();
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (frmMain::ExitWindowNames().contains(w->objectName()))
                        w->close();
                QCoreApplication::exit(0);
            } else {
                restoring->cmdClose->click();
            }
        });
        watch.start();
        // The minute only ends a restore that never stops (or never ends). The guard goes
        // with this round: left armed, it would end the main loop of a later test, and every
        // event loop after it would return at once.
        if (exitProgram) {
            QTimer hangGuard;
            hangGuard.setSingleShot(true);
            QObject::connect(&hangGuard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
            hangGuard.start(60000);
            EXPECT_EQ(QApplication::exec(), 0);
        } else {
            ASSERT_TRUE(waitUntil(
                [&] {
                    return !RestoreState::running() &&
                           (stopped ||
                            (restoring && restoring->logic.runStarted() && !restoring->logic.running()));
                },
                60000));
        }
        watch.stop();
        ASSERT_TRUE(stopped) << "the restore ended before the window showed it place two files";
        EXPECT_FALSE(RestoreState::running());

        const auto placed = treeOf(target);
        // The placing stopped at once: no file was placed after the stop but the one whose
        // move was under way (a move to another file system runs aside while events run).
        const QStringList placedAtEnd = filesBelow(target);
        for (const QString& file : placedAtStop)
            EXPECT_TRUE(placedAtEnd.contains(file)) << file.toStdString();
        EXPECT_LE(placedAtEnd.size(), placedAtStop.size() + 1);
        EXPECT_GT(placed.size(), 0u);
        EXPECT_LT(placed.size(), size_t(kFiles));
        for (const auto& [relative, bytes] : placed)
            EXPECT_EQ(bytes, sources["/" + relative]) << relative.toStdString();
        EXPECT_TRUE(treeOf(AppPaths::tmpFolder()).empty());
        // This round's restore: the last one in the log.
        QString log = logText();
        log = log.mid(log.lastIndexOf("Performing Restore"));
        EXPECT_TRUE(log.contains(
            QString("Restore cancelled: %1 of %2 files were restored.").arg(placed.size()).arg(kFiles)))
            << log.right(1000).toStdString();
        EXPECT_TRUE(log.contains("The following files were not restored (the restore was cancelled):"));
        EXPECT_TRUE(log.contains(paths.last()));
        EXPECT_EQ(log.contains("RESTORE CANCEL/STOP BUTTON PRESSED"), !exitProgram);
    }
}

// A choice of more files than the restore list's old reading took (50,500 lines): each one
// is restored or named as not restored. The version lacks all but the last hundred (the
// placing of each file costs time that this test need not spend), which lie beyond the
// old limit and come back byte for byte.
TEST_F(LongRestore, AChoiceOfMoreThanFiftyThousandFilesRestoresOrNamesEveryOne) {
    constexpr int kFiles = 50600, kStored = 100;
    Sources sources;
    const QStringList paths = makeFiles(kFiles, &sources);
    const QString version = at("dest/copies");
    for (int i = kFiles - kStored; i < kFiles; ++i)
        ASSERT_TRUE(writeFile(version + "/" + RestorePaths::relativePart(paths[i]), sources[paths[i]]));
    const QString target = at("out");
    QPointer<frmRestoring> restoring = start({"1", version, target, "0", "0", "", "Big"}, kFiles);
    ASSERT_FALSE(restoring.isNull());
    ASSERT_TRUE(
        waitUntil([&] { return restoring->logic.runStarted() && !restoring->logic.running(); }, 120000));
    const QString status = restoring->logic.statusText();
    EXPECT_TRUE(
        status.startsWith(QString("Finished: %1 of %2 files were restored.").arg(kStored).arg(kFiles)))
        << status.left(200).toStdString();
    const QStringList named = status.split("\r\n");
    EXPECT_EQ(named.size(), 2 + (kFiles - kStored) + 1); // the head, the list's heading, the list, ""
    EXPECT_TRUE(named.contains(version + "/" + RestorePaths::relativePart(paths[kFiles - kStored - 1])));
    std::map<QString, QByteArray> expected;
    for (int i = kFiles - kStored; i < kFiles; ++i)
        expected[RestorePaths::relativePart(paths[i])] = sources[paths[i]];
    EXPECT_EQ(treeOf(target), expected);
    restoring->cmdClose->click();
}

} // namespace
