#pragma once
#include <QString>

// The archive name of a set copied outside the program (its file copied under another
// name). A copy starts as its original's text: the same destinations and the same archive
// name. Without timestamp folders its runs would write their archive over the one the
// original's versions are, and each set's runs would destroy the other's backup.
namespace CopiedSetArchive {

struct Choice {
    QString zipName;  // the copy's own archive name; "" where it writes nowhere the original does
    QString original; // the archive name it shared with its original
};

// What the copy `copyText`, named `name`, takes as its archive name beside its original,
// whose text `originalText` is as its file holds it now ("" when it cannot be read: the
// copy's own text is then what it was copied from). Where one of the copy's folder or FTP
// destinations is one of the original's, or a place one of the original's version lines
// names, and the copy's archive name is the original's or one those lines name, the copy
// takes a name of its own: its set name as the wizard gives it (blanks as "_", ".zip"),
// numbered where even that is one of the original's.
Choice choose(const QString& copyText, const QString& originalText, const QString& name);

} // namespace CopiedSetArchive
