#include "engine/versions/PackingChange.h"

#include "core/BackupSet.h"
#include "core/VersionRecord.h"

namespace PackingChange {

QString differs(const VersionRecord& v, const BackupSet& set) {
    if (v.packing().trimmed() != QString::number(set.Compression))
        return QStringLiteral("packing");
    const bool encrypted = v.encrypted().trimmed() == QLatin1String("1");
    if (encrypted != (set.ProtectData == 1))
        return QStringLiteral("encryption");
    if (!encrypted)
        return {};
    try {
        if (v.clearArchivePassword() == set.BFPassword)
            return {};
    } catch (...) {
        // A password that cannot be read here cannot be shown to be the same.
    }
    return QStringLiteral("archive password");
}

} // namespace PackingChange
