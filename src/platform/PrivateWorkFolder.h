#pragma once
#include <QString>
#include <QStringList>

// A private work folder of a run or a restore: "<parent>/<prefix>-XXXXXX", made 0700 by
// mkdtemp and locked (flock on the folder itself) for as long as this object lives. It is
// removed with everything in it when the object ends (or by remove()). A folder of this
// kind that no process holds any more was left by a crash: removeStale() takes it away.
class PrivateWorkFolder {
public:
    // The name prefixes of the program's work folders: a run's (in the user's temporary
    // folder) and a restore's (in the program's tmp folder).
    static constexpr const char* kRunPrefix = "brevant-run";
    static constexpr const char* kRestorePrefix = "brevant-restore";

    PrivateWorkFolder() = default;
    ~PrivateWorkFolder();
    PrivateWorkFolder(const PrivateWorkFolder&) = delete;
    PrivateWorkFolder& operator=(const PrivateWorkFolder&) = delete;

    // Makes a new folder (removing the one this object held); false with errorString().
    bool create(const QString& parent, const QString& prefix);
    void remove();

    bool isValid() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    QString errorString() const { return error_; }

    // Removes the folders "<parent>/<prefix>-XXXXXX" of this user that no live process
    // holds locked. Returns how many went.
    static int removeStale(const QString& parent, const QString& prefix);

private:
    QString path_;
    QString error_;
    int lockFd_ = -1;
};

// The temporary files the program's writers leave beside their target when the process
// dies before the rename, and their sweep. Only these exact name forms are ever touched,
// only regular files of this user, and never through a symbolic link.
namespace OwnTemporaries {

// ".<name>.<8 hex digits>.part": the file a ReplacingFile writes before it takes its name.
bool isReplacingTemporary(const QString& fileName);
// "<name>.XXXXXX" (six letters or digits): the temporary file a ZIP archive or a saved
// file is written to before it is renamed over <name>.
bool isTemporaryOf(const QString& fileName, const QString& targetName);

// Removes the ReplacingFile temporaries in folder and, with recursive, in every folder
// below it (links are not followed; the root and the home folder are never walked into).
// Returns how many went.
int removeReplacingTemporaries(const QString& folder, bool recursive);
// Removes, in folder, the temporaries of each of the named targets (both forms above).
int removeTemporariesOf(const QString& folder, const QStringList& targetNames);

} // namespace OwnTemporaries
