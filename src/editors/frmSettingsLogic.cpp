#include "editors/frmSettingsLogic.h"

#include "core/Globals.h"
#include "core/SecretStore.h"
#include "core/SetFileDates.h"
#include "core/SetFileIO.h"
#include "core/SetFileParser.h"
#include "core/VbError.h"
#include "core/modErrHandler.h"
#include "core/modGeneralSetText.h"
#include "editors/DestinationDialogsLogic.h"
#include "editors/EditorGlobals.h"
#include "editors/OtherSetArchiveCheck.h"
#include "editors/SetPasswordCheck.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/MessageBox.h"

#include <QHash>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

void warn(const QString& text) {
    MsgBox::show(text, MsgBox::vbExclamation | MsgBox::vbOKOnly, AppTitle);
}

QString flag(bool on) {
    return on ? QStringLiteral("-1") : QStringLiteral("0");
}

// A stored password this computer cannot read stays as it is until one is typed.
bool keepsLockedPassword(const SettingsForm& f) {
    return !f.lockedBFPassword.isEmpty() && f.txtBFPassword.isEmpty() && f.txtBFConfirmation.isEmpty();
}

} // namespace

QStringList frmSettingsLogic::FileLines(const QString& setText) {
    return SplitLines(CutSection(setText, QStringLiteral("<FILES>"), QStringLiteral("</FILES>")));
}

QStringList frmSettingsLogic::VersionLines(const QString& setText) {
    return SplitLines(CutSection(setText, QStringLiteral("<VERSIONS>"), QStringLiteral("</VERSIONS>")));
}

void frmSettingsLogic::Fill(const BackupSet& set, const QStringList& globalfiles,
                            DateFormat::DateOrder dates) {
    itemName_ = set.ItemName;
    form = SettingsForm{};
    sources = SourceFileList{};
    destinations.clear();
    lblStep = 2;

    sources.LoadFiles(globalfiles);
    if (!sources.isEmpty())
        sources.select(0);
    form.txtExcludeMasks = set.Exclude;
    form.txtIncludeMasks = set.Include;
    form.chkToFolders = set.ExcludeFolders;

    for (int n = 1; n <= set.DestCount && n <= kMaxDestinations; ++n) {
        if (const auto row = DestinationList::RowFromSlot(set.Destinations[static_cast<size_t>(n)]))
            destinations.append(*row);
    }
    form.optRotation = set.RotationType == 2 ? 1 : 0;
    form.chkTimestamps = set.UseTimeStamp;
    form.optBackupType = set.Incremental ? 1 : 0;

    form.timestamps.lblTSAccurancy = QString::number(set.TimeStamp.Accurancy);
    form.timestamps.lblTSFormat = set.TimeStamp.TimeStampFormat;
    form.timestamps.lblTSFormatIndex = QString::number(set.TimeStamp.FormatIndex);
    form.timestamps.lblTSDelete = QString::number(set.TimeStamp.DeleteBackups);
    form.timestamps.lblTSDeleteParam0 = QString::number(set.TimeStamp.KeepVersions);
    form.timestamps.lblTSDeleteParam1 = QStringLiteral("0");
    form.timestamps.lblTSDeleteParam2 = QStringLiteral("0");

    form.optCompressionType = set.Compression >= 0 && set.Compression <= 2 ? set.Compression : 0;
    // Any value but 0 keeps the set encrypted rather than silently switching it off.
    form.cmbProtection = set.ProtectData != 0 ? 1 : 0;
    form.txtBFPassword = set.BFPassword;
    form.txtBFConfirmation = set.BFPassword;
    form.lockedBFPassword = set.BFPasswordLocked;
    form.txtZIPName = set.ZIPName;

    const QDateTime now = Clock::now();
    ScheduleForm& sf = form.schedule;
    if (set.Schedule.Scheduler) {
        sf.scheduler = true;
        const QDate date = DateFormat::parseDate(set.Schedule.StartDate, dates);
        sf.date = date.isValid() ? date : now.date();
        const QTime time = DateFormat::parseTime(set.Schedule.StartTime);
        sf.time = time.isValid() ? time : now.time();
        if (set.Schedule.Repeat) {
            sf.repeat = true;
            const int option = set.Schedule.SAccurancy;
            sf.repeatOption = option >= 0 && option <= 2 ? option : 0;
            ScheduleText::TickPeriod(sf, sf.repeatOption, set.Schedule.Period);
        }
    } else {
        sf.date = now.date();
        sf.time = QTime(now.time().hour(), 0, 0);
    }
}

