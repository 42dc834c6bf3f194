#pragma once
#include <QString>
#include <QStringList>

class frmRestoringLogic;

// One restore run in the restore window (frmRestoringLogic::RestoreBackup). It reads the
// restore list, fetches each stored object (or the set's one archive) from the version's
// folder or FTP server into the program's tmp folder, decrypts and unpacks it there, and
// places each file at its target, asking before it replaces an existing file. Every
// failing step is reported in the closing summary and the run goes on with the next file.
class RestoreRunner {
public:
    explicit RestoreRunner(frmRestoringLogic& window);
    void run();

private:
    enum class Step { End, Cancel };
    // GivenUp: never arrived (listed as not found); Failed: reported with its reason.
    enum class Fetch { Fetched, GivenUp, Failed, Cancelled };
    struct Paths {
        QString relative; // empty: the entry is no path here
        QString stored;
        QString staging;
        QString target;
    };

    bool cancelPending() const;
    void status(const QString& text, bool pump);
    void fail(const QString& what, const QString& why);
    bool readRestoreList();
    Paths pathsFor(const QString& entry, bool perFileArchive) const;
    bool targetFolderUsable(const QString& entry);
    bool storedExists(const QString& stored) const;
    bool copyStored(const QString& stored, const QString& staging);
    bool decrypt(QString& staging, QString* target, const QString& what);
    bool unpack(const QString& archive, bool perFile, const QString& what);
    Step perFileRoad();
    Step singleArchiveRoad();
    // Puts the staging file at the target (asking before it replaces a file); false when
    // the user cancelled at the replace prompt.
    bool place(const QString& staging, const QString& target, const QString& label);
    void setUpClient();
    Fetch fetch(const QString& remote, const QString& local, bool perFile);
    void releaseClient();
    void resetTmp();
    void cancelExit();
    void end();

    frmRestoringLogic& w_;
    QStringList entries_;
    QStringList notRestored_; // stored paths not found or not fetched
    QStringList failed_;      // files that failed later, with the reason
    int mode_ = -1;
    bool encrypted_ = false;
    bool ftp_ = false;
    bool previousLocation_ = true;
    QString password_;
    QString versionFolder_;
    QString targetFolder_;
    QString tmp_;
};
