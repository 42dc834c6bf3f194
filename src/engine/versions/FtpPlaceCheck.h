#pragma once
#include "engine/versions/VersionHolders.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

struct BackupSet;

// Whether the copies an incremental run may stand on are still on their FTP servers: a
// server folder the user emptied holds none of what the lists say. Before the run decides
// what to take again, each server that holds such copies is asked once, over one session,
// for a listing of each folder that holds them: the destination folder for versions in
// timestamp folders, the archive's folder for one archive, and without timestamp folders
// each folder below the destination folder that holds copies. Where each destination keeps
// every file itself, the copies are those each server's own newest version names. The
// folder of each destination in hand is asked about too: one the server does not have is a
// destination away. The cost grows with those folders, never with the files.
namespace FtpPlaceCheck {

enum class Answer {
    Unknown,  // the folder was not listed (the server could not be reached, the listing failed)
    There,    // the listing names it
    NotThere, // the listing leaves it out, or the folder itself is not on the server
};

// What the listings showed, by server and folder.
class Listings {
public:
    // host: the server as a location spells it (VersionFileList::ftpServerOf: the log-in,
    // host and port; two accounts on one host are two servers); place: the copy's folder and
    // name there. A name with a leading dot that a listing leaves out is Unknown: a plain
    // listing of many servers leaves such names out.
    Answer holds(const QString& host, const VersionHolders::CopyPlace& place) const;
    // Whether a listing found that the server has no such folder (false when not asked).
    bool isAway(const QString& host, const QString& folder) const;
    // Whether the server could not be reached to list the folder (false when not asked).
    bool isUnreached(const QString& host, const QString& folder) const;
    // The folder could not be entered: the server has no such folder.
    void folderAway(const QString& host, const QString& folder);
    // The server could not be reached to list the folder: nothing is known of it.
    void unreached(const QString& host, const QString& folder);
    void listed(const QString& host, const QString& folder, QSet<QString> files, QSet<QString> folders);

private:
    struct Folder {
        bool away = false;
        QSet<QString> files, folders;
        bool unreached = false;
    };
    QHash<QString, Folder> folders_; // server "|" folder
};

// The listings for a run of `set` as it is loaded now (versionLines: its version lines, newest
// first); none for a full set, a set with no FTP destination, or no version list to go by.
// Events are let through while the servers answer; `stop` (a Cancel, the end of
// the program) ends the asking, and what was not listed counts as the lists name it. A
// server that cannot be reached is logged and its copies count as the lists name them:
// the delivery to it fails anyway. The servers are logged in to side by side: servers that
// stay silent cost the run one server's tries (4 of 30 s and the pauses between them,
// about two minutes), not the sum of them. `say` (when given) hears what the run waits for
// while it waits ("Waiting for ftp.example.com to answer, try 2 of 4…", a line a server),
// and "" once the asking is over.
Listings look(const BackupSet& set, const QStringList& versionLines, const std::function<bool()>& stop,
              const std::function<void(const QString&)>& say = {});

} // namespace FtpPlaceCheck