void frmSettingsLogic::FillFromLoadedSet() {
    Fill(LoadedSet, FileLines(LoadedSetText), SetFileDates::order(LoadedSetText));
}

bool frmSettingsLogic::ValidateStep() {
    switch (lblStep) {
    case 2:
        if (sources.isEmpty()) {
            warn(QStringLiteral("Please specify the files to be processed."));
            return false;
        }
        return true;
    case 3:
        if (destinations.count() == 0) {
            warn(QStringLiteral("Please add at least one destination."));
            return false;
        }
        return true;
    case 5:
        if (form.txtZIPName.isEmpty()) {
            warn(QStringLiteral("Please specify compressed archive name."));
            return false;
        }
        if (const QString problem = ZipNameProblem(form.txtZIPName); !problem.isEmpty()) {
            warn(problem);
            return false;
        }
        if (const QString problem = keepsLockedPassword(form)
                                        ? QString()
                                        : EncryptionPasswordProblem(form.cmbProtection, form.txtBFPassword,
                                                                    form.txtBFConfirmation);
            !problem.isEmpty()) {
            warn(problem);
            return false;
        }
        return true;
    default:
        return true;
    }
}

int frmSettingsLogic::ValidatePassword() const {
    if (form.txtBFPassword.isEmpty() && form.txtBFConfirmation.isEmpty())
        return 0;
    return form.txtBFPassword == form.txtBFConfirmation ? 1 : 2;
}

QString frmSettingsLogic::BuildAppliedText(const QString& setText, const QStringList& globalfiles,
                                           const QStringList& globalVersions) const {
    if (destinations.count() > kMaxDestinations)
        throw VbError(9, QStringLiteral("Subscript out of range: a set holds at most %1 destinations")
                             .arg(kMaxDestinations));

    // Keep the sections before the file list.
    QString text = setText;
    const qsizetype files = SetText::indexOfTagLine(text, u"<FILES>");
    if (files >= 0) {
        text.truncate(files);
    } else {
        const QString close = QStringLiteral("</SCHEDULER>");
        const qsizetype end = SetText::lastIndexOfTagLine(text, close);
        if (end >= 0)
            text.truncate(end + close.size());
    }
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);

    const SettingsForm& f = form;
    const ScheduleForm& s = f.schedule;
    const QList<std::pair<const char*, QString>> keys{
        {"Exclude", f.txtExcludeMasks},
        {"Include", f.txtIncludeMasks},
        {"ExcludeFolders", flag(f.chkToFolders)},
        {"DestCount", QString::number(destinations.count())},
        {"Compression", QString::number(f.optCompressionType)},
        {"RotationType", QString::number(f.optRotation + 1)},
        {"UseTimeStamp", flag(f.chkTimestamps)},
        {"Accurancy", f.timestamps.lblTSAccurancy},
        {"TimeStampFormat", f.timestamps.lblTSFormat},
        {"FormatIndex", f.timestamps.lblTSFormatIndex},
        {"DeleteBackups", f.timestamps.lblTSDelete},
        {"KeepVersions", f.timestamps.lblTSDeleteParam0},
        {"Incremental", f.optBackupType == 1 ? QStringLiteral("True") : QStringLiteral("False")},
        {"ProtectData", QString::number(f.cmbProtection)},
        {"BFPassword", keepsLockedPassword(f) ? f.lockedBFPassword : SecretStore::protect(f.txtBFPassword)},
        {"ZIPName", f.txtZIPName},
        {"Quality", QStringLiteral("5")},
        {"Scheduler", flag(s.scheduler)},
        {"StartDate", ScheduleText::StartDateText(s.date)},
        {"StartTime", ScheduleText::StartTimeText(s.time)},
        {"Repeat", flag(s.repeat)},
        {"SAccurancy", QString::number(s.repeatOption)},
        {"Period", ScheduleText::Period(s)},
        {"RunOnStart", QStringLiteral("0")},
        {"RunOnEnd", QStringLiteral("0")},
    };
    for (const auto& [key, value] : keys)
        text = SetText::replaceValueOrThrow(text, QLatin1String(key), value);
    // The next run goes to a destination the set still has: with the last ones taken out,
    // the turn starts again at the first, as after a run past the last.
    bool isNumber = false;
    const int current =
        modGeneral::ExtractItem(text, QStringLiteral("CurrentDestination")).trimmed().toInt(&isNumber);
    if (isNumber && destinations.count() > 0 && (current < 1 || current > destinations.count()))
        text = SetText::replaceValueOrThrow(text, QStringLiteral("CurrentDestination"), QStringLiteral("1"));

    // The ticked paths, each keeping the date and size the last run recorded for it.
    QStringList lines = sources.CheckedPaths();
    // Each path's lines in order; a path listed twice keeps each line's own fields.
    QHash<QString, QList<qsizetype>> waiting;
    for (qsizetype i = 0; i < lines.size(); ++i)
        waiting[lines[i]].append(i);
    for (const QString& entry : globalfiles) {
        if (entry.isEmpty())
            continue;
        const qsizetype tab = entry.indexOf(QLatin1Char('\t'));
        const auto it = waiting.find(tab >= 0 ? entry.left(tab) : entry);
        if (it == waiting.end() || it->isEmpty())
            continue;
        lines[it->takeFirst()] = entry;
    }
    QString fileList = QStringLiteral("<FILES>") + kCrLf;
    for (const QString& line : lines) {
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')) || SetText::isTagLine(line))
            throw VbError(5,
                          QStringLiteral("Invalid procedure call or argument: the path \"%1\" cannot stand "
                                         "in a backup set's file list")
                              .arg(SetText::flattenValue(line)));
        fileList += line + kCrLf;
    }
    fileList += QStringLiteral("</FILES>") + kCrLf;

    QString versions = QStringLiteral("<VERSIONS>") + kCrLf;
    for (const QString& line : globalVersions)
        if (!line.isEmpty())
            versions += line + kCrLf;
    versions += QStringLiteral("</VERSIONS>") + kCrLf;

    QString blocks;
    for (int e = 1; e <= destinations.count(); ++e) {
        blocks += kCrLf + QStringLiteral("<DEST%1>").arg(e);
        for (const QString& line : DestinationList::BlockLines(destinations.row(e - 1)))
            blocks += kCrLf + line;
        blocks += kCrLf + QStringLiteral("</DEST%1>").arg(e) + kCrLf;
    }

    return text + kCrLf + kCrLf + fileList + kCrLf + versions + blocks;
}

