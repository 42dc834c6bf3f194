#include "core/CopiedSet.h"

#include "core/SetFileIO.h"
#include "core/modGeneralSetText.h"

#include <QFileInfo>

namespace CopiedSet {

bool isCopy(const QString& text, const QString& name) {
    const QString general = CutSection(text, QStringLiteral("<GENERAL>"), QStringLiteral("</GENERAL>"));
    const QString stored = modGeneral::ExtractItem(general, QStringLiteral("ItemName"));
    return !stored.isEmpty() && stored != name && SetFileIO::isValidSetName(stored) &&
           QFileInfo::exists(SetFileIO::setFilePath(stored));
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

} // namespace CopiedSet
