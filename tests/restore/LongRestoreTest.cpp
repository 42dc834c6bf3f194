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
#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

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
// and by the program's Exit under its own main loop. No file is placed later than about a
// second after the stop (the restore's end may then still wait for the disk to take the
// placed files); the files placed stay whole, no other file stands at its target, nothing
// of the restore stays in the program's folder, and the log says what was and was not
// restored.
TEST_F(LongRestore, CancelAndExitStopThePlacingOfOneArchiveWithinASecond) {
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

        // The stop comes once the placing is well under way.
        QElapsedTimer placing, sinceStop;
        QDateTime stoppedAt;
        QTimer watch;
        watch.setInterval(2);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (sinceStop.isValid() || !restoring)
                return;
            if (!placing.isValid() && restoring->logic.statusText().startsWith("[Restoring Files]"))
                placing.start();
            if (!placing.isValid() || placing.elapsed() < 30)
                return;
            // The window keeps up with the files placed: it shows one of the newest.
            EXPECT_TRUE(restoring->lblStatus->toPlainText().startsWith("[Restoring Files]\n/"))
                << restoring->lblStatus->toPlainText().toStdString();
            sinceStop.start();
            stoppedAt = QDateTime::currentDateTimeUtc();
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
        if (exitProgram) {
            QTimer::singleShot(60000, [] { QCoreApplication::exit(1); }); // a run that never stops
            EXPECT_EQ(QApplication::exec(), 0);
        } else {
            ASSERT_TRUE(waitUntil([&] { return sinceStop.isValid() && !RestoreState::running(); }, 60000));
        }
        watch.stop();
        ASSERT_TRUE(sinceStop.isValid()) << "the restore ended before the stop";
        EXPECT_FALSE(RestoreState::running());
        // The end then waits for the disk to hold the placed files: on a machine busy
        // writing other files that takes seconds (the minute allowed above bounds it).

        const auto placed = treeOf(target);
        // The placing itself stopped at once: every file placed got its name (or its bytes)
        // within about a second of the stop, on a loaded machine too.
        qint64 lastChange = 0;
        QDirIterator files(target, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            lastChange = std::max(lastChange, stoppedAt.msecsTo(files.nextFileInfo().metadataChangeTime()));
        EXPECT_LT(lastChange, 1500) << "milliseconds after the stop";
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
