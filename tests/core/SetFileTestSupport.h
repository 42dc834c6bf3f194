#pragma once
// Small helpers shared by the set-file tests: fixtures, raw file bytes, a sample set and
// a real write failure (a file-size limit) to inject.
#include "core/BackupSet.h"
#include "core/Globals.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"

#include "FileSizeLimit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace SetFileTest {

inline QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(BREVANT_FIXTURES_DIR "/sets/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(AppPaths::dataFolder());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// The access bits of a file (0600 for rw by the owner only).
inline unsigned fileMode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 07777;
    return st.st_mode & 0777;
}

inline QString setPath(const QString& name) {
    return AppPaths::dataFolder() + "/" + name + ".tvx";
}

inline void putSet(const QString& name, const QByteArray& bytes) {
    writeBytes(setPath(name), bytes);
}

// The clock and version the golden new-set file was written with.
inline void fixGoldenClock() {
    Clock::setFixed(QDateTime(QDate(2024, 3, 14), QTime(10, 22, 31)));
    AppMajor = 3;
    AppMinor = 5;
    AppRevision = 0;
}

// The set of the golden file new-set.tvx (without passwords: their protected form is
// different on each write).
inline BackupSet goldenSet() {
    BackupSet s;
    s.ItemName = "Documents";
    s.Exclude = "*.tmp; *.bak";
    s.Include = "*.*";
    s.BackupType = 1;
    s.UseTimeStamp = true;
    s.TimeStamp.Accurancy = 1;
    s.TimeStamp.TimeStampFormat = "yyyy-mm-dd";
    s.TimeStamp.FormatIndex = 2;
    s.TimeStamp.DeleteBackups = 1;
    s.TimeStamp.KeepVersions = 3;
    s.Compression = 1;
    s.ProtectData = 1;
    s.ZIPName = "My Backup.zip";
    s.Incremental = true;
    s.Schedule.Scheduler = true;
    s.Schedule.StartDate = "01/03/2024";
    s.Schedule.StartTime = "22:30:00";
    s.Schedule.Repeat = true;
    s.Schedule.SAccurancy = 1;
    s.Schedule.Period = "mon,wed,fri";
    s.Schedule.RunOnEnd = true;
    s.DestCount = 4;
    s.RotationType = 1;
    s.Destinations[1].Type = 1;
    s.Destinations[1].LocalFolder = "/mnt/backup";
    s.Destinations[2].Type = 2;
    s.Destinations[2].FTPHost = "ftp.example.com";
    s.Destinations[2].FTPPort = "21";
    s.Destinations[2].FTPUser = "bob";
    s.Destinations[2].FTPFolder = "/backups";
    s.Destinations[2].FTPPassive = true;
    s.Destinations[3].Type = 3;
    s.Destinations[3].EmailID = "me@example.com";
    s.Destinations[3].Subject = "Weekly backup";
    s.Destinations[3].Body = "Attached";
    return s;
}

inline QStringList goldenFiles() {
    return {"/home/user/Documents", "/home/user/notes.txt"};
}

using ::FileSizeLimit;

} // namespace SetFileTest
