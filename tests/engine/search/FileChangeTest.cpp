// Whether a file's times tell that it changed at or after a run's start: times with a
// fraction of a second, whole seconds (two on FAT), and a modification time later than the
// judging run's start.
#include "engine/search/FileChange.h"

#include <gtest/gtest.h>

namespace {

// A run that began at 1,700,000,001.500 (an odd second), its copy judged by a later run.
constexpr qint64 kCopyRunBeganMs = 1700000001500;
constexpr qint64 kCopyRunSecond = kCopyRunBeganMs / 1000;
constexpr qint64 kJudgingRunMs = kCopyRunBeganMs + 60000;

struct ChangeCase {
    const char* what;
    FileChange::Time modified, changed;
    bool isNew;
};

TEST(FileChangeTest, AChangeCountsFromTheRunsStart) {
    const FileChange::Time long_ago{kCopyRunSecond - 3600, 250000000};
    const ChangeCase cases[] = {
        {"saved earlier in the start second",
         {kCopyRunSecond, 300000000},
         {kCopyRunSecond, 300000000},
         false},
        {"saved after the start", {kCopyRunSecond, 700000000}, {kCopyRunSecond, 700000000}, true},
        {"stamped by the coarse clock right before the start", {kCopyRunSecond, 490000000}, long_ago, true},
        {"only its change time after the start (moved in)", long_ago, {kCopyRunSecond + 1, 100}, true},
        {"whole seconds: the start's second", {kCopyRunSecond, 0}, {kCopyRunSecond, 0}, true},
        {"whole seconds: the second before (odd)", {kCopyRunSecond - 2, 0}, {kCopyRunSecond - 2, 0}, false},
        {"FAT: the even second before an odd start second",
         {kCopyRunSecond - 1, 0},
         {kCopyRunSecond - 1, 0},
         true},
        {"dated a year ahead, not changed since", {kCopyRunSecond + 365 * 86400, 0}, long_ago, false},
        {"dated a year ahead, written anew",
         {kCopyRunSecond + 365 * 86400, 0},
         {kCopyRunSecond + 30, 5},
         true},
    };
    for (const ChangeCase& c : cases)
        EXPECT_EQ(FileChange::changedSince(c.modified, c.changed, kCopyRunBeganMs, kJudgingRunMs), c.isNew)
            << c.what;
}

} // namespace
