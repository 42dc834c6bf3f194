#include "engine/versions/NewestCopies.h"

#include "core/SetFileIO.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "core/modGeneralPaths.h"
#include "engine/search/BackupFileList.h"
#include "engine/versions/VersionHolders.h"
#include "engine/versions/VersionReader.h"
#include "engine/versions/VersionSources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Where a version lies: the folder above its timestamp folder, on its server for FTP.
QString destinationOf(const VersionRecord& v) {
    if (v.isFolder())
        return QStringLiteral("LAN|") + modGeneral::Basedir(QDir::cleanPath(v.folder()));
    const QString folder = VersionFileList::ftpFolderKey(v.folder());
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    return VersionFileList::ftpLocation(v.ftpHost(), v.ftpPort(), v.ftpUser(),
                                        slash <= 0 ? QStringLiteral("/") : folder.left(slash));
}

void count(NewestCopies::Holding& holding, const QString& file, const QString& by = {}) {
    if (holding.counted.contains(file))
        return;
    holding.counted.insert(file);
    if (holding.files++ == 0) {
        holding.example = file;
        holding.by = by;
    }
}

// The set's files as its last successful run knew them; false when they cannot be read.
bool setFiles(const QString& setName, QSet<QString>& files) {
    QString current = SetFileIO::pathInData(setName, QStringLiteral(".inc"));
    if (!QFileInfo::exists(current))
        current = SetFileIO::pathInData(setName, QStringLiteral(".lst"));
    BackupFileList::Reader reader(current);
    BackupFileList::Reader::Line line;
    while (reader.next(line))
        if (line.kind == BackupFileList::Reader::Kind::File)
            files.insert(line.path);
    return reader.isOpen() && !reader.failed();
}

} // namespace

namespace NewestCopies {

Result find(const QString& setName, const QStringList& versions, int quantity, bool perDestination,
            const QList<int>& standing, const QSet<QString>& destinations, const QSet<int>& ownPlaceOnly) {
    Result result;
    // The place a version lies in: a destination of the set itself (without timestamp
    // folders), else the folder above its own.
    const auto placeOf = [&](int i) {
        const QString location = VersionFileList::locationOfLine(versions.at(i));
        return destinations.contains(location) ? location : VersionHolders::parentOf(location);
    };
    // Whether the version j may hold copies that version i stands on.
    const auto mayHoldFor = [&](int j, int i) {
        return j != i && (!ownPlaceOnly.contains(i) || placeOf(j) == placeOf(i));
    };
    QHash<QString, QList<int>> at; // location -> the versions there
    QHash<QString, QString> lineAt;
    QList<int> listed;
    for (int i = 1; i <= quantity && i < versions.size(); ++i) {
        const QString location = VersionFileList::locationOfLine(versions.at(i));
        if (!location.isEmpty()) {
            at[location] << i;
            listed << i;
            if (!lineAt.contains(location))
                lineAt.insert(location, versions.at(i));
        }
    }
    VersionHolders::AtItsPlace atItsPlace(lineAt, destinations);
    // Whether the copy of `file` at `location` is known to be gone: its destination folder is
    // there, and the copy is not.
    const auto gone = [&](const QString& file, const QString& location) {
        if (!location.startsWith(QLatin1String("LAN|")))
            return false;
        const QString destination =
            destinations.contains(location) ? location : VersionHolders::parentOf(location);
        const QFileInfo folder(destination.mid(4));
        return folder.isDir() && !atItsPlace(file, location);
    };
    // The holders the set lists of the standing versions name. A version kept only as a
    // holder names nothing that stays for its sake.
    const auto listOf = [&](int i) {
        return VersionFileList::findSetList(setName, VersionFileList::locationOfLine(versions.at(i)),
                                            VersionRecord::parse(versions.at(i)).archive());
    };
    QSet<QString> open;   // files some list names without knowing their holder
    bool anyList = false; // some standing version keeps a set list
    QList<int> lost;      // standing versions without a list
    QSet<int> withList;   // listed versions known to keep a set list
    for (int i : std::as_const(listed)) {
        if (!standing.contains(i))
            continue;
        const QString path = listOf(i);
        if (path.isEmpty()) {
            lost << i;
            continue;
        }
        withList.insert(i);
        anyList = true;
        const QString by = versions.at(i);
        VersionSources::List list;
        if (!VersionSources::read(path, list, VersionFileList::locationOfLine(by))) {
            result.listMissing = true;
            return result;
        }
        // The earlier copies of what its run passed over stay while they are passed over.
        for (const QString& location : std::as_const(list.keptFor))
            for (int j : at.value(location))
                if (mayHoldFor(j, i))
                    count(result.holders[j], QStringLiteral("(a file passed over by a later run)"), by);
        for (const QString& file : std::as_const(list.files)) {
            const VersionSources::Holder from = list.holderOf(file);
            if (from.location.isEmpty()) {
                open.insert(file);
                continue;
            }
            if (gone(file, from.location))
                continue;
            for (int j : at.value(from.location))
                if (mayHoldFor(j, i))
                    count(result.holders[j], file, by);
        }
    }
    // A standing version newer than one keeping a set list that keeps none: its list was
    // lost, and the versions it stood on cannot be told.
    for (int i : std::as_const(lost)) {
        bool olderWithList = false;
        for (int j : std::as_const(listed))
            olderWithList = olderWithList || (j > i && (withList.contains(j) || !listOf(j).isEmpty()));
        if (!olderWithList)
            continue;
        anyList = true;
        for (int j : std::as_const(listed))
            if (j > i && mayHoldFor(j, i))
                count(result.holders[j], QStringLiteral("(a newer version lost its list)"), versions.at(i));
    }
    if (!anyList && !setFiles(setName, open)) {
        result.listMissing = true;
        return result;
    }
    if (open.isEmpty())
        return result;

    // As versions of earlier releases are judged: the files of each destination whose
    // newest copy is not yet found.
    QHash<QString, QSet<QString>> left;
    for (int i : std::as_const(listed)) {
        const VersionRecord v = VersionRecord::parse(versions.at(i));
        const QString destination = perDestination ? destinationOf(v) : QString();
        auto it = left.find(destination);
        if (it == left.end())
            it = left.insert(destination, open);
        QSet<QString>& files = it.value();
        if (files.isEmpty())
            continue;
        bool exact = false;
        const QStringList named =
            VersionReader::ownFiles(setName, VersionFileList::locationOfLine(versions.at(i)), &exact,
                                    VersionRecord::parse(versions.at(i)).archive());
        for (const QString& file : named) {
            const auto found = files.constFind(file);
            if (found == files.constEnd())
                continue;
            if (gone(file, VersionFileList::locationOfLine(versions.at(i))))
                continue;
            count(result.holders[i], file);
            if (exact)
                files.erase(found);
        }
    }
    return result;
}

} // namespace NewestCopies
