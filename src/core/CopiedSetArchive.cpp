#include "core/CopiedSetArchive.h"

#include "core/BackupSet.h"
#include "core/SetFileParser.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "core/modGeneralLog.h"
#include "core/modGeneralSetText.h"

#include <QDir>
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
    // The places of the original, and those it writes copies or per-file archives right in.
    QSet<QString> places, archives, flat;
    const bool originalFlat = !original.set.UseTimeStamp && original.set.Compression != 1;
    for (int d = 1; d <= original.set.DestCount && d <= kMaxDestinations; ++d) {
        const QString at = VersionFileList::destinationLocation(original.set.Destinations[size_t(d)]);
        places << at;
        if (originalFlat)
            flat << at;
    }
    archives << archiveKey(original.set.ZIPName);
    for (const QString& line : original.versions) {
        const QString at = VersionFileList::locationOfLine(line);
        if (at.isEmpty())
            continue;
        places << at << VersionFileList::parentLocation(at);
        const VersionRecord v = VersionRecord::parse(line);
        archives << archiveKey(QFileInfo(v.archive()).fileName());
        if (v.packing() != QLatin1String("1"))
            flat << at;
    }
    places.remove(QString());
    archives.remove(QString());
    flat.remove(QString());
    // The wizard's name of the set's archive; a version line holds no "|".
    const QString base =
        QString(name).replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('|'), QLatin1Char('_'));
    Choice choice;
    bool shared = false;
    for (int d = 1; d <= copy.set.DestCount && d <= kMaxDestinations; ++d) {
        const DestinationSlot& slot = copy.set.Destinations[size_t(d)];
        const QString at = VersionFileList::destinationLocation(slot);
        shared = shared || places.contains(at);
        if (copy.set.UseTimeStamp || copy.set.Compression == 1 || !flat.contains(at))
            continue;
        // Copies and per-file archives are named after their sources: below the same folder
        // they would be the original's files.
        const QString folder = QString(name).replace(QLatin1Char('|'), QLatin1Char('_'));
        DestinationSlot moved = slot;
        QString& field = slot.Type == 2 ? moved.FTPFolder : moved.LocalFolder;
        QString parent = slot.Type == 2 ? slot.FTPFolder : QDir::cleanPath(slot.LocalFolder);
        while (parent.size() > 1 && parent.endsWith(QLatin1Char('/')))
            parent.chop(1);
        const QString above = parent.isEmpty() || parent.endsWith(QLatin1Char('/')) ? parent : parent + '/';
        field = above + folder;
        for (int n = 2; places.contains(VersionFileList::destinationLocation(moved)); ++n)
            field = above + folder + QStringLiteral("_%1").arg(n);
        choice.moved << Choice::Moved{d, slot.Type == 2, slot.Type == 2 ? slot.FTPFolder : slot.LocalFolder,
                                      field};
    }
    if (shared && archives.contains(archiveKey(copy.set.ZIPName))) {
        QString own = base + QStringLiteral(".zip");
        for (int n = 2; archives.contains(archiveKey(own)); ++n)
            own = base + QStringLiteral("_%1.zip").arg(n);
        choice.zipName = own;
        choice.original = copy.set.ZIPName;
    }
    return choice;
}

QString takeOwnPlaces(const QString& copyText, const QString& originalText, const QString& name,
                      const QString& stored) {
    const Choice choice = choose(copyText, originalText, name);
    QString text = copyText;
    if (!choice.zipName.isEmpty()) {
        text = SetText::replaceValueOrThrow(text, QStringLiteral("ZIPName"), choice.zipName);
        modGeneral::LogEvent(QStringLiteral("The backup set ") + name +
                             QStringLiteral(" shares a destination and the archive name ") +
                             SetText::flattenValue(choice.original) + QStringLiteral(" with \"") +
                             SetText::flattenValue(stored) + QStringLiteral("\": its archive is named ") +
                             choice.zipName +
                             QStringLiteral(", so that it never writes over that set's backup"));
    }
    for (const Choice::Moved& moved : choice.moved) {
        const QString open = QStringLiteral("<DEST%1>").arg(moved.slot);
        const qsizetype from = SetText::indexOfTagLine(text, open);
        const qsizetype to = SetText::lastIndexOfTagLine(text, QStringLiteral("</DEST%1>").arg(moved.slot));
        if (from < 0 || to < from + open.size())
            continue;
        const qsizetype start = from + open.size();
        const QString block = text.mid(start, to - start);
        const QString key = moved.ftp ? QStringLiteral("FTPFolder") : QStringLiteral("LocalFolder");
        text = text.left(start) + SetText::replaceValueOrThrow(block, key, moved.to) + text.mid(to);
        modGeneral::LogEvent(QStringLiteral("The backup set ") + name +
                             QStringLiteral(" shares the folder ") + SetText::flattenValue(moved.from) +
                             QStringLiteral(" with \"") + SetText::flattenValue(stored) +
                             QStringLiteral("\", whose copies there are named after the same files: it "
                                            "delivers to ") +
                             SetText::flattenValue(moved.to) +
                             QStringLiteral(" instead, so that it never writes over that set's backup"));
    }
    return text;
}

} // namespace CopiedSetArchive
