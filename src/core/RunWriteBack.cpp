/*
 * Records the outcome of one backup delivery. Status texts are built and classified here, and
 * recordOutcome rewrites the set text's run fields and, after a success, adds a version line.
 * ReplaceProjectValues stores that result in LoadedSetText only when every step succeeded.
 * RefreshSetListRow shows the same status in the main window's row and reloads the file pane from
 * the set file. IncrementalIndex reads the set's .inc file once into a lower-cased set, which the
 * incremental filter asks through contains.
 */
#include "core/RunWriteBack.h"

#include "core/SetFileIO.h"
#include "core/SetFileParser.h"
#include "core/VbError.h"
#include "core/VersionList.h"
#include "core/VersionRecord.h"
#include "core/modEncryptText.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "core/modGeneralSetText.h"
#include "core/xfileExists.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/TextCodec.h"

#include <QFile>

namespace {

// Every success that has more to say begins so.
const QString kSuccessBut = QStringLiteral("Success, but ");
const QString kPassedOver = QStringLiteral("passed over: ");
const QString kOnTheServer = QStringLiteral("on the FTP server: ");

bool isFailure(const QString& status) {
    return RunWriteBack::isFailureStatus(status);
}

bool isSuccess(const QString& status) {
    return RunWriteBack::isSuccessStatus(status);
}

} // namespace

namespace RunWriteBack {

// Names at most three entries. For example, five entries a to e give "a; b; c (and 2 more)". Three
// or fewer give only their join, and an empty list gives an empty text.
QString passedOverList(const QStringList& passedOver) {
    constexpr qsizetype kNamed = 3;
    QString text = passedOver.mid(0, kNamed).join(QStringLiteral("; "));
    if (passedOver.size() > kNamed)
        text += QStringLiteral(" (and %1 more)").arg(passedOver.size() - kNamed);
    return text;
}

// The parts always come in this order: passed over, stored as read, server notes. For example,
// passedOver {"x: locked"} with serverNotes {"n"} gives "Success, but passed over: x: locked; on
// the FTP server: n". When all three lists are empty the result is plain "Success".
QString successStatus(const QStringList& passedOver, const QStringList& serverNotes,
                      const QStringList& storedAsRead) {
    QStringList parts;
    if (!passedOver.isEmpty())
        parts << kPassedOver + passedOverList(passedOver);
    if (!storedAsRead.isEmpty())
        parts << passedOverList(storedAsRead);
    if (!serverNotes.isEmpty())
        parts << kOnTheServer + passedOverList(serverNotes);
    return parts.isEmpty() ? QStringLiteral("Success") : kSuccessBut + parts.join(QStringLiteral("; "));
}

// A text holding FAILURE in any case counts as a failure unless it begins with kSuccessBut. For
// example, "Success, but passed over: FAILURE.log: locked" is not a failure.
bool isFailureStatus(const QString& status) {
    // The names a success lists may hold any word.
    return !status.startsWith(kSuccessBut) && status.contains(QLatin1String("FAILURE"), Qt::CaseInsensitive);
}

// A failure whose reason happens to end in "success" (a folder, a file or a server's
// text) is no success: it records no version.
bool isSuccessStatus(const QString& status) {
    // Either the kSuccessBut form, or a text whose last seven characters read SUCCESS in any case
    // and that isFailureStatus rejects. For example, "FAILURE copying to /success" is not a
    // success.
    return status.startsWith(kSuccessBut) ||
           (status.right(7).toUpper() == QLatin1String("SUCCESS") && !isFailureStatus(status));
}

// The line is stamped with Clock::now(), not with collectionStarted. Type 1 gives a folder line,
// and type 2 an FTP line with the destination's login and path. Any other type gives an empty
// text, which recordOutcome takes as no version to add.
QString versionLine(const BackupSet& set, const RunOutcome& outcome) {
    const RunDestination& d = set.ActiveDestination;
    const QDateTime now = Clock::now();
    switch (d.Type) {
    case 1:
        return VersionRecord::folderLine(d.LocalFolder, set.ZIPName, now, outcome.deliveredBytes,
                                         set.Compression, set.ProtectData, set.BFPassword, outcome.extra);
    case 2:
        return VersionRecord::ftpLine(d.FTPUser, d.FTPPass, d.FTPHost, d.FTPPort, d.FTPFolder, set.ZIPName,
                                      now, outcome.deliveredBytes, set.Compression, set.ProtectData,
                                      set.BFPassword, outcome.extra);
    default:
        return {};
    }
}

// Works on a copy: any replaceValueOrThrow may raise, and the caller's text stays unchanged until
// the whole chain returns. Ran is set to -1 on every call.
QString recordOutcome(const QString& setText, const BackupSet& set, const QStringList& loadedVersions,
                      const RunOutcome& outcome) {
    using SetText::replaceValueOrThrow;
    QString text = replaceValueOrThrow(setText, QStringLiteral("Ran"), QStringLiteral("-1"));
    // Prefers the time the collection began, so a file changed during a long delivery is newer
    // than LastRunTime on the next run. An invalid time falls back to now.
    if (!isFailure(outcome.status) && !outcome.keepLastRunTime)
        text = replaceValueOrThrow(text, QStringLiteral("LastRunTime"),
                                   DateFormat::dateTime(outcome.collectionStarted.isValid()
                                                            ? outcome.collectionStarted
                                                            : Clock::now()));
    text = replaceValueOrThrow(text, QStringLiteral("Status"), outcome.status);
    if (!outcome.duration.isEmpty())
        text = replaceValueOrThrow(text, QStringLiteral("Duration"), outcome.duration);
    // A status that is neither success nor failure still records Ran, LastRunTime, Status and
    // Duration, but no folder, destination or version.
    if (!isSuccess(outcome.status))
        return text;
    text = replaceValueOrThrow(text, QStringLiteral("LastFolder"), set.LastFolder);
    text = replaceValueOrThrow(text, QStringLiteral("CurrentDestination"),
                               QString::number(set.CurrentDestination));
    const QString line = versionLine(set, outcome);
    if (line.isEmpty())
        return text;
    return VersionList::addVersionOrThrow(text, line, loadedVersions);
}

} // namespace RunWriteBack

