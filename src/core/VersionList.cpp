#include "core/VersionList.h"

#include "core/SetFileIO.h"
#include "core/SetFileParser.h"
#include "core/VbError.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "core/modEncryptText.h"
#include "core/modErrHandler.h"
#include "core/modGeneralSetText.h"
#include "core/xfileExists.h"

#include <QRegularExpression>
#include <QVariant>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

QVariant hidden(const QString& text) {
    return QVariant::fromValue(modErrHandler::Secret{text});
}
QVariant hiddenList(const QStringList& list) {
    return QVariant::fromValue(
        modErrHandler::Secret{QString::number(list.size()) + QStringLiteral(" lines")});
}

// sText with a VERSIONS section holding sVersion where a new set's file has it: after the
// FILES section and an empty line, else at the end. Every other byte stays as it was.
QString withVersionsSection(const QString& sText, const QString& sVersion) {
    const QString section = kCrLf + QStringLiteral("<VERSIONS>") + kCrLf + sVersion + kCrLf +
                            QStringLiteral("</VERSIONS>") + kCrLf;
    const qsizetype files = SetText::lastIndexOfTagLine(sText, u"</FILES>");
    qsizetype at = sText.size();
    if (files >= 0) {
        const qsizetype lineEnd = sText.indexOf(QLatin1Char('\n'), files);
        if (lineEnd >= 0)
            at = lineEnd + 1;
    }
    const bool endsLine = at == 0 || sText.at(at - 1) == QLatin1Char('\n');
    return sText.left(at) + (endsLine ? QString() : kCrLf) + section + sText.mid(at);
}

} // namespace

namespace VersionList {

bool sameVersion(const QString& a, const QString& b) {
    const VersionRecord x = VersionRecord::parse(a);
    const VersionRecord y = VersionRecord::parse(b);
    if (x.fields.size() < 3 || y.fields.size() < 3)
        return false;
    if (x.isFtp() && y.isFtp()) {
        // An FTP version is the archive at one place on one server: its host, port and
        // log-in (two accounts on one host each have a home of their own) and its folder
        // there. The password says nothing about the place: comparing it with the user
        // name alone made every run's line replace the one before, so older versions were
        // neither listed for a restore nor ever pruned from the server.
        return VersionFileList::locationOfLine(a) == VersionFileList::locationOfLine(b) &&
               x.archive() == y.archive();
    }
    return x.field(1) == y.field(1) && x.field(2) == y.field(2);
}

QString deleteVersionOrThrow(const QString& sText, const QString& sVersion) {
    if (sVersion.isEmpty())
        return sText;
    QString out;
    out.reserve(sText.size());
    qsizetype pos = 0;
    const qsizetype n = sText.size();
    while (pos < n) {
        const qsizetype end = sText.indexOf(kCrLf, pos);
        const qsizetype lineEnd = end < 0 ? n : end;
        const qsizetype next = end < 0 ? n : end + 2;
        if (QStringView(sText).mid(pos, lineEnd - pos) != sVersion)
            out += QStringView(sText).mid(pos, next - pos);
        pos = next;
    }
    return out;
}

QString addVersionOrThrow(const QString& sText, const QString& sVersion, const QStringList& arrVersions) {
    if (sVersion.contains('\r') || sVersion.contains('\n'))
        throw VbError(
            5, QStringLiteral("Invalid procedure call or argument: a version line holds a line break"));
    QString text = sText;
    for (const QString& entry : arrVersions) {
        if (!entry.contains(QLatin1Char('|')))
            continue;
        if (sameVersion(sVersion, entry)) {
            text = deleteVersionOrThrow(text, entry);
            break;
        }
    }
    // After every "<VERSIONS>" line, never after the same characters at the end of a value.
    const QString tag = QStringLiteral("<VERSIONS>");
    const QString closeTag = QStringLiteral("</VERSIONS>");
    // A set text that lost its section (edited by hand, or cut short) gets it back: without
    // it, every run would end as a success that no version records.
    if (SetText::indexOfTagLine(text, tag) < 0 && SetText::indexOfTagLine(text, closeTag) < 0)
        return withVersionsSection(text, sVersion);
    QString out;
    qsizetype done = 0;
    for (qsizetype at = SetText::indexOfTagLine(text, tag); at >= 0;
         at = SetText::indexOfTagLine(text, tag, at + tag.size())) {
        const qsizetype after = at + tag.size();
        if (QStringView(text).mid(after, 2) != kCrLf)
            continue;
        out += text.mid(done, after + 2 - done) + sVersion + kCrLf;
        done = after + 2;
    }
    out += text.mid(done);
    // A damaged section (a tag without its line end, or without the other tag after it)
    // would keep the line where no reader of the set takes it: the version is not recorded.
    if (!SplitLines(CutSection(out, tag, closeTag)).contains(sVersion))
        throw VbError(5, QStringLiteral("Invalid procedure call or argument: the VERSIONS section of the "
                                        "backup set is damaged"));
    return out;
}

} // namespace VersionList

namespace modGeneral {

QString AddVersion(const QString& sText, const QString& sVersion, const QStringList& arrVersions) {
    try {
        return VersionList::addVersionOrThrow(sText, sVersion, arrVersions);
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("modGeneral.AddVersion(sText,sVersion,arrVersions)"),
                                     {hidden(sText), hidden(sVersion), hiddenList(arrVersions)});
        return sText;
    }
}

QString DeleteVersion(const QString& sText, const QString& sVersion) {
    try {
        return VersionList::deleteVersionOrThrow(sText, sVersion);
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("modGeneral.DeleteVersion(sText,sVersion)"),
                                     {hidden(sText), hidden(sVersion)});
        return sText;
    }
}

QString ReadVersionsSection(const QString& sSetFile) {
    if (!xfileExists::FileExists(sSetFile))
        return {};
    const SetFileIO::ReadResult r = SetFileIO::readText(sSetFile);
    if (!r.ok)
        return {};
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = r.text.split(lineEnd);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line, not a line of its own
    QString out;
    bool collecting = false;
    for (const QString& raw : lines) {
        const QString line = modEncrypt::DecryptText(raw);
        // The tags stand on lines of their own; a value holding them is a value.
        if (line.compare(QLatin1String("<VERSIONS>"), Qt::CaseInsensitive) == 0)
            collecting = true;
        if (line.compare(QLatin1String("</VERSIONS>"), Qt::CaseInsensitive) == 0) {
            out += kCrLf + QStringLiteral("</VERSIONS>");
            collecting = false;
        } else if (collecting) {
            out += line + kCrLf;
        }
    }
    return out;
}

} // namespace modGeneral
