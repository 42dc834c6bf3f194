#pragma once
#include "engine/search/FileChange.h"

#include <QHash>
#include <QString>

#include <optional>

// The size and times of each file whose times both lay after the start of the run that
// took it (a camera card or a stick from a machine whose clock was ahead: on FAT and exFAT
// the change time is the modification time), as that run saw it. Such times tell nothing
// of when the file changed; a later run takes the file again for a copy of that run only
// when its size or times differ from these. Kept as data/<set name>.ahead, one line a file
// and run; a set that never met such a file has none. A note that cannot be read is not
// there: the file is then judged by its times, and taken again.
//
// A destination without a place of its own (an e-mail) gets what changed since the set's
// last run time: what the run that set that time saw of such files is noted under
// kLastRun, and a file it saw so is new by the last run time only when it differs.
class AheadStates {
public:
    static inline const QString kLastRun = QStringLiteral("@last");

    static QString path(const QString& setName);
    static AheadStates load(const QString& setName);

    // What `run` saw of `file` when it took it; none when it noted nothing of it.
    std::optional<FileChange::Stamp> seenBy(const QString& run, const QString& file) const;

    // Notes what `run` saw of the files it took whose times both lay after its start, and
    // lets go of the notes of runs that no list of the set names any more (their copies are
    // gone). False with `error` set when the notes could not be written.
    static bool note(const QString& setName, const QString& run,
                     const QHash<QString, FileChange::Stamp>& seen, QString* error);
    // Notes what the run whose start became the set's last run time saw of its files
    // dated ahead, in place of the notes of the run before it.
    static bool noteLastRun(const QString& setName, const QHash<QString, FileChange::Stamp>& seen,
                            QString* error);

private:
    bool save(const QString& setName, QString* error) const;

    QHash<QString, QHash<QString, FileChange::Stamp>> runs_; // run -> file -> stamp
};
