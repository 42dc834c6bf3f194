#pragma once
#include <QString>
#include <QStringList>

#include <vector>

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
//
// On an FTP server the mark names the server, the user, the destination's folder and the
// version folder below it, with each folder the run made there (the server made it anew);
// it is written once the run has made the version folder, and grows as it makes more. A
// later run of the set that reaches that destination takes it up over a session of its own
// (FtpDeliveryMarks): the folders the dead run made go where they are empty, and a version
// folder that stays is named.
class DeliveryMarker {
public:
    // An FTP destination's version folder and the folders the run made for it, relative to
    // the destination's folder.
    struct FtpFolder {
        QString host;
        QString port;
        QString user;
        QString folder; // the destination's folder ("" for the log-in folder)
        QString versionFolder;
        QStringList made;
    };

    // A mark of an FTP version folder that no process holds, held by its taker while it
    // lives; drop() removes it once it is taken up.
    class Left {
    public:
        Left() = default;
        ~Left();
        Left(Left&& other) noexcept;
        Left& operator=(Left&& other) noexcept;
        Left(const Left&) = delete;
        Left& operator=(const Left&) = delete;
        void drop();

        FtpFolder where;

    private:
        friend class DeliveryMarker;
        int fd_ = -1;
        QString path_;
    };

    DeliveryMarker() = default;
    ~DeliveryMarker() { end(); }
    DeliveryMarker(const DeliveryMarker&) = delete;
    DeliveryMarker& operator=(const DeliveryMarker&) = delete;

    // Marks `folder` (absolute) as delivered into by a run of the set. False with `why`
    // when the mark cannot be kept (the run goes on without it).
    bool begin(const QString& setName, const QString& folder, QString* why = nullptr);
    // Marks an FTP version folder the run made.
    bool begin(const QString& setName, const FtpFolder& where, QString* why = nullptr);
    // Adds a folder the run made below it to the mark of an FTP version folder (written at
    // its end: a line cut short by the end of the process names nothing).
    bool addMade(const QString& folder, QString* why = nullptr);
    bool holdsFtpMark() const { return fd_ >= 0 && ftp_; }
    // The destination has ended: the mark goes.
    void end();

    // Takes up the marks of the set that no process holds (see above), given the set's
    // version lines as they stand. Returns one note for each folder that stays unlisted.
    static QStringList takeUp(const QString& setName, const QStringList& versionLines);
    // The marks of FTP version folders of the set that no process holds (a mark that cannot
    // be read goes).
    static std::vector<Left> leftOnServers(const QString& setName);

    // The note for such a folder.
    static QString leftNote(const QString& folder);

private:
    bool hold(const QString& setName, const QByteArray& text, bool ftp, QString* why);

    int fd_ = -1;
    bool ftp_ = false;
    QString path_;
};
