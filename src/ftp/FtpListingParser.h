#pragma once
#include "ftp/clsFtpFiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

// Reads the text a server sends in answer to LIST. Two line forms are understood: the
// long form of the Unix ls listing (recognised by an English month abbreviation between
// a size and a day) and the fixed-column DOS form with "<DIR>" for folders.
namespace FtpListingParser {

// The entries of the listing, or none when any line cannot be read. A first "total"
// line is dropped; blank lines are passed over. `now` dates the Unix lines that show a
// time instead of a year: the current year, or the one before when that date would lie
// more than a day ahead of now.
std::shared_ptr<clsFtpFiles> ParseDirectoryListing(const QString& listing, const QDateTime& now);

// The same for the bytes a server sent. Servers name entries in their own encoding, and a
// folder may hold names written in different ones: each line is decoded on its own (UTF-8
// when its bytes are valid UTF-8, else Windows-1252), and each entry keeps the bytes of its
// name as they came, for the commands that name it again.
std::shared_ptr<clsFtpFiles> ParseDirectoryListing(const QByteArray& listing, const QDateTime& now);

// The listing's text, each line decoded on its own as above; line ends are kept.
QString DecodeListing(const QByteArray& listing);

// The 1-based position of the month abbreviation of a Unix line, or 0.
qsizetype GetDateStartPosition(const QString& line);

// The date and time of a Unix line's 12-character date field ("Jan 15 12:34",
// "Jan  5 12:34", "Mar  5  2021"); an invalid value when it cannot be read.
QDateTime ParseListingDate(const QString& dateText, const QDateTime& now);

} // namespace FtpListingParser
