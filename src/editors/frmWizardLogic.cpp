/*
 * Runs the seven-step wizard that builds a new backup set, with no widgets of its own. `form`
 * holds the control values, and `sources` and `destinations` hold the file tree and the
 * destination list. Each `cmdNext_Click` checks the step on view with `ValidateStep`, copies that
 * step's values into the referenced set through `storeStep`, advances `step_`, and updates the
 * title, the Next caption and the Back state. `cmdBack_Click` only moves back and stores nothing.
 * `Form_Load` is expected to run first, and at step 7 "Finish" writes the set with
 * `modGeneral::WriteProject`.
 */
#include "editors/frmWizardLogic.h"

#include "core/Globals.h"
#include "core/SetFileIO.h"
#include "core/clsLanguages.h"
#include "core/frmMainLoadBackup.h"
#include "core/modGeneralWriteProject.h"
#include "editors/DestinationDialogsLogic.h"
#include "editors/EditorGlobals.h"
#include "editors/OtherSetArchiveCheck.h"
#include "editors/SetPasswordCheck.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <QDir>

#include <cmath>
#include <limits>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kBaseName = QStringLiteral("New Item");

// Returns bare file names, not paths, and includes hidden and system files, so the name checks
// below see every set file in the data folder.
QStringList dataFolderSetFiles() {
    return QDir(AppPaths::dataFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// A whole number from a label's text, or nothing (the field then keeps its value).
bool labelNumber(const QString& text, int& field) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < -32768.5 || v > 32767.5)
        return false;
    field = static_cast<int>(std::nearbyint(v));
    return true;
}

// Every step message is an exclamation box with only OK, titled with the program's title.
void warn(const QString& text) {
    MsgBox::show(text, MsgBox::vbExclamation | MsgBox::vbOKOnly, AppTitle);
}

} // namespace

// `set_` is a reference, so each stored step goes straight into the caller's set object, which
// must outlive this wizard.
frmWizardLogic::frmWizardLogic(BackupSet& newSet) : set_(newSet) {
    title_ = QStringLiteral("New Item Wizard - Step 1: Choose Item Type");
}

// Any step outside 1..7 gets an empty title.
QString frmWizardLogic::StepTitle(int step) {
    switch (step) {
    case 1:
        return QStringLiteral("New Backup Set Wizard - Step 1: Name Your Backup");
    case 2:
        return QStringLiteral("New Backup Set Wizard - Step 2: Choose Backup Files");
    case 3:
        return QStringLiteral("New Backup Set Wizard - Step 3: Select Backup Destination");
    case 4:
        return QStringLiteral("New Backup Set Wizard - Step 4: Timestamps");
    case 5:
        return QStringLiteral("New Backup Set Wizard - Step 5: Compression and Encryption");
    case 6:
        return QStringLiteral("New Backup Set Wizard - Step 6: Scheduling");
    case 7:
        return QStringLiteral("New Backup Set Wizard - Step 7: Complete!");
    default:
        return {};
    }
}

// Finds the highest number among "New Item*.tvx" files, matched in any case, and proposes the next
// one. With "New Item.tvx" and "New Item 3.tvx" present, n ends at 3 and the result is "New Item
// 4". With only "New Item.tvx", the result is "New Item 2". With neither, the result is the bare
// base name.
QString frmWizardLogic::DefaultItemName() {
    qint64 n = 0;
    const QString plain = kBaseName + QStringLiteral(".tvx");
    for (const QString& name : dataFolderSetFiles()) {
        if (!name.startsWith(kBaseName, Qt::CaseInsensitive) ||
            !name.endsWith(QLatin1String(".tvx"), Qt::CaseInsensitive))
            continue;
        // Keeps the length given to `mid` below from going negative.
        if (name.size() < plain.size())
            continue;
        // This comparison is case-sensitive, so "new item.tvx" reaches the parse below with an
        // empty middle, fails it, and is skipped.
        if (name == plain) {
            if (n < 1)
                n = 1;
            continue;
        }
        // Takes the text between the base name and ".tvx", trimmed. For example, "New Item 12.tvx"
        // gives "12".
        const QString middle = name.mid(kBaseName.size(), name.size() - kBaseName.size() - 4).trimmed();
        bool ok = false;
        const double v = middle.toDouble(&ok);
        // Numbers beyond what a name can carry on are passed over.
        if (!ok || !std::isfinite(v) || v >= static_cast<double>(std::numeric_limits<qint32>::max()))
            continue;
        // The test uses the unrounded value, but the stored value is rounded to nearest. For
        // example, "3.4" sets n to 3, and a negative number never passes `v > n`.
        const qint64 whole = static_cast<qint64>(std::nearbyint(v));
        if (v > static_cast<double>(n))
            n = whole;
    }
    // A positive n means at least the plain name is taken, so the proposal is one past the highest
    // number found.
    if (n > 0)
        return kBaseName + QLatin1Char(' ') + QString::number(n + 1);
    return kBaseName;
}

