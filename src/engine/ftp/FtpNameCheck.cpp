/*
 * Asks an FTP server whether a name is taken, first by asking the file's time (GetFileTime) and
 * then by a listing that includes hidden files. Each request's outcome is caught by a temporary
 * signal connection that is dropped once `wait` returns. check works in the session's current
 * folder. checkPath enters the path's folder, runs check there, and returns to the folder the
 * server reported before, so the caller finds the session where it was. Free needs both a 550 to
 * the time request and a trustworthy listing without the name; every doubt comes back as Unknown.
 */
#include "engine/ftp/FtpNameCheck.h"

#include "ftp/clsFtpError.h"

namespace FtpNameCheck {

State check(const QPointer<clsFtpClient>& client, const QString& name, const QString& shown,
            const std::function<bool()>& wait) {
    if (!client)
        return State::Lost;
    // Stays -1 when no reply signal arrives during the wait, which counts as neither success nor
    // failure.
    qint32 status = -1;
    QMetaObject::Connection seen = QObject::connect(client.data(), &clsFtpClient::OnGetFileTime,
                                                    client.data(), [&status](qint32 s) { status = s; });
    client->GetFileTime(name);
    bool idle = wait();
    // Dropped before the next request, so the lambda holding a reference to `status` never fires
    // after this call returns.
    QObject::disconnect(seen);
    if (!idle || !client)
        return State::Lost;
    if (status == clsFtpClient::ftpSucceeded)
        return State::Held;
    if (client->FtpSessionState() == 1)
        return State::Unknown; // the session ended: no answer
    // 550: the server knows no file of the name. Anything else (no MDTM) says nothing.
    const bool noFile =
        status == clsFtpClient::ftpFailed && FtpErrors::ServerReplyCode(client->LastFtpError()) == 550;

    // The listing is asked even after a non-550 answer, since a listed file still proves the name
    // Held.
    status = -1;
    seen = QObject::connect(client.data(), &clsFtpClient::OnEnumFiles, client.data(),
                            [&status](qint32 s) { status = s; });
    client->EnumFiles(true);
    idle = wait();
    QObject::disconnect(seen);
    if (!idle || !client)
        return State::Lost;
    const auto files = client->CurrentDirectoryFiles();
    if (status != clsFtpClient::ftpSucceeded || !files)
        return State::Unknown;
    // Starts true when `shown` is empty: with no known hidden file, the listing cannot be tested
    // for leaving hidden files out.
    bool shownListed = shown.isEmpty();
    for (const clsFtpFile& f : *files) {
        // Only a file entry proves the name held; a folder of that name falls through to the final
        // answer.
        if (!f.IsDirectory && f.Filename == name)
            return State::Held;
        if (f.Filename == shown)
            shownListed = true;
    }
    // A 550 and a listing that shows `shown` but not the name give Free. A 502 (no time command)
    // leaves noFile false, so the answer is Unknown even when the listing lacks the name.
    return shownListed && noFile ? State::Free : State::Unknown;
}

State checkPath(const QPointer<clsFtpClient>& client, const QString& path,
                const std::function<bool()>& wait) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // No slash: the name is in the current folder, so no folder change is needed.
    if (slash < 0)
        return check(client, path, QString(), wait);
    if (!client)
        return State::Lost;
    // Where the session is, as the server says now: the client's own note of it follows
    // only the last folder a reply named (a folder made names the new one).
    qint32 asked = -1;
    const QMetaObject::Connection told = QObject::connect(client.data(), &clsFtpClient::OnGetCurrentDirectory,
                                                          client.data(), [&asked](qint32 s) { asked = s; });
    client->GetCurrentDirectory();
    const bool answered = wait();
    if (client)
        QObject::disconnect(told);
    if (!answered || !client)
        return State::Lost;
    // Empty when the folder request failed; without it the session could not be brought back.
    const QString here = asked == clsFtpClient::ftpSucceeded ? client->CurrentDirectory() : QString();
    if (here.isEmpty())
        return client->FtpSessionState() == 1 ? State::Lost : State::Unknown; // no way back
    qint32 status = -1;
    const QMetaObject::Connection seen = QObject::connect(client.data(), &clsFtpClient::OnSetCurrentDirectory,
                                                          client.data(), [&status](qint32 s) { status = s; });
    const auto enter = [&](const QString& folder) {
        // Reset before each folder change so a reply to an earlier change is not taken for this
        // one.
        status = -1;
        client->SetCurrentDirectory(folder);
        return wait() && client && status == clsFtpClient::ftpSucceeded;
    };
    // A folder refused with 550 ("no such folder"): gone, where the nearest folder above it
    // that can be entered lists nothing of its name.
    const auto refusedAsMissing = [&] {
        return client && status == clsFtpClient::ftpFailed && client->FtpSessionState() != 1 &&
               FtpErrors::ServerReplyCode(client->LastFtpError()) == 550;
    };
    // Walks up from a refused folder. For "a/b/.x.part", with "a/b" refused by 550, it enters "a"
    // and lists it: no "b" gives Free, a listed "b" gives Unknown. If "a" is also refused by 550,
    // the loop lists `here` for "a".
    const auto gone = [&](QString folder) {
        for (;;) {
            const qsizetype up = folder.lastIndexOf(QLatin1Char('/'));
            const QString above = up < 0 ? QString() : folder.left(up);
            const QString leaf = folder.mid(up + 1);
            // Still in `here`: a folder that was not entered leaves the session where it was.
            if (!above.isEmpty() && !enter(above)) {
                if (!refusedAsMissing())
                    return !client || client->FtpSessionState() == 1 ? State::Lost : State::Unknown;
                folder = above;
                continue;
            }
            qint32 listed = -1;
            const QMetaObject::Connection listing =
                QObject::connect(client.data(), &clsFtpClient::OnEnumFiles, client.data(),
                                 [&listed](qint32 s) { listed = s; });
            client->EnumFiles(true);
            const bool idle = wait();
            if (client)
                QObject::disconnect(listing);
            if (!idle || !client)
                return State::Lost;
            const auto files = client->CurrentDirectoryFiles();
            if (listed != clsFtpClient::ftpSucceeded || !files)
                return State::Unknown;
            // Any entry of the leaf's name, file or folder, leaves the folder's absence unproven.
            for (const clsFtpFile& f : *files)
                if (f.Filename == leaf)
                    return State::Unknown;
            return State::Free;
        }
    };
    State state = State::Unknown;
    // The folder part is entered relative to the current folder, all its parts in one change.
    if (enter(path.left(slash)))
        state = check(client, path.mid(slash + 1), QString(), wait);
    else if (!client || client->FtpSessionState() == 1)
        state = State::Lost;
    else if (refusedAsMissing())
        state = gone(path.left(slash));
    // The return to `here` happens after Held, Free and Unknown alike; if it fails, any answer
    // becomes Lost.
    if (state != State::Lost && !enter(here))
        state = State::Lost;
    if (client)
        QObject::disconnect(seen);
    return state;
}

} // namespace FtpNameCheck
