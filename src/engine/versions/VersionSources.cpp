/*
 * Keeps, reads and rewrites the per-version set list that records, for each file of a set, which
 * version location and which run hold its copy. keep and keepAt build a list from a run's set list
 * and taken list. They take each file the run did not take from a holder callback, which the
 * previousLine form of keep fills from the previous version's list or its exact held list.
 * writeList encodes the result with numbered holders, and read decodes both this layout and the
 * earlier one, turning older location spellings into current ones through the set name in the
 * path. markReplacedIn and unmarkReplaced go through rewriteHolders, which reads a list, adds or
 * removes the "!" prefix on the runs of holders at one location, and writes it back under a fresh
 * run name.
 */
#include "engine/versions/VersionSources.h"

#include "core/VersionFileList.h"
#include "engine/search/BackupFileList.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

namespace VersionSources {

namespace {

// kLayout, kNewHolder and kKeptFor all start with kFrom, so a reader must test them before it
// treats a line as "@" plus a holder number.
const QString kFrom = QStringLiteral("@");
const QString kLayout = QStringLiteral("@@2 ");
const QString kNewHolder = QStringLiteral("@+");
const QString kKeptFor = QStringLiteral("@? ");

// Writes the set list at `path`, kept by `run`: every file of `files` in their order, each
// with the holder `holderOf` names, then the places whose copies are kept for files a run
// passed over. The one record of which version holds each file's copy: on disk before it
// takes its name.
bool writeList(const QString& path, const QString& run, const QStringList& files,
               const std::function<Holder(const QString& file)>& holderOf, const QStringList& keptFor,
               QString* error) {
    BackupFileList::Writer writer;
    writer.setFlushNew(true);
    if (!writer.open(path)) {
        if (error)
            *error = writer.errorString();
        return false;
    }
    // The layout line must come first, because read and runOf recognise the current layout only
    // from the first line.
    writer.writeLine(kLayout + run);
    // Holders are numbered in order of first appearance, matching the order in which read appends
    // them on each "@+" line.
    QHash<QString, qsizetype> numbers; // run + "\n" + location -> holder
    qsizetype current = -1;
    QString folder;
    // Example: a/x held by A, a/y by B and b/z by A give "@+A", folder a, x, "@+B", y, "@0",
    // folder b, z; the folder line a is not repeated after "@+B", because read keeps the folder
    // across holder lines.
    for (const QString& file : files) {
        const Holder where = holderOf(file);
        // Run and location are joined by a newline, so the same location under two runs becomes
        // two holders.
        const QString key = where.run + QLatin1Char('\n') + where.location;
        const auto it = numbers.constFind(key);
        if (it == numbers.constEnd()) {
            current = numbers.size();
            numbers.insert(key, current);
            writer.writeLine(kNewHolder + where.run + QLatin1Char(' ') + where.location);
        } else if (it.value() != current) {
            current = it.value();
            writer.writeLine(kFrom + QString::number(current));
        }
        const QString parent = BackupFileList::parentFolder(file);
        // A folder line is written only when the parent changes; holder lines never reset it.
        if (folder.isEmpty() || parent != folder) {
            writer.writeFolder(parent);
            folder = parent;
        }
        writer.writeLine(BackupFileList::entryLine(file, parent));
    }
    // The kept-for lines follow every file line, as the layout expects.
    for (const QString& at : keptFor)
        writer.writeLine(kKeptFor + at);
    if (!writer.close()) {
        if (error)
            *error = writer.errorString();
        return false;
    }
    return true;
}

// The files a run's list names; false when it cannot be read.
bool filesOf(const QString& path, QStringList& files) {
    BackupFileList::Reader reader(path);
    BackupFileList::Reader::Line line;
    while (reader.next(line))
        if (line.kind == BackupFileList::Reader::Kind::File)
            files << line.path;
    // A list that cannot be opened counts as failed even though no line failed.
    return reader.isOpen() && !reader.failed();
}

// The set whose list lies at `path` in the data folder (<set name>.<key>.<kind>; "" for
// another name).
QString setNameOf(const QString& path) {
    // The greedy first group keeps the dots inside a set name: "my.set.k1.vset" gives "my.set",
    // since only the key and kind segments are stripped.
    static const QRegularExpression form(QStringLiteral("^(.+)\\.[^.]+\\.(?:vlst|vheld|vset)$"));
    const QRegularExpressionMatch m = form.match(QFileInfo(path).fileName());
    return m.hasMatch() ? m.captured(1) : QString();
}

// Accepts only ASCII digits, at least one, with no sign, so a holder number taken from it is never
// negative.
bool isNumber(QStringView text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

// A run's name: when it was kept, and enough chance that no other run has the same.
QString newRun() {
    // Both parts are hex, and the random 64-bit part keeps apart two runs named in the same
    // millisecond.
    return QString::number(QDateTime::currentMSecsSinceEpoch(), 16) + QLatin1Char('-') +
           QString::number(QRandomGenerator::global()->generate64(), 16);
}

namespace {
// A run named with the time it began: "b" + that time in milliseconds (hex) + "-" + chance.
const QString kBegan = QStringLiteral("b");
} // namespace

QString newRun(const QDateTime& began) {
    return kBegan + QString::number(began.toMSecsSinceEpoch(), 16) + QLatin1Char('-') +
           QString::number(QRandomGenerator::global()->generate64(), 16);
}

qint64 beganMsOf(const QString& run) {
    // Example: "b1f-9a" has its dash at index 3, so "1f" is read as hex and gives 31. A name
    // without the leading "b", such as one carrying the "!" of a replaced copy, gives -1.
    if (!run.startsWith(kBegan))
        return -1;
    const qsizetype dash = run.indexOf(QLatin1Char('-'));
    // Also covers a missing dash (-1) and a dash right after "b", which leaves no time to read.
    if (dash <= kBegan.size())
        return -1;
    bool ok = false;
    const qint64 ms = QStringView(run).mid(kBegan.size(), dash - kBegan.size()).toLongLong(&ok, 16);
    return ok && ms >= 0 ? ms : -1;
}

Holder List::holderOf(const QString& file) const {
    const auto it = holder.constFind(file);
    // An index outside holders also yields an empty Holder through QList::value.
    return it == holder.constEnd() ? Holder{} : holders.value(it.value());
}

bool read(const QString& path, List& list, const QString& location) {
    // The list is reset first, so a false return leaves only what was read before the failure.
    list = {};
    // Holders that lists of earlier releases name by host and folder alone are read as the
    // set's lines and destinations tell them apart.
    const VersionFileList::OlderSpellings places = VersionFileList::OlderSpellings::ofSet(setNameOf(path));
    const auto spelled = [&](const QString& at) {
        return VersionFileList::inSpellingOf(at, location, places);
    };
    BackupFileList::Reader reader(path);
    QString text;
    QString folder;
    bool first = true;
    bool earlier = true; // the earlier layout, until the first line says otherwise
    qsizetype current = -1;
    QHash<QString, qsizetype> byLocation; // earlier layout: location -> holder
    const auto holderFor = [&](const QString& location) {
        auto it = byLocation.constFind(location);
        if (it != byLocation.constEnd())
            return it.value();
        list.holders.append(Holder{location, {}});
        byLocation.insert(location, list.holders.size() - 1);
        return list.holders.size() - 1;
    };
    while (reader.nextText(text)) {
        // Only the first line may carry the layout mark; a later "@@2 " line falls into the "@"
        // handling below.
        if (first && text.startsWith(kLayout)) {
            earlier = false;
            list.run = text.mid(kLayout.size());
            first = false;
            continue;
        }
        first = false;
        // Tested before the "@" branch because "@? " also starts with "@"; in the earlier layout
        // such a line is read as a holder location instead.
        if (!earlier && text.startsWith(kKeptFor)) {
            list.keptFor << spelled(text.mid(kKeptFor.size()));
            continue;
        }
        if (text.startsWith(kFrom)) {
            // In the earlier layout each distinct spelled location gets one holder, reused when it
            // comes again, and since each holder line there has its own folder line, the folder
            // starts over.
            if (earlier) {
                current = holderFor(spelled(text.mid(kFrom.size())));
                folder.clear();
            } else if (text.startsWith(kNewHolder)) {
                const QString rest = text.mid(kNewHolder.size());
                const qsizetype blank = rest.indexOf(QLatin1Char(' '));
                list.holders.append(blank < 0 ? Holder{{}, rest}
                                              : Holder{spelled(rest.mid(blank + 1)), rest.left(blank)});
                current = list.holders.size() - 1;
            } else if (const QStringView number = QStringView(text).mid(kFrom.size()); isNumber(number)) {
                bool ok = false;
                const qsizetype n = number.toLongLong(&ok);
                // A number beyond the holders read so far, or one too long to parse, leaves the
                // files that follow without a known holder.
                current = ok && n < list.holders.size() ? n : -1;
            } else {
                current = -1; // a line this release does not know: its files' holder is not known
            }
            continue;
        }
        if (BackupFileList::isBlankLine(text))
            continue;
        if (BackupFileList::isFolderLine(text)) {
            folder = text.mid(BackupFileList::kFolderTag.size());
            continue;
        }
        const QString file = BackupFileList::resolve(text, folder);
        // Files before any holder line, or after one that could not be resolved, get an empty
        // holder: the earlier layout shares one for all of them, while the current layout appends
        // a new one that lasts until the next holder line.
        if (current < 0) {
            if (earlier) {
                current = holderFor({});
            } else {
                list.holders.append(Holder{});
                current = list.holders.size() - 1;
            }
        }
        // A file named twice keeps its first place in files but takes the holder of its last
        // entry.
        if (!list.holder.contains(file))
            list.files << file;
        list.holder.insert(file, current);
    }
    return reader.isOpen() && !reader.failed();
}

QString runOf(const QString& path) {
    BackupFileList::Reader reader(path);
    QString text;
    // Only the first line is read; an earlier-layout or unreadable list gives "".
    if (reader.nextText(text) && text.startsWith(kLayout))
        return text.mid(kLayout.size());
    return {};
}

QSet<QString> runsNamed(const QString& path) {
    QSet<QString> runs;
    BackupFileList::Reader reader(path);
    QString text;
    // Lists of the earlier layout name no runs and give an empty set. Runs are taken as written,
    // so a holder marked replaced contributes its run with the "!" prefix.
    if (!reader.nextText(text) || !text.startsWith(kLayout))
        return runs;
    runs.insert(text.mid(kLayout.size()));
    while (reader.nextText(text)) {
        if (!text.startsWith(kNewHolder))
            continue;
        const QString rest = text.mid(kNewHolder.size());
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        const QString run = blank < 0 ? rest : rest.left(blank);
        if (!run.isEmpty())
            runs.insert(run);
    }
    return runs;
}

bool keep(const QString& setName, const QString& location, const QString& setList, const QString& taken,
          const QString& previousLine, QString* error) {
    // Where the previous version had each file.
    List previous;
    bool previousKnown = false;
    QSet<QString> previousHeld;
    const QString previousLocation =
        previousLine.isEmpty() ? QString() : VersionFileList::locationOfLine(previousLine);
    if (!previousLocation.isEmpty()) {
        const QString sources = VersionFileList::findSetList(setName, previousLocation);
        // The previous version's own set list comes first. Only when it is missing or unreadable
        // does an exact held list stand in, placing each of its files at previousLocation with an
        // unknown run. A list that is not exact is ignored, so those files get no known holder.
        previousKnown = !sources.isEmpty() && read(sources, previous, previousLocation);
        if (!previousKnown) {
            const VersionFileList::Found held = VersionFileList::find(setName, previousLocation);
            QStringList heldFiles;
            if (held.exact && filesOf(held.path, heldFiles))
                previousHeld = QSet<QString>(heldFiles.cbegin(), heldFiles.cend());
        }
    }

    const Holder heldBefore{previousLocation, {}};
    return keep(
        setName, location, setList, taken, newRun(),
        [&](const QString& file) {
            // holder.value(file, -1) lets a file the previous list lacks fall to
            // holders.value(-1), which is an empty Holder.
            return previousKnown                 ? previous.holders.value(previous.holder.value(file, -1))
                   : previousHeld.contains(file) ? heldBefore
                                                 : Holder{};
        },
        error);
}

bool keep(const QString& setName, const QString& location, const QString& setList, const QString& taken,
          const QString& run, const std::function<Holder(const QString& file)>& earlier, QString* error,
          const QStringList& keptFor) {
    return keepAt(VersionFileList::setListPath(setName, location), location, setList, taken, run, earlier,
                  error, keptFor);
}

bool keepAt(const QString& listPath, const QString& location, const QString& setList, const QString& taken,
            const QString& run, const std::function<Holder(const QString& file)>& earlier, QString* error,
            const QStringList& keptFor) {
    QStringList files, takenFiles;
    // Both lists must be read; if either fails, nothing is written.
    if (!filesOf(setList, files) || !filesOf(taken, takenFiles)) {
        if (error)
            *error = QStringLiteral("Could not read the run's file list");
        return false;
    }
    const QSet<QString> took(takenFiles.cbegin(), takenFiles.cend());
    // The taken list is no longer needed once its set is built.
    takenFiles.clear();
    // Files this run took are held at this location by this run; every other file's holder comes
    // from `earlier`.
    const Holder own{location, run};
    return writeList(
        listPath, run, files, [&](const QString& file) { return took.contains(file) ? own : earlier(file); },
        keptFor, error);
}

namespace {
// A replaced holder keeps its run behind this prefix, so isReplaced only tests the prefix and
// beganMsOf finds no start time in it.
const QString kReplaced = QStringLiteral("!");
}

bool isReplaced(const Holder& holder) {
    return holder.run.startsWith(kReplaced);
}

bool markReplaced(const QString& setName, const QString& location, const QStringList& files, bool all,
                  QString* error) {
    return markReplacedIn(VersionFileList::setListPath(setName, location), location, files, all, error);
}

namespace {

// Rewrites the list at `path` with the holder `change` makes of each file's holder at
// `location`. A missing list has nothing to change.
bool rewriteHolders(const QString& path, const QString& location,
                    const std::function<Holder(const QString& file, const Holder& where)>& change,
                    QString* error, const QString& held = {}) {
    // An empty path counts as success with nothing written.
    if (path.isEmpty())
        return true;
    List list;
    if (!QFile::exists(path)) {
        // A version of a full run stands for what it holds: each file of its exact list is
        // held there.
        if (held.isEmpty() || !QFile::exists(held))
            return true;
        // A version of a full run has no list of its own yet, so one is built from its held list,
        // with every file at `location` under an unknown run.
        if (!filesOf(held, list.files)) {
            if (error)
                *error = QStringLiteral("Could not read the list of the version in ") + location;
            return false;
        }
        // Duplicates are dropped so each file is written, and handed to `change`, once.
        list.files.removeDuplicates();
        list.holders.append(Holder{location, {}});
        for (const QString& file : std::as_const(list.files))
            list.holder.insert(file, 0);
    } else if (!read(path, list, location) || list.run.isEmpty()) {
        // Also reached for a list of the earlier layout, whose empty run makes the call fail
        // rather than rewrite it.
        if (error)
            *error = QStringLiteral("Could not read the list of the version in ") + location;
        return false;
    }
    // No longer the list its run left: a later run wrote into the place.
    return writeList(
        path, newRun(), list.files,
        [&](const QString& file) {
            // Only holders at `location` pass through `change`, compared in the spelling read gave
            // them, and the rewritten file keeps that spelling. The whole list is written again
            // under a fresh run even when `change` alters nothing, and keptFor is carried over.
            const Holder where = list.holderOf(file);
            return where.location == location ? change(file, where) : where;
        },
        list.keptFor, error);
}

} // namespace

bool markReplacedIn(const QString& listPath, const QString& location, const QStringList& files, bool all,
                    QString* error, QStringList* marked, const QString& heldList) {
    const QSet<QString> replaced(files.cbegin(), files.cend());
    QStringList newly;
    const bool ok = rewriteHolders(
        listPath, location,
        [&](const QString& file, Holder where) {
            // A holder already marked is left alone, so the prefix is never doubled and the file
            // is not reported in `marked`.
            if (!isReplaced(where) && (all || replaced.contains(file))) {
                where.run = kReplaced + where.run;
                newly << file;
            }
            return where;
        },
        error, heldList);
    if (marked)
        *marked = ok ? newly : QStringList();
    return ok;
}

bool unmarkReplaced(const QString& listPath, const QString& location, const QStringList& files,
                    QString* error) {
    // An empty `files` returns before reading, so the list keeps its run; any other call rewrites
    // it under a new run.
    if (files.isEmpty())
        return true;
    const QSet<QString> untouched(files.cbegin(), files.cend());
    return rewriteHolders(
        listPath, location,
        [&](const QString& file, Holder where) {
            // Strips one prefix from the marked holders of the named files only. No heldList is
            // passed, so a location with no list has nothing to take back.
            if (isReplaced(where) && untouched.contains(file))
                where.run = where.run.mid(kReplaced.size());
            return where;
        },
        error);
}

} // namespace VersionSources
