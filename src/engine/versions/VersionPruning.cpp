#include "engine/versions/VersionPruning.h"

#include "core/FtpLogInPasswords.h"
#include "core/Globals.h"
#include "core/SetFileIO.h"
#include "core/VbError.h"
#include "core/VersionFileList.h"
#include "core/VersionList.h"
#include "core/VersionRecord.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "core/modGeneralPaths.h"
#include "core/xfileExists.h"
#include "engine/ftp/FtpLogIns.h"
#include "engine/ftp/FtpNameCheck.h"
#include "engine/ftp/FtpWait.h"
#include "engine/search/BackupFileList.h"
#include "engine/versions/DeliveryPaths.h"
#include "engine/versions/NewestCopies.h"
#include "engine/versions/VersionHolders.h"
#include "engine/versions/VersionSources.h"
#include "ftp/clsFtpClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

bool g_active = false;
int g_waitLimitMs = -1;
VersionPruning::Report g_report;

// What the last pruning of each set judged and left standing: a load of the same lines,
// settings, lists and version folders (a row click, Restore, Refresh) finds nothing new to
// delete, and so reads no list again on the window's thread. A version that could not be
// deleted is tried again once the set has run again (tryAgainAfterRun), not on every load.
struct Judged {
    QByteArray key;
    VersionPruning::Report report;
};
QHash<QString, Judged> g_judged;

// Why the last pruning of each set kept versions beyond the number, with the lines it left
// and the settings it judged by: the restore's version list tells the user.
struct KeptMemo {
    QStringList settings;
    QStringList lines;
    QHash<QString, QString> why;
};
QHash<QString, KeptMemo> g_kept;

// The settings a pruning judges by, besides the lines and the set's lists.
QStringList judgedSettings(int keep, const BackupSet& set) {
    QStringList out;
    for (int value : {keep, set.RotationType, set.CurrentDestination, set.DestCount, set.BackupType})
        out << QString::number(value);
    out << set.LastFolder;
    for (int d = 1; d <= set.DestCount && d <= kMaxDestinations; ++d) {
        const DestinationSlot& slot = set.Destinations[static_cast<size_t>(d)];
        out << QString::number(slot.Type) << slot.LocalFolder << slot.FTPHost << slot.FTPPort << slot.FTPUser
            << slot.FTPFolder;
    }
    return out;
}

QStringList judgedLines(const QStringList& lines, int quantity) {
    return lines.mid(1, std::max(0, std::min<int>(quantity, int(lines.size()) - 1)));
}

const QString kKeptBeyond = QStringLiteral("Kept beyond the number of versions to keep: ");

void addFile(QCryptographicHash& hash, const QString& path) {
    struct stat st {};
    hash.addData(QFile::encodeName(path));
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        hash.addData(QByteArrayView("|-\n"));
        return;
    }
    // A checked write replaces a file with a new one: its inode changes with its text.
    hash.addData(QByteArray::number(qulonglong(st.st_ino)) + '|' + QByteArray::number(qlonglong(st.st_size)) +
                 '|' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
                 QByteArray::number(qlonglong(st.st_mtim.tv_nsec)) + '\n');
}

// All that a pruning of `lines` (entries 1..quantity) judges by: the lines, the number
// kept, the settings it reads, and the set's lists in the data folder as they stand.
QByteArray judgedKey(const QStringList& lines, int quantity, int keep, const BackupSet& set) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&hash](const QString& text) {
        hash.addData(text.toUtf8());
        hash.addData(QByteArrayView("\n"));
    };
    add(set.ItemName);
    for (int value : {keep, quantity, set.RotationType, set.CurrentDestination, set.DestCount, set.BackupType,
                      set.Compression, set.ProtectData})
        add(QString::number(value));
    add(set.LastFolder);
    add(set.ZIPName);
    for (int d = 1; d <= set.DestCount && d <= kMaxDestinations; ++d) {
        const DestinationSlot& slot = set.Destinations[static_cast<size_t>(d)];
        for (const QString& field : {QString::number(slot.Type), slot.LocalFolder, slot.FTPHost, slot.FTPPort,
                                     slot.FTPUser, slot.FTPFolder})
            add(field);
    }
    for (int i = 1; i <= quantity && i < lines.size(); ++i) {
        add(lines.at(i));
        // A version folder or archive the user took away, or a disk connected again.
        const VersionRecord v = VersionRecord::parse(lines.at(i));
        if (v.isFolder()) {
            addFile(hash, QDir::cleanPath(v.folder()));
            // A disk put away, or back: the folder the version lies in.
            addFile(hash, modGeneral::Basedir(QDir::cleanPath(v.folder())));
            if (!v.archive().isEmpty())
                addFile(hash, v.archive());
        }
    }
    QStringList files = VersionFileList::allOf(set.ItemName);
    files.sort();
    files << SetFileIO::pathInData(set.ItemName, QStringLiteral(".inc"))
          << SetFileIO::pathInData(set.ItemName, QStringLiteral(".lst"));
    for (const QString& path : std::as_const(files))
        addFile(hash, path);
    return hash.result();
}

using VersionFileList::ftpFolderKey;

QString ftpParent(const QString& key) {
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral("/");
    return slash == 0 ? QStringLiteral("/") : key.left(slash);
}

