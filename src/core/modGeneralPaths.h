#pragma once
#include <QString>

// Small stateless helpers on local paths, remote FTP paths, files and folders.
// Local paths use "/" as their only separator ("\" is an ordinary file-name character
// here and never splits a path).
namespace modGeneral {

// The text before the last "/"; a path ending with "/" gives itself without it.
// A path without "/" raises error 5 (invalid procedure call or argument).
QString GetParentPath(const QString& path);
// The text after the last "/"; the whole text when it holds none; empty when the path
// ends with "/". An empty path raises error 9.
QString GetPathLeaf(const QString& path);
// The text after the last "/"; the whole text when it holds none.
QString Basename(const QString& FullName);
// The text before the last "/"; empty when it holds none.
QString Basedir(const QString& FullName);
// The absolute parent folder of a remote path given relative to the server's root:
// "/" followed by the parts before the last; "/" when there is no "/". Never empty.
QString GetFtpParentPath(const QString& path);

// Last-write and creation date and time in the general date form (short date, a blank,
// long time; no time at midnight). A missing file raises error 53. Where the file system
// keeps no creation time, the last-write time stands in for it.
QString GetFileDateModified(const QString& path);
QString GetFileDateCreated(const QString& path);

// Creates one folder; every failure is ignored.
void MakeDir(const QString& path);
// Creates every folder above the path's last part, the shortest first (a path ending
// with "/" gets all its folders). Failures are ignored.
void MakeFolderChain(const QString& path);
// Deletes a folder with everything in it, read-only entries included. Symbolic links
// inside are removed as links, never followed; a path that is itself a link is refused.
// Refuses an empty path, "/" and the home folder. True when the folder is gone and
// no step failed; False when it did not exist or was refused.
bool DeleteFolder(const QString& path);
// Total size in bytes of the files below the folder; -1 on failure (a box tells the
// user unless the folder is simply missing).
double GetFolderSize(const QString& path);
// The folder's last-modified time as a date number; 1 January 1901 on failure (with the
// same box rule as GetFolderSize).
double GetFolderDateModified(const QString& path);

} // namespace modGeneral
