#include "core/VersionFileList.h"

#include "core/SetFileIO.h"
#include "core/VersionRecord.h"
#include "platform/AppPaths.h"
#include "platform/ReplacingFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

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

QString ftpLocation(const QString& host, const QString& folder) {
    return QStringLiteral("FTP|") + host.trimmed().toLower() + QLatin1Char('|') + ftpFolderKey(folder);
}

QString locationOfLine(const QString& versionLine) {
    const VersionRecord v = VersionRecord::parse(versionLine);
    if (v.isFolder())
        return folderLocation(v.folder());
    if (v.isFtp())
        return ftpLocation(v.ftpHost(), v.folder());
    return {};
}

bool namesFolder(const QString& base, const QStringList& versionLines) {
    const QString here = folderLocation(base);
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
        const QString own = path(setName, location);
        if (QFile::exists(own))
            return {own, true};
        const QString older = olderPath(setName, location);
        if (QFile::exists(older))
            return {older, false};
    }
    return {SetFileIO::pathInData(setName, QStringLiteral(".lst")), false};
}

QString listFor(const QString& setName, const QString& location) {
    return find(setName, location).path;
}

Found find(const QString& setName, const QString& location, const QString& archive) {
    if (!location.isEmpty() && !archive.isEmpty()) {
        const QString beside = path(setName, besideKey(location, archive));
        if (QFile::exists(beside))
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
    const QString list = setListPath(setName, location);
    return QFile::exists(list) ? list : QString();
}

void dropSetList(const QString& setName, const QString& location) {
    if (location.isEmpty() || !SetFileIO::isValidSetName(setName))
        return;
    QFile::remove(setListPath(setName, location));
}

bool keepBeside(const QString& setName, const QString& location, const QString& archive, QString* error) {
    if (location.isEmpty() || archive.isEmpty() || !SetFileIO::isValidSetName(setName))
        return true;
    const QString key = besideKey(location, archive);
    for (const auto& [from, to] : {std::pair{setListPath(setName, location), setListPath(setName, key)},
                                   std::pair{path(setName, location), path(setName, key)}}) {
        if (!QFile::exists(from)) {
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
    const QString held = path(setName, besideKey(location, archive));
    return QFile::exists(held) ? held : QString();
}

QString besideSetListPath(const QString& setName, const QString& location, const QString& archive) {
    if (location.isEmpty() || archive.isEmpty() || !SetFileIO::isValidSetName(setName))
        return {};
    return setListPath(setName, besideKey(location, archive));
}

void dropBeside(const QString& setName, const QString& location, const QString& archive) {
    if (location.isEmpty() || archive.isEmpty() || !SetFileIO::isValidSetName(setName))
        return;
    const QString key = besideKey(location, archive);
    QFile::remove(setListPath(setName, key));
    QFile::remove(path(setName, key));
}

QString findSetList(const QString& setName, const QString& location, const QString& archive) {
    if (location.isEmpty() || !SetFileIO::isValidSetName(setName))
        return {};
    if (!archive.isEmpty()) {
        const QString beside = setListPath(setName, besideKey(location, archive));
        if (QFile::exists(beside))
            return beside;
    }
    return findSetList(setName, location);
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
