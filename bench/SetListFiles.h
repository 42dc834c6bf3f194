#pragma once
// The lists the list benchmarks work on: a set's files named as a user's documents are, and
// a list of them written as the runs write theirs.
#include "BenchSupport.h"
#include "engine/search/BackupFileList.h"

#include <QLatin1Char>
#include <QString>
#include <QStringList>

#include <vector>

namespace bench {

// The set's files, in the order of the set's list: `files` files spread over `folders`
// folders below a source folder of a usual depth, named as documents are.
inline QStringList makeFiles(int files, int folders) {
    QStringList paths;
    paths.reserve(files);
    const QString root = QStringLiteral("/home/someone/Documents/Projects");
    for (int f = 0; f < folders; ++f) {
        const QString folder =
            root + QStringLiteral("/group%1/part %2").arg(f / 50, 3, 10, QLatin1Char('0')).arg(f);
        const int perFolder = files / folders + (f < files % folders ? 1 : 0);
        for (int i = 0; i < perFolder; ++i)
            paths << folder + QStringLiteral("/report %1 of the year.%2").arg(i).arg(i % 2 ? "odt" : "pdf");
    }
    return paths;
}

// A list as the incremental filter writes it: each entry under a folder line of its parent.
inline bool writeList(const QString& path, const QStringList& files) {
    BackupFileList::Writer writer;
    if (!writer.open(path))
        return false;
    QString folder;
    for (const QString& file : files) {
        const QString parent = BackupFileList::parentFolder(file);
        if (parent != folder) {
            writer.writeFolder(parent);
            folder = parent;
        }
        writer.writeLine(BackupFileList::entryLine(file, parent));
    }
    return writer.close();
}

// What an incremental run takes of the set's files: all of them in the first run (run 0),
// after it the share `changed` (0 to 1) of them, chosen by `gen`, in the list's order.
inline QStringList runTakes(const QStringList& paths, int run, double changed, DataGenerator& gen) {
    if (run == 0)
        return paths;
    const int files = int(paths.size());
    std::vector<bool> chosen(size_t(files), false);
    const int count = int(files * changed);
    for (int n = 0; n < count;) {
        const size_t i = size_t(gen.next() % quint64(files));
        if (!chosen[i]) {
            chosen[i] = true;
            ++n;
        }
    }
    QStringList took;
    for (int i = 0; i < files; ++i)
        if (chosen[size_t(i)])
            took << paths[i];
    return took;
}

} // namespace bench
