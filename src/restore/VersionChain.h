#pragma once
#include "core/RestoreHandOver.h"

#include <QList>
#include <QString>
#include <QStringList>

// An incremental version stands for the set as it was at its run: that run kept the set's
// list of the time, each file with the version that holds its copy of that time
// (VersionSources), and each file of it comes back from that version. Versions of full
// runs, and versions made before that list was kept, stand for what they hold.
namespace VersionChain {

struct Part {
    RestoreHandOver version; // where these files come from, with the chosen target folder
    QString unreadable;      // why that version cannot be read here ("" when it can)
    QStringList entries;
};
struct Plan {
    // The chosen version first (it may hold none of the files), then older versions.
    QList<Part> parts;
    // Files whose copy of that time no version holds any longer (pruned since).
    QStringList unavailable;
    // Files whose copy of that time a later run was writing over in its place (a run that
    // failed or was killed there, and left no version of its own).
    QStringList writtenOver;
};

// Where each entry of a restore of `chosen` comes from: for an incremental version the
// version its list names for the file; for a file whose version is not known there, the
// newest version up to the chosen one whose list names it (a list an earlier release kept,
// which may name more than its version holds, is taken only when no exact list names it).
// Any other version is restored alone, with every entry.
Plan plan(const RestoreHandOver& chosen, const QStringList& entries);

} // namespace VersionChain
