#include "engine/versions/FtpPlaceCheck.h"

#include "core/BackupSet.h"
#include "core/FtpLogInPasswords.h"
#include "core/SecretStore.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "core/modGeneralLog.h"
#include "engine/ftp/FtpLogIns.h"
#include "engine/ftp/FtpWait.h"
#include "engine/versions/VersionReader.h"
#include "ftp/clsFtpClient.h"
#include "ftp/clsFtpError.h"
#include "platform/RunAside.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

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

// The server as the user knows it: its host, with the port where it is not 21.
QString serverName(const DestinationSlot& d) {
    const int port = VersionFileList::ftpPortNumber(d.FTPPort);
    return d.FTPHost.trimmed() + (port == 21 ? QString() : QLatin1Char(':') + QString::number(port));
}

// The log-in to one server: its tries, and the passwords to go through, as a state that the
// log-ins of all servers share one wait for. Each server is asked side by side with the
// others, so a run waits for the slowest, not for the sum of them.
struct LogIn {
    const Server* server = nullptr;
    QStringList passwords;
    qsizetype next = 0; // the next password to try
    QString password;   // the one in hand
    QString account;
    int attempt = 0; // of the password in hand, from 1
    std::unique_ptr<clsFtpClient> owner;
    QPointer<clsFtpClient> client;
    qint32 connected = -1, entered = -1, listed = -1;
    QDeadlineTimer step;  // the bound of the try under way
    QDeadlineTimer pause; // the end of the pause before the next try
    bool pausing = false;
    bool done = false;    // logged in, refused or given up
    bool refused = false; // the server refused a password
    QString answer;       // what the server answered to the last log-in that failed

    bool loggedIn() const { return client && connected == clsFtpClient::ftpSucceeded; }
    // The try under way has come to its end (answered, timed out or the client gone), or the
    // pause before the next one has.
    bool ready() const {
        if (done)
            return false;
        if (pausing)
            return pause.hasExpired();
        return !client || !client->Busy() || step.hasExpired();
    }
};

// The next password for the log-in that the server has not refused in this run; false
// when none is left.
bool nextPassword(LogIn& in) {
    while (in.next < in.passwords.size()) {
        const QString& password = in.passwords.at(in.next++);
        // A password the server refused before in this run is not sent again.
        if (FtpLogIns::refused(in.account, password)) {
            in.refused = true;
            continue;
        }
        in.password = password;
        in.attempt = 0;
        return true;
    }
    return false;
}

void startTry(LogIn& in) {
    const DestinationSlot& d = in.server->slot;
    ++in.attempt;
    in.pausing = false;
    in.owner = std::make_unique<clsFtpClient>();
    in.client = in.owner.get();
    in.connected = -1;
    QObject::connect(in.client, &clsFtpClient::OnConnect, in.client, [&in](qint32 s) { in.connected = s; });
    QObject::connect(in.client, &clsFtpClient::OnSetCurrentDirectory, in.client,
                     [&in](qint32 s) { in.entered = s; });
    QObject::connect(in.client, &clsFtpClient::OnEnumFiles, in.client, [&in](qint32 s) { in.listed = s; });
    in.client->setFtpServer(d.FTPHost);
    in.client->setRemotePort(VersionFileList::ftpPortNumber(d.FTPPort));
    in.client->setUsername(d.FTPUser);
    in.client->setPassword(in.password);
    in.client->setPassiveMode(d.FTPPassive);
    in.client->setTimeOut(kTimeOutSeconds);
    in.step = QDeadlineTimer(kStepMs);
    in.client->Connect();
}

// The try under way has ended: logged in, refused, or a server busy for a moment (at its
// limit of clients it answers 421, drops the connection or refuses it), which is asked
// again after a pause, as often as the delivery tries to connect: only then does it count
// as not reached for the run.
void tryEnded(LogIn& in, const std::function<bool()>& stop) {
    const bool answered = in.client && !in.client->Busy();
    if (answered && in.connected == clsFtpClient::ftpSucceeded) {
        FtpLogIns::accepted(in.account, in.password);
        in.done = true;
        return;
    }
    in.answer = answered ? FtpLogIns::answerOf(*in.client) : QString();
    const bool refusedNow = answered && FtpErrors::ServerReplyCode(in.client->LastFtpError()) == 530 &&
                            FtpLogIns::refusedNow(in.account, in.password, in.answer);
    in.refused = refusedNow;
    if (in.client)
        in.client->CloseControlConnection();
    if (stop()) {
        in.done = true;
        return;
    }
    if (refusedNow) {
        // Another destination's password for the same server and user, where there is one.
        if (nextPassword(in))
            startTry(in);
        else
            in.done = true;
        return;
    }
    if (in.attempt >= FtpLogIns::kLogInAttempts) {
        FtpLogIns::failedNow(in.account, in.answer);
        in.done = true;
        return;
    }
    // Events go on during the pause: a Cancel or the end of the program ends it.
    in.pausing = true;
    in.pause = QDeadlineTimer(FtpLogIns::pauseMs(in.attempt));
}

