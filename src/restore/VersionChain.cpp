#include "restore/VersionChain.h"

#include "core/VersionFileList.h"
#include "engine/BackupFileList.h"
#include "engine/VersionHolders.h"
#include "engine/VersionSources.h"
#include "restore/frmVersionsLogic.h"

#include <QHash>
#include <QSet>

namespace VersionChain {

bool offeredFiles(const RestoreHandOver& chosen, QStringList& files, QString* list) {
    files.clear();
    QString sources;
    try {
        sources = VersionFileList::findSetList(chosen.setName, RestorePaths::versionLocation(chosen));
    } catch (...) {
        // a set name that cannot be a file name has no lists of its own
    }
    if (!sources.isEmpty()) {
        if (list)
            *list = sources;
        VersionSources::List read;
        const bool ok = VersionSources::read(sources, read);
        files = read.files;
        return ok;
    }
    const QString own = RestorePaths::versionListPath(chosen.setName, chosen);
    if (list)
        *list = own;
    BackupFileList::Reader reader(own);
    BackupFileList::Reader::Line line;
    while (reader.next(line))
        if (line.kind == BackupFileList::Reader::Kind::File)
            files << line.path;
    return reader.isOpen() && !reader.failed();
}

Plan plan(const RestoreHandOver& chosen, const QStringList& entries) {
    Plan whole;
    whole.parts.append({chosen, {}, entries});
    const QString setName = chosen.setName;
    const QString location = RestorePaths::versionLocation(chosen);
    VersionSources::List sources;
    try {
        const QString path = location.isEmpty() ? QString() : VersionFileList::findSetList(setName, location);
        if (path.isEmpty() || !VersionSources::read(path, sources))
            return whole;
    } catch (...) {
        return whole;
    }
    // The set's versions, newest first, as the version list shows them.
    frmVersionsLogic versions;
    versions.Form_Load(setName);
    qsizetype first = -1;
    QHash<QString, qsizetype> rowAt; // location -> newest row there
    for (qsizetype i = 0; i < versions.rows.size(); ++i) {
        const QString at =
            RestorePaths::versionLocation(frmVersionsLogic::handOverOf(versions.rows[i], setName));
        if (!rowAt.contains(at))
            rowAt.insert(at, i);
    }
    first = rowAt.value(location, -1);
    if (first < 0)
        return whole;

    QHash<QString, qsizetype> holder;  // by the list of the chosen version, or exact lists
    QHash<QString, qsizetype> mayHold; // lists that may name more than their version holds
    QSet<QString> open;
    QSet<QString> gone; // their copy of that time is no longer there
    VersionHolders::StillThere stillThere(setName, location);
    for (const QString& entry : entries) {
        const VersionSources::Holder from = sources.holderOf(entry);
        if (from.location.isEmpty())
            open.insert(entry);
        else if (rowAt.contains(from.location) && stillThere(entry, from))
            holder.insert(entry, rowAt.value(from.location));
        else
            gone.insert(entry);
    }
    // Files whose version is not known: the newest version up to the chosen one that names it.
    for (qsizetype i = first; i < versions.rows.size() && !open.isEmpty(); ++i) {
        const RestoreHandOver h = frmVersionsLogic::handOverOf(versions.rows[i], setName);
        VersionFileList::Found list;
        try {
            list = VersionFileList::find(setName, RestorePaths::versionLocation(h));
        } catch (...) {
            continue;
        }
        BackupFileList::Reader reader(list.path);
        BackupFileList::Reader::Line line;
        while (reader.next(line)) {
            if (line.kind != BackupFileList::Reader::Kind::File || !open.contains(line.path))
                continue;
            if (list.exact) {
                holder.insert(line.path, i);
                open.remove(line.path);
            } else if (!mayHold.contains(line.path)) {
                mayHold.insert(line.path, i);
            }
        }
    }

    Plan result;
    QHash<qsizetype, qsizetype> partOf; // version row -> part
    const auto partFor = [&](qsizetype row) -> Part& {
        auto it = partOf.constFind(row);
        if (it != partOf.constEnd())
            return result.parts[it.value()];
        Part part;
        part.version = frmVersionsLogic::handOverOf(versions.rows[row], setName);
        part.version.newFolder = chosen.newFolder;
        part.unreadable = versions.rows[row].unreadable;
        partOf.insert(row, result.parts.size());
        result.parts.append(part);
        return result.parts.last();
    };
    // The chosen version as it was handed on.
    result.parts.append({chosen, {}, {}});
    partOf.insert(first, 0);
    for (const QString& entry : entries) {
        const qsizetype row = gone.contains(entry) ? -1 : holder.value(entry, mayHold.value(entry, -1));
        if (row < 0)
            result.unavailable << entry;
        else
            partFor(row).entries << entry;
    }
    return result;
}

} // namespace VersionChain
