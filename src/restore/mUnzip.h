#pragma once
#include <QString>
#include <QStringList>

class cUnzip;

// The options of one listing or extraction, in the order the UnZip library of the Windows
// program took them. Flags hold 1 or 0; the reserved fields stay 0.
struct UnzipOptions {
    qint32 ExtractOnlyNewer = 0;
    qint32 SpaceToUnderScore = 0;
    qint32 PromptToOverwrite = 0;
    qint32 MessageLevel = 0;
    qint32 Reserved5 = 0;
    qint32 TestZip = 0;
    qint32 ListOnly = 0; // 1 for a listing, 0 for an extraction
    qint32 Reserved8 = 0;
    qint32 Reserved9 = 0;
    qint32 UseFolderNames = 0;
    qint32 OverwriteExisting = 0;
    qint32 ConvertCRToCRLF = 0;
    qint32 Reserved13 = 0;
    qint32 CaseSensitiveFileNames = 0; // 1: names are matched without regard to case
    qint32 Reserved15 = 0;
    QString ZipFile;
    QString UnzipFolder; // "" for a listing
};

// The binding between an archive object and our UnZip layer (UnzipReader): it hands over
// the options and the name lists, and turns what the layer reports during the call into
// entries and events of the calling object.
namespace mUnzip {

// A name list holds at most this many names (one slot stays for the closing empty name).
constexpr int kNameSlots = 1024;

// Lists (options.ListOnly 1) or extracts the archive options.ZipFile for unzipObject:
// listed entries reach its AddDirectoryEntry, existing files its OverwritePrompt, each
// entry its Cancel and the layer's messages its Progress. Returns the layer's result (0
// on success). More than 1023 include or exclude names, and an option the layer does not
// offer (line-end conversion), raise a VbError whose source is the program's name
// followed by ".VBUnzip".
qint32 VBUnzip(cUnzip& unzipObject, UnzipOptions& options, qint32 includeCount,
               const QStringList& includeNames, qint32 excludeCount, const QStringList& excludeNames);

// Splits an entry name at its last "/" into its folder and its file name ("docs/readme.txt"
// gives "docs" and "readme.txt"; "docs/" gives "docs" and ""; "/top.txt" gives "" and
// "top.txt"). A name without "/" stays whole and the folder unchanged. The name is cut at
// a NUL character first. Folders keep "/" as their separator.
void SplitEntryPath(QString& name, QString& folder);

} // namespace mUnzip