bool frmSettingsLogic::Apply() {
    if (!ValidateStep())
        return false;
    // Whatever page is on view: the destinations, the timestamp folders and the archive
    // name together say which file the set's archive is.
    BackupSet pages;
    FillDestinations(destinations, pages);
    pages.UseTimeStamp = form.chkTimestamps;
    pages.Compression = form.optCompressionType;
    pages.ProtectData = form.cmbProtection;
    pages.ZIPName = form.txtZIPName;
    if (const QString problem = OtherSetArchiveProblem(pages, itemName_); !problem.isEmpty()) {
        warn(problem);
        return false;
    }
    if (EditorHost::runOrRestoreActive()) {
        MsgBox::show(QStringLiteral("A backup or a restore is running. Please press Ok again when it has "
                                    "finished; your changes are kept until then."),
                     MsgBox::vbInformation | MsgBox::vbOKOnly, AppTitle);
        return false;
    }
    const auto fail = [](const QString& why) {
        MsgBox::show(QStringLiteral("The changes could not be saved: ") + why,
                     MsgBox::vbCritical | MsgBox::vbOKOnly, AppTitle);
        return false;
    };

    // The set this editor was opened for: the loaded text while that set is still the
    // loaded one, otherwise its file as it stands now.
    const bool loaded = LoadedSet.ItemName == itemName_ && !LoadedSetText.isEmpty();
    QString base;
    if (loaded) {
        base = LoadedSetText;
    } else {
        SetFileIO::ReadResult read;
        try {
            read = SetFileIO::readText(SetFileIO::setFilePath(itemName_));
        } catch (const VbError& e) {
            return fail(e.description());
        }
        if (!read.ok)
            return fail(read.error);
        base = read.text;
    }

    QString text;
    try {
        text = BuildAppliedText(base, FileLines(base), VersionLines(base));
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmSettings.Apply"));
        return fail(SetText::currentExceptionText());
    }
    // The reason itself: the status log is off unless the user turned it on.
    QString why;
    if (!modGeneral::SaveProject(itemName_, text, &why))
        return fail(why);
    if (loaded)
        LoadedSetText = text;
    DestinationCommands::NoteChosenDisks(destinations, itemName_);
    return true;
}
