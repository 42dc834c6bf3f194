// The store of what FTP destinations refuse, read and written as the runs do: per
// destination (server, port, user and folder), learnt from two refusals of different runs,
// due to be tried again every few runs, and lines of earlier releases still read.
#include "RunTestSupport.h"

#include "engine/ftp/FtpServerHabits.h"

using namespace RunTest;
using FtpServerHabits::Habit;

namespace {

class FtpServerHabitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUpProgram();
        QFile::remove(store());
    }
    static QString store() { return AppPaths::dataFolder() + "/ftpservers.txt"; }
    const FtpLeftovers::Place one{"Example.org", "", "u\tser", "/backups/one/"};
    const FtpLeftovers::Place oneAgain{"example.org ", "21", "u\tser", "/backups/one"};
    const FtpLeftovers::Place two{"example.org", "21", "u\tser", "/backups/two"};
};

TEST_F(FtpServerHabitsTest, AHabitIsLearntFromTwoRunsForItsFolderAndTriedAgain) {
    for (const Habit habit : {Habit::KeepsAside, Habit::KeepsHidden, Habit::RenamesNothing}) {
        SCOPED_TRACE(int(habit));
        QFile::remove(store());
        EXPECT_FALSE(FtpServerHabits::refused(one, habit, "run1", "a/.x.part"));
        EXPECT_FALSE(FtpServerHabits::refused(one, habit, "run1", "a/.x.part")); // the same run
        EXPECT_FALSE(FtpServerHabits::find(one, habit).set);
        EXPECT_TRUE(FtpServerHabits::refused(oneAgain, habit, "run2", "a/.y\t.part"));
        EXPECT_FALSE(FtpServerHabits::find(two, habit).set);
        // Relied on by every run; every kRunsBeforeRetry-th tries it again with its copy.
        for (int run = 1; run <= 2 * FtpServerHabits::kRunsBeforeRetry; ++run) {
            const FtpServerHabits::Mark mark = FtpServerHabits::find(one, habit);
            EXPECT_TRUE(mark.set);
            EXPECT_EQ(mark.retry, run % FtpServerHabits::kRunsBeforeRetry == 0) << run;
            EXPECT_EQ(mark.kept, "a/.y\t.part");
        }
        FtpServerHabits::keptGone(one, habit);
        EXPECT_EQ(FtpServerHabits::find(one, habit).kept, "");
        FtpServerHabits::cleared(one, habit);
        EXPECT_FALSE(FtpServerHabits::find(one, habit).set);
        // A copy that cannot be deleted either: learnt at once.
        EXPECT_TRUE(FtpServerHabits::refused(two, habit, "run3", "b/.z.part", true));
        EXPECT_TRUE(FtpServerHabits::find(two, habit).set);
        EXPECT_FALSE(FtpServerHabits::find(one, habit).set);
        // Heard while taking up leftovers: it confirms another run's refusal, never starts one.
        EXPECT_FALSE(FtpServerHabits::refusedAgain(one, habit, "run4", "c"));
        EXPECT_FALSE(FtpServerHabits::refused(one, habit, "run4", "c"));
        EXPECT_FALSE(FtpServerHabits::refusedAgain(one, habit, "run4", "c"));
        EXPECT_TRUE(FtpServerHabits::refusedAgain(one, habit, "run5", "c"));
        EXPECT_EQ(FtpServerHabits::find(one, habit).kept, "c");
    }
}

TEST_F(FtpServerHabitsTest, ARunsCountAtTheEndsOfItsRangeIsDueOrCountsFromNothing) {
    // A hand-edited or damaged count: one at or beyond the bound is due at once, one below
    // nothing counts from nothing; either way the runs after it count as ever.
    struct Case {
        const char* runs;
        bool due;
    };
    const Case cases[] = {{"2147483647", true}, {"4", true}, {"-2147483648", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runs);
        writeFile(
            store(),
            QString("keeps-aside\texample.org\t21\tu\\tser\t/backups/one\t%1\ta/.x.0123456789abcdef.prev\n")
                .arg(c.runs)
                .toUtf8());
        EXPECT_EQ(FtpServerHabits::find(one, Habit::KeepsAside).retry, c.due);
        int next = 0;
        while (!FtpServerHabits::find(one, Habit::KeepsAside).retry &&
               next <= FtpServerHabits::kRunsBeforeRetry)
            ++next;
        EXPECT_EQ(next + 1,
                  c.due ? FtpServerHabits::kRunsBeforeRetry : FtpServerHabits::kRunsBeforeRetry - 1);
    }
}

TEST_F(FtpServerHabitsTest, LinesOfEarlierReleasesStandForEveryFolderOfTheAccount) {
    // "keeps-aside" and "keeps-hidden" by host, port and user; a first refusal of the move
    // aside with its run's token.
    writeFile(store(), "keeps-aside\texample.org\t21\tu\\tser\n"
                       "refused-once\tother.org\t21\tu\\tser\told-run\n"
                       "keeps-hidden\texample.org\t21\tu\\tser\n");
    for (const FtpLeftovers::Place& p : {one, two}) {
        EXPECT_TRUE(FtpServerHabits::find(p, Habit::KeepsAside).set);
        EXPECT_TRUE(FtpServerHabits::find(p, Habit::KeepsHidden).set);
        EXPECT_FALSE(FtpServerHabits::find(p, Habit::RenamesNothing).set);
    }
    const FtpLeftovers::Place other{"other.org", "21", "u\tser", "/x"};
    EXPECT_TRUE(FtpServerHabits::refused(other, Habit::KeepsAside, "new-run"));
    EXPECT_TRUE(FtpServerHabits::find(other, Habit::KeepsAside).set);
    // A folder that finds the server deleting after all drops the account's line: the other
    // folder keeps what it took over as its own.
    FtpServerHabits::cleared(one, Habit::KeepsAside);
    EXPECT_FALSE(FtpServerHabits::find(one, Habit::KeepsAside).set);
    EXPECT_TRUE(FtpServerHabits::find(two, Habit::KeepsAside).set);
}

} // namespace
