#pragma once
#include <QString>
#include <QVariant>

// How the system image list names the icon a file needs. Icons are shared by kind, not by
// file: every name with the same extension shares one icon, every folder another.
namespace IconKeys {

// A key that is a number, or a text that reads as one, is an icon index itself.
bool IsNumericKey(const QVariant& key, qint64& index);

// The kind of icon a name has by its extension alone ("ext:txt"); a name without an
// extension (a folder path too) has the plain file icon ("file"). The file need not exist.
QString ByName(const QString& path);

// The kind of icon a real file, folder or drive has ("folder", "folder-home", "drive",
// "mime:<type>" by the file's content); a path that does not exist falls back to ByName.
QString FromDisk(const QString& path);

// The keys every list has from the start, at indexes 0 and 1.
inline QString plainFile() {
    return QStringLiteral("file");
}
inline QString folder() {
    return QStringLiteral("folder");
}

} // namespace IconKeys
