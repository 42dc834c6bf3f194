/*
 * Reads and edits the text of a backup set, which holds tag lines such as <GENERAL> and key=value
 * lines ending in CR LF, and saves it to disk. Tag searches accept a tag only when it fills a
 * whole line, so the same characters inside a value never match. ExtractItem, ReplaceValue and
 * ReplaceFileValue work on single lines; on failure the last two report through modErrHandler,
 * with the set text and password-like values wrapped as Secret, and return the text unchanged.
 * SaveProject keeps a .bak copy of the old file, encrypts the new text, writes it atomically in
 * the old file's encoding and clears the unsaved mark.
 */
#include "core/modGeneralSetText.h"

#include "core/SetFileIO.h"
#include "core/UnsavedStatus.h"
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

// A case-insensitive substring test: "Password", "smtpPWD" and "PassPhrase" all count, so their
// values are wrapped as Secret in error reports.
bool isPasswordKey(const QString& key) {
    return key.contains(QLatin1String("pass"), Qt::CaseInsensitive) ||
           key.contains(QLatin1String("pwd"), Qt::CaseInsensitive);
}
} // namespace

// The text between the first openTag line and the last closeTag line, without openTag itself but
// with the line break after it; empty when either tag is missing or the close lies before the
// open's end.
QString CutSection(const QString& text, const QString& openTag, const QString& closeTag) {
    const qsizetype open = SetText::indexOfTagLine(text, openTag);
    if (open < 0)
        return {};
    const qsizetype start = open + openTag.size();
    const qsizetype close = SetText::lastIndexOfTagLine(text, closeTag);
    if (close < start)
        return {};
    return text.mid(start, close - start);
}

