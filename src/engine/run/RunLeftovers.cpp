/*
 * Sweeps the journal folder with OwnTemporaries::sweep, on runLong's thread when one is given. It
 * then logs, on the calling thread, each path the sweep dropped as not one of the program's
 * temporaries.
 */
#include "engine/run/RunLeftovers.h"

#include "core/modGeneralLog.h"
#include "platform/OwnTemporaries.h"

#include <QStringList>

namespace RunLeftovers {

int remove(const std::function<void(const std::function<void()>&)>& runLong) {
    const QString journals = OwnTemporaries::journalFolder();
    int removed = 0;
    QStringList dropped;
    const auto sweep = [&] { removed = OwnTemporaries::sweep(journals, &dropped); };
    // removed and dropped are captured by reference, so runLong must have run sweep before it
    // returns.
    if (runLong)
        runLong(sweep);
    else
        sweep();
    for (const QString& path : std::as_const(dropped))
        modGeneral::LogEvent(QStringLiteral("Left alone, as it is not one of the program's temporaries: ") +
                             path + QStringLiteral(" (named in the journal of a process that ended)"));
    return removed;
}

} // namespace RunLeftovers
