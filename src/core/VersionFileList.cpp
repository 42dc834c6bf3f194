#include "core/VersionFileList.h"

#include "core/BackupSet.h"
#include "core/SetFileIO.h"
#include "core/SetFileParser.h"
#include "core/VersionRecord.h"
#include "platform/AppPaths.h"
#include "platform/ReplacingFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

const QString kExtension = QStringLiteral(".vlst");

QString keyedPath(const QString& setName, const QString& keyText) {
    const QByteArray hash = QCryptographicHash::hash(keyText.toUtf8(), QCryptographicHash::Sha256).toHex();
    return SetFileIO::pathInData(setName, QLatin1Char('.') + QString::fromLatin1(hash.left(16)) + kExtension);
}

// The key of the lists of a version kept beside a newer one in the same place.
QString besideKey(const QString& location, const QString& archive) {
    return location + QStringLiteral("|beside|") + archive;
}

// The list under `own` when it is there, else the one under the same key of the location as
// earlier releases spelled it, unless another place of the set may have been spelled so too
// ("" for neither).
template <typename PathOf> QString existing(const QString& setName, const QString& location, PathOf pathOf) {
    const QString own = pathOf(location);
    if (QFile::exists(own))
        return own;
    const QString older = VersionFileList::olderSpellingOf(setName, location);
    if (!older.isEmpty()) {
        const QString kept = pathOf(older);
        if (QFile::exists(kept))
            return kept;
    }
    return {};
}

} // namespace

