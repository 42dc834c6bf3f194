/*
 * Default RunObserver behaviour: lines go to the status log and cancellation reads the global
 * CancelRequested.
 */
#include "engine/run/RunObserver.h"

#include "core/Globals.h"
#include "core/modGeneralLog.h"

void RunObserver::log(const QString& line) {
    modGeneral::LogEvent(line);
}

bool RunObserver::cancelRequested() {
    return CancelRequested;
}

// Tests go from longest to shortest, since "..." also contains "..". Example: "Reading.." becomes
// "Reading...", and "Reading..." becomes "Reading".
QString advanceStatusDots(QString text) {
    if (text.contains(QLatin1String("...")))
        return text.remove(QStringLiteral("..."));
    if (text.contains(QLatin1String("..")))
        return text.replace(QStringLiteral(".."), QStringLiteral("..."));
    if (text.contains(QLatin1Char('.')))
        return text.replace(QStringLiteral("."), QStringLiteral(".."));
    return text + QLatin1Char('.');
}