namespace modGeneral {

// LoadedSetText is assigned only after recordOutcome returns, so a throw at any step leaves it as
// it was.
bool ReplaceProjectValues(const QString& sStatus, const QString& sDuration, const QString& sExtra,
                          const QStringList& globalVersions, qint64 lngFileSize,
                          const QDateTime& collectionStarted, bool keepLastRunTime, QString* why) {
    try {
        LoadedSetText = RunWriteBack::recordOutcome(
            LoadedSetText, LoadedSet, globalVersions,
            RunOutcome{sStatus, sDuration, sExtra, lngFileSize, collectionStarted, keepLastRunTime});
        return true;
    } catch (...) {
        const QString reason = SetText::currentExceptionText();
        modErrHandler::ErrorInCaught(QStringLiteral("modGeneral.ReplaceProjectValues(sStatus)"), {sStatus});
        if (why)
            *why = reason;
        return false;
    }
}

bool RefreshSetListRow(MainWindowPort& frmMain, const QString& sStatus, const QString& sDuration,
                       const QDateTime& collectionStarted, bool keepLastRunTime) {
    // A set missing from the list (row -1) skips the cell updates, but the file pane is still
    // reloaded below.
    const int row = frmMain.findSetRow(LoadedSet.ItemName);
    if (row >= 0) {
        // Column 2 takes the last run time, 5 the status, 4 the next location and 7 the duration.
        // The time follows the same rule as LastRunTime in recordOutcome.
        if (!isFailure(sStatus) && !keepLastRunTime)
            frmMain.setSetListCell(
                row, 2, DateFormat::dateTime(collectionStarted.isValid() ? collectionStarted : Clock::now()));
        frmMain.setSetListCell(row, 5, sStatus);
        // Red for a failed run, as the list shows it when it is built again.
        frmMain.setSetListRowRed(row, isFailure(sStatus));
        // CurrentDestination indexes Destinations. A value outside 0..kMaxDestinations, or a type
        // other than 1, 2 or 3, leaves the location cell as it was.
        const int current = LoadedSet.CurrentDestination;
        if (current >= 0 && current <= kMaxDestinations) {
            switch (LoadedSet.Destinations[static_cast<size_t>(current)].Type) {
            case 1:
                frmMain.setSetListCell(row, 4, QStringLiteral("Local/LAN"));
                break;
            case 2:
                frmMain.setSetListCell(row, 4, QStringLiteral("FTP"));
                break;
            case 3:
                frmMain.setSetListCell(row, 4, QStringLiteral("Email"));
                break;
            default:
                break;
            }
        }
        if (!sDuration.isEmpty())
            frmMain.setSetListCell(row, 7, sDuration);
    }

    SetFileIO::ReadResult r;
    if (SetFileIO::isValidSetName(LoadedSet.ItemName))
        r = SetFileIO::readText(SetFileIO::setFilePath(LoadedSet.ItemName));
    else
        r.error = QStringLiteral("the set name cannot be a file name");
    if (!r.ok) {
        modGeneral::LogEvent(QStringLiteral("Reloading the files of the backup set ") + LoadedSet.ItemName +
                             QStringLiteral(" failed: ") + r.error);
        return false;
    }
    if (r.text.isEmpty())
        return true;
    // The set file is read as encrypted text. Each non-empty line of its FILES section becomes one
    // pane entry; the pane is cleared first and refreshed once at the end. An empty file returns
    // true before this and leaves the pane untouched.
    const QString text = modEncrypt::DecryptText(r.text);
    const QStringList files =
        SplitLines(CutSection(text, QStringLiteral("<FILES>"), QStringLiteral("</FILES>")));
    frmMain.clearFilePane();
    for (const QString& entry : files) {
        if (entry.isEmpty())
            continue;
        QString strFile = entry;
        frmMain.StickIconOntoListView(strFile);
    }
    frmMain.refreshFilePane();
    return true;
}

bool IsListedInIncFile(QString& sPath, const IncrementalIndex& index) {
    return index.contains(sPath);
}

} // namespace modGeneral

