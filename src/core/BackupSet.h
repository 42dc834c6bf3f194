#pragma once
#include "core/VersionRecord.h"

#include <QString>

#include <array>

// The in-memory record of one backup set and the process-wide instances that the wizard,
// the loader, the runs, the restore and the editors share.
//
// Integer fields hold 16-bit values (the loader refuses anything outside -32768..32767);
// Boolean fields are written to the set file as "-1"/"0", except Incremental and
// FTPPassive, which are written as "True"/"False".

// One destination slot of a set: 1 folder, 2 FTP server, 3 e-mail address, 0 empty.
struct DestinationSlot {
    int Type = 0;
    QString LocalFolder;
    QString FTPHost;
    QString FTPPort; // text, such as "21"
    QString FTPUser;
    QString FTPPass; // the clear password (stored protected in the file)
    // The stored form of a password this computer cannot open (its key file is missing or
    // another one); FTPPass is then empty. Empty when the password was read.
    QString FTPPassLocked;
    QString FTPFolder;
    bool FTPPassive = false;
    QString EmailID; // the recipient address
    QString Subject;
    QString Body;

    bool operator==(const DestinationSlot&) const = default;
};

// The destination a run works on, filled by the run from a slot, with its timestamp
// folder already appended to its folders. Never read from or written to the set file.
struct RunDestination {
    int Type = 0;
    QString LocalFolder;
    QString FTPHost;
    QString FTPUser;
    QString FTPPass; // clear
    QString FTPFolder;
    QString FTPPort;

    bool operator==(const RunDestination&) const = default;
};

// The <TIMESTAMP> group.
struct TimeStampSettings {
    int Accurancy = 0; // 0 month, 1 day, 2 hour, 3 minute
    QString TimeStampFormat;
    int FormatIndex = 0;
    int DeleteBackups = 0; // 1 = delete versions beyond KeepVersions
    int KeepVersions = 0;
    int KeepQuantity = 0;        // editor only; not in the file
    int KeepPeriodAccurancy = 0; // editor only; not in the file

    bool operator==(const TimeStampSettings&) const = default;
};

// The <SCHEDULER> group.
struct SchedulerSettings {
    bool Scheduler = false; // the schedule is on
    QString StartDate;
    QString StartTime; // "hh:mm:ss"
    bool Repeat = false;
    int SAccurancy = 0; // 0 daily, 1 chosen weekdays, 2 chosen days of the month
    QString Period;     // "mon,tue" or "1,15"
    bool RunOnStart = false;
    bool RunOnEnd = false;

    bool operator==(const SchedulerSettings&) const = default;
};

constexpr int kMaxDestinations = 30;

struct BackupSet {
    QString ItemName; // also the set file's name
    int ItemType = 0;
    QString Exclude; // patterns separated by ";"
    QString Include;
    bool ExcludeFolders = false;
    int Destination = 0;
    QString LastFolder;
    int Notify = 0;      // not in the file
    QString NotifyEmail; // not in the file
    RunDestination ActiveDestination;
    int BackupType = 0; // 0 full, 1 incremental
    bool UseTimeStamp = false;
    TimeStampSettings TimeStamp;
    int Compression = 0; // 0 copies, 1 one ZIP archive, 2 one archive per file
    int ProtectData = 0; // 1 = encrypt into .bf containers
    QString BFPassword;  // clear in memory
    // As DestinationSlot::FTPPassLocked, for BFPassword.
    QString BFPasswordLocked;
    QString ZIPName;
    QString Quality;
    bool Ran = false;
    int ArchiveCount = 0;
    bool InvalidFile = false; // the set file could not be loaded
    SchedulerSettings Schedule;
    bool Incremental = false;
    // Slots 0..30; slot 0 is never used, slots 1..DestCount hold the set's destinations.
    std::array<DestinationSlot, kMaxDestinations + 1> Destinations{};
    int DestCount = 0;
    int RotationType = 1; // 1 one destination per run, 2 every destination every run
    int CurrentDestination = 1;

    bool operator==(const BackupSet&) const = default;
};

// The set's FTP destination on that server (host compared without case), port (an empty
// port is 21) and user whose password could be read on this computer, or nullptr. It
// stands in for a version line whose own stored password cannot be read.
const DestinationSlot* ftpSlotWithPassword(const BackupSet& set, const QString& host, int port,
                                           const QString& user);

// The set that the new-set wizard fills and WriteProject writes.
extern BackupSet NewSet;
// The set the loader filled; runs, restores, the set editor and the mail transport read it.
extern BackupSet LoadedSet;
// The whole text of the loaded set file, edited in place and saved back.
extern QString LoadedSetText;
