#include "core/BackupSet.h"

#include "core/Globals.h"

BackupSet NewSet;
BackupSet LoadedSet;
QString LoadedSetText;

const DestinationSlot* ftpSlotWithPassword(const BackupSet& set, const QString& host, int port,
                                           const QString& user) {
    for (int d = 1; d <= set.DestCount && d <= kMaxDestinations; ++d) {
        const DestinationSlot& slot = set.Destinations[static_cast<size_t>(d)];
        const QString slotPort =
            slot.FTPPort.trimmed().isEmpty() ? QStringLiteral("21") : slot.FTPPort.trimmed();
        if (slot.Type == 2 && slot.FTPPassLocked.isEmpty() &&
            slot.FTPHost.trimmed().compare(host.trimmed(), Qt::CaseInsensitive) == 0 &&
            slotPort.toInt() == port && slot.FTPUser == user)
            return &slot;
    }
    return nullptr;
}

namespace {
void resetSets() {
    NewSet = BackupSet{};
    LoadedSet = BackupSet{};
    LoadedSetText.clear();
}

const bool registered = [] {
    RegisterProcessStateReset(&resetSets);
    return true;
}();
} // namespace
