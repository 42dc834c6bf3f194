#include "core/SetFileIO.h"

#include "core/VbError.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace SetFileIO {

QString newToken() {
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), kTokenLength, 16,
                                    QLatin1Char('0'));
}

bool isToken(QStringView text) {
    if (text.size() != kTokenLength)
        return false;
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

bool isValidSetName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c == '/' || c == QChar(0) || c == '\r' || c == '\n')
            return false;
    return true;
}

bool fitsNameLength(const QString& name, int maxBytes) {
    return name.toUtf8().size() <= maxBytes;
}

QString nameTooLongText(const QString& what, int maxBytes) {
    return QStringLiteral("The %1 name is too long: it may have at most %2 bytes, and a letter outside "
                          "A to Z takes two to four of them.")
        .arg(what)
        .arg(maxBytes);
}

bool fitsVersionLine(const QString& value) {
    return !value.contains(QLatin1Char('|'));
}

QString versionLineRefusedText() {
    return QStringLiteral("Names, folders and FTP details of a backup set can not contain \"|\".");
}

QString pathInData(const QString& name, const QString& extension) {
    if (!isValidSetName(name))
        throw VbError(52, QStringLiteral("Bad file name or number: the set name \"%1\" cannot be a file name")
                              .arg(QString(name).replace(QChar(0), QChar(' '))));
    return AppPaths::dataFolder() + QLatin1Char('/') + name + extension;
}

ReadResult readText(const QString& path) {
    ReadResult r;
    QFile f(path);
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        r.errorNumber = 53;
        r.error = QStringLiteral("File not found: ") + path;
        return r;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        r.errorNumber = 75;
        r.error = QStringLiteral("Path/File access error: ") + path + QStringLiteral(" (") + f.errorString() +
                  QLatin1Char(')');
        return r;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        r.errorNumber = 75;
        r.error = QStringLiteral("Path/File access error: ") + path + QStringLiteral(" (") + f.errorString() +
                  QLatin1Char(')');
        return r;
    }
    r.ansiFile = !TextCodec::isValidUtf8(bytes);
    r.text = TextCodec::decode(bytes);
    r.ok = true;
    return r;
}

bool isAnsiSetFile(const QByteArray& bytes) {
    if (!TextCodec::isValidUtf8(bytes))
        return true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) > 127)
            return false; // UTF-8 beyond ASCII
    return bytes.contains("\r\n");
}

QByteArray encodeSetText(const QString& text, bool keepAnsi) {
    if (keepAnsi && TextCodec::fitsAnsi(text)) {
        const QByteArray ansi = TextCodec::toAnsi(text);
        // Pure ASCII reads back the same either way; other code-page bytes must not pass
        // for UTF-8, or the reader would take them for different characters.
        if (!TextCodec::isValidUtf8(ansi) || TextCodec::decode(ansi) == text)
            return ansi;
    }
    return TextCodec::encode(text);
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    const AtomicFile::Result written = AtomicFile::write(path, bytes, AtomicFile::kPrivateMode);
    if (!written.ok && error)
        *error = written.error;
    return written.ok;
}

} // namespace SetFileIO