// What the status says while servers are waited for: each, and its try.
QString waitingText(const std::vector<std::unique_ptr<LogIn>>& logIns) {
    QStringList lines;
    for (const auto& in : logIns)
        if (!in->done)
            lines << QStringLiteral("Waiting for ") + serverName(in->server->slot) +
                         QStringLiteral(" to answer, try %1 of %2\u2026")
                             .arg(in->pausing ? in->attempt + 1 : in->attempt)
                             .arg(FtpLogIns::kLogInAttempts);
    return lines.join(QStringLiteral("\r\n"));
}

// Logs in to every server at once; events are let through meanwhile.
void logInAll(std::vector<std::unique_ptr<LogIn>>& logIns, const std::function<bool()>& stop,
              const std::function<void(const QString&)>& say) {
    for (auto& in : logIns) {
        if (nextPassword(*in))
            startTry(*in);
        else
            in->done = true;
    }
    QString shown;
    for (;;) {
        bool waiting = false;
        for (auto& in : logIns) {
            if (in->ready()) {
                if (in->pausing)
                    startTry(*in);
                else
                    tryEnded(*in, stop);
            }
            waiting = waiting || !in->done;
        }
        if (!waiting || stop())
            break;
        const QString text = waitingText(logIns);
        if (text != shown)
            say(shown = text);
        QDeadlineTimer next(QDeadlineTimer::Forever);
        for (const auto& in : logIns)
            if (!in->done && (in->pausing ? in->pause : in->step) < next)
                next = in->pausing ? in->pause : in->step;
        FtpWait::untilBy(
            [&logIns] {
                return std::any_of(logIns.cbegin(), logIns.cend(),
                                   [](const auto& in) { return in->ready(); });
            },
            next, stop);
    }
}

void listServer(LogIn& in, Listings& seen, const std::function<bool()>& stop,
                const std::function<void(const QString&)>& say) {
    const Server& server = *in.server;
    const DestinationSlot& d = server.slot;
    QPointer<clsFtpClient>& client = in.client;
    // A wait lets events through: a Cancel or the end of the program may come in it, and
    // the client is checked again after each.
    const auto wait = [&] { return FtpWait::untilIdleBy(client, QDeadlineTimer(kStepMs), stop) && client; };
    const auto open = [&] { return client && client->FtpSessionState() != 1; };
    if (!in.loggedIn()) {
        const bool refused = in.refused;
        const QString& answer = in.answer;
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
        say(QStringLiteral("Waiting for ") + serverName(d) + QStringLiteral(" to answer\u2026"));
        in.entered = -1;
        client->SetCurrentDirectory(path);
        if (!wait())
            break;
        if (in.entered != clsFtpClient::ftpSucceeded) {
            if (open() && FtpErrors::ServerReplyCode(client->LastFtpError()) == 550) {
                seen.folderAway(server.host, folder);
                ++away;
            }
            continue;
        }
        in.listed = -1;
        client->EnumFiles(false);
        if (!wait())
            break;
        const auto entries = client->CurrentDirectoryFiles();
        if (in.listed != clsFtpClient::ftpSucceeded || !entries)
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

Listings look(const BackupSet& set, const QStringList& versionLines, const std::function<bool()>& stop,
              const std::function<void(const QString&)>& say) {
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
    const std::function<bool()> stopped = stop ? stop : [] { return false; };
    bool said = false;
    const std::function<void(const QString&)> tell = [&](const QString& text) {
        if (say) {
            say(text);
            said = true;
        }
    };
    std::vector<std::unique_ptr<LogIn>> logIns;
    for (const auto& [key, server] : servers) {
        const DestinationSlot& d = server.slot;
        const int port = VersionFileList::ftpPortNumber(d.FTPPort);
        // The destination's own password, then another destination's for the same server
        // and user when the server refuses it. A password that cannot be read here is never
        // replaced by an empty one: a log-in without it could only fail, or lock the account.
        const QStringList passwords =
            ftpPasswordsToTry(set, d.FTPHost, port, d.FTPUser,
                              d.FTPPassLocked.isEmpty() ? std::optional<QString>(d.FTPPass) : std::nullopt);
        if (passwords.isEmpty()) {
            modGeneral::LogEvent(
                SecretStore::unreadableReason(QStringLiteral("FTP password for ") + d.FTPHost) +
                QStringLiteral(" Whether the copies the versions name are still there is not "
                               "asked; they count as the versions name them"));
            continue;
        }
        auto in = std::make_unique<LogIn>();
        in->server = &server;
        in->passwords = passwords;
        in->account = FtpLogIns::account(d.FTPUser, d.FTPHost, port);
        logIns.push_back(std::move(in));
    }
    if (!stopped())
        logInAll(logIns, stopped, tell);
    for (auto& in : logIns) {
        if (stopped())
            break;
        listServer(*in, seen, stopped, tell);
    }
    for (auto& in : logIns)
        if (in->client)
            in->client->CloseControlConnection();
    if (said)
        say(QString());
    return seen;
}

} // namespace FtpPlaceCheck
