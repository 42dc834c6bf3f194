#pragma once
#include <QByteArray>
#include <QString>

// Reading and writing the set's own files in the data folder (set file, its .bak copy,
// file-pane cache, incremental index). A set's name is its file name, so it is checked
// before it becomes part of a path.
namespace SetFileIO {

// A name that can stand as a file name in the data folder: not empty, no "/", NUL, CR or
// LF, and not "." or "..".
bool isValidSetName(const QString& name);

// The token that names a run's own files of a set in the data folder (its delivery mark,
// its pending lists): 16 lower-case hex digits, new and random for each.
inline constexpr int kTokenLength = 16;
QString newToken();
bool isToken(QStringView text);

// The longest set name and archive name, counted in bytes of UTF-8 (a character outside
// ASCII takes two to four): every file named after a set or its archive (the .tvx.bak
// copy, <name>RESTORE.lst, the version lists, the timestamp folders, the .bf container)
// and the temporary files written beside them stay within the 255 bytes a file name may
// have here.
inline constexpr int kMaxNameBytes = 200;
// The archive's name may be a little longer: a set name of the greatest length with
// ".zip" added still fits.
inline constexpr int kMaxArchiveNameBytes = 220;
bool fitsNameLength(const QString& name, int maxBytes = kMaxNameBytes);
// The text that refuses a name beyond maxBytes; `what` names it ("set", "archive").
QString nameTooLongText(const QString& what, int maxBytes = kMaxNameBytes);
// Version lines join their fields with "|" and escape nothing: a value that goes into one
// (set name, archive name, destination folder, FTP server, port, user and folder) may not
// hold it.
bool fitsVersionLine(const QString& value);
QString versionLineRefusedText();

// The data folder, "/", the name and the extension (".tvx", ".inc", ...). Raises error 52
// "Bad file name or number" when the name is not a valid set name.
QString pathInData(const QString& name, const QString& extension);
inline QString setFilePath(const QString& name) {
    return pathInData(name, QStringLiteral(".tvx"));
}

struct ReadResult {
    bool ok = false;
    QString text;           // decoded: UTF-8, or Windows-1252 when the bytes are not UTF-8
    bool ansiFile = false;  // the bytes were Windows-1252 (a file of the Windows program)
    QString error;          // why the read failed
    qint32 errorNumber = 0; // 53 file not found, 75 path/file access error
};
// Reads a whole file and decodes it.
ReadResult readText(const QString& path);

// Whether a set file's bytes are the Windows program's: not valid UTF-8, or plain ASCII
// with CR LF line ends (as that program writes them). Its write-back keeps Windows-1252.
bool isAnsiSetFile(const QByteArray& bytes);

// The bytes of a set text for the disk: Windows-1252 when keepAnsi is set and the text
// fits that code page (a file of the Windows program stays readable by it), else UTF-8.
// Code-page bytes that would read back as UTF-8 (and so as other characters) go as UTF-8.
QByteArray encodeSetText(const QString& text, bool keepAnsi);

// Replaces the file at path: writes a temporary file in the same folder with mode 0600,
// flushes it and renames it over the target. On failure the old file is untouched and
// error tells why. The data folder is created when it is missing.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error);

} // namespace SetFileIO
