#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>

// One row of the set list as it is built from a set file: the set's name and the seven
// cells 1 "Item type", 2 "Last run time", 3 "Next run time", 4 "Next location",
// 5 "Status", 6 "Creation time", 7 "Duration", each with its colour.
struct SetListRow {
    static constexpr int kCells = 7;
    QString text;
    std::array<QString, kCells + 1> cells{}; // [1..7]; [0] unused
    bool red = false;                        // the row's own text
    std::array<bool, kCells + 1> cellRed{};  // [1..7]

    bool operator==(const SetListRow&) const = default;
};

namespace SetListRows {

inline const QString kInvalidFile = QStringLiteral("Invalid file");
inline const QString kRunning = QStringLiteral("Running...");

// The set files of the data folder ("*.tvx", hidden files left out), by name.
QStringList SetFileNames();

// The row of the set file `fileName` (name with ".tvx") whose whole text is `text`; the
// next start is counted from `now` (a start in now's minute counts when nowMinuteOpen). A set file without a
// STATS section is an invalid file (red, "Unknown", "Invalid file"). Raises a VbError for a value that cannot
// be read: CurrentDestination, DestCount or a destination's Type that is not a number, or a Scheduler flag
// that is neither a number nor True or False.
SetListRow ReadRow(const QString& fileName, const QString& text, const QDateTime& now,
                   bool nowMinuteOpen = false);

// The row of a set file that cannot be read at all: the invalid-file row.
SetListRow InvalidRow(const QString& fileName);

// The "Next location" text of a set: the kind of its current destination, or for a set
// that delivers to all destinations every run "All (" and the kinds ")".
QString NextLocation(const QString& text, const QString& general);

} // namespace SetListRows
