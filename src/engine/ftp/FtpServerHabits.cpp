/*
 * Keeps, per server, port, user, folder and habit, what an FTP destination was found to refuse, in
 * a tab-separated text file in the application's data folder. A first refusal is stored as a
 * "refused-once" line carrying its run token. A refusal in a later run, one kept for good, or an
 * account-wide line from an earlier release turns it into the destination's own mark. find()
 * advances the mark's run counter on each call and calls for a retry every kRunsBeforeRetry calls.
 * Each call reads the whole file, edits the lines in memory and writes them all back through
 * AtomicFile. Fields are escaped so that no name can split a line.
 */
#include "engine/ftp/FtpServerHabits.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace FtpServerHabits {

namespace {

// First field of a first-refusal line; mark lines start with tagOf(habit) instead.
const QString kRefusedOnce = QStringLiteral("refused-once");

QString tagOf(Habit habit) {
    switch (habit) {
    case Habit::KeepsAside:
        return QStringLiteral("keeps-aside");
    case Habit::KeepsHidden:
        return QStringLiteral("keeps-hidden");
    case Habit::RenamesNothing:
        break;
    }
    // RenamesNothing, and any value outside the switch, gives "renames-nothing".
    return QStringLiteral("renames-nothing");
}

QString storeFile() {
    return AppPaths::dataFolder() + QStringLiteral("/ftpservers.txt");
}

// A tab or a line end in a name would split the line: such names are stored escaped.
QString escaped(QString text) {
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"));
}

// Reverses escaped(): "\t" becomes a tab and "\\" a backslash. A backslash before any other
// character yields that character, and a lone backslash at the end is kept.
QString unescaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar n = text.at(++i);
        out += n == QLatin1Char('t')   ? QChar(u'\t')
               : n == QLatin1Char('n') ? QChar(u'\n')
               : n == QLatin1Char('r') ? QChar(u'\r')
                                       : n;
    }
    return out;
}

// The destination's fields as the file holds them; names are compared as a log-in takes
// them, the host without regard to case, the folder without a "/" at its end.
struct Key {
    QString host, port, user, folder;
};

Key keyOf(const FtpLeftovers::Place& place) {
    bool isNumber = false;
    const int number = place.port.trimmed().toInt(&isNumber);
    QString folder = place.folder.trimmed();
    // Strips trailing slashes but keeps a lone "/": "/backup//" becomes "/backup".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // Port " 2121 " gives "2121"; "", "0" or "x" give "21". The host is trimmed and lower-cased,
    // but the user is kept as given.
    return Key{escaped(place.host.trimmed().toLower()), QString::number(isNumber && number > 0 ? number : 21),
               escaped(place.user), escaped(folder)};
}

bool sameAccount(const QStringList& f, const Key& k) {
    // Fields 1 to 3 are host, port and user; the tag and the folder are checked by each caller.
    return f.size() >= 4 && f[1] == k.host && f[2] == k.port && f[3] == k.user;
}

// A line of this destination's own for the habit: tag, host, port, user, folder, runs, kept.
bool isOwnMark(const QStringList& f, const Key& k, Habit habit) {
    return f.size() == 7 && f[0] == tagOf(habit) && sameAccount(f, k) && f[4] == k.folder;
}

// An earlier release's line for the account, which stands for every folder.
bool isAccountMark(const QStringList& f, const Key& k, Habit habit) {
    return f.size() == 4 && f[0] == tagOf(habit) && sameAccount(f, k);
}

// A first refusal for the destination and habit; `token` gets its run's token.
bool isRefusedOnce(const QStringList& f, const Key& k, Habit habit, QString* token = nullptr) {
    if (f.isEmpty() || f[0] != kRefusedOnce || !sameAccount(f, k))
        return false;
    // Seven fields: refused-once, host, port, user, folder, token, habit tag.
    if (f.size() == 7 && f[4] == k.folder && f[6] == tagOf(habit)) {
        if (token)
            *token = f[5];
        return true;
    }
    // An earlier release's: the move aside only, for the account.
    if (f.size() == 5 && habit == Habit::KeepsAside) {
        if (token)
            *token = f[4];
        return true;
    }
    return false;
}

QString markLine(const Key& k, Habit habit, int runs, const QString& kept) {
    return QStringList{tagOf(habit), k.host, k.port, k.user, k.folder, QString::number(runs), escaped(kept)}
        .join(QLatin1Char('\t'));
}

QList<QStringList> readLines() {
    QFile f(storeFile());
    QList<QStringList> lines;
    // A missing or unreadable file reads as no lines; empty lines are skipped.
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.split(QLatin1Char('\t'));
    return lines;
}

bool writeLines(const QList<QStringList>& lines, QString* why) {
    QByteArray text;
    for (const QStringList& f : lines)
        text += f.join(QLatin1Char('\t')).toUtf8() + '\n';
    // The folder is made first, since the first write may come before anything else in the data
    // folder exists.
    QDir().mkpath(AppPaths::dataFolder());
    const AtomicFile::Result written = AtomicFile::write(storeFile(), text);
    if (!written.ok && why)
        *why = written.error;
    return written.ok;
}

