#include "core/frmMainLoadBackup.h"

#include "core/BackupSet.h"
#include "core/CopiedSet.h"
#include "core/CopiedSetArchive.h"
#include "core/EarlierRunPlaces.h"
#include "core/PendingVersionLists.h"
#include "core/SetFileDates.h"
#include "core/SetFileIO.h"
#include "core/SetFileParser.h"
#include "core/VbError.h"
#include "core/VersionFileList.h"
#include "core/VersionList.h"
#include "core/modEncryptText.h"
#include "core/modGeneralLog.h"
#include "core/modGeneralSetText.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kInvalidFile = QStringLiteral("Invalid file");

// Nothing of another set survives a failed load: a fresh record marked invalid.
void markInvalid(MainWindowPort& frmMain, const QString& name) {
    BackupSet fresh;
    fresh.ItemName = name;
    fresh.ActiveDestination = LoadedSet.ActiveDestination;
    fresh.InvalidFile = true;
    LoadedSet = fresh;
    LoadedSetText.clear();
    frmMain.globalfiles.clear();
    frmMain.globalexcludes.clear();
    frmMain.globalVersions.clear();

    const int row = frmMain.findSetRow(name);
    if (frmMain.setListRowCount() > 0 && row >= 0) {
        frmMain.setSetListRowRed(row, true);
        frmMain.setSetListCell(row, 1, kInvalidFile);
        frmMain.setSetListCellRed(row, 1, true);
        for (int sub = 2; sub <= 5; ++sub)
            frmMain.setSetListCell(row, sub, {});
    }
    frmMain.setToolButtonEnabled(QStringLiteral("go"), false);
    frmMain.setToolButtonEnabled(QStringLiteral("restore"), false);
    frmMain.setToolButtonEnabled(QStringLiteral("settings"), false);
    frmMain.SyncButtons();
}

// The file pane from the set's cache: lines "path|..." with at least six fields.
bool fillPaneFromCache(MainWindowPort& frmMain, const QString& name) {
    const QString cache = SetFileIO::pathInData(name, QStringLiteral(".tvq"));
    if (!QFileInfo(cache).isFile())
        return false;
    const SetFileIO::ReadResult r = SetFileIO::readText(cache);
    if (!r.ok)
        return false;
    for (const QString& line : r.text.split(QStringLiteral("\r\n"))) {
        if (line.isEmpty() || line == QLatin1String(" ") || !line.contains(QLatin1Char('|')))
            continue;
        const QStringList fields = line.split(QLatin1Char('|'));
        if (fields.size() >= 6) {
            QString entry = fields[0] + QLatin1Char('\t');
            frmMain.StickIconOntoListView(entry);
        }
    }
    return true;
}

// The set's own files in the data folder besides its set file: its lists, index and cache
// under its name (with the version lists and the record of its destinations' runs).
QStringList ownDataFiles(const QString& name) {
    QStringList files = VersionFileList::allOf(name);
    for (const char* extension : {".lst", ".inc", ".tvq", ".ahead"}) {
        const QString path = SetFileIO::pathInData(name, QLatin1String(extension));
        if (QFileInfo::exists(path))
            files << path;
    }
    return files;
}

