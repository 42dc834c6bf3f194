#pragma once
#include <QString>
#include <QStringList>

// The file list of one version: what a run delivered to one destination, kept beside the
// set's other lists as data/<set name>.<key>.vlst, where the key is a hash of where the
// version lies. The restore offers the files of the chosen version from it, and pruning
// deletes a version's files by it. Versions made before these lists were kept have none;
// their readers fall back to the set's latest list (data/<set name>.lst).
namespace VersionFileList {

// A remote folder in one spelling: single "/" between parts, none at the end ("/" for the
// root and for the log-in folder "").
QString ftpFolderKey(const QString& folder);

// Where a version lies, in one spelling: a folder version by its folder, an FTP version
// by its server and its folder there.
QString folderLocation(const QString& folder);
QString ftpLocation(const QString& host, const QString& folder);
// The location of a version line ("" for a line of neither kind).
QString locationOfLine(const QString& versionLine);

// data/<set name>.<16 hex digits>.vlst for the location.
QString path(const QString& setName, const QString& location);
// The list a reader of the version takes: its own when it exists, else the set's latest.
QString listFor(const QString& setName, const QString& location);

// Keeps a copy of the run's list as the version's list, replacing an earlier list of the
// same location. False with `error` set when it could not be written.
bool keep(const QString& setName, const QString& location, const QString& runList, QString* error);
// Removes the version's list (when there is one).
void remove(const QString& setName, const QString& location);
// The version lists of a set in the data folder (to delete a set with all its files).
QStringList allOf(const QString& setName);

} // namespace VersionFileList
