/*
 * Collects, for a set of destination places, which other set owns each file lying right in them,
 * keyed by place and then by lower-cased relative path. The constructor reads every valid set file
 * in the data folder once through readSetFile, which keeps only the version lines located in those
 * places and, when asked, the one archive a set's settings write there. Lines that a copied set
 * file carries over from its original, whose file still exists, are dropped from the copy. The
 * remaining lines add their archive or, with ArchivesAndFiles, each file their list names, through
 * add; ownerOf and noneAt answer from that map.
 */
#include "engine/versions/OtherSetsBackups.h"

#include "core/BackupSet.h"
#include "core/SetFileIO.h"
#include "core/SetFileParser.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "core/modEncryptText.h"
#include "core/modGeneralPaths.h"
#include "core/modGeneralSetText.h"
#include "engine/search/BackupFileList.h"
#include "engine/versions/DeliveryPaths.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

namespace {

const QString kSetFileExtension = QStringLiteral(".tvx");

// One set file as far as it matters here: its name, the set its ItemName names, the
// version lines that lie in one of the places, and the one archive its settings write
// into each of them.
struct SetFile {
    QString name;
    QString stored;
    QStringList lines;
    QList<std::pair<QString, QString>> settings; // place, archive file
};

// Returns "" when the file cannot be read or decryption throws, so an unreadable set file is
// treated like an empty one.
QString decrypted(const QString& path) {
    const SetFileIO::ReadResult read = SetFileIO::readText(path);
    if (!read.ok)
        return {};
    try {
        return modEncrypt::DecryptText(read.text);
    } catch (...) {
        return {};
    }
}

// An unreadable or empty set file yields only its name, with no stored name, lines or settings, so
// it adds nothing; blank version lines are skipped before their location is looked up.
SetFile readSetFile(const QString& name, const QSet<QString>& places, bool settings) {
    SetFile file;
    file.name = name;
    const QString text = decrypted(AppPaths::dataFolder() + QLatin1Char('/') + name + kSetFileExtension);
    if (text.isEmpty())
        return file;
    file.stored =
        modGeneral::ExtractItem(CutSection(text, QStringLiteral("<GENERAL>"), QStringLiteral("</GENERAL>")),
                                QStringLiteral("ItemName"));
    for (const QString& line :
         SplitLines(CutSection(text, QStringLiteral("<VERSIONS>"), QStringLiteral("</VERSIONS>"))))
        if (!line.trimmed().isEmpty() && places.contains(VersionFileList::locationOfLine(line)))
            file.lines << line;
    if (!settings)
        return file;
    try {
        const BackupSet set = ParseSetText(text).set;
        // Only a set that packs into one archive without timestamp folders writes a fixed file
        // into a place; any other set gets no settings entry.
        if (set.Compression != 1 || set.UseTimeStamp)
            return file;
        const QString archive = OtherSetsBackups::archiveFile(set.ZIPName, set.ProtectData);
        // Destination slots are 1-based and capped at kMaxDestinations even when DestCount is
        // larger; an empty archive name ends the loop before the first slot.
        for (int d = 1; d <= set.DestCount && d <= kMaxDestinations && !archive.isEmpty(); ++d) {
            const QString place = VersionFileList::destinationLocation(set.Destinations[size_t(d)]);
            if (places.contains(place))
                file.settings << std::pair{place, archive};
        }
    } catch (...) {
        // A set file that cannot be loaded runs nowhere: its lines alone count.
    }
    return file;
}

} // namespace

