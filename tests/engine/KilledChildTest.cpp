// The helper that ends a child run with kill -9 signals only a child that still runs: a
// child that ended first has no pid any longer, and a signal to pid 0 reaches every
// process of the group the tests run in.
#include "RunTestSupport.h"

#include <QProcess>

#include <unistd.h>

using namespace RunTest;

namespace {

// The child that ends at once, before the helper's condition ever holds.
TEST(DISABLED_KilledChildGroup, EndsAtOnce) {
    if (qEnvironmentVariable("BREVANT_KILLED_GROUP") != "ends")
        GTEST_SKIP() << "started only by the helper below";
}

// Runs the helper with the child above, in a process group of its own: what the helper
// sends to its group ends this process and no other.
TEST(DISABLED_KilledChildGroup, RunsTheHelper) {
    if (qEnvironmentVariable("BREVANT_KILLED_GROUP") != "helper")
        GTEST_SKIP() << "started only by the test below";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BREVANT_KILLED_GROUP", "ends");
    EXPECT_FALSE(runChildAndKill(env, "DISABLED_KilledChildGroup.EndsAtOnce", [] { return false; }));
}

TEST(KilledChild, AChildThatEndedFirstIsNotSignalled) {
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BREVANT_KILLED_GROUP", "helper");
    helper.setProcessEnvironment(env);
    helper.setChildProcessModifier([] { ::setsid(); });
    helper.start(
        QCoreApplication::applicationFilePath(),
        {"--gtest_filter=DISABLED_KilledChildGroup.RunsTheHelper", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(helper.waitForStarted(10000));
    QByteArray output;
    const bool ended = waitUntil(
        [&] {
            output += helper.readAllStandardOutput();
            return helper.state() == QProcess::NotRunning;
        },
        120000);
    output += helper.readAllStandardOutput();
    if (!ended) {
        helper.kill();
        helper.waitForFinished(5000);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(helper.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
