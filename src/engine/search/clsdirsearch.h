#pragma once
#include "engine/search/IncludeMask.h"

#include <QString>

#include <functional>
#include <set>
#include <sys/types.h>
#include <utility>
#include <vector>

// One file that the folder search found, with what the incremental filter needs of it.
struct FoundFile {
    QString path;         // the searched folder as given, "/" and the path below it
    qint64 size = 0;      // bytes
    qint64 modifiedS = 0; // last write, seconds since the epoch
    qint32 modifiedNs = 0;
    qint64 changedS = 0; // last status change (a new, copied or moved file has it new)
    qint32 changedNs = 0;
};

// Finds the files of one folder tree that match a list of name masks. Depth first: the
// files of a folder (mask by mask, each file once, at its first matching mask), then each
// subfolder in turn. Names are taken in a fixed order (without regard to ASCII case, then
// byte order), so the same tree gives the same list every time.
//
// Only regular files are found. Symbolic links are neither found nor followed (the
// searched folder itself may be one), so a search never leaves its tree or loops; other
// special files (pipes, sockets, devices) are passed over. What is passed over and what
// cannot be read is told through onSkipped, never dropped silently. Names that are not
// valid UTF-8 or hold a line break cannot stand in a file list: such a folder is passed
// over with all it holds, such a file when a mask would take it; onSkipped shows such a
// name with each byte that is not UTF-8 (and each control character) as \xNN.
class clsdirsearch {
public:
    // Starts a search of the folder path for the masks in search, separated by "|" (empty
    // masks are kept and match nothing). Returns when the tree has been searched or the
    // search was cancelled.
    void findfiles(const QString& path, const QString& search);

    // The files of the last search, in the order found.
    const std::vector<FoundFile>& filesfound() const { return found_; }
    std::vector<FoundFile> takeFilesFound() { return std::move(found_); }

    // Ends the search at its next check.
    void Cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }

    // While true the search waits at its next check, letting events through.
    bool pause = false;
    // When false only the given folder itself is searched.
    bool searchinsubfolders = true;

    // Hooks of the run. All optional.
    std::function<bool()> cancelRequested;                // the run's CancelRequested
    std::function<void()> pump;                           // let events through
    std::function<void(const QString& text)> onStatus;    // "[Indexing Files]" + CR LF + entry
    std::function<void(const QString& folder)> searching; // a folder is entered ("/" at its end)
    // An entry not taken. passedOver: it holds the user's data that the backup leaves out
    // (a folder or a file the masks take, whose name cannot stand in a list or which cannot
    // be read), as against what is never backed up (links, special files, a folder met twice,
    // one that is gone).
    std::function<void(const QString& path, const QString& why, bool passedOver)> onSkipped;

    // Folders that are never searched and files that are never found, known by device and
    // inode whatever path leads to them (the program's own output); each one met is told
    // through onLeftOut. The folder a search starts at is searched whatever it is.
    std::set<std::pair<dev_t, ino_t>> leaveOut;
    std::set<std::pair<dev_t, ino_t>> leaveOutFiles;
    std::function<void(const QString& path)> onLeftOut; // a folder with "/" at its end

private:
    bool shouldStop();

    std::vector<FoundFile> found_;
    std::vector<IncludeMask> masks_;
    bool cancelled_ = false;
    qint64 lastPumpMs_ = 0;
    qint64 lastStatusMs_ = 0;
    quint32 ticks_ = 0;
    QString current_; // the entry the status box shows next
};
