#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <vector>

// The record of the temporaries this process makes: the hidden files its writers fill
// before they take their names, its work folders, the plain archive of a set that
// encrypts it. Each temporary is written into a journal of this process's own, in the
// program's data folder, before it is made; the process holds its journal locked (flock)
// for as long as it lives. A journal that nobody holds any more was left by a process that
// ended without cleaning up: the sweep removes what it lists, and then the journal
// (keeping the lines whose folder is not there yet).
//
// Nothing else is ever removed by a sweep: not a file that merely carries the name of a
// temporary, and not a temporary of a process that still runs (another instance of the
// program, whether it keeps its journal in this data folder or in another one).
namespace OwnTemporaries {

enum class Kind : char {
    File = 'F',   // a file
    Folder = 'D', // a folder, removed with everything in it
    Remote = 'R', // something on another machine, described by its owner's text: the
                  // sweep removes nothing for it and keeps its line until adoptRemote()
                  // hands it to a live process
};

namespace detail {
class Journal;
}

// One temporary's line in this process's journal. The line leaves the journal with
// release(), or when the entry ends.
class Entry {
public:
    Entry() = default;
    ~Entry() { release(); }
    Entry(Entry&& other) noexcept;
    Entry& operator=(Entry&& other) noexcept;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // The temporary is gone: renamed into place, removed, or never made.
    void release();
    // The temporary could not be removed: its line stays for the sweep that follows the
    // end of this process.
    void leaveForSweep();
    bool recorded() const { return journal_ != nullptr; }

private:
    friend Entry record(Kind kind, const QString& path);
    std::shared_ptr<detail::Journal> journal_;
    quint64 id_ = 0;
};

// Writes the temporary's path into this process's journal (its folder with links
// resolved; a Remote temporary's text as it is): call it before the temporary is made. When no journal can be
// kept (the data folder cannot be written), nothing is recorded, and a temporary that outlives this process
// stays where it is. Safe on any thread.
Entry record(Kind kind, const QString& path);

// Where the journals of the program folder in use are: "<data folder>/temporaries".
QString journalFolder();

// The journal of this process in the program folder in use ("" when none is kept yet).
QString currentJournal();

// Removes what the journals in `folder` that no live process holds list, then those
// journals. Only files and folders of this user are removed, and never through a link:
// a line is followed from the root one part at a time, and one that passes a link, or
// holds a "." or ".." part, removes nothing. Only what has the form of the program's own
// temporaries is removed: a file under a hidden name of the writers' form, a work folder
// under its name right where the program makes that kind of work folder (in the program's
// tmp folder, the user's temporary folder, or a run's work folder); any other line removes
// nothing and goes, its path added to *dropped. A file line whose folder is not there (on a
// disk that is not connected) stays in its journal for a later sweep, like a Remote line; a
// work folder whose holder is gone went with the work folder that held it. Returns how many temporaries went.
// Safe on any thread.
int sweep(const QString& folder, QStringList* dropped = nullptr);

// Takes the Remote lines of the journals in `folder` that no live process holds into this
// process's journal, each with its entry, and leaves them out of those journals (a journal
// left with no line goes). Safe on any thread.
struct Adopted {
    QString text;
    Entry entry;
};
std::vector<Adopted> adoptRemote(const QString& folder);

// Removes path and, for a folder, everything in it; links are removed as links, never
// followed. True when nothing is left.
bool removeTree(const QString& path);

} // namespace OwnTemporaries
