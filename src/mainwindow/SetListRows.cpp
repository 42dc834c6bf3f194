/*
 * Builds the rows of the main window's set list from the .tvx set files of the data folder.
 * ReadRow takes a set's text and separates a copied set from its original. It then fills the type,
 * last run, next location, status, creation and duration cells from the STATS and GENERAL
 * sections, with the next run time from the scheduler. A set without STATS becomes InvalidRow's
 * red row. NextLocation reads the destination blocks to name where the next run goes.
 */
#include "mainwindow/SetListRows.h"

#include "core/CopiedSet.h"
#include "core/RunWriteBack.h"
#include "core/SetFileParser.h"
#include "core/modGeneralSetText.h"
#include "engine/schedule/CalculateDate.h"
#include "platform/AppPaths.h"

#include <QDir>

namespace {

// Destination type 1, 2 or 3 names a kind; any other type gives an empty cell.
QString destinationKind(int type) {
    switch (type) {
    case 1:
        return QStringLiteral("Local/LAN");
    case 2:
        return QStringLiteral("FTP");
    case 3:
        return QStringLiteral("Email");
    default:
        return {};
    }
}

// An empty text counts as blank too.
bool blankOnly(const QString& text) {
    for (const QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

// The block of destination n: after the first "<DESTn>" line up to the last "</DESTn>" line;
// nullopt-like false when the closing tag is missing or comes before the block.
bool destinationBlock(const QString& text, int n, QString& block) {
    const QString open = QStringLiteral("<DEST%1>").arg(n);
    const QString close = QStringLiteral("</DEST%1>").arg(n);
    const qsizetype start = SetText::indexOfTagLine(text, open);
    const qsizetype end = SetText::lastIndexOfTagLine(text, close);
    // Example: "<DEST1>x</DEST1>" gives start 0, an opening tag of 7 characters and end 8, so the
    // block is the one character at 7; a closing tag found before the end of the opening one
    // fails.
    if (start < 0 || end < 0 || end < start + open.size())
        return false;
    block = text.mid(start + open.size(), end - start - open.size());
    return true;
}

} // namespace

namespace SetListRows {

QStringList SetFileNames() {
    QDir data(AppPaths::dataFolder());
    return data.entryList({QStringLiteral("*.tvx")}, QDir::Files | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::IgnoreCase);
}

QString NextLocation(const QString& text, const QString& general) {
    QString cell;
    const int current =
        SetValues::integer(modGeneral::ExtractItem(text, QStringLiteral("CurrentDestination")));
    QString block;
    // A current destination whose block is missing or holds only blanks leaves the cell empty.
    if (destinationBlock(text, current, block) && !blankOnly(block))
        cell = destinationKind(SetValues::integer(modGeneral::ExtractItem(block, QStringLiteral("Type"))));

    // Rotation type 2 replaces the cell with every kind among destinations 1 to DestCount, each
    // named once, in the order first met.
    if (modGeneral::ExtractItem(general, QStringLiteral("RotationType")) == QLatin1String("2")) {
        QString kinds;
        const int count = SetValues::integer(modGeneral::ExtractItem(general, QStringLiteral("DestCount")));
        for (int j = 1; j <= count; ++j) {
            // The walk stops at the first destination without a block, so later ones are not
            // listed.
            if (!destinationBlock(text, j, block))
                break;
            // The block's own Type line, not a subject or folder that holds "Type=1".
            const QString type = modGeneral::ExtractItem(block, QStringLiteral("Type"));
            if (type == QLatin1String("1") && !kinds.contains(QLatin1String("LAN"), Qt::CaseInsensitive))
                kinds += QStringLiteral("LAN, ");
            if (type == QLatin1String("2") && !kinds.contains(QLatin1String("FTP"), Qt::CaseInsensitive))
                kinds += QStringLiteral("FTP, ");
            if (type == QLatin1String("3") && !kinds.contains(QLatin1String("Email"), Qt::CaseInsensitive))
                kinds += QStringLiteral("Email, ");
        }
        // Example: types 1, 3, 1 give "LAN, Email, ", cut to "All (LAN, Email)"; with no known
        // type the cell is "All ()".
        if (kinds.size() > 2 && kinds.endsWith(QLatin1String(", ")))
            kinds.chop(2);
        cell = QStringLiteral("All (") + kinds + QLatin1Char(')');
    }
    return cell;
}

SetListRow InvalidRow(const QString& fileName) {
    SetListRow row;
    // The name loses its last four characters, the ".tvx" extension.
    row.text = fileName.left(fileName.size() - 4);
    row.cells[1] = QStringLiteral("Unknown");
    row.cells[4] = kInvalidFile;
    row.red = true;
    row.cellRed.fill(true);
    return row;
}

SetListRow ReadRow(const QString& fileName, const QString& setText, const QDateTime& now,
                   bool nowMinuteOpen) {
    // A copy of another set shows no run of its original (unless versions of its own are
    // left to it): its first load saves it so.
    QString text = setText;
    const QString name = fileName.left(fileName.size() - 4);
    // When the copy cannot be separated, the set's own text is used unchanged.
    try {
        if (CopiedSet::isCopy(text, name))
            text = CopiedSet::separate(text, CopiedSet::readSetText(CopiedSet::storedName(text))).text;
    } catch (...) {
    }
    const QString stats = CutSection(text, QStringLiteral("<STATS>"), QStringLiteral("</STATS>"));
    const QString general = CutSection(text, QStringLiteral("<GENERAL>"), QStringLiteral("</GENERAL>"));

    SetListRow row;
    // A set without a STATS section is shown as invalid, but its next run time is still worked out
    // below.
    if (stats.isEmpty()) {
        row = InvalidRow(fileName);
    } else {
        row.text = fileName.left(fileName.size() - 4);
        row.cells[1] = modGeneral::ExtractItem(general, QStringLiteral("BackupType")) == QLatin1String("1")
                           ? QStringLiteral("Incremental Backup")
                           : QStringLiteral("Full Backup");
        row.cells[2] = modGeneral::ExtractItem(stats, QStringLiteral("LastRunTime"));
        row.cells[7] = modGeneral::ExtractItem(stats, QStringLiteral("Duration"));
        row.cells[4] = NextLocation(text, general);
        const QString status = modGeneral::ExtractItem(stats, QStringLiteral("Status"));
        row.cells[5] = status.isEmpty() ? QStringLiteral("Unknown") : status;
        // The row of a set whose last run failed is red, as the run left it.
        row.red = RunWriteBack::isFailureStatus(status);
        const QString created = modGeneral::ExtractItem(stats, QStringLiteral("CreationTime"));
        row.cells[6] = created.isEmpty() ? QStringLiteral("Unknown") : created;
    }

    row.cells[3] = Schedule::NextRunTimeOfSet(text, now, nowMinuteOpen);
    return row;
}

} // namespace SetListRows
