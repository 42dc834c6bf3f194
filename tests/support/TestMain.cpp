// The test harness every test program shares: offscreen widgets, and a fresh program
// folder and configuration folder for each test.
#include "core/Globals.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {
// QCoreApplication::exit() outside the main loop (a hang guard of an earlier round left
// armed, say) ends the event loops that run and leaves every later one returning at once.
bool eventLoopsQuitting() {
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(1); });
    return probe.exec() != 1;
}

class FreshState : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        dir_ = std::make_unique<QTemporaryDir>();
        qputenv("BREVANT_HOME", (dir_->path() + "/home").toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir_->path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (dir_->path() + "/share").toUtf8());
        QDir().mkpath(dir_->path() + "/home");
        ResetProcessState();
        Clock::reset();
        MsgBox::setHandler({});
        Shell::setOpener([](const QUrl&) { return true; });
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        // Every wait after such an exit gives up at once, and a loop that waits again
        // spins: the test that met it fails here, and the next one starts with working
        // event loops (a main loop that starts clears the request).
        if (eventLoopsQuitting()) {
            ADD_FAILURE() << "the event loops were told to quit outside the main loop "
                             "(QCoreApplication::exit): every wait after it returned at once";
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        dir_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};
} // namespace

int main(int argc, char** argv) {
    // Offscreen, unless a test runs the program on a display of its own.
    const QByteArray platform = qgetenv("BREVANT_TEST_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshState); // gtest owns it
    return RUN_ALL_TESTS();
}
