#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppPaths {

QString programFolder() {
    const QByteArray home = qgetenv("BREVANT_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(home));
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        if (QFileInfo(exeDir).isWritable())
            return exeDir;
    }
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + "/.local/share";
    const QString dir = base + "/brevant-backup";
    QDir().mkpath(dir);
    return dir;
}

QString dataFolder() {
    return programFolder() + "/data";
}
QString tmpFolder() {
    return programFolder() + "/tmp";
}
QString inProgramFolder(const QString& name) {
    return programFolder() + "/" + name;
}

QString configFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + "/.config";
    const QString dir = base + "/brevant-backup";
    if (!QFileInfo::exists(dir)) {
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return dir;
}

QString userTempFolder() {
    return QDir::cleanPath(QDir::tempPath());
}

} // namespace AppPaths
