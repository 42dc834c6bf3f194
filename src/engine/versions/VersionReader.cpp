#include "engine/versions/VersionReader.h"

#include "core/BackupSet.h"
#include "core/PendingVersionLists.h"
#include "core/SecretStore.h"
#include "core/SetFileIO.h"
#include "core/SetFileParser.h"
#include "core/VbError.h"
#include "core/VersionFileList.h"
#include "core/VersionList.h"
#include "core/VersionRecord.h"
#include "core/modGeneralSetText.h"
#include "engine/search/BackupFileList.h"
#include "engine/versions/VersionPruning.h"
#include "platform/AppPaths.h"

#include <QSet>

#include <optional>

namespace {

QString compressionCell(const QString& code) {
    if (code == QLatin1String("0"))
        return QStringLiteral("None");
    if (code == QLatin1String("1"))
        return QStringLiteral("Zip Single");
    if (code == QLatin1String("2"))
        return QStringLiteral("Zip Multi");
    return code;
}

QString encryptionCell(const QString& code) {
    if (code == QLatin1String("0"))
        return QStringLiteral("None");
    if (code == QLatin1String("1"))
        return QStringLiteral("Blowfish");
    return code;
}

// An FTP version's place as its "Details" cell shows it, so that two accounts, ports or
// folders on one host tell apart: the log-in, the host, the port when it is not 21, and
// the version's folder ("tester@example.org:2121 /backups/v1").
QString ftpDetailsCell(const QString& user, const QString& host, int port, const QString& folder) {
    QString cell = user.isEmpty() ? host : user + QLatin1Char('@') + host;
    if (port != 21)
        cell += QLatin1Char(':') + QString::number(port);
    if (!folder.isEmpty())
        cell += QLatin1Char(' ') + folder;
    return cell;
}

// Why a version the set lists no longer restores whole: a copy its set list names lies in a
// version no longer listed (one pruned while this version stood beyond the number to keep,
// kept only for the copies a newer one stands on: a holder of a holder is not kept). Said
// for a version within the number too, such as one that came within it when the number
// was raised. "" when every copy it names is listed.
QString lacksFiles(const QString& setName, const QString& line, const QSet<QString>& listed) {
    const QString location = VersionFileList::locationOfLine(line);
    QString path;
    try {
        path = VersionFileList::findSetList(setName, location, VersionRecord::parse(line).archive());
    } catch (...) {
        return {}; // a set name that cannot be a file name has no lists of its own
    }
    VersionSources::List list;
    if (path.isEmpty() || !VersionSources::read(path, list, location))
        return {};
    for (const QString& file : std::as_const(list.files)) {
        const QString from = list.holderOf(file).location;
        if (!from.isEmpty() && from != location && !listed.contains(from))
            return QStringLiteral(
                       "It no longer restores whole: a copy it stands on is no longer listed, such as ") +
                   file + QLatin1Char('.');
    }
    return {};
}

} // namespace

