#include "core/BackupSet.h"

#include "core/FtpLogInPasswords.h"
#include "core/Globals.h"
#include "core/VersionFileList.h"

BackupSet NewSet;
BackupSet LoadedSet;
QString LoadedSetText;

namespace {
// An FTP destination on that server, port and user whose password could be read here.
bool readableSlotOn(const DestinationSlot& slot, const QString& host, int port, const QString& user) {
    return slot.Type == 2 && slot.FTPPassLocked.isEmpty() &&
           slot.FTPHost.trimmed().compare(host.trimmed(), Qt::CaseInsensitive) == 0 &&
           VersionFileList::ftpPortNumber(slot.FTPPort) == port && slot.FTPUser == user;
}
} // namespace

const DestinationSlot* ftpSlotWithPassword(const BackupSet& set, const QString& host, int port,
                                           const QString& user) {
    for (int d = 1; d <= set.DestCount && d <= kMaxDestinations; ++d) {
        const DestinationSlot& slot = set.Destinations[static_cast<size_t>(d)];
        if (readableSlotOn(slot, host, port, user))
            return &slot;
    }
    return nullptr;
}

QStringList ftpPasswordsToTry(const BackupSet& set, const QString& host, int port, const QString& user,
                              const std::optional<QString>& stored) {
    if (user.isEmpty())
        return {QString()};
    QStringList passwords;
    if (stored)
        passwords << *stored;
    for (int d = 1; d <= set.DestCount && d <= kMaxDestinations; ++d) {
        const DestinationSlot& slot = set.Destinations[static_cast<size_t>(d)];
        if (readableSlotOn(slot, host, port, user) && !passwords.contains(slot.FTPPass))
            passwords << slot.FTPPass;
    }
    return passwords;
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
