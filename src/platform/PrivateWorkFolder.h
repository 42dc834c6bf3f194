#pragma once
#include "platform/OwnTemporaries.h"

#include <QString>

// A private work folder of a run or a restore: "<parent>/<prefix>-XXXXXX" (six letters or
// digits), made 0700 and recorded as this process's own temporary before it is made, and
// locked (flock on the folder itself) while this object lives. It is removed with
// everything in it when the object ends (or by remove()); a folder that outlives its
// process is taken away by the sweep of the program's own temporaries.
class PrivateWorkFolder {
public:
    // The name prefixes of the program's work folders: a run's (in the user's temporary
    // folder), a restore's (in the program's tmp folder), and the one an archive is built
    // in (beside the archive).
    static constexpr const char* kRunPrefix = "brevant-run";
    static constexpr const char* kRestorePrefix = "brevant-restore";
    static constexpr const char* kArchivePrefix = ".brevant-zip";

    PrivateWorkFolder() = default;
    ~PrivateWorkFolder();
    PrivateWorkFolder(const PrivateWorkFolder&) = delete;
    PrivateWorkFolder& operator=(const PrivateWorkFolder&) = delete;

    // Makes a new folder (removing the one this object held), making parent first when
    // it is missing; false with errorString().
    bool create(const QString& parent, const QString& prefix);
    void remove();

    bool isValid() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    QString errorString() const { return error_; }

private:
    QString path_;
    QString error_;
    OwnTemporaries::Entry entry_;
    int lockFd_ = -1;
};
