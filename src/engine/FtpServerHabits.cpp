#include "engine/FtpServerHabits.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace FtpServerHabits {

namespace {

const QString kKeepsAside = QStringLiteral("keeps-aside");

QString storeFile() {
    return AppPaths::dataFolder() + QStringLiteral("/ftpservers.txt");
}

// One line of the file for that server and user; names are compared as a log-in takes
// them, the host without regard to case.
QString lineFor(const QString& host, const QString& port, const QString& user) {
    bool isNumber = false;
    const int number = port.trimmed().toInt(&isNumber);
    const QString portText = QString::number(isNumber && number > 0 ? number : 21);
    // A tab or a line end in a name would split the line: such names are stored escaped.
    const auto field = [](QString text) {
        return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('\t'), QLatin1String("\\t"))
            .replace(QLatin1Char('\n'), QLatin1String("\\n"))
            .replace(QLatin1Char('\r'), QLatin1String("\\r"));
    };
    return kKeepsAside + QLatin1Char('\t') + field(host.trimmed().toLower()) + QLatin1Char('\t') + portText +
           QLatin1Char('\t') + field(user);
}

QStringList readLines() {
    QFile f(storeFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

bool keepsAside(const QString& host, const QString& port, const QString& user) {
    return readLines().contains(lineFor(host, port, user));
}

bool setKeepsAside(const QString& host, const QString& port, const QString& user, QString* why) {
    QStringList lines = readLines();
    const QString line = lineFor(host, port, user);
    if (lines.contains(line))
        return true;
    lines << line;
    QDir().mkpath(AppPaths::dataFolder());
    const AtomicFile::Result written =
        AtomicFile::write(storeFile(), (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!written.ok && why)
        *why = written.error;
    return written.ok;
}

} // namespace FtpServerHabits
