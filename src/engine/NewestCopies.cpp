#include "engine/NewestCopies.h"

#include "core/SetFileIO.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "core/modGeneralPaths.h"
#include "engine/BackupFileList.h"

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
    return QStringLiteral("FTP|") + v.ftpHost().trimmed().toLower() + QLatin1Char('|') +
           (slash <= 0 ? QStringLiteral("/") : folder.left(slash));
}

} // namespace

namespace NewestCopies {

Result find(const QString& setName, const QStringList& versions, int quantity, bool perDestination) {
    Result result;
    // The set's files as its last successful run knew them: the incremental index, which
    // only a run that succeeded rewrites. The final list (.lst) is replaced before
    // delivery, also by a run that then fails and may leave out a folder that was away;
    // it stands in only for a set without an index.
    QString current = SetFileIO::pathInData(setName, QStringLiteral(".inc"));
    if (!QFileInfo::exists(current))
        current = SetFileIO::pathInData(setName, QStringLiteral(".lst"));
    QSet<QString> files;
    {
        BackupFileList::Reader reader(current);
        BackupFileList::Reader::Line line;
        while (reader.next(line)) {
            if (line.kind == BackupFileList::Reader::Kind::File)
                files.insert(line.path);
        }
        if (!reader.isOpen() || reader.failed()) {
            result.listMissing = true;
            return result;
        }
    }
    // The files of each destination whose newest copy is not yet found.
    QHash<QString, QSet<QString>> open;
    for (int i = 1; i <= quantity && i < versions.size(); ++i) {
        const VersionRecord v = VersionRecord::parse(versions.at(i));
        if (!v.isFolder() && !v.isFtp())
            continue;
        const QString destination = perDestination ? destinationOf(v) : QString();
        auto it = open.find(destination);
        if (it == open.end())
            it = open.insert(destination, files);
        QSet<QString>& left = it.value();
        if (left.isEmpty())
            continue;
        const VersionFileList::Found list =
            VersionFileList::find(setName, VersionFileList::locationOfLine(versions.at(i)));
        BackupFileList::Reader reader(list.path);
        BackupFileList::Reader::Line line;
        Holding holding;
        while (reader.next(line)) {
            if (line.kind != BackupFileList::Reader::Kind::File)
                continue;
            const auto found = left.constFind(line.path);
            if (found == left.constEnd())
                continue;
            if (holding.files++ == 0)
                holding.example = line.path;
            if (list.exact)
                left.erase(found);
        }
        if (holding.files > 0)
            result.holders.insert(i, holding);
    }
    return result;
}

} // namespace NewestCopies
