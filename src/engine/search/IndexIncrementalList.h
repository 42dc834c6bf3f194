#pragma once
#include "engine/search/clsFileInfo.h"

#include <QString>
#include <QStringList>

#include <vector>

// The second way of choosing the files of an incremental backup, which nothing in the
// program uses (runs choose through the .inc index): each listed file's last-write time
// is compared with the time recorded for it in an index kept beside the backups
// (ZIPName + ".ndx"), new and changed files are selected, and the updated index can be
// written back to a folder destination.
class IndexIncrementalList {
public:
    // What it needs of the loaded set.
    QString ZIPName;
    bool Incremental = false;
    int Destination = 0; // 0: a folder destination
    QString LocalFolder; // of the destination slot in use
    QString FTPFolder;   // of the destination slot in use
    QString tempFolder;  // the user's temporary folder

    // The rows of the hidden list: every local file, and whether it is to be backed up.
    struct Row {
        QString name;
        bool selected = false;
    };
    std::vector<Row> rows;
    clsFileInfo LocalFileList;
    clsFileInfo IndexFileList;
    // The list verifyLocalIndex checks against LocalFileList (nothing fills it).
    clsFileInfo VerifyFileList;
    QString IndexFilePath;

    // localFileSpec: full paths separated by CR LF.
    void IncrementalBackupList(const QString& localFileSpec);
    // Writes IndexFileList to the temporary folder and copies it to a folder destination.
    bool uploadIndex();
    // Why the last uploadIndex failed, with the system's reason.
    QString errorString() const { return error_; }
    bool getRemoteIndex();
    // Removes from VerifyFileList every entry whose name LocalFileList does not hold.
    void verifyLocalIndex();

    // The transfer type of a file: 1 (text) when its extension is one of TextExtensions,
    // else 2 (binary); the two swap when its name is one of SwappedNames. Nothing fills
    // either list, so every file is binary.
    static int setTransferType(const QString& FName);
    static clsFileInfo TextExtensions;
    static clsFileInfo SwappedNames;

    // Path pieces ("/" separates folders here).
    static QString fileDir(const QString& s);  // up to and including the last "/"
    static QString FileName(const QString& s); // after the last "/"
    static QString fileExt(const QString& s);  // lower case, after the name's last "."
    static QString addSlash(const QString& s, const QString& sl);

    // One index line: "name",#date# as the Windows program's sequential write put it.
    static QString indexLine(const QString& name, const QDateTime& date);
    static bool parseIndexLine(const QString& line, QString& name, QDateTime& date);

private:
    void getLocalFiles(const QString& spec);
    void selectAllFiles();
    QString indexFileName() const { return ZIPName + QStringLiteral(".ndx"); }
    QString ScanFolder;
    QString error_;
};
