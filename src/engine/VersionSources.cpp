#include "engine/VersionSources.h"

#include "core/VersionFileList.h"
#include "engine/BackupFileList.h"

#include <QSet>

namespace VersionSources {

namespace {

const QString kFrom = QStringLiteral("@");

// The files a run's list names; false when it cannot be read.
bool filesOf(const QString& path, QStringList& files) {
    BackupFileList::Reader reader(path);
    BackupFileList::Reader::Line line;
    while (reader.next(line))
        if (line.kind == BackupFileList::Reader::Kind::File)
            files << line.path;
    return reader.isOpen() && !reader.failed();
}

} // namespace

bool read(const QString& path, List& list) {
    list = {};
    BackupFileList::Reader reader(path);
    QString text;
    QString location;
    QString folder;
    while (reader.nextText(text)) {
        if (text.startsWith(kFrom)) {
            location = text.mid(kFrom.size());
            folder.clear();
            continue;
        }
        if (BackupFileList::isBlankLine(text))
            continue;
        if (BackupFileList::isFolderLine(text)) {
            folder = text.mid(BackupFileList::kFolderTag.size());
            continue;
        }
        const QString file = BackupFileList::resolve(text, folder);
        if (!list.from.contains(file))
            list.files << file;
        list.from.insert(file, location);
    }
    return reader.isOpen() && !reader.failed();
}

bool keep(const QString& setName, const QString& location, const QString& setList, const QString& taken,
          const QString& previousLine, QString* error) {
    QStringList files, takenFiles;
    if (!filesOf(setList, files) || !filesOf(taken, takenFiles)) {
        if (error)
            *error = QStringLiteral("Could not read the run's file list");
        return false;
    }
    const QSet<QString> took(takenFiles.cbegin(), takenFiles.cend());
    // Where the previous version had each file.
    List previous;
    bool previousKnown = false;
    QSet<QString> previousHeld;
    const QString previousLocation =
        previousLine.isEmpty() ? QString() : VersionFileList::locationOfLine(previousLine);
    if (!previousLocation.isEmpty()) {
        const QString sources = VersionFileList::findSetList(setName, previousLocation);
        previousKnown = !sources.isEmpty() && read(sources, previous);
        if (!previousKnown) {
            const VersionFileList::Found held = VersionFileList::find(setName, previousLocation);
            QStringList heldFiles;
            if (held.exact && filesOf(held.path, heldFiles))
                previousHeld = QSet<QString>(heldFiles.cbegin(), heldFiles.cend());
        }
    }

    BackupFileList::Writer writer;
    if (!writer.open(VersionFileList::setListPath(setName, location))) {
        if (error)
            *error = writer.errorString();
        return false;
    }
    bool first = true;
    QString from, folder;
    for (const QString& file : files) {
        QString where;
        if (took.contains(file))
            where = location;
        else if (previousKnown)
            where = previous.from.value(file);
        else if (previousHeld.contains(file))
            where = previousLocation;
        if (first || where != from) {
            writer.writeLine(kFrom + where);
            from = where;
            folder.clear();
            first = false;
        }
        const QString parent = BackupFileList::parentFolder(file);
        if (folder.isEmpty() || parent != folder) {
            writer.writeFolder(parent);
            folder = parent;
        }
        writer.writeLine(BackupFileList::entryLine(file, parent));
    }
    if (!writer.close()) {
        if (error)
            *error = writer.errorString();
        return false;
    }
    return true;
}

} // namespace VersionSources
