#pragma once
#include <QtGlobal>

// Whether a file changed at or after an instant, by the times the system keeps of it.
namespace FileChange {

// A file time: seconds since the epoch and nanoseconds into that second.
struct Time {
    qint64 s = 0;
    qint32 ns = 0;
    bool operator==(const Time&) const = default;
};

// A file's size and times as a run saw them.
struct Stamp {
    qint64 size = -1;
    Time modified;
    Time changed;
    bool operator==(const Stamp&) const = default;
};

// The system stamps a file with a coarse reading of its clock, up to one tick (1 to 10 ms)
// behind the reading a run takes of its start, and some file systems keep file times to
// 10 ms (exFAT): a time this close before an instant may be that of a write after it.
constexpr qint64 kStampSlackMs = 20;

// Whether a file stamped `t` may have been written at or after `sinceMs` (milliseconds
// since the epoch). A time with a fraction of a second counts as it stands. A time without
// one comes from a file system that keeps whole seconds (FAT two, rounded down to an even
// second): it counts from the start of the second in which `sinceMs` falls.
bool atOrAfter(const Time& t, qint64 sinceMs);

// Whether a file with modification time `modified` and change time `changed` changed at or
// after `sinceMs`, judged by a run that began at `runBeganMs` (-1: not known). A
// modification time later than the run's start tells nothing of when the file changed (a
// file from a machine whose clock was wrong, a camera's): the file is judged by its change
// time alone, which the system sets whenever the file is written or its times are set.
bool changedSince(const Time& modified, const Time& changed, qint64 sinceMs, qint64 runBeganMs);

// Whether both times of a file lie after `runBeganMs`: a file from a machine whose clock was
// ahead on a file system that reports the change time as the modification time (FAT,
// exFAT), or one whose times were both set ahead. Its times then tell nothing of when it
// changed: it is judged by its stamp as the run that made its copy saw it (AheadStates).
bool bothAfter(const Time& modified, const Time& changed, qint64 runBeganMs);

} // namespace FileChange
