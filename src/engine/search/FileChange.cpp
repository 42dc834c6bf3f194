#include "engine/search/FileChange.h"

namespace {

qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Whether `t` lies after the millisecond `ms`, wholly.
bool laterThan(const FileChange::Time& t, qint64 ms) {
    const qint64 second = floorDiv(ms, 1000);
    if (t.s != second)
        return t.s > second;
    return qint64(t.ns) / 1000000 > ms - second * 1000;
}

} // namespace

namespace FileChange {

bool atOrAfter(const Time& t, qint64 sinceMs) {
    const qint64 from = sinceMs - kStampSlackMs;
    const qint64 second = floorDiv(from, 1000);
    if (t.ns == 0) {
        // A whole second: an even one may be a FAT time, kept as the even second before.
        return t.s >= (floorDiv(t.s, 2) * 2 == t.s ? floorDiv(second, 2) * 2 : second);
    }
    if (t.s != second)
        return t.s > second;
    return qint64(t.ns) >= (from - second * 1000) * 1000000;
}

bool changedSince(const Time& modified, const Time& changed, qint64 sinceMs, qint64 runBeganMs) {
    const bool modifiedTells = runBeganMs < 0 || !laterThan(modified, runBeganMs);
    return (modifiedTells && atOrAfter(modified, sinceMs)) || atOrAfter(changed, sinceMs);
}

bool bothAfter(const Time& modified, const Time& changed, qint64 runBeganMs) {
    return runBeganMs >= 0 && laterThan(modified, runBeganMs) && laterThan(changed, runBeganMs);
}

} // namespace FileChange