// A set is the file it was loaded from: a file whose ItemName names another set (a copy
// made outside the program, or a set file renamed) is loaded under its own file name, so
// that every save, list, index and cache of it is its own. The text carries the corrected
// name, which the next save writes.
// - A copy (the set it names is still there) keeps no version its original lists: those
//   are the original's, which that set lists, restores and prunes; a copy never deletes or
//   changes them. Every other line is its own and stays (a set file brought from another
//   computer whose set has the name of a set here). Nor does it write where the original's
//   versions are: where it shares a destination and its archive name with its original,
//   it takes an archive name of its own, and where its copies would be the original's
//   files, a folder of its own (CopiedSetArchive).
// - A set renamed by renaming its file (no set of the name it holds is there) keeps its
//   version lines, and takes the lists kept under its old name along to its new one, where
//   no file of the new name stands in the way.
// Either is saved at once under its new name (`save` says so): a copy stays a set of its
// own when the original is deleted later, and a new set made under a renamed set's old
// name meets nothing of it.
QString adoptFileName(const QString& text, const QString& name, bool* save) {
    *save = false;
    const QString general = CutSection(text, QStringLiteral("<GENERAL>"), QStringLiteral("</GENERAL>"));
    const QString stored = modGeneral::ExtractItem(general, QStringLiteral("ItemName"));
    if (stored == name)
        return text;
    modGeneral::LogEvent(QStringLiteral("The backup set file ") + name +
                         QStringLiteral(".tvx names the set \"") + SetText::flattenValue(stored) +
                         QStringLiteral("\": it is loaded as ") + name);
    QString adopted = SetText::replaceValueOrThrow(text, QStringLiteral("ItemName"), name);
    if (stored.isEmpty() || !SetFileIO::isValidSetName(stored))
        return adopted;
    if (QFileInfo::exists(SetFileIO::setFilePath(stored))) {
        const std::optional<QString> original = CopiedSet::readSetText(stored);
        const CopiedSet::Separated copy = CopiedSet::separate(adopted, original);
        adopted = copy.text;
        QString kept = QStringLiteral("the copy starts without versions");
        if (copy.own > 0)
            kept = QStringLiteral("the copy keeps as its own the ") + QString::number(copy.own) +
                   (copy.own == 1 ? QStringLiteral(" version") : QStringLiteral(" versions")) +
                   QStringLiteral(" that set does not list");
        modGeneral::LogEvent(QStringLiteral("The backup set ") + name + QStringLiteral(" is a copy of \"") +
                             SetText::flattenValue(stored) +
                             QStringLiteral("\": the versions that set lists stay its own, and ") + kept);
        adopted = CopiedSetArchive::takeOwnPlaces(adopted, original.value_or(QString()), name, stored);
        *save = true;
        return adopted;
    }
    const QString from = QFileInfo(SetFileIO::setFilePath(stored)).path() + QLatin1Char('/') + stored;
    const QString to = QFileInfo(SetFileIO::setFilePath(name)).path() + QLatin1Char('/') + name;
    for (const QString& path : ownDataFiles(stored)) {
        const QString target = to + path.mid(from.size());
        if (!path.startsWith(from + QLatin1Char('.')) || QFileInfo::exists(target))
            continue;
        if (!QFile::rename(path, target))
            modGeneral::LogEvent(QStringLiteral("Could not take ") + path + QStringLiteral(" along to ") +
                                 target);
    }
    *save = true;
    return adopted;
}

QString setNameOf(const QString& fileName) {
    return fileName.left(fileName.size() - 4); // without ".tvx"
}

QStringList setFileNames() {
    return QDir(AppPaths::dataFolder())
        .entryList({QStringLiteral("*.tvx")}, QDir::Files | QDir::NoDotAndDotDot,
                   QDir::Name | QDir::IgnoreCase);
}

} // namespace

