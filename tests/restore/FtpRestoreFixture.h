#pragma once
// Runs to an FTP server on 127.0.0.1 and restores from it through the windows: the program
// set up, the restore's windows registered, the server's files below `ftpRoot` (with its
// folder "backups" made) and a scheduler that runs sets by hand.
#include "../engine/RunTestSupport.h"
#include "core/WindowRegistry.h"
#include "platform/Clock.h"
#include "restore/ui/RestoreWindows.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace RestoreTest {

class FtpRestoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RunTest::setUpProgram();
        WindowRegistry::clear();
        RestoreWindows::registerAll();
        ftpRoot = dir.filePath("ftproot");
        QDir().mkpath(ftpRoot + "/backups");
        scheduler = std::make_unique<RunScheduler>(main, RunTest::fastScheduler());
    }
    void TearDown() override {
        scheduler.reset();
        ProgressWindow::releaseAll();
        WindowRegistry::clear();
        CancelRequested = false;
        Clock::reset();
    }

    QTemporaryDir dir;
    QString ftpRoot;
    RunTest::TestMainWindow main;
    std::unique_ptr<RunScheduler> scheduler;
};

} // namespace RestoreTest
