#pragma once
#include <QString>

// The entry that starts the program when the user logs in: a desktop entry in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart when unset) whose Exec line runs the
// program by its absolute path, quoted by the desktop-entry rules.
namespace Autostart {

QString folder();
// folder() + "/" + name + ".desktop"; a "/" in the name becomes "_".
QString entryPath(const QString& name);

// One Exec argument, quoted and escaped so that a launcher hands back exactly `argument`
// (blanks, quotes, "$", "`", "\", "%" and line breaks included).
QString execArgument(const QString& argument);

// Writes (or replaces) the entry; false when it could not be written.
bool install(const QString& name, const QString& program);
// Removes the entry; true when no entry is left (a missing one included).
bool remove(const QString& name);
bool exists(const QString& name);

// The program a launcher would start for an Exec value written by install() (the first
// argument after unquoting), for checks.
QString programOfExec(const QString& execValue);

} // namespace Autostart
