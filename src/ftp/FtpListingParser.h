#pragma once
#include "ftp/clsFtpFiles.h"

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

// The 1-based position of the month abbreviation of a Unix line, or 0.
qsizetype GetDateStartPosition(const QString& line);

// The date and time of a Unix line's 12-character date field ("Jan 15 12:34",
// "Jan  5 12:34", "Mar  5  2021"); an invalid value when it cannot be read.
QDateTime ParseListingDate(const QString& dateText, const QDateTime& now);

} // namespace FtpListingParser
