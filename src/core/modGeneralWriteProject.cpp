#include "core/modGeneralWriteProject.h"

#include "core/Globals.h"
#include "core/SecretStore.h"
#include "core/SetFileIO.h"
#include "core/UnsavedStatus.h"
#include "core/VbError.h"
#include "core/modEncryptText.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "core/modGeneralSetText.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

class TextBuilder {
public:
    void line(const QString& text) {
        out_ += text;
        out_ += kCrLf;
    }
    void key(const char* name, const QString& value) {
        line(QLatin1String(name) + QLatin1Char('=') + SetText::flattenValue(value));
    }
    void number(const char* name, int value) { key(name, QString::number(value)); }
    void flag(const char* name, bool value) { number(name, value ? -1 : 0); }
    void trueFalse(const char* name, bool value) {
        key(name, value ? QStringLiteral("True") : QStringLiteral("False"));
    }
    QString text() const { return out_; }

private:
    QString out_;
};

QString storedPassword(const QString& clear) {
    return SecretStore::protect(clear);
}

} // namespace

namespace modGeneral {

QString BuildProjectText(const BackupSet& set, const QStringList& files) {
    if (set.DestCount < 0 || set.DestCount > kMaxDestinations)
        throw VbError(9, QStringLiteral("Subscript out of range: a set holds at most %1 destinations, not %2")
                             .arg(kMaxDestinations)
                             .arg(set.DestCount));
    for (const QString& path : files)
        if (path.contains('\r') || path.contains('\n') || SetText::isTagLine(path))
            throw VbError(5, QStringLiteral("Invalid procedure call or argument: the path \"%1\" %2")
                                 .arg(SetText::flattenValue(path),
                                      SetText::isTagLine(path) ? QStringLiteral("reads as a section tag")
                                                               : QStringLiteral("holds a line break")));

    TextBuilder b;
    b.line(QStringLiteral("<STATS>"));
    b.key("CreationTime", DateFormat::dateTime(Clock::now()));
    b.key("LastRunTime", {});
    b.number("ItemType", set.ItemType);
    b.key("Ran", QStringLiteral("0"));
    b.number("ArchiveCount", set.ArchiveCount);
    b.key("Status", QStringLiteral("Never ran"));
    b.key("CurrentDestination", QStringLiteral("1"));
    b.line(QStringLiteral("</STATS>"));
    b.line({});

    b.line(QStringLiteral("<GENERAL>"));
    b.key("AppVersion", QStringLiteral("%1.%2.%3").arg(AppMajor).arg(AppMinor).arg(AppRevision));
    b.key("ItemName", set.ItemName);
    b.number("ItemType", set.ItemType);
    b.key("Exclude", set.Exclude);
    b.key("Include", set.Include);
    b.flag("ExcludeFolders", set.ExcludeFolders);
    b.number("Destination", set.Destination);
    b.key("LastFolder", set.LastFolder);
    b.number("BackupType", set.BackupType);
    b.flag("UseTimeStamp", set.UseTimeStamp);
    b.number("Compression", set.Compression);
    b.number("ProtectData", set.ProtectData);
    b.key("BFPassword", storedPassword(set.BFPassword));
    b.key("ZIPName", set.ZIPName);
    b.key("Quality", set.Quality);
    b.trueFalse("Incremental", set.Incremental);
    b.flag("Scheduler", set.Schedule.Scheduler);
    b.number("DestCount", set.DestCount);
    b.number("RotationType", set.RotationType);
    b.line(QStringLiteral("</GENERAL>"));
    b.line({});

    b.line(QStringLiteral("<TIMESTAMP>"));
    b.number("Accurancy", set.TimeStamp.Accurancy);
    b.key("TimeStampFormat", set.TimeStamp.TimeStampFormat);
    b.number("FormatIndex", set.TimeStamp.FormatIndex);
    b.number("DeleteBackups", set.TimeStamp.DeleteBackups);
    b.number("KeepVersions", set.TimeStamp.KeepVersions);
    b.line(QStringLiteral("</TIMESTAMP>"));
    b.line({});

    b.line(QStringLiteral("<SCHEDULER>"));
    b.key("StartDate", set.Schedule.StartDate);
    b.key("StartTime", set.Schedule.StartTime);
    b.flag("Repeat", set.Schedule.Repeat);
    b.number("SAccurancy", set.Schedule.SAccurancy);
    b.key("Period", set.Schedule.Period);
    b.flag("RunOnStart", set.Schedule.RunOnStart);
    b.flag("RunOnEnd", set.Schedule.RunOnEnd);
    b.line(QStringLiteral("</SCHEDULER>"));
    b.line({});

    b.line(QStringLiteral("<FILES>"));
    for (const QString& path : files)
        b.line(path);
    b.line(QStringLiteral("</FILES>"));
    b.line({});

    b.line(QStringLiteral("<VERSIONS>"));
    b.line(QStringLiteral("</VERSIONS>"));

    for (int n = 1; n <= set.DestCount; ++n) {
        const DestinationSlot& slot = set.Destinations[static_cast<size_t>(n)];
        b.line({});
        b.line(QStringLiteral("<DEST%1>").arg(n));
        switch (slot.Type) {
        case 1:
            b.key("Type", QStringLiteral("1"));
            b.key("LocalFolder", slot.LocalFolder);
            break;
        case 2:
            b.key("Type", QStringLiteral("2"));
            b.key("FTPHost", slot.FTPHost);
            b.key("FTPPort", slot.FTPPort);
            b.key("FTPUser", slot.FTPUser);
            b.key("FTPPass", storedPassword(slot.FTPPass));
            b.key("FTPFolder", slot.FTPFolder);
            b.trueFalse("FTPPassive", slot.FTPPassive);
            break;
        case 3:
            b.key("Type", QStringLiteral("3"));
            b.key("EmailID", slot.EmailID);
            b.key("Subject", slot.Subject);
            b.key("Body", slot.Body);
            break;
        default:
            break;
        }
        b.line(QStringLiteral("</DEST%1>").arg(n));
    }
    return b.text();
}

bool WriteProject(const BackupSet& set, const QStringList& files) {
    try {
        const QString path = SetFileIO::setFilePath(set.ItemName);
        const QString text = BuildProjectText(set, files);
        QString why;
        if (!SetFileIO::writeAtomically(
                path, SetFileIO::encodeSetText(modEncrypt::EncryptText(text) + kCrLf, false), &why))
            throw VbError(75, QStringLiteral("The set file could not be written: ") + why);
        UnsavedStatus::drop(set.ItemName); // the file holds what is true of the set again
        return true;
    } catch (...) {
        const QString why = SetText::currentExceptionText();
        modErrHandler::ErrorInCaught(QStringLiteral("modGeneral.WriteProject"));
        modGeneral::LogEvent(QStringLiteral("Writing the backup set ") + set.ItemName +
                             QStringLiteral(" failed: ") + why);
        return false;
    }
}

bool WriteProject(const QStringList& files) {
    return WriteProject(NewSet, files);
}

} // namespace modGeneral
