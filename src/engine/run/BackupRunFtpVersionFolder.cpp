// An FTP delivery with timestamp folders writes only into a version folder it made: a name
// the server holds already takes the next free one, and a delivery that fails takes away
// the empty folders it made.
#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/modGeneralLog.h"
#include "engine/ftp/FtpLogIns.h"
#include "engine/run/BackupRun.h"
#include "engine/run/TimestampName.h"
#include "engine/run/frmProcessingLogic.h"

namespace {

// The session that takes away a failed delivery's empty folders.
constexpr int kEmptyFoldersBudgetMs = 15000;

} // namespace

void BackupRun::takeOwnFtpVersionFolder(const DestinationSlot& d, const UnlistedVersion::FtpPlace& place,
                                        const QStringList& lines, const QStringList& holding) {
    if (timestamp_.isEmpty())
        return; // an accuracy that names no folder: the files go below the destination's own
    window_.onFtpVersionFolderTaken = [this, folder = d.FTPFolder, place, lines, wanted = timestamp_,
                                       taken = holding](const QString& name) mutable {
        if (!taken.contains(name))
            taken << name;
        timestamp_ = TimestampName::distinct(wanted, lines, taken);
        // Nothing was delivered yet: the version, and what it delivers, lie in the new folder.
        LoadedSet.ActiveDestination.FTPFolder = folder + QLatin1Char('/') + timestamp_;
        unlisted_.startFtp(place, timestamp_);
        return timestamp_;
    };
}

bool BackupRun::removeEmptyFtpFolders() {
    if (!unlisted_.madeFtpVersionFolder())
        return false;
    const UnlistedVersion::FtpPlace& place = unlisted_.ftpPlace();
    const QString account = FtpLogIns::account(place.user, place.host, place.port);
    // A password the server refused in this run is not sent again, nor a server asked that
    // could not be reached.
    const bool mayLogIn =
        !FtpLogIns::failed(account) && (place.user.isEmpty() || !FtpLogIns::refused(account, place.password));
    const auto stop = [] { return CancelRequested || ProcessEnding; };
    const bool gone = mayLogIn && !stop() && unlisted_.removeEmptyFolders(kEmptyFoldersBudgetMs, stop);
    if (!gone && !unlisted_.wroteAnything()) {
        // What the run delivered there is named with it (keptNote); a folder it made that
        // holds nothing of the run's is named on its own.
        const QString note = QStringLiteral("The folder ") + unlisted_.where() +
                             QStringLiteral(" that this run made stays on the FTP server, which no "
                                            "version lists");
        modGeneral::LogEvent(note);
        if (!keptNotes_.contains(note))
            keptNotes_ << note;
    }
    return gone;
}