QString ftpLeaf(const QString& key) {
    return key.mid(key.lastIndexOf(QLatin1Char('/')) + 1);
}

const DestinationSlot& slotAt(const BackupSet& set, int n) {
    if (n < 0 || n > kMaxDestinations)
        throw VbError(9, QStringLiteral("Subscript out of range"), QStringLiteral("frmMain.SyncVersions"));
    return set.Destinations[static_cast<size_t>(n)];
}

// The last part of a version's folder: its timestamp folder name.
QString folderName(const VersionRecord& v) {
    QString folder = v.folder();
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
}

// "1 file", "2 files".
QString filesText(int n) {
    return n == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(n);
}

// Where a version lies, as the log names it.
QString whereOf(const VersionRecord& v) {
    return v.isFtp() ? v.ftpHost() + QLatin1Char(' ') + v.folder() : v.folder();
}

// Whether the server holds none of `paths` (whole paths of an FTP version's own copies): each
// gone as the server says for its name. Many are not asked about: the version then stays.
bool ownCopiesGone(const QPointer<clsFtpClient>& client, const QStringList& paths,
                   const std::function<bool()>& wait) {
    if (paths.size() > 100)
        return false;
    for (const QString& path : paths)
        if (FtpNameCheck::checkPath(client, path, wait) != FtpNameCheck::State::Free)
            return false;
    return true;
}

class Pruner {
public:
    Pruner(const QStringList& versions, int& keep, int& quantity, QString& text, const BackupSet& set)
        : versions_(versions), keep_(keep), quantity_(quantity), text_(text), set_(set),
          places_(destinationsOf(set)) {}

    void run();
    void pass();
    const VersionPruning::Report& report() const { return report_; }
    // The lines as pruning left them (entry 0 unused).
    const QStringList& lines() const { return versions_; }

private:
    void removeLine(const QString& line) {
        text_ = VersionList::deleteVersionOrThrow(text_, line);
        --quantity_;
        // A place without timestamp folders may hold a newer version beside this one: the
        // place's lists are then that version's (the versions are newest first).
        const QString location = VersionFileList::locationOfLine(line);
        bool newestThere = true;
        for (const QString& other : std::as_const(versions_)) {
            if (other == line)
                break;
            newestThere = newestThere && VersionFileList::locationOfLine(other) != location;
        }
        if (newestThere)
            VersionFileList::remove(set_.ItemName, location);
        VersionFileList::dropBeside(set_.ItemName, location, VersionRecord::parse(line).archive());
        // Lists an earlier release kept for it, unless another line is found under them too.
        const QString older = VersionFileList::olderFtpLocation(location);
        bool shared = false;
        for (const QString& other : std::as_const(versions_))
            shared = shared ||
                     (other != line && !older.isEmpty() &&
                      VersionFileList::olderFtpLocation(VersionFileList::locationOfLine(other)) == older);
        if (newestThere && !shared)
            VersionFileList::dropOlderSpelling(set_.ItemName, location);
    }
    // The versions the last run made are never deleted: the newest line, and every line
    // whose folder has the name of the set's last folder. The run gives each version a
    // folder name no other line has, so that name is the last run's alone; LastFolder
    // is the same for every destination of a run, wherever CurrentDestination has moved
    // on to since.
    bool madeByLastRun(const QString& line, const VersionRecord& v) const {
        if (versions_.size() > 1 && line == versions_.at(1))
            return true;
        return !set_.LastFolder.isEmpty() && folderName(v) == set_.LastFolder;
    }
    // An old version beyond the number kept: its files are deleted and then its line
    // removed, unless a version that stays stands on it or its files could not
    // be deleted (its line then stays, and is tried again after the set's next run). Each
    // version that stays is not counted against the number kept.
    void prune(int index, const QString& line, const VersionRecord& v);
    void pruneJudged(int first, const QList<int>& lines);
    // The lines a pass leaves standing whatever the lists say: those it does not judge (the
    // newest, as many as the number kept, of each kind or of each destination) and the last
    // run's. A pass judges exactly the lines it would judge without the holder rule, since
    // each line it judges, kept or deleted, counts the same. A holder stays for a version
    // that stands, whatever the kinds of the two. The newest versions of a place that is no
    // longer one of the set's destinations stand too, on what lies at that same place
    // (takenOutAmong): they keep their holders there, and nothing of the other destinations.
    QList<int> standing(int first) const;
    // The lines of places that are no longer one of the set's destinations.
    QSet<int> takenOutAmong(int first) const {
        QSet<int> out;
        for (int i = 1; i <= first && i < versions_.size(); ++i)
            if (takenOut(versions_.at(i)))
                out.insert(i);
        return out;
    }
    // The lines a pass judges, oldest first: each line beyond the number kept of its group,
    // in every pass whichever destination the run went to. One destination per run groups
    // the lines by kind (folder or FTP), all destinations every run by destination; the
    // lines of a place that is no longer one of the set's destinations form a group of their
    // own place. The last run's lines are never judged.
    QList<int> judged(int first) const;
    // The group a version line is judged in ("" for a line pruning passes over).
    QString groupOf(const QString& line) const;
    // Whether a version line lies at a place that is no longer one of the set's
    // destinations (taken out of the set, or moved to another place).
    // Only a version the set keeps its own list of counts: a line naming anything else is
    // judged with its kind, as ever.
    bool takenOut(const QString& line) const {
        const QString place = placeOf(line);
        if (place.isEmpty() || places_.contains(place))
            return false;
        const auto known = ownList_.constFind(line);
        if (known != ownList_.constEnd())
            return known.value();
        bool listed = false;
        try {
            listed = !VersionFileList::findSetList(set_.ItemName, VersionFileList::locationOfLine(line),
                                                   VersionRecord::parse(line).archive())
                          .isEmpty();
        } catch (...) {
        }
        ownList_.insert(line, listed);
        return listed;
    }
    // The versions of places taken out of the set that lost what they stand on (a copy at a
    // version no longer listed), or whose folder is gone from a place that is there, leave
    // the list; their files stay where they are. Those of a place that is not there (a disk
    // put away) stay listed.
    void dropLooseTakenOut();
    void dropLooseTakenOutOnce();
    // Why the version at index i of a place taken out leaves the list ("" when it stays):
    // its folder is gone from a place that is there, or a copy it stands on lies at a
    // location no longer `listed`.
    QString looseTakenOut(int i, const QSet<QString>& listed) const;
    // Why a version stays as the holder of copies a version that stays stands on.
    void keptAsHolder(const QString& line, const NewestCopies::Holding& holding);
    // The destination a version line lies in: the set's destination folder it is in (or that
    // it is itself, without timestamp folders), else the folder above its own.
    QString placeOf(const QString& line) const;
    // The locations of the set's folder and FTP destinations.
    QSet<QString> destinations() const { return places_; }
    static QSet<QString> destinationsOf(const BackupSet& set) {
        QSet<QString> out;
        for (int d = 1; d <= set.DestCount && d <= kMaxDestinations; ++d) {
            const QString location =
                VersionHolders::destinationLocation(set.Destinations[static_cast<size_t>(d)]);
            if (!location.isEmpty())
                out.insert(location);
        }
        return out;
    }
    // True when the version's files are gone (or the line names none of the set's own).
    bool deleteFolderVersion(const VersionRecord& v, QString& why);
    bool placeAway_ = false; // the last delete found the folder's disk not connected
    bool deleteFtpVersion(const VersionRecord& v, QString& why);
    bool call(const QPointer<clsFtpClient>& client) { return FtpWait::untilIdle(client, waitLimit(client)); }
    static int waitLimit(const QPointer<clsFtpClient>& client) {
        if (g_waitLimitMs >= 0)
            return g_waitLimitMs;
        return client ? client->TimeOut() * 1000 : 0;
    }
    bool stopping() {
        if (!ProcessEnding)
            return false;
        if (!report_.stopped) {
            report_.stopped = true;
            modGeneral::LogEvent(QStringLiteral("Deleting old versions stopped: the program is ending"));
        }
        return true;
    }

