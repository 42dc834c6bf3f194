#pragma once
#include <QString>
#include <QStringList>

// The VERSIONS section of a set text: one VersionRecord line per stored version, newest
// first. Failed edits return the text they were given, never a shortened one.
namespace modGeneral {

// sText with sVersion added as the first line of its VERSIONS section. One older line of
// arrVersions (the list loaded with the set, not the current text) that counts as the
// same version is removed first: fields 1 and 2 equal, with case (the same folder and
// archive); for two FTP lines the same host, port, folder and archive. A text without
// either VERSIONS tag gets the section, after the FILES section; a text whose section no
// reader would find the line in (a tag without its line end, a tag missing) fails and
// comes back as it was.
QString AddVersion(const QString& sText, const QString& sVersion, const QStringList& arrVersions);

// sText without every whole line that equals sVersion (each removed with its line end).
QString DeleteVersion(const QString& sText, const QString& sVersion);

// The VERSIONS block of the set file at sSetFile, read from disk: the opening tag line,
// the version lines, each followed by CR LF, one empty line and "</VERSIONS>". Empty
// when the file does not exist or cannot be read.
QString ReadVersionsSection(const QString& sSetFile);

} // namespace modGeneral

namespace VersionList {
// Like modGeneral::DeleteVersion, raising a VbError instead of trapping it.
QString deleteVersionOrThrow(const QString& sText, const QString& sVersion);
// Like modGeneral::AddVersion, raising a VbError instead of trapping it.
QString addVersionOrThrow(const QString& sText, const QString& sVersion, const QStringList& arrVersions);
// Whether two version lines stand for the same version (the duplicate rule).
bool sameVersion(const QString& a, const QString& b);
} // namespace VersionList
