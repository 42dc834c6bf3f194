#include "core/modGeneralSetText.h"

#include "core/SetFileIO.h"
#include "core/VbError.h"
#include "core/modEncryptText.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"

#include <QFile>
#include <QFileInfo>
#include <QVariant>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

QVariant hidden(const QString& text) {
    return QVariant::fromValue(modErrHandler::Secret{text});
}

bool isPasswordKey(const QString& key) {
    return key.contains(QLatin1String("pass"), Qt::CaseInsensitive) ||
           key.contains(QLatin1String("pwd"), Qt::CaseInsensitive);
}
} // namespace

QString CutSection(const QString& text, const QString& openTag, const QString& closeTag) {
    const qsizetype open = text.indexOf(openTag);
    if (open < 0)
        return {};
    const qsizetype start = open + openTag.size();
    const qsizetype close = text.lastIndexOf(closeTag);
    if (close < start)
        return {};
    return text.mid(start, close - start);
}

namespace SetText {

QString flattenValue(const QString& value) {
    if (!value.contains('\r') && !value.contains('\n'))
        return value;
    QString out = value;
    out.replace(kCrLf, QStringLiteral(" "));
    out.replace('\r', ' ');
    out.replace('\n', ' ');
    return out;
}

QString trimBlanks(const QString& text) {
    qsizetype a = 0;
    qsizetype b = text.size();
    while (a < b && text[a] == ' ')
        ++a;
    while (b > a && text[b - 1] == ' ')
        --b;
    return text.mid(a, b - a);
}

QString replaceValueOrThrow(const QString& sText, const QString& sTag, const QString& sValue) {
    const QString line = sTag + QLatin1Char('=') + flattenValue(sValue);
    const qsizetype hit = sText.indexOf(QLatin1Char('\n') + sTag + QLatin1Char('='));
    if (hit < 0) {
        if (sTag != QLatin1String("Duration"))
            return sText;
        QString out = sText;
        out.replace(QStringLiteral("</STATS>"), line + kCrLf + QStringLiteral("</STATS>"),
                    Qt::CaseInsensitive);
        return out;
    }
    const qsizetype keyStart = hit + 1;
    const qsizetype lineEnd = sText.indexOf(kCrLf, keyStart);
    if (lineEnd < 0)
        throw VbError(
            5,
            QStringLiteral("Invalid procedure call or argument: the line of %1 has no line end").arg(sTag));
    return sText.left(keyStart) + line + sText.mid(lineEnd);
}

QString currentExceptionText() {
    try {
        throw;
    } catch (const VbError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString numberText(double value) {
    QString s = QString::number(value, 'g', 15);
    s.replace('e', 'E');
    return s;
}

} // namespace SetText

namespace modGeneral {

QString ExtractItem(const QString& FromText, const QString& Item) {
    if (FromText.isEmpty())
        return {};
    const qsizetype hit = FromText.indexOf(Item + QLatin1Char('='));
    if (hit < 0)
        return {};
    const qsizetype start = hit + Item.size() + 1;
    const qsizetype end = FromText.indexOf(kCrLf, start);
    if (end < 0)
        return {};
    return FromText.mid(start, end - start);
}

QString ReplaceValue(const QString& sText, const QString& sTag, const QString& sValue) {
    try {
        return SetText::replaceValueOrThrow(sText, sTag, sValue);
    } catch (...) {
        modErrHandler::ErrorInCaught(
            QStringLiteral("modGeneral.ReplaceValue(sText,sTag,sValue)"),
            {hidden(sText), sTag, isPasswordKey(sTag) ? hidden(sValue) : QVariant(sValue)});
        return sText;
    }
}

QString ReplaceFileValue(const QString& sText, const QString& sFile, double lDate, double lSize) {
    try {
        const qsizetype hit = sText.indexOf(QLatin1Char('\n') + sFile);
        if (hit < 0 || sFile.isEmpty())
            return sText;
        const qsizetype lineStart = hit + 1;
        const qsizetype lineEnd = sText.indexOf(kCrLf, lineStart);
        if (lineEnd < 0)
            throw VbError(
                5, QStringLiteral("Invalid procedure call or argument: the file line has no line end"));
        const QString line = SetText::flattenValue(sFile) + QLatin1Char('\t') + SetText::numberText(lDate) +
                             QLatin1Char('\t') + SetText::numberText(lSize);
        return sText.left(lineStart) + line + sText.mid(lineEnd);
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("modGeneral.ReplaceFileValue(sText,sFile,lDate,lSize)"),
                                     {hidden(sText), sFile, lDate, lSize});
        return sText;
    }
}

bool SaveProject(const QString& ProjectName, QString& strData, QString* why) {
    const QString signature = QStringLiteral("modGeneral.SaveProject(ProjectName,strData)");
    try {
        const QString path = SetFileIO::setFilePath(ProjectName);
        QString text = strData;
        if (text.endsWith(kCrLf))
            text.chop(2);
        if (text.trimmed().isEmpty())
            throw VbError(
                5, QStringLiteral("Invalid procedure call or argument: an empty set text is not saved"));

        // Keep the previous file as name.tvx.bak; a file of the Windows program keeps
        // its code page.
        bool ansiFile = false;
        if (QFile::exists(path)) {
            if (!QFileInfo(path).isWritable())
                throw VbError(75, QStringLiteral("Path/File access error: the set file is read-only"));
            QFile old(path);
            if (!old.open(QIODevice::ReadOnly))
                throw VbError(75, QStringLiteral("Path/File access error: ") + old.errorString());
            const QByteArray oldBytes = old.readAll();
            if (old.error() != QFileDevice::NoError)
                throw VbError(75, QStringLiteral("Path/File access error: ") + old.errorString());
            old.close();
            ansiFile = SetFileIO::isAnsiSetFile(oldBytes);
            QString why;
            if (!SetFileIO::writeAtomically(path + QStringLiteral(".bak"), oldBytes, &why))
                throw VbError(75, QStringLiteral("The backup copy could not be written: ") + why);
        }

        strData = text;
        const QString onDisk = modEncrypt::EncryptText(text) + kCrLf;
        QString why;
        if (!SetFileIO::writeAtomically(path, SetFileIO::encodeSetText(onDisk, ansiFile), &why))
            throw VbError(75, QStringLiteral("The set file could not be written: ") + why);
        return true;
    } catch (...) {
        const QString reason = SetText::currentExceptionText();
        modErrHandler::ErrorInCaught(signature, {ProjectName, hidden(strData)});
        modGeneral::LogEvent(QStringLiteral("Saving the backup set ") + ProjectName +
                             QStringLiteral(" failed: ") + reason);
        if (why)
            *why = reason;
        return false;
    }
}

} // namespace modGeneral
