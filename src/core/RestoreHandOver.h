#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>

// What travels from the version list through the target-folder dialog and the file
// selection into the restore window: the six values of the chosen version.
struct RestoreHandOver {
    QString type;      // "1" folder version, "2" FTP version
    QString details;   // folder version: its folder; FTP version: FtpDetails::join(...)
    QString newFolder; // "" restores every file to where it came from
    QString zip;       // "0" copies, "1" one archive for the run, "2" one archive per file
    QString enc;       // "1" .bf containers, "0" none
    QString bfPass;    // the clear archive password ("" when none)
    // The set whose version was chosen: the restore works on it, whatever set the main
    // window loads meanwhile.
    QString setName = {};
    // The version's archive path as its version line names it (the one archive of a
    // "1" version, under the name it had when the version was made).
    QString archivePath = {};
    // When the version was made, as its version line says: which of the versions listed in
    // one place it is ("" when not known). The restore takes it only while it is listed.
    QString made = {};

    // The values under the member names the windows carry them in: "gType", "gDetals",
    // "gNewFolder", "txtZip", "txtEnc", "txtBFPass", "setName", "archivePath", "made".
    QVariantMap toArgs() const;
    static RestoreHandOver fromArgs(const QVariantMap& args);

    bool operator==(const RestoreHandOver&) const = default;
};

// The hand-over as a window of the restore carries it: its public members under the
// window's own names.
struct RestoreHandOverFields {
    QString gType;
    QString gDetals;
    QString gNewFolder;
    QString txtZip;
    QString txtEnc;
    QString txtBFPass;
    QString setName = {};
    QString archivePath = {};
    QString made = {};
    void setHandOver(const RestoreHandOver& h);
    RestoreHandOver handOver() const;
};

// The details string of an FTP version: host, port, user, clear password, folder and "1",
// joined by "~!~".
namespace FtpDetails {
QString join(const QString& host, const QString& port, const QString& user, const QString& password,
             const QString& folder);
struct Parts {
    QString host, port, user, password, folder;
};
// Missing fields stay empty.
Parts split(const QString& details);
} // namespace FtpDetails

namespace RestorePaths {

// Where a backed-up file lies below a version folder, a staging folder or a new target
// folder: the entry less its leading "/". Empty when the entry is no absolute path here
// (paths of the Windows program such as C:\Docs\a.txt or \\server\share) or has a ".."
// part, so that nothing it names can reach outside those folders.
QString relativePart(const QString& entry);

// The folder with one "/" at its end.
QString withSlash(const QString& folder);

// data/<set name>RESTORE.lst: the restore list.
QString restoreListPath(const QString& itemName);
// data/<set name>.lst: the index file of the set's last run.
QString indexFilePath(const QString& itemName);
// The name of a one-archive version's archive below its folder: the last part of the
// archive path its version line names, less ".bf" for an encrypted version. Empty when the
// line names none that lies in the version's folder (lines of the Windows program); the
// set's archive name then stands in.
QString versionArchiveName(const RestoreHandOver& version);

// Where the version a hand-over names lies (VersionFileList's spelling; "" for neither a
// folder nor an FTP version).
QString versionLocation(const RestoreHandOver& version);

// The list of the files of the version a hand-over names (type "1" its folder, "2" its
// FTP details): the version's own list, or for a version made before versions kept one,
// the index file of the set's last run.
QString versionListPath(const QString& itemName, const RestoreHandOver& version);

// Writes the restore list: each path followed by CR LF (an empty list gives an empty
// file), replacing the old list whole. False with `error` set when it cannot be written.
bool writeRestoreList(const QString& path, const QStringList& entries, QString* error);

} // namespace RestorePaths
