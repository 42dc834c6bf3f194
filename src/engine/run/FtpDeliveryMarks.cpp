#include "engine/run/FtpDeliveryMarks.h"

#include "core/Globals.h"
#include "core/VersionFileList.h"
#include "core/modGeneralLog.h"
#include "engine/ftp/FtpLeftovers.h"
#include "engine/ftp/FtpLogIns.h"
#include "engine/ftp/FtpWait.h"
#include "engine/run/DeliveryMarker.h"
#include "ftp/clsFtpClient.h"

#include <QDeadlineTimer>
#include <QPointer>

#include <algorithm>

namespace FtpDeliveryMarks {

namespace {

int portOf(const QString& text) {
    bool isNumber = false;
    const int port = text.trimmed().toInt(&isNumber);
    return isNumber && port > 0 ? port : 21;
}

bool samePlace(const DeliveryMarker::FtpFolder& mark, const UnlistedVersion::FtpPlace& place) {
    return mark.host.compare(place.host, Qt::CaseInsensitive) == 0 &&
           portOf(mark.port) == portOf(place.port) && mark.user == place.user && mark.folder == place.folder;
}

// The folders the mark lists in its version folder and that folder, deepest first (the
// version folder last).
QStringList madeDeepestFirst(const DeliveryMarker::FtpFolder& mark) {
    QStringList folders;
    for (const QString& f : mark.made)
        if (FtpLeftovers::plainRelative(f) &&
            (f == mark.versionFolder || f.startsWith(mark.versionFolder + QLatin1Char('/'))) &&
            !folders.contains(f))
            folders << f;
    std::stable_sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
    });
    return folders;
}

} // namespace

Outcome takeUp(const QString& setName, const QStringList& versionLines,
               const UnlistedVersion::FtpPlace& place, int budgetMs) {
    Outcome outcome;
    std::vector<DeliveryMarker::Left> marks;
    for (DeliveryMarker::Left& mark : DeliveryMarker::leftOnServers(setName)) {
        if (!samePlace(mark.where, place))
            continue; // another destination's: it waits for a run that reaches it
        UnlistedVersion version;
        version.startFtp(place, mark.where.versionFolder);
        if (version.namedBy(versionLines) || !FtpLeftovers::plainRelative(mark.where.versionFolder)) {
            mark.drop(); // the set's version, or no folder of the form the run makes
            continue;
        }
        marks.push_back(std::move(mark));
    }
    if (marks.empty())
        return outcome;

    // The client writes why a command could not be sent into the run's failure text: not
    // this session's to say.
    const QString reason = FailureReason;
    const QDeadlineTimer deadline(budgetMs);
    QPointer<clsFtpClient> client = new clsFtpClient; // released below (deleteLater)
    try {
        client->setFtpServer(place.host);
        client->setRemotePort(portOf(place.port));
        client->setUsername(place.user);
        client->setPassword(place.user.isEmpty() ? QString() : place.password);
        client->setTimeOut(std::clamp(budgetMs / 1000, 1, 15));
        client->setPassiveMode(place.passive);
        qint32 status = -1;
        for (auto signal : {&clsFtpClient::OnConnect, &clsFtpClient::OnSetCurrentDirectory,
                            &clsFtpClient::OnRemoveDirectory})
            QObject::connect(client.data(), signal, client.data(), [&status](qint32 s) { status = s; });
        const auto call = [&](auto&& command) {
            status = -1;
            command();
            // A Cancel ends the session: what it did not settle waits for a later run.
            return FtpWait::untilIdleBy(client, deadline, [] { return CancelRequested; }) && client &&
                   status == clsFtpClient::ftpSucceeded;
        };
        // The server answered the last command and the session goes on.
        const auto heard = [&] {
            return client && !deadline.hasExpired() && status == clsFtpClient::ftpFailed &&
                   client->FtpSessionState() != 1;
        };
        // A password the server refused earlier in the run is not sent again; a busy server
        // is asked again, as at every log-in of the run.
        const bool connected =
            FtpLogIns::logIn(
                FtpLogIns::account(place.user, place.host, place.port),
                place.user.isEmpty() ? QString() : place.password,
                [&] { return call([&] { client->Connect(); }); }, [&] { return client.data(); },
                [&] { return !client || deadline.hasExpired() || CancelRequested; })
                .result == FtpLogIns::LogIn::Result::Accepted;
        const QString start = connected ? client->CurrentDirectory() : QString();
        // Into the destination's folder, from the log-in folder.
        const auto enter = [&] {
            bool in = start.isEmpty() || call([&] { client->SetCurrentDirectory(start); });
            if (in && !place.folder.isEmpty())
                in = call([&] { client->SetCurrentDirectory(place.folder); });
            return in;
        };
        for (DeliveryMarker::Left& mark : marks) {
            if (!connected || !client || deadline.hasExpired() || CancelRequested || !enter())
                break;
            const QString version = mark.where.versionFolder;
            bool gone = false;
            for (const QString& folder : madeDeepestFirst(mark.where)) {
                if (!call([&] { client->RemoveDirectory(folder); })) {
                    if (!heard())
                        break;
                    continue; // it holds something, or it is not there
                }
                modGeneral::LogEvent(QStringLiteral("FTP: Removed the empty folder ") + folder +
                                     QStringLiteral(", which a run that did not end made"));
                gone = gone || folder == version;
            }
            if (!client || deadline.hasExpired() || (client->FtpSessionState() == 1))
                break;
            if (!gone) {
                // Whether it is there: a folder the server does not have needs no word.
                if (!enter())
                    break;
                const bool there = call([&] { client->SetCurrentDirectory(version); });
                if (!there && !heard())
                    break;
                if (there) {
                    UnlistedVersion left;
                    left.startFtp(place, version);
                    const QString note = DeliveryMarker::leftNote(left.where());
                    modGeneral::LogEvent(note);
                    outcome.notes << note;
                    outcome.stillThere << version;
                }
            }
            // The lists the dead run kept for that folder name no version.
            try {
                VersionFileList::remove(
                    setName, VersionFileList::ftpLocation(place.host, place.port, place.user,
                                                          place.folder + QLatin1Char('/') + version));
            } catch (...) {
            }
            mark.drop();
        }
        if (client && !client->Busy() && client->FtpSessionState() != 1 && !deadline.hasExpired()) {
            client->QuitSession();
            FtpWait::untilIdleBy(client, deadline);
        }
    } catch (...) {
        // What could not be taken up waits for a later run.
    }
    FtpWait::release(client);
    FailureReason = reason;
    return outcome;
}

} // namespace FtpDeliveryMarks
