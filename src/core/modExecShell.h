#pragma once
#include <QString>

// Opens a file, folder or web page with the desktop's own handler (never a command line).
namespace modExecShell {

// Result codes in the classic shell's numbering: above 32 on success.
constexpr qint32 SE_ERR_FNF = 2;          // file not found
constexpr qint32 SE_ERR_PNF = 3;          // path not found
constexpr qint32 SE_ERR_ACCESSDENIED = 5; // refused (a scheme other than http or https)
constexpr qint32 SE_ERR_NOASSOC = 31;     // no handler for the file
constexpr qint32 kOpened = 42;

// Opens `file`: an http or https address as a web page ("www." without a scheme gets
// "http://"); anything else as a local path, relative to `folder` when it is relative and
// `folder` is given. The third argument is ignored. Returns kOpened or an error code.
qint32 ExecShell(const QString& file, const QString& folder, const QString& extra = {});

// The text of a shell error code (codes 33 and above: empty, nothing shown); with `show`
// set it also appears in a box with the critical icon and the title "Error:".
QString ShellErrorText(qint32 code, bool show);

} // namespace modExecShell