namespace SetText {

namespace {
bool standsAlone(QStringView text, qsizetype at, qsizetype size) {
    const qsizetype end = at + size;
    // A match must start at the start of the text or after an LF, and end at the end of the text
    // or before a CR or LF. Example: in "x=<FILES>\r\n" the tag at index 2 follows "=", so it is
    // rejected.
    return (at == 0 || text[at - 1] == QLatin1Char('\n')) &&
           (end == text.size() || text[end] == QLatin1Char('\r') || text[end] == QLatin1Char('\n'));
}
} // namespace

qsizetype indexOfTagLine(QStringView text, QStringView tag, qsizetype from, Qt::CaseSensitivity cs) {
    if (tag.isEmpty())
        return -1;
    // Each miss restarts one character later, so overlapping occurrences are still tried.
    for (qsizetype at = text.indexOf(tag, from, cs); at >= 0; at = text.indexOf(tag, at + 1, cs))
        if (standsAlone(text, at, tag.size()))
            return at;
    return -1;
}

qsizetype lastIndexOfTagLine(QStringView text, QStringView tag, Qt::CaseSensitivity cs) {
    if (tag.isEmpty() || text.size() < tag.size())
        return -1;
    // The search starts at the last place the tag fits and walks backwards; at 0 the loop ends
    // explicitly, because lastIndexOf with -1 would count from the end and search again.
    for (qsizetype at = text.lastIndexOf(tag, text.size() - tag.size(), cs); at >= 0;
         at = at > 0 ? text.lastIndexOf(tag, at - 1, cs) : -1)
        if (standsAlone(text, at, tag.size()))
            return at;
    return -1;
}

bool isTagLine(QStringView line) {
    // The shortest tag is "<X>", hence the size check; the name is compared without its brackets
    // and without an optional leading "/".
    if (line.size() < 3 || !line.startsWith(QLatin1Char('<')) || !line.endsWith(QLatin1Char('>')))
        return false;
    QStringView name = line.mid(1, line.size() - 2);
    if (name.startsWith(QLatin1Char('/')))
        name = name.mid(1);
    for (const char* section : {"STATS", "GENERAL", "TIMESTAMP", "SCHEDULER", "FILES", "VERSIONS"})
        if (name.compare(QLatin1String(section), Qt::CaseInsensitive) == 0)
            return true;
    // DEST needs at least one digit and nothing else after it: "<DEST>" and "<DESTx>" fail,
    // "<DEST12>" and "</dest3>" pass.
    if (!name.startsWith(QLatin1String("DEST"), Qt::CaseInsensitive) || name.size() == 4)
        return false;
    for (const QChar c : name.mid(4))
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString flattenValue(const QString& value) {
    if (!value.contains('\r') && !value.contains('\n'))
        return value;
    QString out = value;
    // CR LF is replaced first so that a pair becomes one blank, not two; a lone CR or LF then
    // becomes one blank each. Example: "a\r\nb\nc" gives "a b c".
    out.replace(kCrLf, QStringLiteral(" "));
    out.replace('\r', ' ');
    out.replace('\n', ' ');
    return out;
}

QString trimBlanks(const QString& text) {
    qsizetype a = 0;
    qsizetype b = text.size();
    // Only spaces are trimmed; tabs and line breaks stay, unlike QString::trimmed.
    while (a < b && text[a] == ' ')
        ++a;
    while (b > a && text[b - 1] == ' ')
        --b;
    return text.mid(a, b - a);
}

QString replaceValueOrThrow(const QString& sText, const QString& sTag, const QString& sValue) {
    const QString line = sTag + QLatin1Char('=') + flattenValue(sValue);
    // Searching for LF plus key plus "=" anchors the match at a line start, so a key such as
    // "MaxDuration=" never matches the tag "Duration".
    const qsizetype hit = sText.indexOf(QLatin1Char('\n') + sTag + QLatin1Char('='));
    if (hit < 0) {
        // Only a missing Duration is added; any other missing key leaves the text as it is.
        if (sTag != QLatin1String("Duration"))
            return sText;
        // Before every "</STATS>" line, never before the same characters inside a value.
        const QString close = QStringLiteral("</STATS>");
        QString out;
        qsizetype done = 0;
        for (qsizetype at = indexOfTagLine(sText, close, 0, Qt::CaseInsensitive); at >= 0;
             at = indexOfTagLine(sText, close, at + close.size(), Qt::CaseInsensitive)) {
            // Each </STATS> tag line gets "Duration=value" and CR LF inserted directly before it;
            // with no such line the text is returned unchanged.
            out += sText.mid(done, at - done) + line + kCrLf + close;
            done = at + close.size();
        }
        return out + sText.mid(done);
    }
    const qsizetype keyStart = hit + 1;
    const qsizetype lineEnd = sText.indexOf(kCrLf, keyStart);
    // A matched key line must end in CR LF; a lone LF or the end of the text raises error 5, which
    // ReplaceValue catches.
    if (lineEnd < 0)
        throw VbError(
            5,
            QStringLiteral("Invalid procedure call or argument: the line of %1 has no line end").arg(sTag));
    // The old line is replaced from its key up to, but not including, its CR LF. Example:
    // "\r\nSize=1\r\n" with value 7 gives "\r\nSize=7\r\n".
    return sText.left(keyStart) + line + sText.mid(lineEnd);
}

QString currentExceptionText() {
    // Rethrows the active exception to read it, so this must be called inside a catch block; a
    // bare throw with no active exception calls std::terminate.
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
    // Up to 15 significant digits, with E for the exponent: 1e20 gives "1E+20" and 0.5 gives
    // "0.5".
    QString s = QString::number(value, 'g', 15);
    s.replace('e', 'E');
    return s;
}

} // namespace SetText

namespace modGeneral {

QString ExtractItem(const QString& FromText, const QString& Item) {
    if (FromText.isEmpty())
        return {};
    const QString key = Item + QLatin1Char('=');
    // A hit is accepted only when no "=" comes before it on its line. Example: looking up "Name"
    // in "Path=a Name=b\r\nName=c\r\n" skips the first hit and returns "c".
    qsizetype hit = FromText.indexOf(key);
    while (hit >= 0) {
        const qsizetype lineStart = hit > 0 ? FromText.lastIndexOf(QLatin1Char('\n'), hit - 1) + 1 : 0;
        if (!QStringView(FromText).mid(lineStart, hit - lineStart).contains(QLatin1Char('=')))
            break;
        // Inside a value: the rest of this line is value too.
        const qsizetype nextLine = FromText.indexOf(QLatin1Char('\n'), hit);
        hit = nextLine < 0 ? -1 : FromText.indexOf(key, nextLine + 1);
    }
    if (hit < 0)
        return {};
    const qsizetype start = hit + Item.size() + 1;
    const qsizetype end = FromText.indexOf(kCrLf, start);
    // The value must end in CR LF; a last line without one gives an empty result.
    if (end < 0)
        return {};
    return FromText.mid(start, end - start);
}

QString ReplaceValue(const QString& sText, const QString& sTag, const QString& sValue) {
    try {
        return SetText::replaceValueOrThrow(sText, sTag, sValue);
    } catch (...) {
        // On failure the unchanged text is returned, so the caller keeps the text it had.
        modErrHandler::ErrorInCaught(
            QStringLiteral("modGeneral.ReplaceValue(sText,sTag,sValue)"),
            {hidden(sText), sTag, isPasswordKey(sTag) ? hidden(sValue) : QVariant(sValue)});
        return sText;
    }
}

QString ReplaceFileValue(const QString& sText, const QString& sFile, double lDate, double lSize) {
    try {
        // The file name is looked for right after an LF; from there to its CR LF the line is
        // rebuilt as name, TAB, date, TAB, size.
        const qsizetype hit = sText.indexOf(QLatin1Char('\n') + sFile);
        if (hit < 0 || sFile.isEmpty())
            return sText;
        const qsizetype lineStart = hit + 1;
        const qsizetype lineEnd = sText.indexOf(kCrLf, lineStart);
        if (lineEnd < 0)
            throw VbError(
                5, QStringLiteral("Invalid procedure call or argument: the file line has no line end"));
        // Example: sFile "a.txt", lDate 45000.5 and lSize 1024 give "a.txt\t45000.5\t1024".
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
        // One trailing CR LF is dropped because one is added again after encryption; text made
        // only of blanks or line breaks is refused with error 5.
        if (text.endsWith(kCrLf))
            text.chop(2);
        if (text.trimmed().isEmpty())
            throw VbError(
                5, QStringLiteral("Invalid procedure call or argument: an empty set text is not saved"));

        // Keep the previous file as name.tvx.bak; a file of the Windows program keeps
        // its code page.
        bool ansiFile = false;
        if (QFile::exists(path)) {
            // A read-only set file is refused before anything is written, the .bak copy included.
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
            // The .bak copy is written before the set file is replaced; if it cannot be written,
            // the save stops with the set file untouched.
            if (!SetFileIO::writeAtomically(path + QStringLiteral(".bak"), oldBytes, &why))
                throw VbError(75, QStringLiteral("The backup copy could not be written: ") + why);
        }

        // strData takes the trimmed text only after the checks and the backup have passed; a later
        // write failure leaves it changed all the same.
        strData = text;
        const QString onDisk = modEncrypt::EncryptText(text) + kCrLf;
        QString why;
        if (!SetFileIO::writeAtomically(path, SetFileIO::encodeSetText(onDisk, ansiFile), &why))
            throw VbError(75, QStringLiteral("The set file could not be written: ") + why);
        // The unsaved mark is dropped only after the write has succeeded.
        UnsavedStatus::drop(ProjectName);
        return true;
    } catch (...) {
        // The reason is read first, while the exception is still being handled.
        const QString reason = SetText::currentExceptionText();
        modErrHandler::ErrorInCaught(signature, {ProjectName, hidden(strData)});
        modGeneral::LogEvent(QStringLiteral("Saving the backup set ") + ProjectName +
                             QStringLiteral(" failed: ") + reason);
        // why is optional; a null pointer just skips passing the reason back.
        if (why)
            *why = reason;
        return false;
    }
}

} // namespace modGeneral