    // The lines as they stand: a pruned line goes from here too, so that a later pass
    // judges the versions that are left.
    QStringList versions_;
    int& keep_;
    int& quantity_;
    QString& text_;
    const BackupSet& set_;
    const QSet<QString> places_;           // the locations of the set's folder and FTP destinations
    mutable QHash<QString, bool> ownList_; // version line -> the set keeps its own list
    NewestCopies::Result newest_;
    QStringList unreachable_; // servers this pruning could not reach (user@host:port)
    QSet<QString> refused_;   // log-ins the servers refused in this pruning, by password
    VersionPruning::Report report_;
};

QString Pruner::placeOf(const QString& line) const {
    const QString location = VersionFileList::locationOfLine(line);
    if (location.isEmpty() || destinations().contains(location))
        return location;
    return VersionHolders::parentOf(location);
}

QString Pruner::groupOf(const QString& line) const {
    if (set_.RotationType == 1) {
        const QString kind = VersionRecord::parse(line).field(0);
        if (kind != QLatin1String("FTP") && kind != QLatin1String("LAN"))
            return {};
        return takenOut(line) ? QStringLiteral("out|") + placeOf(line) : kind;
    }
    if (line.left(3) != QLatin1String("FTP") && line.left(3) != QLatin1String("LAN"))
        return {};
    // The lines that name no place are judged together.
    const QString place = placeOf(line);
    return place.isEmpty() ? QStringLiteral("|") : place;
}

QList<int> Pruner::judged(int first) const {
    // How many lines each group holds, and how many of them are judged.
    QHash<QString, int> lines, taken;
    QHash<int, QString> at;
    for (int i = 1; i <= first && i < versions_.size(); ++i) {
        const QString group = groupOf(versions_.at(i));
        if (group.isEmpty())
            continue;
        at.insert(i, group);
        ++lines[group];
    }
    QList<int> out;
    QSet<QString> done;
    for (int i = first; i >= 1 && i < versions_.size(); --i) {
        const auto group = at.constFind(i);
        if (group == at.constEnd() || done.contains(group.value()))
            continue;
        const QString& line = versions_.at(i);
        if (lines.value(group.value()) - taken.value(group.value()) <= keep_ ||
            madeByLastRun(line, VersionRecord::parse(line))) {
            done.insert(group.value());
            continue;
        }
        out << i;
        ++taken[group.value()];
    }
    return out;
}

