#pragma once
#include <QtGlobal>

// A system file time: 100-nanosecond ticks since 1 January 1601 UTC, in two halves.
struct FileTime {
    quint32 dwLowDateTime = 0;
    quint32 dwHighDateTime = 0;
    quint64 ticks() const { return (static_cast<quint64>(dwHighDateTime) << 32) | dwLowDateTime; }
    static FileTime fromTicks(quint64 t) {
        return {static_cast<quint32>(t & 0xFFFFFFFFu), static_cast<quint32>(t >> 32)};
    }
};

namespace modFTP {
// The file time as a date number in local time; fractions of a second stay. A time that
// cannot be converted shows the error number in a box and gives 0.
double Win32ToVbTime(const FileTime& ft);
} // namespace modFTP
