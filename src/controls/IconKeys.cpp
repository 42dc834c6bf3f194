/*
 * Turns icon keys into icon indexes or icon kind names. IsNumericKey accepts numeric variant types
 * directly and otherwise parses their text in the C locale. ByName takes the kind from the
 * extension of the last path segment. FromDisk asks the file system and the MIME database, and
 * falls back to ByName when the path is missing or its type is unknown.
 */
#include "controls/IconKeys.h"

#include "controls/ColorMath.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>

namespace IconKeys {

bool IsNumericKey(const QVariant& key, qint64& index) {
    switch (key.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        index = key.toLongLong();
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        // Fractions round halves to even, so 2.5 gives index 2.
        index = ColorMath::roundHalfEven(key.toDouble());
        return true;
    case QMetaType::Bool:
        // true maps to -1 and false to 0.
        index = key.toBool() ? -1 : 0;
        return true;
    default:
        break;
    }
    // Any other type goes through its text. Empty or all-blank text is not a number.
    const QString text = key.toString().trimmed();
    if (text.isEmpty())
        return false;
    bool ok = false;
    // The C locale makes "1.5" read the same everywhere, while "1,5" fails.
    const double d = QLocale::c().toDouble(text, &ok);
    if (!ok)
        return false;
    index = ColorMath::roundHalfEven(d);
    return true;
}

QString ByName(const QString& path) {
    // With no slash lastIndexOf gives -1, so the whole string is the name.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "readme" and "archive." give the plain file key, while ".bashrc" gives "ext:bashrc".
    if (dot < 0 || dot == name.size() - 1)
        return plainFile();
    // Lower-cased, so "A.TXT" and "b.txt" share "ext:txt".
    return QStringLiteral("ext:") + name.mid(dot + 1).toLower();
}

QString FromDisk(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return ByName(path);
    if (info.isDir()) {
        const QString canonical = info.canonicalFilePath();
        // Canonical paths resolve links, so a link to the root or to home is recognised too.
        if (canonical == QDir::rootPath())
            return QStringLiteral("drive");
        if (canonical == QFileInfo(QDir::homePath()).canonicalFilePath())
            return QStringLiteral("folder-home");
        return folder();
    }
    // Shared across calls and built once.
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(info, QMimeDatabase::MatchDefault);
    // The default type (application/octet-stream) means the content was not recognised, so the
    // extension decides instead.
    if (!type.isValid() || type.isDefault())
        return ByName(path);
    return QStringLiteral("mime:") + type.name();
}

} // namespace IconKeys