QList<int> Pruner::standing(int first) const {
    const QList<int> judgedNow = judged(first);
    QList<int> stays;
    for (int i = 1; i <= first && i < versions_.size(); ++i) {
        if (!judgedNow.contains(i))
            stays << i;
    }
    return stays;
}

QString Pruner::looseTakenOut(int i, const QSet<QString>& listed) const {
    const QString& line = versions_.at(i);
    const VersionRecord v = VersionRecord::parse(line);
    if (!takenOut(line) || madeByLastRun(line, v))
        return {};
    struct stat st {};
    // A version folder that is not there is gone when the folder it lies in is there (the
    // user cleared it); a place that is not there itself is a disk put away, whose versions
    // stay listed for when it is back.
    if (v.isFolder() && ::lstat(QFile::encodeName(QDir::cleanPath(v.folder())).constData(), &st) != 0 &&
        ::lstat(QFile::encodeName(QDir::cleanPath(placeOf(line).mid(4))).constData(), &st) == 0)
        return QStringLiteral("its folder is not there");
    if (set_.BackupType != 1)
        return {};
    const QString location = VersionFileList::locationOfLine(line);
    const QString path = VersionFileList::findSetList(set_.ItemName, location, v.archive());
    VersionSources::List list;
    if (!path.isEmpty() && VersionSources::read(path, list)) {
        for (const QString& file : std::as_const(list.files)) {
            const QString from = list.holderOf(file).location;
            if (!from.isEmpty() && from != location && !listed.contains(from))
                return QStringLiteral("a copy it stands on is no longer listed, such as ") + file;
        }
    }
    return {};
}

void Pruner::dropLooseTakenOut() {
    // Until none goes: a version that goes may leave the ones that stood on it loose.
    for (;;) {
        const int before = quantity_;
        dropLooseTakenOutOnce();
        if (quantity_ == before || report_.stopped)
            return;
    }
}

void Pruner::dropLooseTakenOutOnce() {
    QSet<QString> listed;
    for (int i = 1; i <= quantity_ && i < versions_.size(); ++i)
        listed.insert(VersionFileList::locationOfLine(versions_.at(i)));
    // A version that stays names copies here: those stay with the version holding them. A
    // loose one stands on nothing.
    NewestCopies::Result held;
    if (set_.BackupType == 1) {
        QList<int> stays = standing(quantity_);
        stays.removeIf([&](int i) { return !looseTakenOut(i, listed).isEmpty(); });
        held = NewestCopies::find(set_.ItemName, versions_, quantity_, set_.RotationType == 2, stays,
                                  destinations(), takenOutAmong(quantity_));
    }
    // Oldest first: a version that goes takes the newer ones that stand on it along.
    for (int i = std::min<int>(quantity_, int(versions_.size()) - 1); i >= 1; --i) {
        if (stopping())
            return;
        const QString why = looseTakenOut(i, listed);
        if (why.isEmpty())
            continue;
        const QString line = versions_.at(i);
        const auto holding = held.holders.constFind(i);
        if (holding != held.holders.constEnd()) {
            keptAsHolder(line, holding.value());
            continue;
        }
        const QString location = VersionFileList::locationOfLine(line);
        modGeneral::LogEvent(QStringLiteral("Old version taken off the list of versions: ") +
                             whereOf(VersionRecord::parse(line)) +
                             QStringLiteral(" (its destination is no longer one of the set's, and ") + why +
                             QStringLiteral("); its files are left where they are"));
        removeLine(line);
        versions_.removeAt(i);
        bool stillListed = false;
        for (int j = 1; j <= quantity_ && j < versions_.size(); ++j)
            stillListed = stillListed || VersionFileList::locationOfLine(versions_.at(j)) == location;
        if (!stillListed)
            listed.remove(location);
    }
}

void Pruner::keptAsHolder(const QString& line, const NewestCopies::Holding& holding) {
    const QString made = holding.by.isEmpty() ? QString() : VersionRecord::parse(holding.by).made();
    report_.keptWhy.insert(line, kKeptBeyond + QStringLiteral("it holds the copy of ") +
                                     filesText(holding.files) + QStringLiteral(" that ") +
                                     (made.isEmpty() ? QStringLiteral("a version that stays")
                                                     : QStringLiteral("the version of ") + made) +
                                     QStringLiteral(" stands on, such as ") + holding.example +
                                     QLatin1Char('.'));
}

