// The restore window's Pause holds the work of the restore on its worker threads (copying,
// decrypting, unpacking) for as long as its box is open; once the box is closed the restore
// goes on to its end, and the end of the program while the box is open ends it.
#include "RestoreTestSupport.h"
#include "RestoreWindowSteps.h"
#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/WaitUntil.h"
#include "core/WindowRegistry.h"
#include "core/clsLanguages.h"
#include "platform/AppPaths.h"
#include "platform/MessageBox.h"
#include "restore/RestoreGlobals.h"
#include "restore/ui/RestoreWindows.h"
#include "restore/ui/frmRestoring.h"
#include "restore/ui/frmSelectFiles.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

using namespace RestoreTest;

namespace {

// The bytes of the decrypted file the restore writes so far in its work folders (the copy
// of the container it decrypts is named with ".bf").
qint64 plainBytesWritten() {
    qint64 n = 0;
    QDirIterator it(AppPaths::tmpFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.fileName().contains(QLatin1String(".bf")))
            n += it.fileInfo().size();
    }
    return n;
}

TEST(RestorePause, ThePauseBoxHoldsTheDecryptUntilItCloses) {
    modLanguages::LoadDefaultMessages();
    LogEnabled = true;
    WindowRegistry::clear();
    RestoreWindows::registerAll();
    QTemporaryDir dir;
    const QString source = dir.path() + "/src/big.bin";
    constexpr qint64 kSize = qint64(256) << 20;
    Sources sources;
    QByteArray bytes(kSize, Qt::Uninitialized);
    for (qint64 i = 0; i < kSize; ++i)
        bytes[i] = char((i * 2654435761u) >> 13);
    sources[source] = bytes;
    ASSERT_TRUE(writeFile(source, sources[source]));
    const QString version = dir.path() + "/dest/v1";
    ASSERT_TRUE(makePerFileVersion(sources, version, 0, "the password"));
    LoadedSet = BackupSet{};
    LoadedSet.ItemName = "Daily";
    ASSERT_TRUE(writeFileList("Daily", sources));
    const auto unhook = qScopeGuard([] { MsgBox::setHandler({}); });

    struct Row {
        const char* what;
        bool ending; // the program ends while the box is open
    };
    int round = 0;
    for (const Row row : {Row{"paused, then on", false}, Row{"the program ends while paused", true}}) {
        SCOPED_TRACE(row.what);
        const QString target = dir.path() + QString("/out%1").arg(++round);
        qint64 held = -1;
        bool runningWhileHeld = false;
        int asked = 0;
        MsgBox::setHandler([&](const MsgBox::Request& box) {
            if (box.text != Languages.getMessages("MSG_PAUSED"))
                return MsgBox::defaultAnswer(box);
            ++asked;
            // The pieces under way as the box opened end; then nothing more is written. The
            // bytes are judged once they hold still, which they do at the end of the
            // decrypt at the latest (the minute only guards against a hang).
            qint64 last = -1;
            int still = 0;
            QElapsedTimer sampled;
            sampled.start();
            waitUntil(
                [&] {
                    if (sampled.elapsed() < 100)
                        return false;
                    sampled.restart();
                    const qint64 now = plainBytesWritten();
                    still = now == last ? still + 1 : 0;
                    last = now;
                    return still >= 10;
                },
                60000);
            held = last;
            runningWhileHeld = RestoreState::running();
            if (row.ending)
                BeginProcessEnd();
            return int(MsgBox::vbOK);
        });

        CancelRequested = false;
        ASSERT_TRUE(WindowRegistry::open(
                        "frmSelectFiles",
                        RestoreHandOver{"1", version, target, "0", "1", "the password", "Daily"}.toArgs())
                        .toBool());
        auto* select = waitForWindow<frmSelectFiles>(20000);
        ASSERT_NE(select, nullptr);
        select->cmdOK->click();
        QPointer<frmRestoring> restoring = waitForWindow<frmRestoring>(20000);
        ASSERT_FALSE(restoring.isNull());
        // Pause once the decrypt has begun to write.
        QTimer pause;
        QObject::connect(&pause, &QTimer::timeout, [&] {
            if (restoring && restoring->logic.running() && plainBytesWritten() > 0) {
                pause.stop();
                restoring->cmdPause->click();
            }
        });
        pause.start(2);
        ASSERT_TRUE(restoreEnds(restoring, 300000));
        pause.stop();
        EXPECT_EQ(asked, 1) << "the decrypt ended before it wrote anything";
        EXPECT_GT(held, 0);
        EXPECT_LT(held, kSize) << "the decrypt went on while the box was open";
        EXPECT_TRUE(runningWhileHeld);
        const QString restored = target + source;
        if (!row.ending) {
            EXPECT_EQ(readFile(restored), sources[source]) << "the restore did not go on to its end";
            EXPECT_TRUE(restoring->logic.statusText().contains("Done!"))
                << restoring->logic.statusText().toStdString();
        } else {
            EXPECT_FALSE(QFileInfo::exists(restored));
            EXPECT_EQ(plainBytesWritten(), 0) << "the decrypt's temporary stayed";
            ProcessEnding = false;
        }
        CancelRequested = false;
        if (restoring)
            restoring->cmdClose->click();
        WindowRegistry::clear();
        RestoreWindows::registerAll();
    }
}

} // namespace