namespace VersionReader {

QString compressionCode(const QString& cell) {
    if (cell.isEmpty() || cell == QLatin1String("None"))
        return QStringLiteral("0");
    if (cell == QLatin1String("Zip Single"))
        return QStringLiteral("1");
    if (cell == QLatin1String("Zip Multi"))
        return QStringLiteral("2");
    return cell;
}

QString encryptionCode(const QString& cell) {
    if (cell.isEmpty() || cell == QLatin1String("None"))
        return QStringLiteral("0");
    if (cell == QLatin1String("Blowfish"))
        return QStringLiteral("1");
    return cell;
}

QList<Row> rowsFromVersionBlock(const QString& block, const BackupSet* set,
                                const QHash<QString, QString>& kept) {
    QList<Row> result;
    // The tags as lines of their own, in any case, as the block is read from the file.
    const qsizetype open = SetText::indexOfTagLine(block, u"<VERSIONS>", 0, Qt::CaseInsensitive);
    const qsizetype close = SetText::lastIndexOfTagLine(block, u"</VERSIONS>", Qt::CaseInsensitive);
    if (open < 0 || close < 0 || close < open + 10)
        return result;
    const qsizetype from = open + 10;
    const QString inner = block.mid(from, close - from);
    for (const QString& line : inner.split(QStringLiteral("\r\n"))) {
        if (line.trimmed().isEmpty())
            continue;
        const VersionRecord v = VersionRecord::parse(line);
        if (!v.isFolder() && !v.isFtp())
            continue;
        try {
            Row row;
            const auto unreadable = [&row](const QString& what) {
                if (row.unreadable.isEmpty())
                    row.unreadable = SecretStore::unreadableReason(what);
            };
            if (v.isFolder()) {
                row.type = QStringLiteral("LAN/Local Folder");
                row.created = v.field(3);
                row.details = v.field(1);
                row.compression = compressionCell(v.field(5));
                row.encryption = encryptionCell(v.field(6));
                row.tag = v.field(1);
            } else {
                // The port as a run delivers to it: one that is empty, 0 or no port at all
                // is 21.
                const int port = VersionFileList::ftpPortNumber(v.field(4));
                row.type = QStringLiteral("FTP");
                row.created = v.field(7);
                row.details = ftpDetailsCell(v.field(1), v.field(3), port, v.field(5));
                row.compression = compressionCell(v.field(9));
                row.encryption = encryptionCell(v.field(10));
                QString ftpPassword;
                try {
                    ftpPassword = v.clearFtpPassword();
                } catch (const VbError&) {
                    const DestinationSlot* slot =
                        set ? ftpSlotWithPassword(*set, v.field(3), port, v.field(1)) : nullptr;
                    if (slot)
                        ftpPassword = slot->FTPPass;
                    else if (!v.field(1).isEmpty())
                        unreadable(QStringLiteral("FTP password of this version"));
                }
                row.tag =
                    FtpDetails::join(v.field(3), QString::number(port), v.field(1), ftpPassword, v.field(5));
            }
            try {
                row.password = v.clearArchivePassword();
            } catch (const VbError&) {
                // Only an encrypted version needs it.
                if (set && set->BFPasswordLocked.isEmpty() && !set->BFPassword.isEmpty())
                    row.password = set->BFPassword;
                else if (v.encrypted() == QLatin1String("1"))
                    unreadable(QStringLiteral("archive password of this version"));
            }
            row.archive = v.archive();
            row.kept = kept.value(line);
            result.append(row);
        } catch (...) {
            // A line that cannot be read as a version is passed over.
        }
    }
    return result;
}

QList<Row> rowsOf(const QString& setName) {
    const QString setFile = AppPaths::dataFolder() + QLatin1Char('/') + setName + QStringLiteral(".tvx");
    // The set's own passwords stand in for those of its version lines that cannot be read.
    std::optional<BackupSet> set;
    QHash<QString, QString> kept;
    try {
        const SetFileIO::ReadResult read = SetFileIO::readText(setFile);
        if (read.ok && !read.text.isEmpty()) {
            ParsedSet parsed = ParseSetText(read.text);
            // The lists of a version whose run ended right after saving its line.
            PendingVersionLists::settle(setName, parsed.versions);
            // The set is known by its file's name, whatever its text calls it.
            parsed.set.ItemName = setName;
            kept = VersionPruning::keptBeyond(parsed.set, parsed.versions, parsed.versionCount());
            if (parsed.set.BackupType == 1) {
                QSet<QString> listed;
                for (int i = 1; i <= parsed.versionCount(); ++i)
                    listed.insert(VersionFileList::locationOfLine(parsed.versions.at(i)));
                // A version kept beyond the number as a holder may itself no longer restore
                // whole (a holder of a holder is not kept): its row says both.
                for (int i = 1; i <= parsed.versionCount(); ++i) {
                    const QString& line = parsed.versions.at(i);
                    const QString lacks = lacksFiles(setName, line, listed);
                    if (lacks.isEmpty())
                        continue;
                    const QString why = kept.value(line);
                    kept.insert(line, why.isEmpty() ? lacks : why + QLatin1Char(' ') + lacks);
                }
            }
            set = std::move(parsed.set);
        }
    } catch (...) {
    }
    return rowsFromVersionBlock(modGeneral::ReadVersionsSection(setFile), set ? &*set : nullptr, kept);
}

RestoreHandOver handOverOf(const Row& row, const QString& setName) {
    RestoreHandOver h;
    h.type = row.type == QLatin1String("FTP") ? QStringLiteral("2") : QStringLiteral("1");
    h.details = row.tag;
    h.zip = compressionCode(row.compression);
    h.enc = encryptionCode(row.encryption);
    h.bfPass = row.password;
    h.setName = setName;
    h.archivePath = row.archive;
    h.made = row.created;
    return h;
}

bool offeredFiles(const RestoreHandOver& chosen, QStringList& files, QString* list) {
    files.clear();
    QString sources;
    try {
        sources = VersionFileList::findSetList(chosen.setName, RestorePaths::versionLocation(chosen),
                                               chosen.archivePath);
    } catch (...) {
        // a set name that cannot be a file name has no lists of its own
    }
    if (!sources.isEmpty()) {
        if (list)
            *list = sources;
        VersionSources::List read;
        const bool ok = VersionSources::read(sources, read, RestorePaths::versionLocation(chosen));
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

bool setListOf(const QString& setName, const QString& location, VersionSources::List& list) {
    list = {};
    const QString sources = VersionFileList::findSetList(setName, location);
    if (!sources.isEmpty())
        return VersionSources::read(sources, list, location);
    const VersionFileList::Found held = VersionFileList::find(setName, location);
    if (!held.exact)
        return false;
    BackupFileList::Reader reader(held.path);
    BackupFileList::Reader::Line line;
    list.holders.append(VersionSources::Holder{location, {}});
    while (reader.next(line))
        if (line.kind == BackupFileList::Reader::Kind::File && !list.holder.contains(line.path)) {
            list.files << line.path;
            list.holder.insert(line.path, 0);
        }
    return reader.isOpen() && !reader.failed();
}

QStringList ownFiles(const QString& setName, const QString& location, bool* exact, const QString& archive) {
    const VersionFileList::Found list = VersionFileList::find(setName, location, archive);
    if (exact)
        *exact = list.exact;
    QStringList files;
    BackupFileList::Reader reader(list.path);
    BackupFileList::Reader::Line line;
    while (reader.next(line))
        if (line.kind == BackupFileList::Reader::Kind::File)
            files << line.path;
    return files;
}

} // namespace VersionReader