void Pruner::prune(int index, const QString& line, const VersionRecord& v) {
    if (set_.BackupType == 1) {
        if (newest_.listMissing) {
            ++report_.keptUnknown;
            report_.keptWhy.insert(line,
                                   kKeptBeyond + QStringLiteral("the set's file list is missing, so the "
                                                                "files it holds cannot be told."));
            modGeneral::LogEvent(QStringLiteral("Old version kept: ") + whereOf(v) +
                                 QStringLiteral(" (the set's file list is missing, so the files it "
                                                "holds cannot be told)"));
            return;
        }
        const auto holding = newest_.holders.constFind(index);
        if (holding != newest_.holders.constEnd()) {
            ++report_.keptHolding;
            const QString by = holding->by.isEmpty() ? QStringLiteral("a version that stays")
                                                     : QStringLiteral("the version ") +
                                                           whereOf(VersionRecord::parse(holding->by));
            modGeneral::LogEvent(QStringLiteral("Old version kept: ") + whereOf(v) +
                                 QStringLiteral(" holds the copy of ") + filesText(holding->files) +
                                 QStringLiteral(" that ") + by + QStringLiteral(" stands on, such as ") +
                                 holding->example);
            keptAsHolder(line, holding.value());
            return;
        }
    }
    QString why;
    placeAway_ = false;
    const bool deleted = v.isFtp() ? deleteFtpVersion(v, why) : deleteFolderVersion(v, why);
    if (stopping())
        return;
    if (!deleted) {
        ++report_.keptNotDeleted;
        const QString whereAndWhy = whereOf(v) + QStringLiteral(" (") + why + QLatin1Char(')');
        if (report_.firstNotDeleted.isEmpty())
            report_.firstNotDeleted = whereAndWhy;
        if (!placeAway_) {
            ++report_.notDeletedWhereReached;
            if (report_.firstNotDeletedWhereReached.isEmpty())
                report_.firstNotDeletedWhereReached = whereAndWhy;
        }
        modGeneral::LogEvent(QStringLiteral("Old version could not be deleted: ") + whereOf(v) +
                             QStringLiteral(" (") + why +
                             QStringLiteral("); it stays in the list of versions"));
        report_.keptWhy.insert(line, kKeptBeyond + QStringLiteral("its files could not be deleted (") + why +
                                         QStringLiteral("); it stays in the list of versions and is tried "
                                                        "again after the set's next run."));
        return;
    }
    removeLine(line);
    // The passes walk from the oldest line to the newest: the lines not yet judged keep
    // their places.
    versions_.removeAt(index);
}

bool Pruner::deleteFolderVersion(const VersionRecord& v, QString& why) {
    const QString folder = QDir::cleanPath(v.field(1));
    if (!VersionPruning::isOwnFolderVersion(folder, set_, &why)) {
        modGeneral::LogEvent(QStringLiteral("Old version left in place: ") + v.field(1) +
                             QStringLiteral(" (") + why + QLatin1Char(')'));
        return true;
    }
    struct stat left {};
    // Not there: gone, unless the folder it lies in is not there either (a disk that is
    // not connected now).
    if (::lstat(QFile::encodeName(folder).constData(), &left) != 0 &&
        ::lstat(QFile::encodeName(QFileInfo(folder).path()).constData(), &left) != 0) {
        why = QStringLiteral("the folder it lies in is not there now");
        placeAway_ = true;
        return false;
    }
    modGeneral::DeleteFolder(folder);
    const bool stays = ::lstat(QFile::encodeName(folder).constData(), &left) == 0;
    // The archive of a version lies in its folder; one that is still there goes too.
    const QString archive = QDir::cleanPath(v.field(2));
    if (modGeneral::Basedir(archive) == folder && xfileExists::FileExists(archive)) {
        struct stat st {};
        if (::lstat(QFile::encodeName(archive).constData(), &st) == 0 && S_ISREG(st.st_mode))
            QFile::remove(archive);
    }
    if (stays)
        why = QStringLiteral("files in it could not be deleted");
    return !stays;
}

