#include "engine/FtpPlaceCheck.h"

#include "core/BackupSet.h"
#include "core/FtpLogInPasswords.h"
#include "core/SecretStore.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "core/WaitUntil.h"
#include "core/modGeneralLog.h"
#include "engine/FtpLogIns.h"
#include "engine/FtpWait.h"
#include "engine/VersionReader.h"
#include "ftp/clsFtpClient.h"
#include "ftp/clsFtpError.h"
#include "platform/RunAside.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>

namespace FtpPlaceCheck {

namespace {

// The client's own time-out per command, and the wait's bound above it.
constexpr int kTimeOutSeconds = 30;
constexpr int kStepMs = (kTimeOutSeconds + 5) * 1000;

QString keyOf(const QString& host, const QString& folder) {
    return host + QLatin1Char('|') + VersionFileList::ftpFolderKey(folder);
}

// One server and log-in: the destinations on it share a session.
struct Server {
    DestinationSlot slot;
    QString host; // the server as a location spells it: log-in, host and port
    QSet<QString> folders;
};

void listServer(const Server& server, const BackupSet& set, Listings& seen,
                const std::function<bool()>& stop) {
    const DestinationSlot& d = server.slot;
    bool isNumber = false;
    const int port = d.FTPPort.trimmed().toInt(&isNumber);
    // The destination's own password, then another destination's for the same server and
    // user when the server refuses it. A password that cannot be read here is never
    // replaced by an empty one: a log-in without it could only fail, or lock the account.
    const QStringList passwords =
        ftpPasswordsToTry(set, d.FTPHost, isNumber && port > 0 ? port : 21, d.FTPUser,
                          d.FTPPassLocked.isEmpty() ? std::optional<QString>(d.FTPPass) : std::nullopt);
    if (passwords.isEmpty()) {
        modGeneral::LogEvent(SecretStore::unreadableReason(QStringLiteral("FTP password for ") + d.FTPHost) +
                             QStringLiteral(" Whether the copies the versions name are still there is not "
                                            "asked; they count as the versions name them"));
        return;
    }
    std::unique_ptr<clsFtpClient> owner;
    QPointer<clsFtpClient> client;
    qint32 connected = -1, entered = -1, listed = -1;
    // A wait lets events through: a Cancel or the end of the program may come in it, and
    // the client is checked again after each.
    const auto wait = [&] { return FtpWait::untilIdleBy(client, QDeadlineTimer(kStepMs), stop) && client; };
    const auto open = [&] { return client && client->FtpSessionState() != 1; };
    bool refused = false;
    QString answer; // what the server answered to the last log-in that failed
    const QString account = FtpLogIns::account(d.FTPUser, d.FTPHost, isNumber ? port : 0);
    for (const QString& password : passwords) {
        // A password the server refused before in this run is not sent again.
        if (FtpLogIns::refused(account, password)) {
            refused = true;
            continue;
        }
        // A server busy for a moment (at its limit of clients it answers 421, drops the
        // connection or refuses it) is asked again after a pause, as often as the delivery
        // tries to connect: only then does it count as not reached for the run.
        for (int attempt = 1;; ++attempt) {
            owner = std::make_unique<clsFtpClient>();
            client = owner.get();
            QObject::connect(client, &clsFtpClient::OnConnect, client,
                             [&connected](qint32 s) { connected = s; });
            QObject::connect(client, &clsFtpClient::OnSetCurrentDirectory, client,
                             [&entered](qint32 s) { entered = s; });
            QObject::connect(client, &clsFtpClient::OnEnumFiles, client, [&listed](qint32 s) { listed = s; });
            client->setFtpServer(d.FTPHost);
            if (isNumber && port > 0 && port <= 65535)
                client->setRemotePort(port);
            client->setUsername(d.FTPUser);
            client->setPassword(password);
            client->setPassiveMode(d.FTPPassive);
            client->setTimeOut(kTimeOutSeconds);
            connected = -1;
            client->Connect();
            const bool answered = wait();
            if (answered && connected == clsFtpClient::ftpSucceeded)
                break;
            refused = answered && FtpErrors::ServerReplyCode(client->LastFtpError()) == 530 &&
                      FtpLogIns::refusedNow(account, password);
            answer = answered ? FtpLogIns::answerOf(*client) : QString();
            if (client)
                client->CloseControlConnection();
            if (refused || stop() || attempt >= FtpLogIns::kLogInAttempts)
                break;
            // Events go on during the pause: a Cancel or the end of the program ends it.
            if (!FtpLogIns::pauseBeforeNextTry(attempt, stop))
                break;
        }
        if (client && connected == clsFtpClient::ftpSucceeded) {
            FtpLogIns::accepted(account, password);
            break;
        }
        if (!refused && !stop())
            FtpLogIns::failedNow(account, answer);
        if (!refused || stop())
            break;
    }
    if (!client || connected != clsFtpClient::ftpSucceeded) {
        // Nothing is known of its copies: they count as the lists name them, as before a
        // run could look (the delivery to the server fails anyway).
        if (!stop())
            modGeneral::LogEvent(
                (refused ? QStringLiteral("Log-in refused by ") : QStringLiteral("Could not reach ")) +
                d.FTPHost +
                QStringLiteral(" to see whether the copies the versions name are still "
                               "there; they count as the versions name them") +
                (refused || answer.isEmpty()
                     ? QString()
                     : QStringLiteral(" (it answered: ") + answer + QLatin1Char(')')));
        // A server that does not let a log-in through at all is away for the run, as a disk
        // not connected.
        if (!refused && !stop())
            for (const QString& folder : server.folders)
                seen.unreached(server.host, folder);
        if (client)
            client->CloseControlConnection();
        return;
    }
    const QString start = client->CurrentDirectory();
    int shown = 0, away = 0;
    QStringList folders(server.folders.cbegin(), server.folders.cend());
    folders.sort();
    for (const QString& folder : std::as_const(folders)) {
        if (stop() || !open())
            break;
        // A folder below the log-in folder is entered from there.
        QString path = folder;
        if (!path.startsWith(QLatin1Char('/'))) {
            if (start.isEmpty())
                continue;
            path = start + (start.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + folder;
        }
        entered = -1;
        client->SetCurrentDirectory(path);
        if (!wait())
            break;
        if (entered != clsFtpClient::ftpSucceeded) {
            if (open() && FtpErrors::ServerReplyCode(client->LastFtpError()) == 550) {
                seen.folderAway(server.host, folder);
                ++away;
            }
            continue;
        }
        listed = -1;
        client->EnumFiles(false);
        if (!wait())
            break;
        const auto entries = client->CurrentDirectoryFiles();
        if (listed != clsFtpClient::ftpSucceeded || !entries)
            continue; // too long a listing, or one that could not be read: nothing known
        QSet<QString> files, subfolders;
        for (const clsFtpFile& f : *entries) {
            // A link may stand for either.
            if (!f.IsDirectory || !f.FilePath.isEmpty())
                files.insert(f.Filename);
            if (f.IsDirectory || !f.FilePath.isEmpty())
                subfolders.insert(f.Filename);
        }
        seen.listed(server.host, folder, std::move(files), std::move(subfolders));
        ++shown;
    }
    if (client)
        client->CloseControlConnection();
    modGeneral::LogEvent(QStringLiteral("Copies on ") + d.FTPHost +
                         QStringLiteral(": %1 folders listed, %2 not on the server").arg(shown).arg(away));
}

} // namespace

Answer Listings::holds(const QString& host, const VersionHolders::CopyPlace& place) const {
    const auto it = folders_.constFind(keyOf(host, place.folder));
    if (it == folders_.constEnd() || it->unreached)
        return Answer::Unknown;
    if (it->away)
        return Answer::NotThere;
    if ((place.isFolder ? it->folders : it->files).contains(place.name))
        return Answer::There;
    return place.name.startsWith(QLatin1Char('.')) ? Answer::Unknown : Answer::NotThere;
}

bool Listings::isAway(const QString& host, const QString& folder) const {
    const auto it = folders_.constFind(keyOf(host, folder));
    return it != folders_.constEnd() && it->away;
}

bool Listings::isUnreached(const QString& host, const QString& folder) const {
    const auto it = folders_.constFind(keyOf(host, folder));
    return it != folders_.constEnd() && it->unreached;
}

void Listings::unreached(const QString& host, const QString& folder) {
    folders_[keyOf(host, folder)] = Folder{false, {}, {}, true};
}

void Listings::folderAway(const QString& host, const QString& folder) {
    folders_[keyOf(host, folder)] = Folder{true, {}, {}};
}

void Listings::listed(const QString& host, const QString& folder, QSet<QString> files,
                      QSet<QString> folders) {
    folders_[keyOf(host, folder)] = Folder{false, std::move(files), std::move(folders)};
}

Listings look(const BackupSet& set, const QStringList& versionLines, const std::function<bool()>& stop) {
    Listings seen;
    if (set.BackupType != 1)
        return seen;
    QHash<QString, int> slotAt; // the set's FTP destinations by location
    for (int slot = 1; slot <= set.DestCount && slot <= kMaxDestinations; ++slot) {
        const DestinationSlot& d = set.Destinations[size_t(slot)];
        const QString at = d.Type == 2 ? VersionHolders::destinationLocation(d) : QString();
        if (!at.isEmpty() && !slotAt.contains(at))
            slotAt.insert(at, slot);
    }
    if (slotAt.isEmpty())
        return seen;
    // The FTP destinations this run delivers to.
    QList<int> inHand;
    for (int slot = 1; slot <= set.DestCount && slot <= kMaxDestinations; ++slot)
        if (set.Destinations[size_t(slot)].Type == 2 &&
            (set.RotationType == 2 || slot == set.CurrentDestination))
            inHand << slot;
    QHash<QString, QString> lineAt;   // location -> its newest version line
    QHash<QString, QString> newestAt; // FTP destination -> its newest version in today's layout
    QString newest;
    QStringList destinations;
    for (int slot = 1; slot <= set.DestCount && slot <= kMaxDestinations; ++slot)
        destinations << VersionHolders::destinationLocation(set.Destinations[size_t(slot)]);
    const VersionFileList::OlderSpellings spellings(versionLines, destinations);
    for (const QString& line : versionLines) {
        const QString at = VersionFileList::locationOfLine(line);
        if (at.isEmpty())
            continue;
        if (newest.isEmpty())
            newest = at;
        if (!lineAt.contains(at))
            lineAt.insert(at, line);
        // Lists of earlier releases name the holders by host and folder alone; a holder that
        // two places may have been spelled as names neither.
        const QString older = VersionFileList::olderFtpLocation(at);
        if (!older.isEmpty() && !lineAt.contains(older) && !spellings.shared(older))
            lineAt.insert(older, line);
        const QString place = set.UseTimeStamp ? VersionHolders::parentOf(at) : at;
        const bool inLayout = set.UseTimeStamp ? !slotAt.contains(at) : true;
        if (inLayout && slotAt.contains(place) && !newestAt.contains(place))
            newestAt.insert(place, at);
    }
    // The lists that name the copies the run may stand on: the newest version's, and where
    // each destination keeps every file itself, the newest version's of each server in
    // hand (the newest of all lies in the last destination only). They are read on a worker
    // while events go on: on a large set a long read.
    QStringList wanted;
    if (!newest.isEmpty())
        wanted << newest;
    if (set.RotationType == 2) {
        for (int slot : std::as_const(inHand)) {
            const QString own =
                newestAt.value(VersionHolders::destinationLocation(set.Destinations[size_t(slot)]));
            if (!own.isEmpty() && !wanted.contains(own))
                wanted << own;
        }
    }
    QList<VersionSources::List> lists;
    if (!wanted.isEmpty()) {
        const QString name = set.ItemName;
        RunAside::run(
            [&lists, &wanted, name] {
                for (const QString& at : std::as_const(wanted)) {
                    VersionSources::List list;
                    if (VersionReader::setListOf(name, at, list))
                        lists << list;
                }
            },
            [] { QCoreApplication::processEvents(); });
    }
    if (lists.isEmpty() || (stop && stop()))
        return seen;

    // The folders to list, by server and log-in.
    std::map<QString, Server> servers;
    const auto serverOf = [&](int slot) -> Server& {
        const DestinationSlot& d = set.Destinations[size_t(slot)];
        const QString host = VersionFileList::ftpServerOf(VersionHolders::destinationLocation(d));
        Server& server = servers[host];
        if (server.host.isEmpty()) {
            server.slot = d;
            server.host = host;
        }
        return server;
    };
    QSet<QString> noted; // locations whose one folder or archive is noted
    for (const VersionSources::List& list : std::as_const(lists)) {
        for (const QString& file : std::as_const(list.files)) {
            const QString location = list.holderOf(file).location;
            if (!location.startsWith(QLatin1String("FTP|")) || noted.contains(location))
                continue;
            const auto line = lineAt.constFind(location);
            if (line == lineAt.constEnd())
                continue;
            const bool flat = slotAt.contains(location);
            const int slot =
                flat ? slotAt.value(location) : slotAt.value(VersionHolders::parentOf(location), 0);
            if (slot == 0)
                continue;
            bool known = false;
            const bool oneArchive = VersionRecord::parse(line.value()).packing().toInt(&known) == 1 && known;
            if (oneArchive || !flat)
                noted.insert(location);
            const VersionHolders::CopyPlace place =
                VersionHolders::copyPlaceOf(file, location, line.value(), flat);
            if (!place.known)
                continue;
            serverOf(slot).folders.insert(VersionFileList::ftpFolderKey(place.folder));
        }
    }
    // The folder of each destination in hand that holds versions: a server folder that is
    // not there is a destination away (Listings::isAway).
    for (int slot : std::as_const(inHand)) {
        const QString at = VersionHolders::destinationLocation(set.Destinations[size_t(slot)]);
        const QString folder = at.section(QLatin1Char('|'), 2);
        if (newestAt.contains(at) && folder != QLatin1String("/"))
            serverOf(slot).folders.insert(folder);
    }
    for (const auto& [key, server] : servers) {
        if (stop && stop())
            break;
        listServer(
            server, set, seen, stop ? stop : [] { return false; });
    }
    return seen;
}

} // namespace FtpPlaceCheck
