#pragma once
#include <QString>

// What the windows that take a folder from the user (the folder destination, the default
// folder of new destinations, the target of a restore) accept: a whole path, as typed.
// A relative folder would depend on where the program happens to run from, and a leading
// blank turns a whole path into a relative one.
namespace FolderEntry {

inline bool isWholePath(const QString& folder) {
    return folder.startsWith(QLatin1Char('/'));
}

// The message for a folder that is no whole path.
inline QString wholePathMessage() {
    return QStringLiteral("Please enter the whole path of the folder, beginning with \"/\".");
}

} // namespace FolderEntry
