/*
 * Builds timestamp folder names by scanning a format for date and time tokens, and then finds a
 * name that no listed version folder already uses. make() either formats the whole format or
 * splits it at '#' and formats each part through formatPart. distinct() gathers the last path part
 * of every folder or FTP version line and appends a counter until the name is free.
 */
#include "engine/run/TimestampName.h"

#include "core/VersionRecord.h"

#include <QSet>

#include <QLocale>

namespace TimestampName {

QString formatPart(const QString& format, const QDateTime& when) {
    const QDate d = when.date();
    const QTime t = when.time();
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    QString out;
    bool afterHour = false;
    qsizetype i = 0;
    // The match ignores case, and mid() clips at the end, so a short tail never matches a longer
    // token.
    const auto at = [&](const char* token) {
        return format.mid(i, qsizetype(qstrlen(token))).compare(QLatin1String(token), Qt::CaseInsensitive) ==
               0;
    };
    while (i < format.size()) {
        if (at("yyyy")) {
            out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
            i += 4;
            afterHour = false;
        } else if (at("mmmm")) {
            out += QLocale::c().monthName(d.month(), QLocale::LongFormat);
            i += 4;
            afterHour = false;
        } else if (at("mm")) {
            out += afterHour ? two(t.minute()) : two(d.month());
            i += 2;
            afterHour = false;
        } else if (at("dd")) {
            out += two(d.day());
            i += 2;
            afterHour = false;
        } else if (at("hh")) {
            out += two(t.hour());
            i += 2;
            afterHour = true;
        } else {
            // Every other character, '#' included, is copied one at a time.
            out += format.at(i);
            ++i;
        }
    }
    return out;
}

QString make(int accurancy, const QString& format, const QString& itemName, const QDateTime& when) {
    QString name;
    switch (accurancy) {
    case 0:
    case 1:
        name = formatPart(format, when) + QLatin1Char(' ') + itemName;
        break;
    case 2:
    case 3: {
        // Each part is formatted by its own call. So an "hh" ending the date part does not turn an
        // "mm" at the start of the time part into a minute.
        const qsizetype hash = format.indexOf(QLatin1Char('#'));
        const QString datePart = hash < 0 ? format : format.left(hash);
        const QString timePart = hash < 0 ? QString() : format.mid(hash + 1);
        name = formatPart(datePart, when) + formatPart(timePart, when) + QLatin1Char(' ') + itemName;
        break;
    }
    default:
        return {};
    }
    // These keep the result a single folder name under either separator.
    name.remove(QLatin1Char('\\'));
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name;
}

QString distinct(const QString& name, const QStringList& versionLines, const QStringList& alsoTaken) {
    QSet<QString> taken(alsoTaken.begin(), alsoTaken.end());
    for (const QString& line : versionLines) {
        const VersionRecord v = VersionRecord::parse(line);
        // Only folder and FTP versions have a folder name that a new timestamp folder could clash
        // with.
        if (!v.isFolder() && !v.isFtp())
            continue;
        QString folder = v.folder();
        // Trailing slashes are trimmed so ".../name/" yields "name"; size > 1 keeps a lone "/".
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        // With no slash, lastIndexOf gives -1 and the whole string is taken.
        taken.insert(folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1));
    }
    QString candidate = name;
    // Example: with "N" and "N (2)" taken, the result is "N (3)".
    for (int n = 2; taken.contains(candidate); ++n)
        candidate = name + QStringLiteral(" (%1)").arg(n);
    return candidate;
}

} // namespace TimestampName
