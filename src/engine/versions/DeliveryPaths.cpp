/*
 * Maps a source path to its place below a delivery's base folder and makes that folder chain, then
 * names what a delivery writes and checks relative paths before any path is built from them.
 */
#include "engine/versions/DeliveryPaths.h"

#include "core/modGeneralPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace DeliveryPaths {

QString relativeParent(const QString& sourcePath) {
    QString folder = modGeneral::Basedir(sourcePath);
    // Every leading and trailing "/" is cut, however many the base folder carries.
    while (folder.startsWith(QLatin1Char('/')))
        folder.remove(0, 1);
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString MakeMirrorFolder(const QString& sourcePath, const QString& base) {
    QString folder = base;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QStringList parts = relativeParent(sourcePath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString mirror = folder;
    for (const QString& part : parts)
        mirror += part + QLatin1Char('/');
    // Most files of a delivery go to the folder of the file before: once the whole chain
    // stands, one look is enough.
    if (QFileInfo(mirror).isDir())
        return mirror;
    // Makes base, then each level downward: base "/v" with /home/ann/a.txt makes /v/, /v/home/,
    // /v/home/ann/ and returns "/v/home/ann/", even when a level could not be made.
    modGeneral::MakeDir(folder);
    for (const QString& part : parts) {
        folder += part + QLatin1Char('/');
        modGeneral::MakeDir(folder);
    }
    return folder;
}

QString perFileName(const QString& sourceName, int compression, int protectData) {
    QString name = sourceName;
    // The order gives "a.txt.zip.bf" when both apply.
    if (compression == 2)
        name += QStringLiteral(".zip");
    if (protectData == 1)
        name += QStringLiteral(".bf");
    return name;
}

bool isPlainRelativePath(const QString& relative) {
    if (relative.isEmpty())
        return true;
    // Empty parts are kept in the split, so "a//b" or a leading or trailing "/" fails.
    for (const QString& part : relative.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

QString archiveFileName(const QString& zipName) {
    QString name = zipName;
    // Blanks are replaced before the checks, so " " becomes "_" and passes.
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return {};
    return name;
}

} // namespace DeliveryPaths
