#pragma once
#include <QString>
#include <QStringList>

// The lists of a new version in a place whose lists are those of a version the set already
// lists (a folder or server folder without timestamp folders): the run writes them under
// names of their own, keeps a note naming the version line they belong to, saves the set
// file with that line, and only then gives the lists the place's names (VersionFileList).
// A process that ends at any point leaves the place's lists those of the line the set file
// holds: before the line is saved, the earlier version's; once it is, the new lists, which
// settle() puts in place when the note's process has ended.
//
// The files, in the data folder, all of one token: <set name>.<token>.vpending (the note:
// the place and the version line; the run holds it locked while it lives),
// <set name>.<token>.vheld and .vset (the lists), <set name>.<token>.vready (what the lists
// are, written once they are whole: a note without it never had its line saved).
class PendingVersionLists {
public:
    PendingVersionLists() = default;
    ~PendingVersionLists() { discard(); }
    PendingVersionLists(const PendingVersionLists&) = delete;
    PendingVersionLists& operator=(const PendingVersionLists&) = delete;

    // Keeps the note for the version of `versionLine` at `location`. False with `why` when
    // it cannot be kept.
    bool begin(const QString& setName, const QString& location, const QString& versionLine,
               QString* why = nullptr);
    bool active() const { return fd_ >= 0; }

    // Where the lists are written meanwhile: the list of what the place holds, and the
    // set's list of the version.
    QString heldPath() const;
    QString setListPath() const;

    // The lists are whole: `held` whether heldPath() holds the list of what the place
    // holds (else the place keeps its list as it is), `setList` whether setListPath() holds
    // the version's set list (else the place has none: a full run's version, or one whose
    // set list could not be kept). False with `why` when it cannot be recorded.
    bool ready(bool held, bool setList, QString* why = nullptr);

    // The set file holds the line: the lists take the place's names. False with `why` when
    // they could not: the note stays, and settle() puts them in place later.
    bool commit(QString* why = nullptr);
    // The line was not saved: the lists and the note go.
    void discard();

    // Puts in place, or removes, what the runs of the set that ended with their process
    // left pending, given the set's version lines as the set file holds them. Notes that
    // a live process holds are left to it.
    static void settle(const QString& setName, const QStringList& versionLines);

private:
    int fd_ = -1;
    QString setName_;
    QString token_;
    QString location_;
    QString line_;
    bool readyWritten_ = false;
};