bool Pruner::deleteFtpVersion(const VersionRecord& v, QString& why) {
    const QString host = v.field(3);
    const QString folder = ftpFolderKey(v.field(5));
    if (!VersionPruning::isOwnFtpVersion(host, v.field(4), v.field(1), v.field(5), set_, &why)) {
        modGeneral::LogEvent(QStringLiteral("Old version left in place: ") + host + QLatin1Char(' ') +
                             v.field(5) + QStringLiteral(" (") + why + QLatin1Char(')'));
        return true;
    }
    const QString server =
        v.field(1) + QLatin1Char('@') + host.trimmed().toLower() + QLatin1Char(':') + v.field(4).trimmed();
    bool isNumber = false;
    const int port = v.field(4).trimmed().toInt(&isNumber);
    // A server whose log-in failed in this pruning, or in the run it ends, is not asked
    // again: the version stays and is tried again after the next run.
    const QString account = FtpLogIns::account(v.field(1), host, isNumber ? port : 0);
    if (unreachable_.contains(server) || FtpLogIns::failed(account)) {
        why = QStringLiteral("could not connect to ") + host;
        return false;
    }
    // Without a user name the version went up with an anonymous log-in. The password its
    // line stored comes first; one the server refuses (the account's password was changed
    // since), or one this computer cannot read (the set came from another one), gives way
    // to the set's destination on the same server and user. Without any the version stays.
    std::optional<QString> stored;
    if (!v.field(1).isEmpty()) {
        try {
            stored = v.clearFtpPassword();
        } catch (const VbError&) {
        }
    }
    QStringList passwords =
        ftpPasswordsToTry(set_, host, isNumber && port > 0 ? port : 21, v.field(1), stored);
    // The password the server took in this run comes first: the one the version's line
    // stored is an old one after the user put the account's new one into the set, and a
    // server that counts refusals would count it.
    std::stable_partition(passwords.begin(), passwords.end(),
                          [&account](const QString& p) { return FtpLogIns::wasAccepted(account, p); });
    if (passwords.isEmpty()) {
        why = QStringLiteral("its password cannot be read");
        return false;
    }
    std::unique_ptr<clsFtpClient> owner;
    QPointer<clsFtpClient> client;
    bool connected = false;
    qint32 removed = clsFtpClient::ftpFailed;
    qint32 entered = clsFtpClient::ftpFailed;
    for (const QString& password : passwords) {
        // A refusal stands for that password alone.
        const QString logIn = server + QLatin1Char('\n') + password;
        if (refused_.contains(logIn))
            continue;
        // Each try with a client of its own; a busy server is asked again after a pause, as
        // at every log-in of the run.
        const auto attempt = [&] {
            owner = std::make_unique<clsFtpClient>();
            client = owner.get();
            connected = false;
            QObject::connect(client, &clsFtpClient::OnConnect, client, [&connected](qint32 status) {
                connected = status == clsFtpClient::ftpSucceeded;
            });
            QObject::connect(client, &clsFtpClient::OnRemoveDirectory, client,
                             [&removed](qint32 status) { removed = status; });
            QObject::connect(client, &clsFtpClient::OnSetCurrentDirectory, client,
                             [&entered](qint32 status) { entered = status; });
            client->setFtpServer(host);
            if (isNumber && port > 0)
                client->setRemotePort(port);
            if (!v.field(1).isEmpty()) {
                client->setUsername(v.field(1));
                client->setPassword(password);
            }
            client->Connect();
            return call(client) && connected;
        };
        const FtpLogIns::LogIn tried = FtpLogIns::logIn(
            account, password, attempt, [&] { return client.data(); }, [] { return ProcessEnding; });
        if (tried.result == FtpLogIns::LogIn::Result::Accepted)
            break;
        connected = false;
        if (client)
            client->CloseControlConnection();
        if (tried.result != FtpLogIns::LogIn::Result::Refused) {
            if (!ProcessEnding)
                unreachable_ << server;
            why = QStringLiteral("could not connect to ") + host;
            if (tried.result == FtpLogIns::LogIn::Result::Failed)
                why += QStringLiteral(" in %1 tries").arg(FtpLogIns::kLogInAttempts) +
                       (tried.answer.isEmpty() ? QString() : QStringLiteral(": ") + tried.answer);
            return false;
        }
        refused_ << logIn;
    }
    if (!connected) {
        why = FtpLogIns::refusedText(v.field(1), host, v.field(4));
        return false;
    }
    // Each step waits for the one before; a step that does not end in time ends this
    // version's deletion (its files stay on the server, and so does its line).
    const auto step = [&](auto&& command) {
        if (!client)
            return false;
        command();
        return call(client);
    };
    bool going = true;
    // The version's own copies the server did not say it deleted: where its folder stays,
    // whether they are gone tells whether the version is.
    qint32 deleted = clsFtpClient::ftpFailed;
    QObject::connect(client, &clsFtpClient::OnDeleteFile, client, [&deleted](qint32 s) { deleted = s; });
    QStringList notDeleted;
    bool ownCopiesKnown = false;
    const auto deleteOwn = [&](const QString& path) {
        deleted = clsFtpClient::ftpFailed;
        const bool answered = step([&] { client->DeleteFile(path); });
        if (answered && deleted != clsFtpClient::ftpSucceeded)
            notDeleted << path;
        return answered;
    };
    // The version is deleted as its run wrote it: the packing and encryption of its own
    // line, which may differ from the set's today.
    bool known = false;
    const int packing = v.packing().toInt(&known);
    const int compression = known ? packing : set_.Compression;
    const int encrypted = v.encrypted().toInt(&known);
    const int protectData = known ? encrypted : set_.ProtectData;
    if (compression == 1) {
        // The archive its line names; an archive name that is no plain file name in the
        // version's folder deletes nothing outside it.
        QString archive = ftpFolderKey(v.archive());
        QString name = modGeneral::Basename(archive);
        if (ftpFolderKey(modGeneral::Basedir(archive)) != folder ||
            DeliveryPaths::archiveFileName(name) != name) {
            name = DeliveryPaths::archiveFileName(set_.ZIPName);
            archive = folder + QLatin1Char('/') + VersionRecord::archiveName(set_.ZIPName, protectData);
        }
        if (!name.isEmpty()) {
            ownCopiesKnown = true;
            going = deleteOwn(archive);
        }
    } else {
        // The version's own list; a version made before versions kept one takes the
        // set's latest list.
        const QString list = VersionFileList::listFor(
            set_.ItemName, VersionFileList::ftpLocation(v.ftpHost(), v.ftpPort(), v.ftpUser(), v.folder()));
        if (xfileExists::FileExists(list)) {
            ownCopiesKnown = true;
            BackupFileList::Reader reader(list);
            BackupFileList::Reader::Line line;
            while (going && reader.next(line)) {
                if (line.kind != BackupFileList::Reader::Kind::File)
                    continue;
                const QString relative = DeliveryPaths::relativeParent(line.path);
                if (!DeliveryPaths::isPlainRelativePath(relative))
                    continue;
                const QString name =
                    DeliveryPaths::perFileName(modGeneral::Basename(line.path), compression, protectData);
                const QString below = relative.isEmpty() ? QString() : relative + QLatin1Char('/');
                going = deleteOwn(folder + QLatin1Char('/') + below + name);
                QString part = relative;
                while (going && !part.isEmpty()) {
                    going = step([&] { client->RemoveDirectory(folder + QLatin1Char('/') + part); });
                    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
                    part = slash < 0 ? QString() : part.left(slash);
                }
            }
        }
    }
    // The version is gone once its folder is: removed now, or not there to enter.
    bool gone = false;
    bool folderStays = false; // the server has the folder still
    if (going) {
        removed = clsFtpClient::ftpFailed;
        going = step([&] { client->RemoveDirectory(folder); });
        gone = going && removed == clsFtpClient::ftpSucceeded;
        if (going && !gone) {
            entered = clsFtpClient::ftpSucceeded;
            const bool answered = step([&] { client->SetCurrentDirectory(folder); });
            gone = answered && entered == clsFtpClient::ftpFailed && client &&
                   client->LastFtpError().Number == FtpErrors::ftpErrReplyBase + 550;
            if (answered && !gone) {
                why = QStringLiteral("its folder on the server could not be removed");
                folderStays = entered == clsFtpClient::ftpSucceeded;
            }
            // Not there to enter: gone, unless the folder it lies in is not there either
            // (the destination moved away, or a share of the server not mounted now).
            const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
            const QString parent = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
            if (gone && parent != QLatin1String("/")) {
                entered = clsFtpClient::ftpFailed;
                going = step([&] { client->SetCurrentDirectory(parent); });
                if (!going || entered != clsFtpClient::ftpSucceeded) {
                    gone = false;
                    why = QStringLiteral("the folder it lies in is not on the server now");
                }
            }
        }
    }
    if (!going)
        why = QStringLiteral("the server did not answer in time");
    // A folder that stays for what is not the version's own (a file a user put there, what a
    // run that failed left): the version is gone once its own copies are, and its folder is
    // named this once.
    if (going && folderStays && ownCopiesKnown &&
        ownCopiesGone(client, notDeleted, [&] { return call(client); })) {
        gone = true;
        report_.foldersLeft << whereOf(v);
        modGeneral::LogEvent(QStringLiteral("Old version deleted: ") + whereOf(v) +
                             QStringLiteral(" (its folder stays on the FTP server: it holds files that are "
                                            "not this version's)"));
    }
    if (client)
        client->CloseControlConnection();
    return gone;
}

