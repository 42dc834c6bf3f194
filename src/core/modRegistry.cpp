/*
 * Reads one value from the INI store that stands for a registry root; only the current-user and
 * local-machine roots map to a store file. RegGetKey turns each expected miss (unknown root,
 * unreadable store, absent section or value, other type) into an empty text, and reports anything
 * thrown through the error handler.
 */
#include "core/modRegistry.h"

#include "core/modErrHandler.h"
#include "core/modSettings.h"
#include "platform/IniStore.h"

namespace modRegistry {

QString storeFileForRoot(qint32 root) {
    switch (root) {
    case HKEY_CURRENT_USER:
        return modSettings::userStoreFile();
    case HKEY_LOCAL_MACHINE:
        return modSettings::machineStoreFile();
    default:
        return {};
    }
}

QVariant RegGetKey(qint32 lngRootKey, const QString& strRegKeyPath, const QString& strRegSubKey) {
    try {
        const QString file = storeFileForRoot(lngRootKey);
        if (file.isEmpty())
            return QString();
        IniStore store(file);
        if (store.load() != IniStore::Ok || !store.hasSection(strRegKeyPath))
            return QString();
        const auto value = store.value(strRegKeyPath, strRegSubKey);
        if (!value)
            return QString();
        switch (value->type) {
        case IniStore::Text: {
            // The text is cut at its first NUL, so a stored "ab", NUL, "cd" reads as "ab".
            const qsizetype nul = value->text.indexOf(QChar(0));
            return nul < 0 ? value->text : value->text.left(nul);
        }
        case IniStore::Number:
            // Numbers are cast to a signed 32-bit int before they are wrapped in the QVariant.
            return static_cast<qint32>(value->number);
        default:
            return QString();
        }
    } catch (...) {
        modErrHandler::ErrorInCaught(
            QStringLiteral("modRegistry.RegGetKey(lngRootKey,strRegKeyPath,strRegSubKey)"),
            {lngRootKey, strRegKeyPath, strRegSubKey});
        return QString();
    }
}

} // namespace modRegistry
