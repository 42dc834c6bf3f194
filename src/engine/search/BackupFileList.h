#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

class ReplacingFile;

// The line format of a run's file lists (work lists, .lst, .inctemp, .inc): one entry per
// line, each ended by CR LF, written as UTF-8 (read as UTF-8, or Windows-1252 when a line
// is not valid UTF-8). A line "DIR=" + folder sets the current folder; a line that begins
// with "[DIR]" (any case) is that folder followed by the rest of the line; any other
// non-empty line is a path in full; an empty line or a single blank is no entry.
//
// "[DIR]" stands for the folder only at the start of a line: a file name here may hold
// the text "[DIR]" itself, and a folder's text can occur again further down its own tree.
namespace BackupFileList {

const QString kFolderTag = QStringLiteral("DIR=");
const QString kDirTag = QStringLiteral("[DIR]");

// A folder line: longer than four characters and beginning with exactly "DIR=".
bool isFolderLine(const QString& line);
bool isBlankLine(const QString& line); // "" or " "
// The line with a leading "[DIR]" (any case) replaced by folder.
QString resolve(const QString& line, const QString& folder);
// The line for path under folder: "[DIR]" + the rest when path begins with folder, else path.
QString entryLine(const QString& path, const QString& folder);
// The folder an entry is listed under in an incremental list: the path less its last
// "/"-part, or "/" for a file at the top of the file system.
QString parentFolder(const QString& path);

// Reads a list line by line; a missing file reads as an empty list.
class Reader {
public:
    explicit Reader(const QString& path);
    bool isOpen() const { return file_.isOpen(); }

    enum class Kind { Folder, File, Blank };
    struct Line {
        Kind kind = Kind::Blank;
        QString text; // the line as it stands
        QString path; // Folder: the new current folder; File: the resolved path
    };
    // The next line; false at the end of the list or when it cannot be read.
    bool next(Line& line);
    // The next raw line (without its CR LF); false at the end.
    bool nextText(QString& text);
    bool failed() const { return failed_; }

private:
    QFile file_;
    QString folder_;
    bool failed_ = false;
};

// Writes a list; lines go out in large pieces. The list is made beside its path and takes
// the path's name (mode 0600) only when close() found every line and the flush to disk
// written: a failed write leaves an earlier list of that name as it was.
class Writer {
public:
    Writer();
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Starts a new list for path.
    bool open(const QString& path);
    // A new list (one that replaces none) is flushed to disk before it takes its name too:
    // for lists that are a record, not a work file of the run. Set before open.
    void setFlushNew(bool flush) { flushNew_ = flush; }
    bool isOpen() const { return file_ != nullptr; }
    void writeLine(const QString& line);
    void writeFolder(const QString& folder) { writeLine(kFolderTag + folder); }
    // True when every line reached the disk and the list took its name.
    bool close();
    // Ends the list without giving it its name.
    void discard();
    // What failed, with the system's reason.
    QString errorString() const { return error_; }

private:
    bool flush();
    std::unique_ptr<ReplacingFile> file_;
    QString buffer_;
    bool ok_ = true;
    bool flushNew_ = false;
    QString error_;
};

// Writes to target every file the list `held` names, then each file of `added` it does
// not name, each under a folder line of its own parent. A missing `held` reads as empty.
// False with `error` set when a list cannot be read or the new one written (target is
// then as it was); target may be `held` itself.
bool writeUnion(const QString& held, const QString& added, const QString& target, QString* error);
// Writes to target the list `list` without the files `leaveOut` names (the folder lines
// stay). False with `error` set when the list cannot be read or target written.
bool writeWithout(const QString& list, const QStringList& leaveOut, const QString& target, QString* error);

} // namespace BackupFileList
