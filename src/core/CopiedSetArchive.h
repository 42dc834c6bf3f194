#pragma once
#include <QString>

#include <QList>

// The archive name and the places of a set copied outside the program (its file copied
// under another name). A copy starts as its original's text: the same files, the same
// destinations and the same archive name. Without timestamp folders its runs would write
// their archive over the one the original's versions are, or their copies and per-file
// archives (named after the same source files) over the original's, and each set's runs
// would destroy the other's backup.
namespace CopiedSetArchive {

struct Choice {
    QString zipName;  // the copy's own archive name; "" where it writes nowhere the original does
    QString original; // the archive name it shared with its original
    // A destination the copy's copies or per-file archives would share with the original's,
    // given a folder of its own below the one it had.
    struct Moved {
        int slot = 0;
        bool ftp = false;
        QString from; // the folder (LocalFolder or FTPFolder) it had
        QString to;   // the folder it has now
    };
    QList<Moved> moved;
};

// What the copy `copyText`, named `name`, takes as its archive name beside its original,
// whose text `originalText` is as its file holds it now ("" when it cannot be read: the
// copy's own text is then what it was copied from). Where one of the copy's folder or FTP
// destinations is one of the original's, or a place one of the original's version lines
// names, and the copy's archive name is the original's or one those lines name, the copy
// takes a name of its own: its set name as the wizard gives it (blanks as "_", ".zip"),
// numbered where even that is one of the original's.
// Where the copy keeps no timestamp folders and delivers copies or one archive per file,
// each of its folder and FTP destinations that is a place the original writes such files
// into (by its settings, or by a version line of the kind there) is moved into a folder of
// its own below it: the copy's set name (a "|" as "_"), numbered where even that is a
// place of the original's.
Choice choose(const QString& copyText, const QString& originalText, const QString& name);

// The copy's text with what `choose` gave it, each change logged: its archive name and its
// destinations' folders. `stored`: the name of the set it was copied from. Raises a
// VbError when a value cannot be replaced.
QString takeOwnPlaces(const QString& copyText, const QString& originalText, const QString& name,
                      const QString& stored);

} // namespace CopiedSetArchive
