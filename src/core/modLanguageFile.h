#pragma once
#include <QString>
#include <QStringList>

#include <optional>

// The language file "Localization.txt" in the program's folder: language groups, each with
// a name and a section of item lines. It is not parsed as XML: only the group extents, the
// names and the item sections are looked for, with tags found without regard to case.
namespace modLanguages {

QString LanguageFilePath();

// The file's text: UTF-8 (Windows-1252 when the bytes are not UTF-8), a leading byte-order
// mark dropped. nullopt when the file cannot be read.
std::optional<QString> ReadLanguageFileText(const QString& path);

// The item section of the first group named `language` (compared without regard to case).
// nullopt when no group has that name, or when a group met on the way lacks its closing tag
// or its name tags, or the matching group lacks its item tags.
std::optional<QString> FindGroupItems(const QString& fileText, const QString& language);

// The group names in file order, duplicates included. `complete` is false when the walk
// stopped at a group without its closing tag or name tags; the names before it are kept.
struct GroupNames {
    QStringList names;
    bool complete = true;
};
GroupNames ReadGroupNames(const QString& fileText);

// Item lines of a section: split at CR LF only. An empty section has no lines.
QStringList SplitItemLines(const QString& items);

// The writer's layout: the header (up to the opening of the item section, lines joined by
// CR LF, no final line end), one item line, and the closing lines (each ending in CR LF).
QString WriterHeaderText();
QString WriterItemLine(const QString& key, const QString& text);
QString WriterFooterText();

// Whether `asPath` names an existing file (hidden files included; a folder is not one).
bool LangFileExists(const QString& asPath);
// The last part of a path: the text after its last "/".
QString LangTrimPath(const QString& asPath);

} // namespace modLanguages
