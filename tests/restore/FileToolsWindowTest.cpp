// The two tools as real windows, opened through the window registry as the Tools menu opens
// them: a close while Extract or Decrypt works stops the work and closes the window once
// its handler has returned.
#include "RestoreTestSupport.h"
#include "controls/ui/SkinLabel.h"
#include "core/DefaultMessages.h"
#include "core/WaitUntil.h"
#include "core/WindowRegistry.h"
#include "restore/ui/RestoreWindows.h"
#include "restore/ui/frmFileTools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

using namespace RestoreTest;

namespace {

template <class T> T* openTool(const QString& name) {
    WindowRegistry::open(name);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

struct CloseDuringWork {
    bool closedWhileBusy = false;
    bool destroyedInHandler = false;
    qint64 handlerEndedAfterCloseMs = -1;
    QString lastStatus; // what the window said last, before it went
};

// Only a stop that never comes takes this long, also on a loaded machine; whether the work
// stopped is told by what it left and what the window said.
constexpr qint64 kStopHangMs = 30000;

// Clicks the window's command button and closes the window (its close box) as soon as the
// command is seen working; the window must outlive its own handler and go afterwards.
template <class T> CloseDuringWork clickAndClose(T* window) {
    CloseDuringWork seen;
    QPointer<T> guard(window);
    bool inHandler = false;
    QObject::connect(window, &QObject::destroyed, [&] { seen.destroyedInHandler = inHandler; });
    QElapsedTimer sinceClose;
    QTimer closer;
    closer.setInterval(1);
    QObject::connect(&window->logic, &decltype(window->logic)::changed, &closer,
                     [&] { seen.lastStatus = guard->logic.lblStatus; });
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (guard && guard->logic.busy()) {
            closer.stop();
            seen.closedWhileBusy = true;
            sinceClose.start();
            guard->close();
        }
    });
    closer.start();
    inHandler = true;
    window->Command2->click();
    inHandler = false;
    if (sinceClose.isValid())
        seen.handlerEndedAfterCloseMs = sinceClose.elapsed();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    waitUntil([&] { return guard.isNull(); }, 30000);
    EXPECT_TRUE(guard.isNull()) << "the window did not close after its work had stopped";
    return seen;
}

class FileToolsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        modLanguages::LoadDefaultMessages();
        WindowRegistry::clear();
        RestoreWindows::registerAll();
    }
    void TearDown() override { WindowRegistry::clear(); }

    QTemporaryDir dir;
};

TEST_F(FileToolsWindow, ClosingTheExtractorWhileItWorksStopsTheExtraction) {
    // Several large entries of random data: long enough to be closed in the middle.
    std::map<QString, QByteArray> files;
    ZipWriter::Options o;
    o.rootDirectory = dir.path() + "/src";
    o.level = 1;
    ZipWriter zip(dir.path() + "/big.zip", o);
    for (int i = 0; i < 6; ++i) {
        const QString path = QString("%1/src/part%2.bin").arg(dir.path()).arg(i);
        files[QString("part%1.bin").arg(i)] = randomBytes(12 << 20, quint32(i + 1));
        ASSERT_TRUE(writeFile(path, files[QString("part%1.bin").arg(i)]));
        zip.addFile(path);
    }
    ASSERT_EQ(zip.write(), ZipWriter::Ok);

    auto* window = openTool<frmExtract>("frmExtract");
    ASSERT_NE(window, nullptr);
    window->logic.Command1_Click(dir.path() + "/big.zip");
    window->logic.Text2 = dir.path() + "/out";
    const CloseDuringWork seen = clickAndClose(window);

    ASSERT_TRUE(seen.closedWhileBusy) << "the extraction ended before the close";
    EXPECT_FALSE(seen.destroyedInHandler);
    EXPECT_LT(seen.handlerEndedAfterCloseMs, kStopHangMs);
    EXPECT_EQ(seen.lastStatus.toStdString(), "Status: Extracting cancelled");
    // Stopped part-way: fewer files than the archive holds, each of them whole.
    const auto out = treeOf(dir.path() + "/out");
    EXPECT_LT(out.size(), files.size());
    for (const auto& [name, bytes] : out)
        EXPECT_TRUE(bytes == files[name]) << name.toStdString();
}

