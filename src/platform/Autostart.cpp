#include "platform/Autostart.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The string escapes of desktop-entry values, applied after the Exec quoting.
QString escapeString(const QString& text) {
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

QString unescapeString(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        switch (text.at(++i).unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            out += QLatin1Char('\\') + text.at(i);
            break;
        }
    }
    return out;
}

} // namespace

namespace Autostart {

QString folder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString entryPath(const QString& name) {
    QString file = name;
    file.replace(QLatin1Char('/'), QLatin1Char('_'));
    return folder() + QLatin1Char('/') + file + QStringLiteral(".desktop");
}

QString execArgument(const QString& argument) {
    // Always quoted; inside the quotes '"', '`', '$' and '\' take a backslash, and a
    // literal '%' is written "%%" so that it is not read as a field code.
    QString quoted = QStringLiteral("\"");
    for (QChar c : argument) {
        switch (c.unicode()) {
        case '"':
        case '`':
        case '$':
        case '\\':
            quoted += QLatin1Char('\\') + QString(c);
            break;
        case '%':
            quoted += QLatin1String("%%");
            break;
        default:
            quoted += c;
            break;
        }
    }
    quoted += QLatin1Char('"');
    return escapeString(quoted);
}

QString programOfExec(const QString& execValue) {
    const QString line = unescapeString(execValue);
    QString out;
    qsizetype i = 0;
    if (line.startsWith(QLatin1Char('"'))) {
        for (i = 1; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (c == QLatin1Char('"'))
                break;
            if (c == QLatin1Char('\\') && i + 1 < line.size())
                out += line.at(++i);
            else if (c == QLatin1Char('%') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('%'))
                out += line.at(++i);
            else
                out += c;
        }
        return out;
    }
    return line.section(QLatin1Char(' '), 0, 0);
}

bool install(const QString& name, const QString& program) {
    if (!QDir().mkpath(folder()))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=") +
                         escapeString(name) + QStringLiteral("\nExec=") + execArgument(program) +
                         QStringLiteral("\nTerminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n");
    return AtomicFile::write(entryPath(name), text.toUtf8(), AtomicFile::kPublicMode).ok;
}

bool remove(const QString& name) {
    const QString path = entryPath(name);
    if (!QFile::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    return QFile::remove(path);
}

bool exists(const QString& name) {
    return QFile::exists(entryPath(name));
}

} // namespace Autostart
