#include "core/CopiedSet.h"

#include "core/SetFileIO.h"
#include "core/SetFileParser.h"
#include "core/VersionList.h"
#include "core/modEncryptText.h"
#include "core/modGeneralSetText.h"

#include <QFileInfo>

namespace CopiedSet {

namespace {

QStringList versionLines(const QString& text) {
    QStringList lines;
    for (const QString& line :
         SplitLines(CutSection(text, QStringLiteral("<VERSIONS>"), QStringLiteral("</VERSIONS>"))))
        if (!line.trimmed().isEmpty())
            lines << line;
    return lines;
}

} // namespace

QString storedName(const QString& text) {
    const QString general = CutSection(text, QStringLiteral("<GENERAL>"), QStringLiteral("</GENERAL>"));
    return modGeneral::ExtractItem(general, QStringLiteral("ItemName"));
}

bool isCopy(const QString& text, const QString& name) {
    const QString stored = storedName(text);
    return !stored.isEmpty() && stored != name && SetFileIO::isValidSetName(stored) &&
           QFileInfo::exists(SetFileIO::setFilePath(stored));
}

std::optional<QString> readSetText(const QString& name) {
    const SetFileIO::ReadResult read = SetFileIO::readText(SetFileIO::setFilePath(name));
    if (!read.ok)
        return std::nullopt;
    try {
        return modEncrypt::DecryptText(read.text);
    } catch (...) {
        return std::nullopt;
    }
}

QString withoutRuns(const QString& text) {
    QString fresh = SetText::replaceValueOrThrow(text, QStringLiteral("LastRunTime"), QString());
    fresh = SetText::replaceValueOrThrow(fresh, QStringLiteral("Ran"), QStringLiteral("0"));
    fresh = SetText::replaceValueOrThrow(fresh, QStringLiteral("Status"), QStringLiteral("Never ran"));
    // A set that never ran has no duration (one is only added by a run).
    if (fresh.contains(QStringLiteral("\nDuration=")))
        fresh = SetText::replaceValueOrThrow(fresh, QStringLiteral("Duration"), QString());
    return fresh;
}

Separated separate(const QString& copyText, const std::optional<QString>& originalText) {
    const QStringList originals = originalText ? versionLines(*originalText) : QStringList();
    Separated out;
    out.text = copyText;
    for (const QString& line : versionLines(copyText)) {
        bool listed = !originalText;
        for (qsizetype i = 0; i < originals.size() && !listed; ++i)
            listed = VersionList::sameVersion(line, originals[i]);
        if (listed) {
            out.text = VersionList::deleteVersionOrThrow(out.text, line);
            ++out.dropped;
        } else {
            ++out.own;
        }
    }
    if (out.own > 0)
        return out;
    const QString general = CutSection(copyText, QStringLiteral("<GENERAL>"), QStringLiteral("</GENERAL>"));
    if (!modGeneral::ExtractItem(general, QStringLiteral("LastFolder")).isEmpty())
        out.text = SetText::replaceValueOrThrow(out.text, QStringLiteral("LastFolder"), QString());
    out.text = withoutRuns(out.text);
    return out;
}

} // namespace CopiedSet
