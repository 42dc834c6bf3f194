#pragma once
#include <QString>
#include <QVariant>

// Registry-style access to the settings stores. A root key names a store: the current
// user's root is user.ini, the local machine's root machine.ini (both per user here);
// a key path is a section of that file. Other roots have no store.
namespace modRegistry {

constexpr qint32 HKEY_CLASSES_ROOT = static_cast<qint32>(0x80000000u);
constexpr qint32 HKEY_CURRENT_USER = static_cast<qint32>(0x80000001u);
constexpr qint32 HKEY_LOCAL_MACHINE = static_cast<qint32>(0x80000002u);
constexpr qint32 HKEY_USERS = static_cast<qint32>(0x80000003u);

// The store file of a root key, or an empty text for a root without one.
QString storeFileForRoot(qint32 root);

// One value: a text (up to its first NUL), a 32-bit number (as int), or an empty text
// when the key or value is missing or has another type. Unexpected failures are
// reported through the error-report convention and give an empty text.
QVariant RegGetKey(qint32 lngRootKey, const QString& strRegKeyPath, const QString& strRegSubKey);

} // namespace modRegistry