void Pruner::run() {
    // Oldest first, each version judged by the lists of the versions listed then: a version
    // kept because a newer one named it is judged again once that one is gone.
    for (;;) {
        const int before = quantity_;
        // What was named in an earlier pass is not named again.
        VersionPruning::Report next;
        next.foldersLeft = report_.foldersLeft;
        report_ = next;
        pass();
        if (report_.stopped || quantity_ == before || report_.keptHolding + report_.keptUnknown == 0)
            return;
    }
}

void Pruner::pass() {
    const int first = quantity_;
    bool perDestination = false;
    if (set_.RotationType == 1) {
        // A run to an e-mail address prunes nothing.
        const int type = slotAt(set_, set_.CurrentDestination).Type;
        if (type != 1 && type != 2)
            return;
    } else if (set_.RotationType == 2) {
        int n = 0;
        for (int d = 1; d <= set_.DestCount && d <= kMaxDestinations; ++d) {
            const int type = set_.Destinations[static_cast<size_t>(d)].Type;
            if (type == 1 || type == 2)
                ++n;
        }
        if (n == 0)
            return;
        perDestination = true;
    } else {
        return;
    }
    if (set_.BackupType == 1)
        newest_ = NewestCopies::find(set_.ItemName, versions_, first, perDestination, standing(first),
                                     destinations(), takenOutAmong(first));
    pruneJudged(first, judged(first));
    if (!report_.stopped)
        dropLooseTakenOut();
}

void Pruner::pruneJudged(int first, const QList<int>& lines) {
    // Oldest first: a pruned line leaves the newer ones where they were.
    for (int i = first; i >= 1 && i < versions_.size(); --i) {
        if (stopping())
            return;
        if (lines.contains(i))
            prune(i, versions_.at(i), VersionRecord::parse(versions_.at(i)));
    }
}

} // namespace

namespace VersionPruning {

bool active() {
    return g_active;
}

const Report& lastReport() {
    return g_report;
}

void clearReport() {
    g_report = Report{};
}

QString Report::summary() const {
    QString text;
    if (keptHolding > 0)
        text += QStringLiteral("%1 old version(s) kept beyond the number to keep: they hold the copy of "
                               "files that one of the versions kept stands on.")
                    .arg(keptHolding);
    if (keptUnknown > 0) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += QStringLiteral("%1 old version(s) kept beyond the number to keep: the set's file lists "
                               "cannot be read, so the files they hold cannot be told.")
                    .arg(keptUnknown);
    }
    if (keptNotDeleted > 0) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += QStringLiteral("%1 old version(s) could not be deleted and stay in the list of versions, "
                               "such as ")
                    .arg(keptNotDeleted) +
                firstNotDeleted + QLatin1Char('.');
    }
    if (!foldersLeft.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += QStringLiteral("%1 old version(s) deleted whose folder stays on the FTP server, as it holds "
                               "files that are not the version's: ")
                    .arg(foldersLeft.size()) +
                foldersLeft.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    if (stopped) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += QStringLiteral("Deleting old versions stopped: the program is ending.");
    }
    return text;
}

