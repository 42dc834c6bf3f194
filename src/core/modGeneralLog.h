#pragma once
#include <QString>

// The status log: status.log in the program's folder, one dated line per call, written
// as UTF-8 with CR LF. Whether a line is written depends on LogEnabled, FtpLogEnabled
// and the text itself; a failure drops the line and never reaches the caller.
namespace modGeneral {

// Appends "dd/mm/yyyy hh:mm:ss <cleaned text>" when the switches allow it. Never blocks on
// the file (a pipe without reader is a failure, not a wait) and never shows anything.
void LogEvent(const QString& strData);

// The text with every NUL removed and then every CR LF turned into one blank.
QString RemoveChars(const QString& strText);

} // namespace modGeneral
