#pragma once
#include <QString>
#include <QStringList>

// The hidden files the FTP upload steps make on a server: each upload under its hidden
// name (".<name>.<16 hex>.part") and each earlier copy moved aside (".<name>.<16 hex>.prev").
// Each is written into this process's journal of temporaries before it is made, with the
// server, the user and the destination's folder, and leaves it once it is gone again (taken
// its name, put back, deleted). What a run leaves (the process killed, the power cut, a
// clean-up that could not reach the server) is taken up by the next run that reaches the
// same server, in this process or in a later one: an earlier copy goes back under its
// name when the server says the name is free, and is deleted when a whole copy holds it;
// a hidden upload is deleted, and then the folder the run made for it when it is empty; a
// name that an upload which did not end may have left part-written is deleted where it lies
// in a folder that run made (a new timestamp folder: no version holds it), and that folder
// once empty. A whole copy that stands for a name is looked for before anything under the
// name goes. Nothing else on the server is touched: only what a journal lists, and only
// names of that exact form or in a folder the run made. What the server can neither remove nor show gone over
// kRunsBeforeGivingUp runs is given up, and the log says so once.
namespace FtpLeftovers {

// A destination's server and folder, as its slot gives them.
struct Place {
    QString host;
    QString port; // the slot's port text ("" or not a number above 0: 21)
    QString user;
    QString folder; // the destination's folder ("" for the log-in folder)
};

// Upload: a hidden upload; Aside: an earlier copy moved aside; Direct: an upload under the
// file's own name is (or was) in flight, so that the name may hold only a part. A Direct
// line's hidden file is the whole new copy uploaded first under a hidden name, or the name
// itself when there is none.
enum class Kind { Upload, Aside, Direct };

// A path below a destination's folder with no empty, "." or ".." part: one that stays there.
bool plainRelative(const QString& path);

// How many runs that reached the server, and heard its answers, may fail to settle what a
// journal lists before it is given up (left where it is, no longer tried).
constexpr int kRunsBeforeGivingUp = 5;

// The hidden name of `name`'s leaf while it is uploaded (Upload) or kept aside (Aside):
// ".<leaf>.<token>.part" or ".prev", the leaf cut as ReplacingFile::temporaryName cuts it
// so that the whole stays within 255 bytes. `token`: 16 lower-case hex digits.
QString hiddenName(const QString& name, Kind kind, const QString& token);

// Records a hidden file before it is made. `hidden` and `name` (the name the file stands
// for) are relative to place.folder; `madeFolder`: the outermost folder of those that hold
// the hidden file which the run made itself ("" for none), removed once the hidden file is
// gone when nothing else is in it.
void made(const Place& place, Kind kind, const QString& hidden, const QString& name,
          const QString& madeFolder = {});
// The hidden file is gone (or no longer the program's to take care of).
void gone(const Place& place, const QString& hidden);

// The file is about to go up under its own name `name`: until nameSettled() the journal
// says that the name may hold a part. `whole`: a hidden upload already listed that holds
// the whole new copy ("" for none); it is then listed as standing for the name.
// `madeFolder`: the outermost folder holding the name that the run made itself ("" for
// none): a run that does not end leaves the part there for the next run to remove, and
// the folder once empty. `size`: the whole file's size (-1 unknown), by which a later
// clean-up knows a whole copy under the name.
void inFlight(const Place& place, const QString& name, const QString& whole, const QString& madeFolder = {},
              qint64 size = -1);
// The upload under `name` is over and the name holds a whole copy (or was not touched):
// a whole copy that stood for it is a plain hidden upload again.
void nameSettled(const Place& place, const QString& name);
// What is listed as in flight under a name in place.folder: each name, and after a line
// break the hidden whole copy ("" when there is none).
QStringList inFlightAt(const Place& place);
// Whether the file at `remote` on that server (a path as a version records it: below the
// log-in folder or from the root) is listed as possibly holding only a part. A line names
// one file: the same path, both below the log-in folder or both from the root. Where the
// destination's folder was given the other way when the version was made, the log-in
// folder is not known here: a path from the root counts as the file when it ends, at a
// folder, with the path below the log-in folder.
bool mayHoldPart(const Place& server, const QString& remote);

// A run begins: a leftover counts at most one try per run, however many destinations of
// the run reach its server.
void beginRun();
// This run, told apart from every other run of this and other processes.
QString runToken();
// What was given up since the last call, one note each.
QStringList takeGivenUp();

// Whether anything is listed for that server and user, the journals of processes that
// ended included (they are taken into this process's journal).
bool pending(const Place& place);

// Puts back and removes what is listed for that server and user, over a session of its
// own that ends within budgetMs. Returns the first folder part (below each leftover's own
// destination folder) of what is still there, for the destination's folder: a version
// folder holding them is no new version's folder. Each step is logged.
QStringList cleanUp(const Place& place, const QString& password, bool passive, int budgetMs);

// Whether `leaf` is a name hiddenName() gives `name` (with some token).
bool isHiddenNameOf(const QString& leaf, const QString& name, Kind kind);

// Whether `hidden` (relative to a destination's folder) is a hidden file of `kind` that the
// program makes for `name` inside that folder: both paths below it, with no "." or ".."
// part, in the same folder, and the leaf of `hidden` a name hiddenName() gives `name`'s.
// Nothing else that a line of the program's own files names is ever deleted on a server.
bool isOwnHidden(const QString& hidden, Kind kind, const QString& name);
// The same where the name it stands for is not known: the name its leaf keeps of it.
bool isOwnHidden(const QString& hidden, Kind kind);

} // namespace FtpLeftovers
