/*
 * Tests whether a path names an existing entry that is not a folder, taking the name part from the
 * text after the last slash.
 */
#include "core/xfileExists.h"

#include <QFile>

#include <sys/stat.h>

namespace xfileExists {

bool FileExists(const QString& path) {
    // A path ending in a slash has an empty name and counts as missing.
    if (path.isEmpty() || GetFileName(path).isEmpty())
        return false;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return !S_ISDIR(st.st_mode);
}

QString GetFileName(const QString& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

} // namespace xfileExists