// A name that cannot be a file name gives an empty index marked readFailed. A missing file
// differs: fromFile returns it empty with readFailed false.
IncrementalIndex IncrementalIndex::load(const QString& setName) {
    if (!SetFileIO::isValidSetName(setName)) {
        IncrementalIndex none;
        none.readFailed_ = true;
        modGeneral::LogEvent(QStringLiteral("The incremental index of the backup set ") + setName +
                             QStringLiteral(" cannot be read: the set name cannot be a file name"));
        return none;
    }
    return fromFile(SetFileIO::pathInData(setName, QStringLiteral(".inc")));
}

IncrementalIndex IncrementalIndex::fromFile(const QString& path) {
    IncrementalIndex index;
    if (!xfileExists::FileExists(path))
        return index;
    QFile f(path);
    // Drops whatever was read so far and marks the index, so a partly read file lists nothing.
    auto fail = [&](const QString& why) {
        index.entries_.clear();
        index.readFailed_ = true;
        modGeneral::LogEvent(QStringLiteral("Reading the incremental index ") + path +
                             QStringLiteral(" failed: ") + why);
        return index;
    };
    if (!f.open(QIODevice::ReadOnly))
        return fail(f.errorString());
    QString folder;
    while (!f.atEnd()) {
        QByteArray bytes = f.readLine();
        if (bytes.isEmpty() && f.error() != QFileDevice::NoError)
            return fail(f.errorString());
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        // The tags stand at the start of a line: a path may hold "DIR=" or "[DIR]" in its
        // names, and such a name must never change what another line stands for.
        QString line = SetText::trimBlanks(TextCodec::decode(bytes));
        // For example, "DIR=C:\Data\" lists "c:\data\" itself, and a later "[DIR]a.txt" becomes
        // "c:\data\a.txt". A [DIR] line before any DIR= line gets an empty folder.
        if (line.startsWith(QLatin1String("DIR="), Qt::CaseInsensitive)) {
            folder = line.mid(4);
            line = folder;
        } else if (line.startsWith(QLatin1String("[DIR]"), Qt::CaseInsensitive)) {
            line = folder + line.mid(5);
        }
        index.entries_.insert(SetText::trimBlanks(line).toLower());
    }
    if (f.error() != QFileDevice::NoError)
        return fail(f.errorString());
    return index;
}

bool IncrementalIndex::contains(QString& sPath) const {
    // The caller's text is rewritten in place into the same trimmed, lower-cased form the entries
    // were stored in.
    sPath = SetText::trimBlanks(sPath).toLower();
    return entries_.contains(sPath);
}