OtherSetsBackups::OtherSetsBackups(const QString& ownName, const QSet<QString>& places, Reading reading) {
    // With no places nothing can lie in one: files_ stays empty, and noneAt is true for every
    // place.
    if (places.isEmpty())
        return;
    const bool settings = reading == Reading::ArchivesAndSettings;
    // The set files as the set list takes them (hidden files left out). Each is read once
    // and only what lies in the places is kept.
    QHash<QString, SetFile> sets;
    const QStringList names =
        QDir(AppPaths::dataFolder())
            .entryList({QStringLiteral("*") + kSetFileExtension}, QDir::Files, QDir::Name);
    for (const QString& fileName : names) {
        const QString name = fileName.left(fileName.size() - kSetFileExtension.size());
        // The own set's file is still read, for its lines only, so that a copy of it can remove
        // those lines from its own below.
        if (SetFileIO::isValidSetName(name))
            sets.insert(name, readSetFile(name, places, settings && name != ownName));
    }
    for (const SetFile& file : std::as_const(sets)) {
        if (file.name == ownName)
            continue;
        QStringList lines = file.lines;
        // A file counts as an unloaded copy only when its ItemName names another valid set whose
        // file exists; when ItemName equals the file's own name, the file is its own set.
        const bool copy = !file.stored.isEmpty() && file.stored != file.name &&
                          SetFileIO::isValidSetName(file.stored) &&
                          QFileInfo::exists(SetFileIO::setFilePath(file.stored));
        if (copy) {
            // Its first load takes it up as a set of its own: the lines its original lists
            // are the original's, and its settings the original's too until then.
            for (const QString& line : sets.value(file.stored).lines)
                lines.removeAll(line);
        } else {
            // A copy adds no settings archive, because those settings are the original's and are
            // added when the original itself is walked.
            for (const auto& [place, archive] : file.settings)
                add(place, archive, file.name);
        }
        for (const QString& line : std::as_const(lines)) {
            const VersionRecord v = VersionRecord::parse(line);
            const QString place = VersionFileList::locationOfLine(line);
            // Packing "1" means one archive per version, and its bare file name is the relative
            // path, since only what lies right in the place counts.
            if (v.packing() == QLatin1String("1")) {
                add(place, QFileInfo(v.archive()).fileName(), file.name);
                continue;
            }
            if (reading != Reading::ArchivesAndFiles)
                continue;
            bool isNumber = false;
            const int packing = v.packing().toInt(&isNumber);
            const int encrypted = v.encrypted().toInt();
            // Any other packing must be a number, because flatFile needs it to name the per-file
            // copies; a line whose packing is not a number is skipped. An encrypted field that is
            // not a number reads as 0.
            if (!isNumber)
                continue;
            try {
                const VersionFileList::Found list = VersionFileList::find(file.name, place, v.archive());
                BackupFileList::Reader reader(list.path);
                BackupFileList::Reader::Line entry;
                while (reader.next(entry))
                    if (entry.kind == BackupFileList::Reader::Kind::File)
                        add(place, flatFile(entry.path, packing, encrypted), file.name);
            } catch (...) {
                // A set name that cannot be a file name keeps no lists.
            }
        }
    }
}

void OtherSetsBackups::add(const QString& place, const QString& relative, const QString& set) {
    if (place.isEmpty() || relative.isEmpty())
        return;
    // Keys are lower-cased so that ownerOf matches without regard to case; a second add of the
    // same path in the same place replaces the earlier owner.
    files_[place].insert(relative.toLower(), set);
}

QString OtherSetsBackups::ownerOf(const QString& place, const QString& relative) const {
    const auto at = files_.constFind(place);
    if (at == files_.constEnd())
        return {};
    // value gives "" for a path that no set owns.
    return at->value(relative.toLower());
}

QString OtherSetsBackups::archiveFile(const QString& zipName, int protectData) {
    const QString name = DeliveryPaths::archiveFileName(zipName);
    if (name.isEmpty())
        return {};
    // An archive name X from archiveFileName becomes X.bf when protectData is 1; any other value
    // leaves it as X.
    return protectData == 1 ? name + QStringLiteral(".bf") : name;
}

QString OtherSetsBackups::flatFile(const QString& source, int compression, int protectData) {
    const QString folder = DeliveryPaths::relativeParent(source);
    const QString name = DeliveryPaths::perFileName(modGeneral::Basename(source), compression, protectData);
    // A source with no relative parent folder yields the per-file name alone, without a leading
    // slash.
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

QString OtherSetsBackups::shownPlace(const DestinationSlot& d, const QString& relative) {
    // Type 2 is an FTP destination; every other type is shown as its local folder.
    if (d.Type == 2) {
        QString folder = VersionFileList::ftpFolderKey(d.FTPFolder);
        if (!relative.isEmpty())
            folder =
                folder.endsWith(QLatin1Char('/')) ? folder + relative : folder + QLatin1Char('/') + relative;
        return folder + QStringLiteral(" on ") + d.FTPHost.trimmed();
    }
    const QString folder = QDir::cleanPath(d.LocalFolder);
    if (relative.isEmpty())
        return folder;
    // The endsWith check avoids a double slash when the cleaned folder keeps a trailing slash, as
    // a root such as "/" does after cleanPath.
    return folder.endsWith(QLatin1Char('/')) ? folder + relative : folder + QLatin1Char('/') + relative;
}
