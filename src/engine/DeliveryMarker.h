#pragma once
#include <QString>
#include <QStringList>

// A run's mark of the version folder it made and delivers into, kept in the data folder
// while the destination lasts: data/<set name>.<16 hex>.delivering, naming the folder. The
// run holds it locked (flock) while it lives and removes it once the destination has ended
// (its version line saved, or what it delivered taken back or named).
//
// A mark that no process holds was left by a run that ended with its process (killed,
// crashed, the power cut) between making its version folder and saving its version line.
// The next run of the set takes it up: a folder no version line names is named where the
// user looks, and kept with what is in it (nothing shows which of its files the dead run
// wrote), or removed when it is empty; the lists the dead run kept for it in the data
// folder, which no version names, go. A folder that a version line names is the set's:
// only the mark goes. A mark whose folder's destination is not there (its disk not
// connected) waits, with those lists, for a later run that finds it there.
class DeliveryMarker {
public:
    DeliveryMarker() = default;
    ~DeliveryMarker() { end(); }
    DeliveryMarker(const DeliveryMarker&) = delete;
    DeliveryMarker& operator=(const DeliveryMarker&) = delete;

    // Marks `folder` (absolute) as delivered into by a run of the set. False with `why`
    // when the mark cannot be kept (the run goes on without it).
    bool begin(const QString& setName, const QString& folder, QString* why = nullptr);
    // The destination has ended: the mark goes.
    void end();

    // Takes up the marks of the set that no process holds (see above), given the set's
    // version lines as they stand. Returns one note for each folder that stays unlisted.
    static QStringList takeUp(const QString& setName, const QStringList& versionLines);

    // The note for such a folder.
    static QString leftNote(const QString& folder);

private:
    int fd_ = -1;
    QString path_;
};