TEST_F(FileToolsWindow, ClosingTheDecryptorWhileItWorksStopsTheDecryption) {
    const QByteArray data = randomBytes(24 << 20, 11);
    ASSERT_TRUE(writeFile(dir.path() + "/plain", data));
    ASSERT_TRUE(modHEX::EncryptFile(dir.path() + "/plain", dir.path() + "/f.zip.bf", "key"));
    ASSERT_TRUE(writeFile(dir.path() + "/f.zip", "older file"));

    auto* window = openTool<frmDecrypt>("frmDecrypt");
    ASSERT_NE(window, nullptr);
    window->logic.Command1_Click(dir.path() + "/f.zip.bf");
    window->logic.Text3 = "key";
    const CloseDuringWork seen = clickAndClose(window);

    ASSERT_TRUE(seen.closedWhileBusy) << "the decryption ended before the close";
    EXPECT_FALSE(seen.destroyedInHandler);
    EXPECT_LT(seen.handlerEndedAfterCloseMs, kStopHangMs);
    EXPECT_EQ(seen.lastStatus.toStdString(), "Status: Decrypting cancelled");
    EXPECT_EQ(readFile(dir.path() + "/f.zip"), "older file"); // the stopped work replaced nothing
}

// The decrypted file is its owner's alone, also where it replaces a file others could
// read, and the window says where it went.
TEST_F(FileToolsWindow, TheDecryptorWritesItsOwnersFileAndSaysWhere) {
    ASSERT_TRUE(writeFile(dir.path() + "/plain", "the source's text"));
    ASSERT_TRUE(QFile::setPermissions(dir.path() + "/plain", QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(modHEX::EncryptFile(dir.path() + "/plain", dir.path() + "/f.zip.bf", "key"));
    const QString target = dir.path() + "/f.zip";
    const QFile::Permissions ownerOnly =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed);
        QFile::remove(target);
        if (existed) {
            ASSERT_TRUE(writeFile(target, "older file"));
            ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ReadGroup | QFile::ReadOther));
        }
        auto* window = openTool<frmDecrypt>("frmDecrypt");
        ASSERT_NE(window, nullptr);
        window->logic.Command1_Click(dir.path() + "/f.zip.bf");
        window->logic.Text3 = "key";
        window->Command2->click();
        EXPECT_EQ(readFile(target), "the source's text");
        EXPECT_EQ(QFileInfo(target).permissions(), ownerOnly);
        EXPECT_EQ(window->lblStatus->text(), "Status: Finished Decrypting f.zip.bf into " + target);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A wrong password is named as the likely cause, and the file is left as it was.
    auto* window = openTool<frmDecrypt>("frmDecrypt");
    ASSERT_NE(window, nullptr);
    window->logic.Command1_Click(dir.path() + "/f.zip.bf");
    window->logic.Text3 = "not the key";
    window->Command2->click();
    EXPECT_EQ(window->lblStatus->text(), "Status: Decrypting failed: Wrong password, or the container is "
                                         "damaged (incorrect size descriptor in "
                                         "Blowfish decryption)");
    EXPECT_EQ(readFile(target), "the source's text");
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(FileToolsWindow, AnIdleToolClosesAtOnce) {
    for (const QString name : {"frmExtract", "frmDecrypt"}) {
        SCOPED_TRACE(name.toStdString());
        QPointer<QWidget> window = name == "frmExtract" ? static_cast<QWidget*>(openTool<frmExtract>(name))
                                                        : static_cast<QWidget*>(openTool<frmDecrypt>(name));
        ASSERT_FALSE(window.isNull());
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
    }
}

} // namespace
