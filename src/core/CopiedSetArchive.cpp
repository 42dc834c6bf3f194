#include "core/CopiedSetArchive.h"

#include "core/BackupSet.h"
#include "core/SetFileParser.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"

#include <QFileInfo>
#include <QSet>

namespace CopiedSetArchive {

namespace {

// An archive name as the runs write it, without the ".bf" of an encrypted archive: blanks
// as "_", compared without case (an FTP server may not tell case apart).
QString archiveKey(QString name) {
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    if (name.endsWith(QLatin1String(".bf"), Qt::CaseInsensitive))
        name.chop(3);
    return name.toLower();
}

} // namespace

Choice choose(const QString& copyText, const QString& originalText, const QString& name) {
    const ParsedSet copy = ParseSetText(copyText);
    ParsedSet original;
    try {
        original = ParseSetText(originalText.isEmpty() ? copyText : originalText);
    } catch (...) {
        original = ParseSetText(copyText);
    }
    QSet<QString> places, archives;
    for (int d = 1; d <= original.set.DestCount && d <= kMaxDestinations; ++d)
        places << VersionFileList::destinationLocation(original.set.Destinations[size_t(d)]);
    archives << archiveKey(original.set.ZIPName);
    for (const QString& line : original.versions) {
        const QString at = VersionFileList::locationOfLine(line);
        if (at.isEmpty())
            continue;
        places << at << VersionFileList::parentLocation(at);
        archives << archiveKey(QFileInfo(VersionRecord::parse(line).archive()).fileName());
    }
    places.remove(QString());
    archives.remove(QString());
    if (!archives.contains(archiveKey(copy.set.ZIPName)))
        return {};
    bool shared = false;
    for (int d = 1; d <= copy.set.DestCount && d <= kMaxDestinations && !shared; ++d)
        shared = places.contains(VersionFileList::destinationLocation(copy.set.Destinations[size_t(d)]));
    if (!shared)
        return {};
    // The wizard's name of the set's archive; a version line holds no "|".
    const QString base =
        QString(name).replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('|'), QLatin1Char('_'));
    QString own = base + QStringLiteral(".zip");
    for (int n = 2; archives.contains(archiveKey(own)); ++n)
        own = base + QStringLiteral("_%1.zip").arg(n);
    return {own, copy.set.ZIPName};
}

} // namespace CopiedSetArchive
