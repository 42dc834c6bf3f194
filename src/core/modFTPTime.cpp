#include "core/modFTPTime.h"

#include "platform/DateFormat.h"
#include "platform/MessageBox.h"

#include <QDateTime>

namespace {
// Ticks between 1 January 1601 and 1 January 1970 (UTC).
constexpr quint64 kTicksTo1970 = 116444736000000000ULL;
} // namespace

namespace modFTP {

double Win32ToVbTime(const FileTime& ft) {
    // Whole milliseconds since 1970 UTC, then local time: the local offset that held at
    // that moment applies, as on a system that keeps time-zone history.
    const qint64 ms = static_cast<qint64>(ft.ticks() / 10000) - static_cast<qint64>(kTicksTo1970 / 10000);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime();
    if (!local.isValid()) {
        MsgBox::show(QString::number(87), MsgBox::vbOKOnly); // the parameter is incorrect
        return 0;
    }
    return DateFormat::toDateNumber(local);
}

} // namespace modFTP