void forgetJudged() {
    g_judged.clear();
    g_kept.clear();
}

void tryAgainAfterRun(const QString& setName) {
    g_judged.remove(setName);
}

QHash<QString, QString> keptBeyond(const BackupSet& set, const QStringList& lines, int quantity) {
    if (!set.UseTimeStamp || set.TimeStamp.DeleteBackups != 1)
        return {};
    const auto memo = g_kept.constFind(set.ItemName);
    if (memo == g_kept.constEnd() || memo->settings != judgedSettings(set.TimeStamp.KeepVersions, set) ||
        memo->lines != judgedLines(lines, quantity))
        return {};
    return memo->why;
}

void setFtpWaitLimit(int ms) {
    g_waitLimitMs = ms;
}

bool isOwnFolderVersion(const QString& versionFolder, const BackupSet& set, QString* why) {
    const auto refuse = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    const QString folder = QDir::cleanPath(versionFolder);
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return refuse(QStringLiteral("not a folder of this computer"));
    const QString home = QDir::cleanPath(QDir::homePath());
    if (folder == QLatin1String("/") || folder == home || home.startsWith(folder + QLatin1Char('/')))
        return refuse(QStringLiteral("the root or the home folder"));
    const QString leaf = modGeneral::Basename(folder);
    if (leaf.isEmpty() || leaf == QLatin1String(".") || leaf == QLatin1String(".."))
        return refuse(QStringLiteral("no version folder"));
    const QString parent =
        modGeneral::Basedir(folder).isEmpty() ? QStringLiteral("/") : modGeneral::Basedir(folder);
    bool own = false;
    for (int d = 1; d <= set.DestCount && d <= kMaxDestinations; ++d) {
        const DestinationSlot& slot = set.Destinations[static_cast<size_t>(d)];
        if (slot.Type == 1 && !slot.LocalFolder.isEmpty() && QDir::cleanPath(slot.LocalFolder) == parent)
            own = true;
    }
    if (!own)
        return refuse(QStringLiteral("not inside one of the set's destination folders"));
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return refuse(QStringLiteral("a symbolic link"));
    return true;
}

bool isOwnFtpVersion(const QString& host, const QString& port, const QString& user,
                     const QString& versionFolder, const BackupSet& set, QString* why) {
    const auto refuse = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    const QString folder = ftpFolderKey(versionFolder);
    const QString leaf = ftpLeaf(folder);
    if (folder == QLatin1String("/") || leaf.isEmpty() || leaf == QLatin1String(".") ||
        leaf == QLatin1String(".."))
        return refuse(QStringLiteral("no version folder"));
    // The whole place: two accounts on one host, or two servers on two ports of it, are two
    // places even where their folders have the same path.
    const QString place = VersionFileList::ftpLocation(host, port, user, ftpParent(folder));
    for (int d = 1; d <= set.DestCount && d <= kMaxDestinations; ++d) {
        const DestinationSlot& slot = set.Destinations[static_cast<size_t>(d)];
        if (slot.Type == 2 &&
            VersionFileList::ftpLocation(slot.FTPHost, slot.FTPPort, slot.FTPUser, slot.FTPFolder) == place)
            return true;
    }
    return refuse(QStringLiteral("not inside the folder of one of the set's FTP destinations"));
}

void SyncVersions(QStringList& arrVersions, int& iKeep, int& iQuantity, QString& prjData,
                  const BackupSet& set) {
    const QString failureBefore = FailureReason;
    const bool wasActive = g_active;
    g_active = true;
    clearReport();
    const auto judged = g_judged.constFind(set.ItemName);
    if (judged != g_judged.constEnd() && judged->key == judgedKey(arrVersions, iQuantity, iKeep, set)) {
        g_report = judged->report;
        g_kept.insert(set.ItemName,
                      {judgedSettings(iKeep, set), judgedLines(arrVersions, iQuantity), g_report.keptWhy});
        g_active = wasActive;
        return;
    }
    g_judged.remove(set.ItemName);
    Pruner pruner(arrVersions, iKeep, iQuantity, prjData, set);
    bool failed = false;
    try {
        pruner.run();
    } catch (...) {
        failed = true;
        modErrHandler::ErrorInCaught(
            QStringLiteral("frmMain.SyncVersions(arrVersions,iKeep,iQuantity,prjData)"),
            {QStringLiteral("{Array}"), iKeep, iQuantity,
             QVariant::fromValue(modErrHandler::Secret{prjData})});
    }
    g_report = pruner.report();
    if (failed)
        g_kept.remove(set.ItemName);
    else
        g_kept.insert(set.ItemName,
                      {judgedSettings(iKeep, set), judgedLines(pruner.lines(), iQuantity), g_report.keptWhy});
    // Versions that could not be deleted are tried again by the first pruning after the
    // set's next run.
    if (!failed && !g_report.stopped && !ProcessEnding)
        g_judged.insert(set.ItemName, {judgedKey(pruner.lines(), iQuantity, iKeep, set), g_report});
    g_active = wasActive;
    FailureReason = failureBefore;
}

} // namespace VersionPruning
