#include "restore/VersionChain.h"

#include "core/VersionFileList.h"
#include "core/modErrHandler.h"
#include "engine/versions/VersionHolders.h"
#include "engine/versions/VersionReader.h"
#include "engine/versions/VersionSources.h"

#include <QHash>
#include <QSet>

namespace VersionChain {

Plan plan(const RestoreHandOver& chosen, const QStringList& entries) {
    Plan whole;
    whole.parts.append({chosen, {}, entries});
    const QString setName = chosen.setName;
    const QString location = RestorePaths::versionLocation(chosen);
    VersionSources::List sources;
    try {
        const QString path = location.isEmpty()
                                 ? QString()
                                 : VersionFileList::findSetList(setName, location, chosen.archivePath);
        if (path.isEmpty() || !VersionSources::read(path, sources, location))
            return whole;
    } catch (...) {
        return whole;
    }
    // The set's versions, newest first, as the version list shows them.
    QList<VersionReader::Row> rows;
    try {
        rows = VersionReader::rowsOf(setName);
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmVersions.Form_Load"));
    }
    qsizetype first = -1;
    QHash<QString, qsizetype> rowAt; // location -> newest row there
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString at = RestorePaths::versionLocation(VersionReader::handOverOf(rows[i], setName));
        if (!rowAt.contains(at))
            rowAt.insert(at, i);
    }
    // A place without timestamp folders may list a newer version beside the chosen one:
    // the copies the chosen version's list places there are in its own archive.
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].archive == chosen.archivePath && !chosen.archivePath.isEmpty() &&
            (chosen.made.isEmpty() || rows[i].created == chosen.made) &&
            RestorePaths::versionLocation(VersionReader::handOverOf(rows[i], setName)) == location) {
            rowAt.insert(location, i);
            break;
        }
    first = rowAt.value(location, -1);
    if (first < 0)
        return whole;

    QHash<QString, qsizetype> holder;  // by the list of the chosen version, or exact lists
    QHash<QString, qsizetype> mayHold; // lists that may name more than their version holds
    QSet<QString> open;
    QSet<QString> gone;        // their copy of that time is no longer there
    QSet<QString> writtenOver; // ... as a later run was writing over it
    VersionHolders::StillThere stillThere(setName, location);
    for (const QString& entry : entries) {
        const VersionSources::Holder from = sources.holderOf(entry);
        if (from.location.isEmpty())
            open.insert(entry);
        else if (VersionSources::isReplaced(from))
            writtenOver.insert(entry);
        else if (rowAt.contains(from.location) && stillThere(entry, from))
            holder.insert(entry, rowAt.value(from.location));
        else
            gone.insert(entry);
    }
    // Files whose version is not known: the newest version up to the chosen one that names it.
    for (qsizetype i = first; i < rows.size() && !open.isEmpty(); ++i) {
        const RestoreHandOver h = VersionReader::handOverOf(rows[i], setName);
        bool exact = false;
        QStringList named;
        try {
            named = VersionReader::ownFiles(setName, RestorePaths::versionLocation(h), &exact, h.archivePath);
        } catch (...) {
            continue;
        }
        for (const QString& file : std::as_const(named)) {
            if (!open.contains(file))
                continue;
            if (exact) {
                holder.insert(file, i);
                open.remove(file);
            } else if (!mayHold.contains(file)) {
                mayHold.insert(file, i);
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
        part.version = VersionReader::handOverOf(rows[row], setName);
        part.version.newFolder = chosen.newFolder;
        part.unreadable = rows[row].unreadable;
        partOf.insert(row, result.parts.size());
        result.parts.append(part);
        return result.parts.last();
    };
    // The chosen version as it was handed on.
    result.parts.append({chosen, {}, {}});
    partOf.insert(first, 0);
    for (const QString& entry : entries) {
        if (writtenOver.contains(entry)) {
            result.writtenOver << entry;
            continue;
        }
        const qsizetype row = gone.contains(entry) ? -1 : holder.value(entry, mayHold.value(entry, -1));
        if (row < 0)
            result.unavailable << entry;
        else
            partFor(row).entries << entry;
    }
    return result;
}

} // namespace VersionChain
