#pragma once
#include <QString>
#include <QStringList>

#include <ctime>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// What the destination in hand has delivered in this run while no version line names it:
// its version folder (the timestamp folder, or the destination's own folder without
// timestamps), whether this run made that folder, the files the run put there and the
// folders it made below it. A run that the user cancels, or that the end of the program
// cuts off, before the destination's version line is written takes them away again; a
// run that fails keeps them and says where they lie.
//
// Only what the run can show it made goes: a file it wrote (on a folder destination, still
// the very file it wrote), a folder it made once it is empty, and last the version folder,
// when this run made it and it is empty. Nothing goes from a folder that was there before
// the run, no file the run did not write (one the user put there meanwhile), nothing a
// version line names, and nothing reached through a link.
class UnlistedVersion {
public:
    struct FtpPlace {
        QString host;
        QString port;
        QString user;
        QString password; // clear
        QString folder;   // the destination's folder ("" for the log-in folder)
        bool passive = false;
    };

    // Nothing in hand (before the first destination and between destinations).
    void clear();
    // A folder destination delivering into `folder`; `made` when this run made it.
    void startFolder(const QString& folder, bool made);
    // An FTP destination delivering into `versionFolder` (relative to place.folder; ""
    // without timestamps).
    void startFtp(const FtpPlace& place, const QString& versionFolder);

    // A folder destination's delivery as it goes: a folder it made, or made sure of, below
    // the version folder, and a file it put into place (both absolute paths).
    void folderMade(const QString& path);
    void fileWritten(const QString& path);
    // An FTP destination's delivery as the upload steps tell it, relative to place.folder:
    // the folders they made and the files they uploaded, each by the names it may have,
    // one after another separated by a line break (the first found is the file).
    void ftpDelivered(const QStringList& foldersMade, const QStringList& filesWritten);

    bool wroteAnything() const;
    // Where the delivery went, as the user looks for it: the folder, or the server and the
    // folder there ("ftp://host/folder").
    QString where() const;
    // What the user is told of a delivery that stays: it lies in where(), and no version
    // lists it.
    QString keptNote() const;
    // Whether a version line names the version folder (a place without timestamp folders,
    // which every run writes into).
    bool namedBy(const QStringList& versionLines) const { return namedByALine(versionLines); }
    // What the user is told of a delivery into the place of a version the set lists: it
    // replaced earlier copies there; `named` when that version's restore names those files.
    QString replacedNote(bool named) const;

    // Takes away what this run delivered (see above); versionLines are the set's version
    // lines as they stand. An FTP destination is reached over a session of its own that
    // ends within budgetMs whatever the server does, letting no input of the user through;
    // strandedParts (relative to place.folder) are this run's part-written uploads, and
    // those it deletes are taken off that list. True when nothing of the version folder is
    // left. keptUnlisted: whether something the run delivered stays where no version line
    // names it (keptNote() says where).
    bool remove(const QStringList& versionLines, int budgetMs, QStringList* strandedParts = nullptr,
                bool* keptUnlisted = nullptr);
    // An FTP delivery into a version folder it made that fails: the folders it made there
    // go where they are empty (RMD alone, which a server refuses for a folder that holds
    // anything), deepest first, the version folder last, over a session of its own that
    // ends within budgetMs (or once `stop` holds). No file is deleted, and no folder the
    // delivery did not make is touched. True when the version folder is gone.
    bool removeEmptyFolders(int budgetMs, const std::function<bool()>& stop = {});
    // Whether this is an FTP delivery into a version folder it made.
    bool madeFtpVersionFolder() const { return kind_ == Kind::Ftp && made_; }
    const FtpPlace& ftpPlace() const { return place_; }

private:
    enum class Kind { None, Folder, Ftp };
    // A file as the run left it: a file put in its place later (even one that takes the
    // same inode number) differs in one of these.
    struct Written {
        QString path;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
    };

    static bool sameFile(const struct stat& now, const Written& file);
    bool namedByALine(const QStringList& versionLines) const;
    // Both answer whether the version folder is gone; filesLeft tells whether a file the
    // run wrote is still there.
    bool removeFromFolder(bool& filesLeft);
    bool removeFromServer(int budgetMs, QStringList* strandedParts, bool& filesLeft, bool filesToo = true,
                          const std::function<bool()>& stop = {});

    Kind kind_ = Kind::None;
    QString folder_; // folder: absolute; FTP: the version folder relative to place.folder
    bool made_ = false;
    dev_t dev_ = 0; // the version folder this run made
    ino_t ino_ = 0;
    std::vector<Written> files_;
    QStringList folders_; // folder: absolute; FTP: relative to place.folder
    QStringList ftpFiles_;
    FtpPlace place_;
};