// The checks run in order: forbidden and control characters (below 0x20, or 0x7F) first, then
// length, then the empty case, then the set-name rules and a leading ".", and last any clash with
// an existing set file.
bool frmWizardLogic::ValidateFileName(const QString& strText) {
    static const QString forbidden = QStringLiteral("<>\\/:*?|\"");
    for (const QChar c : strText) {
        if (forbidden.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    if (!SetFileIO::fitsNameLength(strText))
        return false;
    // An empty name passes here, so callers that need a name must reject empty text themselves, as
    // step 1 of `ValidateStep` does.
    if (strText.isEmpty())
        return true;
    if (!SetFileIO::isValidSetName(strText) || strText.startsWith(QLatin1Char('.')))
        return false;
    // The duplicate test ignores case, so "Backup" is refused when "BACKUP.tvx" exists.
    const QString wanted = strText + QStringLiteral(".tvx");
    for (const QString& name : dataFolderSetFiles())
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

QString frmWizardLogic::HiddenNameText() {
    return QStringLiteral("A backup set name can not begin with \".\": its set file would be hidden, and "
                          "the set would never be listed.");
}

QString frmWizardLogic::RenamedSetText(const QString& set, const QString& name) {
    return QStringLiteral("The file of the backup set \"") + set +
           QStringLiteral("\" still carries the name \"") + name +
           QStringLiteral("\": its file was renamed. Select that set once and it takes the name of its "
                          "file; or choose another name.");
}

// Strips only blanks, not tabs. For example, " data " becomes "data.zip". "old.ZIP.bak" stays as
// it is because ".zip" appears somewhere in it, and text of blanks alone becomes empty.
QString frmWizardLogic::CompleteZipName(const QString& text) {
    QString t = text;
    while (t.startsWith(QLatin1Char(' ')))
        t.remove(0, 1);
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    if (!t.isEmpty() && !t.contains(QLatin1String(".zip"), Qt::CaseInsensitive))
        t += QStringLiteral(".zip");
    return t;
}

// For example, "my backup.zip" becomes "my_backup.zip".
QString frmWizardLogic::ZipNameTyped(const QString& text) {
    return QString(text).replace(QLatin1Char(' '), QLatin1Char('_'));
}

// Sets the start state: no protection, the proposed name, today's date and the next whole hour. At
// 23:40 the time becomes 00:00 while the date stays today's.
void frmWizardLogic::Form_Load() {
    form.cmbProtection = 0;
    form.txtItemName = DefaultItemName();
    const QDateTime now = Clock::now();
    form.schedule.date = now.date();
    form.schedule.time = QTime((now.time().hour() + 1) % 24, 0, 0);
    step_ = 1;
    nextCaption_ = QStringLiteral("Next");
    backEnabled_ = false;
}

// Steps 4, 6 and 7 always pass. Each failing check shows its own message and keeps the wizard on
// the step.
bool frmWizardLogic::ValidateStep() {
    switch (step_) {
    case 1:
        // Length and a leading "." are tested before `ValidateFileName`, which also rejects them,
        // so that these cases get their specific messages instead of the generic invalid-name
        // message.
        if (!SetFileIO::fitsNameLength(form.txtItemName)) {
            warn(SetFileIO::nameTooLongText(QStringLiteral("set")));
            return false;
        }
        if (form.txtItemName.startsWith(QLatin1Char('.'))) {
            warn(HiddenNameText());
            return false;
        }
        if (form.txtItemName.isEmpty() || !ValidateFileName(form.txtItemName)) {
            warn(Languages.getMessages(QStringLiteral("MSG_INVALID_NAME")));
            return false;
        }
        // A non-empty result is the name of another set whose file already carries the typed name.
        if (const QString renamed = SetLoader::SetCarryingName(form.txtItemName); !renamed.isEmpty()) {
            warn(RenamedSetText(renamed, form.txtItemName));
            return false;
        }
        return true;
    case 2:
        if (sources.isEmpty()) {
            warn(Languages.getMessages(QStringLiteral("MSG_SPECIFY_FILES")));
            return false;
        }
        return true;
    case 3:
        if (destinations.count() == 0) {
            warn(Languages.getMessages(QStringLiteral("MSG_DESTINATIONS_NOT_DEFINED")));
            return false;
        }
        return true;
    // Checks run in order: empty archive name, then archive-name problems, then a clash with
    // another set's archive, then the password pair. The first problem found is the one shown.
    case 5:
        if (form.txtZIPName.isEmpty()) {
            warn(Languages.getMessages(QStringLiteral("MSG_INVALID_ZIP_FILE")));
            return false;
        }
        if (const QString problem = ZipNameProblem(form.txtZIPName); !problem.isEmpty()) {
            warn(problem);
            return false;
        }
        // Step 5 is stored only after it passes, so the clash check needs a copy of the set built
        // from the boxes as they are now.
        if (const QString problem = OtherSetArchiveProblem(withArchivePage(), form.txtItemName);
            !problem.isEmpty()) {
            warn(problem);
            return false;
        }
        if (const QString problem =
                EncryptionPasswordProblem(form.cmbProtection, form.txtBFPassword, form.txtBFConfirmation);
            !problem.isEmpty()) {
            warn(problem);
            return false;
        }
        return true;
    default:
        return true;
    }
}

// Copies one step's boxes into the new set. It runs only after that step has passed
// `ValidateStep`.
void frmWizardLogic::storeStep(int step) {
    BackupSet& s = set_;
    switch (step) {
    case 1:
        s.ItemName = form.txtItemName;
        s.BackupType = form.chkIncremental ? 1 : 0;
        s.ItemType = 0;
        break;
    case 2:
        s.Exclude = form.txtExcludeMasks;
        s.ExcludeFolders = form.chkToFolders;
        s.Include = form.txtIncludeMasks;
        break;
    case 3:
        FillDestinations(destinations, s);
        // Rotation option 0 is stored as 1, and any other option is stored as 2.
        s.RotationType = form.optRotation == 0 ? 1 : 2;
        break;
    case 4:
        s.UseTimeStamp = form.chkTimestamps;
        // A label whose text is not a number leaves the set's current value in place.
        labelNumber(form.timestamps.lblTSAccurancy, s.TimeStamp.Accurancy);
        s.TimeStamp.TimeStampFormat = form.timestamps.lblTSFormat;
        labelNumber(form.timestamps.lblTSFormatIndex, s.TimeStamp.FormatIndex);
        labelNumber(form.timestamps.lblTSDelete, s.TimeStamp.DeleteBackups);
        labelNumber(form.timestamps.lblTSDeleteParam0, s.TimeStamp.KeepVersions);
        break;
    case 5:
        s.Compression = form.optCompressionType;
        s.ProtectData = form.cmbProtection;
        // The password is kept only for protection 1, so choosing none after typing a password
        // clears it.
        s.BFPassword = form.cmbProtection == 1 ? form.txtBFPassword : QString();
        s.ZIPName = form.txtZIPName;
        s.Quality = QStringLiteral("5");
        break;
    case 6:
        ScheduleText::StoreWizardSchedule(form.schedule, s.Schedule);
        break;
    default:
        break;
    }
}

// Works on a copy, so `set_` is not changed while step 5 is only being checked.
BackupSet frmWizardLogic::withArchivePage() const {
    BackupSet s = set_;
    FillDestinations(destinations, s);
    s.UseTimeStamp = form.chkTimestamps;
    s.Compression = form.optCompressionType;
    s.ProtectData = form.cmbProtection;
    s.ZIPName = form.txtZIPName;
    return s;
}

// Reads only `set_`, so it shows what earlier steps stored, not the live boxes.
QString frmWizardLogic::Summary() const {
    const BackupSet& s = set_;
    QString locations;
    // Destination slots are numbered from 1 and are capped at `kMaxDestinations` even if
    // `DestCount` is larger.
    for (int i = 1; i <= s.DestCount && i <= kMaxDestinations; ++i) {
        const DestinationSlot& d = s.Destinations[static_cast<size_t>(i)];
        switch (d.Type) {
        case 1:
            locations += QStringLiteral("Local/LAN (") + d.LocalFolder + QLatin1Char(')');
            break;
        case 2:
            locations += QStringLiteral("FTP (") + d.FTPHost + QLatin1Char(')');
            break;
        case 3:
            locations += QStringLiteral("Email (") + d.EmailID + QLatin1Char(')');
            break;
        default:
            break;
        }
        // The 15 blanks line the next destination up under the text after "  Location:    ". The
        // trailing trim below removes the blanks after the last entry, leaving its line break. A
        // slot of unknown type adds only the break.
        locations += kCrLf + QString(15, QLatin1Char(' '));
    }
    while (locations.startsWith(QLatin1Char(' ')))
        locations.remove(0, 1);
    while (locations.endsWith(QLatin1Char(' ')))
        locations.chop(1);

    QString r = QStringLiteral("Properties of the new item:") + kCrLf;
    r += QStringLiteral("  Item Name:   ") + s.ItemName + kCrLf;
    r += QStringLiteral("  Item Type:   Backup") + kCrLf;
    // The destinations end with their own line break.
    r += QStringLiteral("  Location:    ") + (locations.isEmpty() ? kCrLf : locations);
    r += QStringLiteral("  Backup Type: ") +
         (s.BackupType == 0 ? QStringLiteral("Full backup") : QStringLiteral("Incremental backup")) + kCrLf;
    static const QStringList compression{QStringLiteral("None"), QStringLiteral("Single ZIP Archive"),
                                         QStringLiteral("Many ZIP Archives")};
    // A compression value outside 0..2 prints an empty value.
    r += QStringLiteral("  Compression: ") +
         (s.Compression >= 0 && s.Compression <= 2 ? compression.at(s.Compression) : QString()) + kCrLf;
    if (s.ProtectData != 0)
        r += QStringLiteral("  Encryption:  Blowfish") + kCrLf;
    return r;
}

// Stays when the step fails its check. Otherwise it sets the next step's title, stores the current
// step, and returns `Moved`. Step 7 instead writes the set and returns `Finished` or `Stayed`.
frmWizardLogic::NextResult frmWizardLogic::cmdNext_Click() {
    if (!ValidateStep())
        return NextResult::Stayed;
    switch (step_) {
    case 1:
        title_ = StepTitle(2);
        backEnabled_ = true;
        storeStep(1);
        break;
    case 2:
        title_ = StepTitle(3);
        storeStep(2);
        break;
    case 3:
        title_ = StepTitle(4);
        storeStep(3);
        break;
    case 4:
        title_ = StepTitle(5);
        // Only an empty box is filled, so a name typed on an earlier visit survives Back and Next.
        // For example, "My Set" gives "My_Set.zip".
        if (form.txtZIPName.isEmpty())
            form.txtZIPName = QString(form.txtItemName).replace(QLatin1Char(' '), QLatin1Char('_')) +
                              QStringLiteral(".zip");
        storeStep(4);
        break;
    case 5:
        title_ = StepTitle(6);
        storeStep(5);
        break;
    case 6:
        title_ = StepTitle(7);
        nextCaption_ = Languages.getMessages(QStringLiteral("MSG_FINISH"));
        // The summary is built before step 6 is stored, from steps 1–5 already in `set_`.
        report_ = Summary();
        storeStep(6);
        break;
    case 7:
        if (!modGeneral::WriteProject(set_, sources.CheckedPaths())) {
            // Nothing was written: say so and keep everything the user entered.
            MsgBox::show(QStringLiteral("The new backup set could not be saved, so it has not been created. "
                                        "Please check that the program's data folder can be written to."),
                         MsgBox::vbCritical | MsgBox::vbOKOnly, AppTitle);
            return NextResult::Stayed;
        }
        written_ = true;
        // Chosen disks are noted only after the set file was written.
        DestinationCommands::NoteChosenDisks(destinations, set_.ItemName);
        return NextResult::Finished;
    default:
        return NextResult::Stayed;
    }
    // Only steps 1–6 reach this point, because step 7 and unknown steps return earlier.
    ++step_;
    return NextResult::Moved;
}

// Values stored for later steps stay in the set and are overwritten when Next passes those steps
// again. Leaving step 2 disables Back, and leaving step 7 restores the Next caption.
void frmWizardLogic::cmdBack_Click() {
    if (step_ <= 1)
        return;
    title_ = StepTitle(step_ - 1);
    if (step_ == 2)
        backEnabled_ = false;
    if (step_ == 7)
        nextCaption_ = QStringLiteral("Next >");
    --step_;
}
