#pragma once
#include <QString>

// Reading and changing single values of a set text, and saving a set text as the set's
// file. A set text is a string of lines that end in CR LF; a key line is "Key=value".
// Keys and tags are compared with case. Positions are 64-bit: texts of any length work.

// The text just after the first opening tag up to just before the last closing tag.
// Empty when either tag is missing or the closing tag comes first. A tag counts only as a
// line of its own: the same characters inside a value (a status naming a file called
// "<VERSIONS>x") open or end nothing.
QString CutSection(const QString& text, const QString& openTag, const QString& closeTag);

namespace SetText {
// Where the first line that is exactly `tag` begins, searching from `from`; -1 when there
// is none. A line ends in CR LF, CR or LF, or with the text.
qsizetype indexOfTagLine(QStringView text, QStringView tag, qsizetype from = 0,
                         Qt::CaseSensitivity cs = Qt::CaseSensitive);
// Where the last line that is exactly `tag` begins; -1 when there is none.
qsizetype lastIndexOfTagLine(QStringView text, QStringView tag, Qt::CaseSensitivity cs = Qt::CaseSensitive);
// Whether a line would read as a section tag of a set file ("<FILES>", "</DEST3>", ...),
// in any letter case. No stored line may be one.
bool isTagLine(QStringView line);
// A value as it may stand in a set file: every CR LF, CR and LF becomes one blank, so a
// value can never end its line early or add lines of its own.
QString flattenValue(const QString& value);
// The text without its leading and trailing blanks (spaces only; tabs and line ends stay).
QString trimBlanks(const QString& text);
// Like modGeneral::ReplaceValue, but a failure raises a VbError instead of being trapped.
QString replaceValueOrThrow(const QString& sText, const QString& sTag, const QString& sValue);
// A number in its shortest decimal form, up to 15 significant digits, "." as separator.
QString numberText(double value);
// Inside a catch block: the description of the exception being handled.
QString currentExceptionText();
} // namespace SetText

namespace modGeneral {

// The value after the first "Item=" in FromText up to the next CR LF; "" when the key is
// missing or its line has no line end. The first occurrence in the key part of a line wins
// (it may lie inside a longer key, which is why readers cut their section first); one
// inside a value, after its line's first "=", is never taken: a status naming a file
// called "CurrentDestination=7" leaves CurrentDestination as it is.
QString ExtractItem(const QString& FromText, const QString& Item);

// sText with the value of the key line "sTag=..." (the key must begin a line, and the
// text's very first line is never hit) set to sValue (flattened onto one line). An
// absent "Duration" is inserted just before "</STATS>"; another absent key leaves the
// text unchanged. On failure the text comes back unchanged and an error report is made.
QString ReplaceValue(const QString& sText, const QString& sTag, const QString& sValue);

// sText with the first FILES line that begins with sFile replaced by sFile, TAB, lDate,
// TAB, lSize. On failure the text comes back unchanged.
QString ReplaceFileValue(const QString& sText, const QString& sFile, double lDate, double lSize);

// Stores strData as the set file of ProjectName (data/<ProjectName>.tvx). An existing
// file is first copied to "<ProjectName>.tvx.bak". One final CR LF is removed from
// strData (in the caller's variable as well) and the write adds one back, so a text read
// whole is stored with the same ending. Both files are replaced atomically with mode
// 0600; a set file of the Windows program stays in Windows-1252 while the text fits it.
// Returns false, logs and reports when the save failed (`why`, when given, gets the
// reason); the previous file is then untouched. An empty text is refused.
bool SaveProject(const QString& ProjectName, QString& strData, QString* why = nullptr);

} // namespace modGeneral