qsizetype indexOf(const QList<QStringList>& lines, const std::function<bool(const QStringList&)>& match) {
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (match(lines[i]))
            return i;
    return -1;
}

} // namespace

Mark find(const FtpLeftovers::Place& place, Habit habit) {
    QList<QStringList> lines = readLines();
    const Key k = keyOf(place);
    Mark mark;
    const qsizetype own = indexOf(lines, [&](const QStringList& f) { return isOwnMark(f, k, habit); });
    if (own >= 0) {
        QStringList& f = lines[own];
        // A count beyond the bound (a damaged or hand-edited line) is due now; one below
        // nothing counts from nothing.
        int runs = std::clamp(f[5].toInt(), 0, kRunsBeforeRetry - 1) + 1;
        mark.set = true;
        mark.kept = unescaped(f[6]);
        if (runs >= kRunsBeforeRetry) {
            mark.retry = true;
            runs = 0;
        }
        f[5] = QString::number(runs);
        // The write's result is not checked; if it fails, the same count is read again on the next
        // call.
        writeLines(lines, nullptr);
        return mark;
    }
    // An account-wide line reports the habit as set without a retry and adds an own line counting
    // from 1. The old line stays for the account's other folders.
    if (indexOf(lines, [&](const QStringList& f) { return isAccountMark(f, k, habit); }) >= 0) {
        // Learnt by an earlier release for the account: this folder takes it over as its
        // own, and counts from here.
        mark.set = true;
        lines << markLine(k, habit, 1, QString()).split(QLatin1Char('\t'));
        writeLines(lines, nullptr);
    }
    return mark;
}

namespace {

enum class Refusal { First, Again };

bool noteRefusal(const FtpLeftovers::Place& place, Habit habit, const QString& runToken, const QString& kept,
                 bool keptForGood, Refusal refusal, QString* why) {
    QList<QStringList> lines = readLines();
    const Key k = keyOf(place);
    const qsizetype own = indexOf(lines, [&](const QStringList& f) { return isOwnMark(f, k, habit); });
    if (own >= 0) {
        // Confirmed: it counts from here again.
        lines[own][5] = QStringLiteral("0");
        if (!kept.isEmpty())
            lines[own][6] = escaped(kept);
        return writeLines(lines, why);
    }
    const bool account =
        indexOf(lines, [&](const QStringList& f) { return isAccountMark(f, k, habit); }) >= 0;
    QString token;
    // Only a first refusal from another run counts; a second refusal in the same run does not
    // confirm the habit.
    const bool earlier = indexOf(lines, [&](const QStringList& f) {
                             return isRefusedOnce(f, k, habit, &token) && token != runToken;
                         }) >= 0;
    if (account || earlier || keptForGood) {
        // Drops every first-refusal line for the destination, the five-field account lines for
        // KeepsAside included, before adding the mark.
        lines.removeIf([&](const QStringList& f) { return isRefusedOnce(f, k, habit); });
        lines << markLine(k, habit, 0, kept).split(QLatin1Char('\t'));
        writeLines(lines, why);
        return true;
    }
    // refusedAgain never records a first refusal: without a mark or an earlier refusal it writes
    // nothing.
    if (refusal == Refusal::Again)
        return false;
    const QStringList first{kRefusedOnce, k.host, k.port, k.user, k.folder, runToken, tagOf(habit)};
    // One first-refusal line per run token, so repeated refusals in a run do not pile up.
    if (!lines.contains(first)) {
        lines << first;
        writeLines(lines, why);
    }
    return false;
}

} // namespace

bool refused(const FtpLeftovers::Place& place, Habit habit, const QString& runToken, const QString& kept,
             bool keptForGood, QString* why) {
    return noteRefusal(place, habit, runToken, kept, keptForGood, Refusal::First, why);
}

bool refusedAgain(const FtpLeftovers::Place& place, Habit habit, const QString& runToken,
                  const QString& kept) {
    return noteRefusal(place, habit, runToken, kept, false, Refusal::Again, nullptr);
}

void cleared(const FtpLeftovers::Place& place, Habit habit) {
    QList<QStringList> lines = readLines();
    const Key k = keyOf(place);
    const qsizetype before = lines.size();
    // Removes the destination's mark, the account-wide line and any first refusal; the file is
    // rewritten only when a line was removed.
    lines.removeIf([&](const QStringList& f) {
        return isOwnMark(f, k, habit) || isAccountMark(f, k, habit) || isRefusedOnce(f, k, habit);
    });
    if (lines.size() != before)
        writeLines(lines, nullptr);
}

void keptGone(const FtpLeftovers::Place& place, Habit habit) {
    QList<QStringList> lines = readLines();
    const Key k = keyOf(place);
    const qsizetype own = indexOf(lines, [&](const QStringList& f) { return isOwnMark(f, k, habit); });
    // Only the kept name is cleared; the mark and its run count stay.
    if (own >= 0 && !lines[own][6].isEmpty()) {
        lines[own][6].clear();
        writeLines(lines, nullptr);
    }
}

} // namespace FtpServerHabits