namespace SetLoader {

void TakeUpRenamedSets() {
    for (const QString& fileName : setFileNames()) {
        const QString name = setNameOf(fileName);
        if (!SetFileIO::isValidSetName(name))
            continue;
        const std::optional<QString> text = CopiedSet::readSetText(name);
        if (!text || text->isEmpty())
            continue;
        const QString stored = CopiedSet::storedName(*text);
        if (stored == name || stored.isEmpty() || !SetFileIO::isValidSetName(stored) ||
            QFileInfo::exists(SetFileIO::setFilePath(stored)))
            continue;
        try {
            bool save = false;
            QString renamed = adoptFileName(*text, name, &save);
            QString why;
            if (save && !modGeneral::SaveProject(name, renamed, &why))
                modGeneral::LogEvent(QStringLiteral("Could not save the backup set ") + name +
                                     QStringLiteral(" (") + why + QLatin1Char(')'));
        } catch (...) {
            // A text that cannot take its name is read as it is, and its load says why.
        }
    }
}

QString SetCarryingName(const QString& name) {
    for (const QString& fileName : setFileNames()) {
        const QString other = setNameOf(fileName);
        if (other.compare(name, Qt::CaseInsensitive) == 0)
            continue;
        const std::optional<QString> text = CopiedSet::readSetText(other);
        if (text && CopiedSet::storedName(*text).compare(name, Qt::CaseInsensitive) == 0)
            return other;
    }
    return {};
}

bool LoadBackup(MainWindowPort& frmMain, bool& bFromFile, QString& strBackupname) {
    QString name = strBackupname;
    if (!name.isEmpty()) {
        frmMain.SelectBackupSetByName(name);
    } else {
        const int selected = frmMain.selectedSetRow();
        if (selected < 0)
            throw VbError(91, QStringLiteral("No backup set is selected"));
        name = frmMain.setListRowText(selected);
        strBackupname = name;
    }
    const int rememberedRow = frmMain.selectedSetRow();

    frmMain.clearFilePane();
    frmMain.resetFilePaneFilterAndImages();

    ParsedSet parsed;
    QString text;
    bool save = false;
    try {
        const SetFileIO::ReadResult r = SetFileIO::readText(SetFileIO::setFilePath(name));
        if (!r.ok)
            throw VbError(r.errorNumber, r.error);
        text = r.text;
        if (text.isEmpty()) {
            markInvalid(frmMain, name);
            return false;
        }
        text = adoptFileName(modEncrypt::DecryptText(text), name, &save);
        parsed = ParseSetText(text, LoadedSet.ActiveDestination);
    } catch (const VbError&) {
        markInvalid(frmMain, name);
        throw;
    }

    LoadedSetText = text;
    LoadedSet = parsed.set;
    if (save) {
        QString why;
        if (!modGeneral::SaveProject(name, LoadedSetText, &why))
            modGeneral::LogEvent(QStringLiteral("Could not save the backup set ") + name +
                                 QStringLiteral(" (") + why + QLatin1Char(')'));
    }
    // A set whose runs came before the record of where they went: its destinations are
    // places its runs went to.
    QString noteWhy;
    if (!EarlierRunPlaces::noteAtFirstLoad(LoadedSet, parsed.versions, &noteWhy))
        modGeneral::LogEvent(QStringLiteral("Could not note a destination's runs in the data folder: ") +
                             noteWhy);
    frmMain.globalfiles = parsed.files;
    frmMain.globalexcludes = parsed.excludes;
    frmMain.globalVersions = parsed.versions;
    // A run that ended with its process between saving a version line and putting that
    // version's lists in place left them aside: they take their place before anything
    // reads them (or go, when the line was never saved).
    PendingVersionLists::settle(name, parsed.versions);

    const bool fromCache = bFromFile && fillPaneFromCache(frmMain, name);
    if (!fromCache) {
        for (const QString& entry : frmMain.globalfiles) {
            if (entry.isEmpty())
                continue;
            QString strFile = entry;
            frmMain.StickIconOntoListView(strFile);
        }
    }
    frmMain.refreshFilePane();

    const int row = frmMain.findSetRow(name);
    if (row >= 0) {
        if (LoadedSet.Schedule.Scheduler) {
            // A start date that the Windows program wrote month first is read as it was meant.
            QString scheduler =
                SetFileDates::schedulerSection(parsed.schedulerSection, SetFileDates::order(text));
            frmMain.setSetListCell(row, 3, frmMain.CalculateDate(scheduler));
        } else {
            frmMain.setSetListCell(row, 3, {});
        }
    }

    if (LoadedSet.UseTimeStamp && LoadedSet.TimeStamp.DeleteBackups == 1) {
        int keep = LoadedSet.TimeStamp.KeepVersions;
        int quantity = parsed.versionCount();
        if (quantity > keep) {
            const QString before = LoadedSetText;
            frmMain.SyncVersions(frmMain.globalVersions, keep, quantity, LoadedSetText);
            // Saving an unchanged text would only turn the .bak copy into the file itself.
            if (LoadedSetText != before)
                modGeneral::SaveProject(LoadedSet.ItemName, LoadedSetText);
        }
    }

    frmMain.setToolButtonEnabled(QStringLiteral("go"), true);
    frmMain.setToolButtonEnabled(QStringLiteral("delete"), true);
    frmMain.setToolButtonEnabled(QStringLiteral("settings"), true);
    frmMain.setToolButtonEnabled(QStringLiteral("restore"), LoadedSet.Ran);
    frmMain.showFilePane();
    frmMain.SyncButtons();
    LoadedSet.InvalidFile = false;
    if (!fromCache)
        frmMain.SaveFileListCache();
    if (rememberedRow >= 0 && rememberedRow < frmMain.setListRowCount())
        frmMain.selectSetRow(rememberedRow);
    return true;
}

bool LoadBackup(MainWindowPort& frmMain, const QString& name) {
    bool fromFile = false;
    QString strBackupname = name;
    return LoadBackup(frmMain, fromFile, strBackupname);
}

} // namespace SetLoader
