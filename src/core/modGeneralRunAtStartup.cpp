/*
 * Keeps the autostart entry in line with the stored chkRunAtStart machine setting: it reads the
 * setting under the product name plus "-1", then asks AddRemove to add or remove the run entry for
 * the executable's absolute path.
 */
#include "core/modGeneralRunAtStartup.h"

#include "core/AddRemove.h"
#include "core/Globals.h"
#include "core/VbError.h"
#include "core/modSettings.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace modGeneral {

QString RunAtStartupProgramPath() {
    return QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
}

void ApplyRunAtStartup() {
    const QString name = AppProductName + QStringLiteral("-1");
    const QString path = RunAtStartupProgramPath();
    QString wanted;
    try {
        wanted = modSettings::GetMachineSetting(name, QStringLiteral("Settings"),
                                                QStringLiteral("chkRunAtStart"), QStringLiteral("0"));
    } catch (const VbError&) {
        return; // the preference cannot be read: leave the entry as it is
    }
    AddRemove run;
    // Only the exact text "1" turns autostart on; "true" or " 1" removes the entry.
    if (wanted == QLatin1String("1"))
        run.AddToRun2(name, path);
    else
        run.RemoveFromRun2(name);
}

} // namespace modGeneral
