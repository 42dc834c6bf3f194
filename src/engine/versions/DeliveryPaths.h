#pragma once
#include <QString>

// Where a run puts each file at a destination. A source file keeps its place in the file
// system below the destination's version folder: /home/ann/Docs/a.txt lands in
// <version folder>/home/ann/Docs/ (the Windows program kept C:\Docs\a.txt as Docs\a.txt).
namespace DeliveryPaths {

// The source's folder relative to the file-system root, without a leading or trailing
// "/": "home/ann/Docs" for /home/ann/Docs/a.txt, "" for /a.txt.
QString relativeParent(const QString& sourcePath);

// frmProcessing.MakeMirrorFolder: makes base and, below it, the source's relative folder
// one level at a time; returns the deepest folder with a trailing "/" (base itself, with
// "/", for a file at the root). Failures to make a folder are left to the copy.
QString MakeMirrorFolder(const QString& sourcePath, const QString& base);

// The name a per-file delivery gives the file: the source's name, then ".zip" for one
// archive per file and ".bf" when encrypted.
QString perFileName(const QString& sourceName, int compression, int protectData);

// True when the relative path is one a remote or local path may be built from: no ".."
// or "." parts and no empty parts.
bool isPlainRelativePath(const QString& relative);

// The one archive's file name: ZIPName with every blank as "_" (My Set.zip is stored as
// My_Set.zip). Empty when that is no plain file name (empty, "." or "..", or holding "/"
// or NUL), so that nothing it names can lie outside the folder it is looked for in.
QString archiveFileName(const QString& zipName);

} // namespace DeliveryPaths
