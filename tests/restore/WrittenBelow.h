// What a run wrote below a destination folder: the files there before and after it, and
// the bytes of the ones it made or wrote anew.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <map>
#include <sys/stat.h>

namespace WrittenBelow {

// A file below a destination as a run may leave it.
struct Copy {
    qint64 size = 0;
    qint64 inode = 0;
    qint64 modifiedNs = 0;
};
using Tree = std::map<QString, Copy>;

inline Tree treeOf(const QString& folder) {
    Tree files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
            files[path] = Copy{st.st_size, qint64(st.st_ino),
                               qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return files;
}

// The bytes of the files a run wrote below a folder: new ones and ones written anew.
inline qint64 bytes(const Tree& before, const Tree& after) {
    qint64 written = 0;
    for (const auto& [path, now] : after) {
        const auto was = before.find(path);
        if (was == before.end() || was->second.inode != now.inode ||
            was->second.modifiedNs != now.modifiedNs || was->second.size != now.size)
            written += now.size;
    }
    return written;
}

} // namespace WrittenBelow