namespace VersionFileList {

QString ftpFolderKey(const QString& folder) {
    QString f = folder;
    while (f.contains(QLatin1String("//")))
        f.replace(QStringLiteral("//"), QStringLiteral("/"));
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f.isEmpty() ? QStringLiteral("/") : f;
}

QString folderLocation(const QString& folder) {
    return QStringLiteral("LAN|") + QDir::cleanPath(folder);
}

QString destinationLocation(const DestinationSlot& d) {
    if (d.Type == 1 && !d.LocalFolder.isEmpty())
        return folderLocation(d.LocalFolder);
    if (d.Type == 2 && !d.FTPHost.trimmed().isEmpty())
        return ftpLocation(d.FTPHost, d.FTPPort, d.FTPUser, d.FTPFolder);
    return {};
}

QString parentLocation(const QString& location) {
    const qsizetype slash = location.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return location;
    // A timestamp folder right below the root of a server or disk lies in "/".
    if (slash > 0 && location.at(slash - 1) == QLatin1Char('|'))
        return location.left(slash + 1);
    return location.left(slash);
}

int ftpPortNumber(const QString& port) {
    bool isNumber = false;
    const int number = port.trimmed().toInt(&isNumber);
    return isNumber && number > 0 && number <= 65535 ? number : 21;
}

QString ftpLocation(const QString& host, const QString& port, const QString& user, const QString& folder) {
    // The port as the client takes it. The log-in in a form that holds none of the
    // separators of a location.
    const int portNumber = ftpPortNumber(port);
    const QString login = QString::fromLatin1(QUrl::toPercentEncoding(user));
    return QStringLiteral("FTP|") + login + QLatin1Char('@') + host.trimmed().toLower() + QLatin1Char(':') +
           QString::number(portNumber) + QLatin1Char('|') + ftpFolderKey(folder);
}

QString ftpServerOf(const QString& location) {
    if (!location.startsWith(QLatin1String("FTP|")))
        return {};
    return location.section(QLatin1Char('|'), 1, 1);
}

QString olderFtpLocation(const QString& location) {
    const QString server = ftpServerOf(location);
    const qsizetype at = server.lastIndexOf(QLatin1Char('@'));
    const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
    if (at < 0 || colon < at)
        return {};
    return QStringLiteral("FTP|") + server.mid(at + 1, colon - at - 1) + QLatin1Char('|') +
           location.section(QLatin1Char('|'), 2);
}

OlderSpellings::OlderSpellings(const QStringList& versionLines, const QStringList& destinations) {
    for (const QString& line : versionLines) {
        const QString at = locationOfLine(line);
        const QString older = olderFtpLocation(at);
        if (older.isEmpty())
            continue;
        servers_[older].insert(ftpServerOf(at));
        QList<Place>& places = lines_[older];
        auto it =
            std::find_if(places.begin(), places.end(), [&](const Place& p) { return p.location == at; });
        if (it == places.end())
            it = places.insert(places.end(), Place{at, {}});
        const QString archive = VersionRecord::parse(line).archive();
        if (!archive.isEmpty() && !it->archives.contains(archive))
            it->archives << archive;
    }
    // A destination's place was spelled so too, whether or not a line of it is left: the
    // lines of two accounts on one server with the same folder and archive replaced each
    // other then.
    for (const QString& at : destinations) {
        const QString older = olderFtpLocation(at);
        if (!older.isEmpty())
            servers_[older].insert(ftpServerOf(at));
    }
}

OlderSpellings OlderSpellings::ofSet(const QString& setName) {
    if (!SetFileIO::isValidSetName(setName))
        return {};
    const QString file = SetFileIO::setFilePath(setName);
    const QFileInfo info(file);
    if (!info.isFile())
        return {};
    // Read on the worker that judges a run too: the cache is shared under a lock.
    struct Cached {
        qint64 size = -1;
        qint64 modified = -1;
        OlderSpellings places;
    };
    static QMutex lock;
    static QHash<QString, Cached> cache;
    const qint64 size = info.size(), modified = info.lastModified().toMSecsSinceEpoch();
    {
        const QMutexLocker locked(&lock);
        const auto it = cache.constFind(file);
        if (it != cache.constEnd() && it->size == size && it->modified == modified)
            return it->places;
    }
    OlderSpellings places;
    try {
        const SetFileIO::ReadResult read = SetFileIO::readText(file);
        if (!read.ok || read.text.isEmpty())
            return {};
        const ParsedSet parsed = ParseSetText(read.text);
        QStringList destinations;
        for (int slot = 1; slot <= parsed.set.DestCount && slot <= kMaxDestinations; ++slot) {
            const DestinationSlot& d = parsed.set.Destinations[size_t(slot)];
            if (d.Type == 2 && !d.FTPHost.trimmed().isEmpty())
                destinations << ftpLocation(d.FTPHost, d.FTPPort, d.FTPUser, d.FTPFolder);
        }
        places = OlderSpellings(parsed.versions, destinations);
    } catch (...) {
        return {}; // a set file that cannot be read tells nothing
    }
    const QMutexLocker locked(&lock);
    cache.insert(file, Cached{size, modified, places});
    return places;
}

bool OlderSpellings::shared(const QString& older) const {
    return servers_.value(older).size() > 1;
}

QString OlderSpellings::lineFor(const QString& older) const {
    const auto it = lines_.constFind(older);
    if (it == lines_.constEnd() || it->size() != 1 || shared(older))
        return {};
    return it->first().location;
}

QString inSpellingOf(const QString& holder, const QString& listLocation, const OlderSpellings& places) {
    if (!holder.startsWith(QLatin1String("FTP|")) || !olderFtpLocation(holder).isEmpty())
        return holder;
    // A copy at either of two places cannot be told apart: it names no version.
    if (places.shared(holder))
        return holder;
    // Whatever list names it, a folder version's too.
    const QString line = places.lineFor(holder);
    if (!line.isEmpty())
        return line;
    const QString older = olderFtpLocation(listLocation);
    if (older.isEmpty() || ftpServerOf(older) != ftpServerOf(holder))
        return holder;
    return QStringLiteral("FTP|") + ftpServerOf(listLocation) + QLatin1Char('|') +
           holder.section(QLatin1Char('|'), 2);
}

QString olderSpellingOf(const QString& setName, const QString& location) {
    const QString older = olderFtpLocation(location);
    if (older.isEmpty() || OlderSpellings::ofSet(setName).shared(older))
        return {};
    return older;
}

QString locationOfLine(const QString& versionLine) {
    const VersionRecord v = VersionRecord::parse(versionLine);
    if (v.isFolder())
        return folderLocation(v.folder());
    if (v.isFtp())
        return ftpLocation(v.ftpHost(), v.ftpPort(), v.ftpUser(), v.folder());
    return {};
}

bool namesFolder(const QString& base, const QStringList& versionLines) {
    return namesPlace(folderLocation(base), versionLines);
}

bool namesPlace(const QString& here, const QStringList& versionLines) {
    if (here.isEmpty())
        return false;
    for (const QString& line : versionLines) {
        const QString at = locationOfLine(line);
        if (at.isEmpty())
            continue;
        // The folder a timestamp folder lies in; one right below the root lies in "/".
        const qsizetype slash = at.lastIndexOf(QLatin1Char('/'));
        const QString parent = slash < 0                                           ? at
                               : slash > 0 && at.at(slash - 1) == QLatin1Char('|') ? at.left(slash + 1)
                                                                                   : at.left(slash);
        if (at == here || parent == here)
            return true;
    }
    return false;
}

QString path(const QString& setName, const QString& location) {
    return keyedPath(setName, QStringLiteral("held|") + location);
}

QString olderPath(const QString& setName, const QString& location) {
    return keyedPath(setName, location);
}

Found find(const QString& setName, const QString& location) {
    if (!location.isEmpty()) {
        const QString own = existing(setName, location, [&](const QString& at) { return path(setName, at); });
        if (!own.isEmpty())
            return {own, true};
        const QString older =
            existing(setName, location, [&](const QString& at) { return olderPath(setName, at); });
        if (!older.isEmpty())
            return {older, false};
    }
    return {SetFileIO::pathInData(setName, QStringLiteral(".lst")), false};
}

QString listFor(const QString& setName, const QString& location) {
    return find(setName, location).path;
}

Found find(const QString& setName, const QString& location, const QString& archive) {
    if (!location.isEmpty() && !archive.isEmpty()) {
        const QString beside = existing(
            setName, location, [&](const QString& at) { return path(setName, besideKey(at, archive)); });
        if (!beside.isEmpty())
            return {beside, true};
    }
    return find(setName, location);
}

QString listFor(const QString& setName, const QString& location, const QString& archive) {
    return find(setName, location, archive).path;
}

bool keep(const QString& setName, const QString& location, const QString& runList, QString* error) {
    if (!FileReplace::copyFile(runList, path(setName, location), error))
        return false;
    QFile::remove(olderPath(setName, location));
    return true;
}

QString setListPath(const QString& setName, const QString& location) {
    return keyedPath(setName, QStringLiteral("set|") + location);
}

QString findSetList(const QString& setName, const QString& location) {
    if (location.isEmpty() || !SetFileIO::isValidSetName(setName))
        return {};
    return existing(setName, location, [&](const QString& at) { return setListPath(setName, at); });
}

void dropSetList(const QString& setName, const QString& location) {
    if (location.isEmpty() || !SetFileIO::isValidSetName(setName))
        return;
    QFile::remove(setListPath(setName, location));
    const QString older = olderFtpLocation(location);
    if (!older.isEmpty())
        QFile::remove(setListPath(setName, older));
}

void dropOlderSpelling(const QString& setName, const QString& location) {
    const QString older = olderFtpLocation(location);
    if (older.isEmpty() || !SetFileIO::isValidSetName(setName))
        return;
    remove(setName, older);
}

void dropUnusedOlderSpellings(const QString& setName) {
    if (!SetFileIO::isValidSetName(setName))
        return;
    const OlderSpellings places = OlderSpellings::ofSet(setName);
    for (auto it = places.linePlaces().cbegin(); it != places.linePlaces().cend(); ++it) {
        const QString& older = it.key();
        // Each kind of list the earlier spelling holds, with the archives of the lines that
        // may read it beside a newer version.
        QStringList archives;
        for (const OlderSpellings::Place& place : it.value())
            archives << place.archives;
        bool used = false;
        if (!places.shared(older)) {
            for (const OlderSpellings::Place& place : it.value()) {
                const auto lacks = [&](const QString& own, const QString& kept) {
                    return QFile::exists(kept) && !QFile::exists(own);
                };
                // The list of what it holds: its own, else the earlier spelling's, else the
                // run's whole list an earlier release kept, under either spelling.
                const bool heldOwn = QFile::exists(path(setName, place.location));
                used = used ||
                       (!heldOwn && (QFile::exists(path(setName, older)) ||
                                     lacks(olderPath(setName, place.location), olderPath(setName, older)))) ||
                       lacks(setListPath(setName, place.location), setListPath(setName, older));
                for (const QString& archive : place.archives)
                    used = used ||
                           lacks(path(setName, besideKey(place.location, archive)),
                                 path(setName, besideKey(older, archive))) ||
                           lacks(setListPath(setName, besideKey(place.location, archive)),
                                 setListPath(setName, besideKey(older, archive)));
            }
        }
        if (used)
            continue;
        remove(setName, older);
        for (const QString& archive : std::as_const(archives)) {
            QFile::remove(path(setName, besideKey(older, archive)));
            QFile::remove(setListPath(setName, besideKey(older, archive)));
        }
    }
}

bool keepBeside(const QString& setName, const QString& location, const QString& archive, QString* error) {
    if (location.isEmpty() || archive.isEmpty() || !SetFileIO::isValidSetName(setName))
        return true;
    const QString key = besideKey(location, archive);
    for (const auto& [from, to] :
         {std::pair{existing(setName, location, [&](const QString& at) { return setListPath(setName, at); }),
                    setListPath(setName, key)},
          std::pair{existing(setName, location, [&](const QString& at) { return path(setName, at); }),
                    path(setName, key)}}) {
        if (from.isEmpty()) {
            QFile::remove(to);
            continue;
        }
        if (!FileReplace::copyFile(from, to, error))
            return false;
    }
    return true;
}

QString heldBeside(const QString& setName, const QString& location, const QString& archive) {
    if (location.isEmpty() || archive.isEmpty() || !SetFileIO::isValidSetName(setName))
        return {};
    return existing(setName, location,
                    [&](const QString& at) { return path(setName, besideKey(at, archive)); });
}

QString besideSetListPath(const QString& setName, const QString& location, const QString& archive) {
    if (location.isEmpty() || archive.isEmpty() || !SetFileIO::isValidSetName(setName))
        return {};
    return setListPath(setName, besideKey(location, archive));
}

void dropBeside(const QString& setName, const QString& location, const QString& archive) {
    if (location.isEmpty() || archive.isEmpty() || !SetFileIO::isValidSetName(setName))
        return;
    for (const QString& at : {location, olderFtpLocation(location)}) {
        if (at.isEmpty())
            continue;
        const QString key = besideKey(at, archive);
        QFile::remove(setListPath(setName, key));
        QFile::remove(path(setName, key));
    }
}

QString findSetList(const QString& setName, const QString& location, const QString& archive) {
    if (location.isEmpty() || !SetFileIO::isValidSetName(setName))
        return {};
    if (!archive.isEmpty()) {
        const QString beside = existing(setName, location, [&](const QString& at) {
            return setListPath(setName, besideKey(at, archive));
        });
        if (!beside.isEmpty())
            return beside;
    }
    return findSetList(setName, location);
}

bool noteRunAt(const QString& setName, const QString& location, QString* error) {
    if (location.isEmpty() || !SetFileIO::isValidSetName(setName) || hadRunAt(setName, location))
        return true;
    return SetFileIO::writeAtomically(keyedPath(setName, QStringLiteral("ran|") + location),
                                      location.toUtf8() + '\n', error);
}

bool hadRunAt(const QString& setName, const QString& location) {
    if (location.isEmpty() || !SetFileIO::isValidSetName(setName))
        return false;
    return QFile::exists(keyedPath(setName, QStringLiteral("ran|") + location));
}

QString recordPath(const QString& setName, const QString& keyText) {
    if (!SetFileIO::isValidSetName(setName))
        return {};
    return keyedPath(setName, keyText);
}

namespace {
QString earlierReleasePath(const QString& setName) {
    return keyedPath(setName, QStringLiteral("earlier release|"));
}
} // namespace

bool noteEarlierRelease(const QString& setName, const EarlierRelease& newest, QString* error) {
    if (newest.location.isEmpty() || newest.lastRunS < 0 || !SetFileIO::isValidSetName(setName))
        return true;
    const EarlierRelease noted = earlierRelease(setName);
    if (noted.location == newest.location && noted.run == newest.run && noted.lastRunS >= 0 &&
        noted.lastRunS <= newest.lastRunS)
        return true;
    return SetFileIO::writeAtomically(earlierReleasePath(setName),
                                      QByteArray::number(newest.lastRunS) + '\n' + newest.location.toUtf8() +
                                          '\n' + newest.run.toUtf8() + '\n',
                                      error);
}

EarlierRelease earlierRelease(const QString& setName) {
    EarlierRelease noted;
    if (!SetFileIO::isValidSetName(setName))
        return noted;
    QFile file(earlierReleasePath(setName));
    if (!file.open(QIODevice::ReadOnly))
        return noted;
    const QList<QByteArray> parts = file.read(64 * 1024).split('\n');
    bool ok = false;
    const qint64 time = parts.value(0).toLongLong(&ok);
    if (parts.size() < 3 || !ok || time < 0)
        return noted;
    noted.location = QString::fromUtf8(parts.at(1));
    noted.run = QString::fromUtf8(parts.at(2));
    noted.lastRunS = noted.location.isEmpty() ? -1 : time;
    return noted;
}

void remove(const QString& setName, const QString& location) {
    if (location.isEmpty() || !SetFileIO::isValidSetName(setName))
        return;
    QFile::remove(path(setName, location));
    QFile::remove(setListPath(setName, location));
    QFile::remove(olderPath(setName, location));
}

QStringList allOf(const QString& setName) {
    QStringList found;
    if (!SetFileIO::isValidSetName(setName))
        return found;
    const QString prefix = setName + QLatin1Char('.');
    // With the lists of a version whose line was being saved (PendingVersionLists).
    static const QRegularExpression key(
        QStringLiteral("^[0-9a-f]{16}\\.(?:vlst|vpending|vheld|vset|vready)$"));
    const QDir data(AppPaths::dataFolder());
    for (const QString& name :
         data.entryList({QStringLiteral("*") + kExtension, QStringLiteral("*.vpending"),
                         QStringLiteral("*.vheld"), QStringLiteral("*.vset"), QStringLiteral("*.vready")},
                        QDir::Files | QDir::Hidden)) {
        if (name.startsWith(prefix) && key.match(name.mid(prefix.size())).hasMatch())
            found << data.filePath(name);
    }
    return found;
}

} // namespace VersionFileList
