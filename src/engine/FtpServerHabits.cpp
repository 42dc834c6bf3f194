#include "engine/FtpServerHabits.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>

namespace FtpServerHabits {

namespace {

const QString kKeepsAside = QStringLiteral("keeps-aside");
const QString kRefusedOnce = QStringLiteral("refused-once");
const QString kKeepsHidden = QStringLiteral("keeps-hidden");

QString lineFor(const QString& host, const QString& port, const QString& user);

// The same server and user under another tag.
QString hiddenLine(const QString& host, const QString& port, const QString& user) {
    return kKeepsHidden + lineFor(host, port, user).mid(kKeepsAside.size());
}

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

// The same server and user as a first refusal, with the token of its run after a tab.
QString refusedPrefix(const QString& host, const QString& port, const QString& user) {
    return kRefusedOnce + lineFor(host, port, user).mid(kKeepsAside.size()) + QLatin1Char('\t');
}

QStringList readLines() {
    QFile f(storeFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool writeLines(const QStringList& lines, QString* why) {
    QDir().mkpath(AppPaths::dataFolder());
    const AtomicFile::Result written = AtomicFile::write(
        storeFile(),
        lines.isEmpty() ? QByteArray() : (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!written.ok && why)
        *why = written.error;
    return written.ok;
}

} // namespace

bool refusedAside(const QString& host, const QString& port, const QString& user, const QString& runToken,
                  QString* why) {
    QStringList lines = readLines();
    const QString line = lineFor(host, port, user);
    if (lines.contains(line))
        return true;
    const QString prefix = refusedPrefix(host, port, user);
    const QString own = prefix + runToken;
    const auto earlier = std::find_if(lines.cbegin(), lines.cend(),
                                      [&](const QString& l) { return l.startsWith(prefix) && l != own; });
    if (earlier == lines.cend()) {
        if (!lines.contains(own)) {
            lines << own;
            writeLines(lines, why);
        }
        return false;
    }
    lines.removeIf([&prefix](const QString& l) { return l.startsWith(prefix); });
    lines << line;
    writeLines(lines, why);
    return true;
}

void deletedAside(const QString& host, const QString& port, const QString& user) {
    QStringList lines = readLines();
    const QString line = lineFor(host, port, user);
    const QString prefix = refusedPrefix(host, port, user);
    const qsizetype before = lines.size();
    lines.removeIf([&](const QString& l) { return l == line || l.startsWith(prefix); });
    if (lines.size() != before)
        writeLines(lines, nullptr);
}

bool keepsHidden(const QString& host, const QString& port, const QString& user) {
    return readLines().contains(hiddenLine(host, port, user));
}

bool setKeepsHidden(const QString& host, const QString& port, const QString& user, QString* why) {
    QStringList lines = readLines();
    const QString line = hiddenLine(host, port, user);
    if (lines.contains(line))
        return true;
    lines << line;
    return writeLines(lines, why);
}

void deletedHidden(const QString& host, const QString& port, const QString& user) {
    QStringList lines = readLines();
    if (lines.removeAll(hiddenLine(host, port, user)) > 0)
        writeLines(lines, nullptr);
}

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
