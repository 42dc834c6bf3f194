// The restore chain through its real windows: version list, file selection, restore
// window and replace prompt, opened through the window registry; and the language file.
#include "restore/ui/RestoreWindows.h"
#include "RestoreTestSupport.h"
#include "ScriptedMessageBoxes.h"
#include "ShownWindow.h"
#include "core/BackupSet.h"
#include "core/DefaultMessages.h"
#include "core/WaitUntil.h"
#include "core/WindowRegistry.h"
#include "core/clsLanguages.h"
#include "core/modLanguageFile.h"
#include "restore/RestoreGlobals.h"
#include "restore/ui/frmRestoring.h"
#include "restore/ui/frmSelectFiles.h"
#include "restore/ui/frmVersions.h"
#include "restore/ui/frmWarning.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

using namespace RestoreTest;

namespace {

template <class T> T* waitForWindow(int ms = 5000) {
    T* found = nullptr;
    waitUntil([&] { return (found = shownWindow<T>()) != nullptr; }, ms);
    return found;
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
    QDir().mkpath(AppPaths::dataFolder());
    ASSERT_TRUE(writeFile(
        AppPaths::dataFolder() + "/Keys.tvx",
        ("<VERSIONS>\r\nLAN|" + version + "|x|01/05/2024 10:00:00|1|0|0|\r\n\r\n</VERSIONS>\r\n").toUtf8()));
    QByteArray index;
    for (const auto& [path, bytes] : sources)
        index += path.toUtf8() + "\r\n";
    ASSERT_TRUE(writeFile(AppPaths::dataFolder() + "/Keys.lst", index));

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
        waitUntil([&] { return restoring.isNull(); }, 1000); // a closed window goes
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
    QDir().mkpath(AppPaths::dataFolder());
    ASSERT_TRUE(writeFile(
        AppPaths::dataFolder() + "/Daily.tvx",
        ("<VERSIONS>\r\nLAN|" + version + "|x|01/05/2024 10:00:00|1|0|0|\r\n\r\n</VERSIONS>\r\n").toUtf8()));
    QByteArray index;
    for (const auto& [path, bytes] : sources)
        index += path.toUtf8() + "\r\n";
    ASSERT_TRUE(writeFile(AppPaths::dataFolder() + "/Daily.lst", index));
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

} // namespace
