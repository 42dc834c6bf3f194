#include "engine/versions/AheadStates.h"

#include "core/SetFileIO.h"
#include "core/VersionFileList.h"
#include "engine/versions/VersionSources.h"

#include <QFile>
#include <QSet>
#include <QUrl>

namespace {

const QString kAheadExtension = QStringLiteral(".ahead");

// run, size, modified (s, ns), changed (s, ns), then the path percent-encoded (a name may
// hold a tab or a line end).
QString lineOf(const QString& run, const QString& file, const FileChange::Stamp& s) {
    return QStringList{run,
                       QString::number(s.size),
                       QString::number(s.modified.s),
                       QString::number(s.modified.ns),
                       QString::number(s.changed.s),
                       QString::number(s.changed.ns),
                       QString::fromLatin1(QUrl::toPercentEncoding(file))}
        .join(QLatin1Char('\t'));
}

bool parse(const QString& line, QString& run, QString& file, FileChange::Stamp& s) {
    const QStringList f = line.split(QLatin1Char('\t'));
    if (f.size() != 7 || f[0].isEmpty())
        return false;
    bool ok[5] = {};
    s.size = f[1].toLongLong(&ok[0]);
    s.modified.s = f[2].toLongLong(&ok[1]);
    s.modified.ns = f[3].toInt(&ok[2]);
    s.changed.s = f[4].toLongLong(&ok[3]);
    s.changed.ns = f[5].toInt(&ok[4]);
    for (bool b : ok)
        if (!b)
            return false;
    run = f[0];
    file = QUrl::fromPercentEncoding(f[6].toLatin1());
    return !file.isEmpty();
}

} // namespace

QString AheadStates::path(const QString& setName) {
    return SetFileIO::pathInData(setName, kAheadExtension);
}

AheadStates AheadStates::load(const QString& setName) {
    AheadStates states;
    if (!SetFileIO::isValidSetName(setName))
        return states;
    QFile file(path(setName));
    if (!file.open(QIODevice::ReadOnly))
        return states;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        QString run, name;
        FileChange::Stamp stamp;
        if (parse(QString::fromUtf8(line), run, name, stamp))
            states.runs_[run].insert(name, stamp);
    }
    return states;
}

std::optional<FileChange::Stamp> AheadStates::seenBy(const QString& run, const QString& file) const {
    const auto it = runs_.constFind(run);
    if (run.isEmpty() || it == runs_.constEnd())
        return std::nullopt;
    const auto found = it->constFind(file);
    if (found == it->constEnd())
        return std::nullopt;
    return *found;
}

bool AheadStates::note(const QString& setName, const QString& run,
                       const QHash<QString, FileChange::Stamp>& seen, QString* error) {
    if (!SetFileIO::isValidSetName(setName))
        return true;
    AheadStates states = load(setName);
    if (seen.isEmpty() && states.runs_.isEmpty())
        return true; // nothing noted, nothing to note
    // The runs whose copies a version of the set stands on (this run's own among them, once
    // its lists are kept; it is kept here in any case).
    QSet<QString> named{run, kLastRun};
    for (const QString& list : VersionFileList::allOf(setName))
        named.unite(VersionSources::runsNamed(list));
    for (auto it = states.runs_.begin(); it != states.runs_.end();)
        it = named.contains(it.key()) ? std::next(it) : states.runs_.erase(it);
    if (!seen.isEmpty())
        states.runs_[run] = seen;
    return states.save(setName, error);
}

bool AheadStates::noteLastRun(const QString& setName, const QHash<QString, FileChange::Stamp>& seen,
                              QString* error) {
    if (!SetFileIO::isValidSetName(setName))
        return true;
    AheadStates states = load(setName);
    if (seen.isEmpty() && !states.runs_.contains(kLastRun))
        return true;
    if (seen.isEmpty())
        states.runs_.remove(kLastRun);
    else
        states.runs_[kLastRun] = seen;
    return states.save(setName, error);
}

bool AheadStates::save(const QString& setName, QString* error) const {
    if (runs_.isEmpty()) {
        // Nothing left to keep: a record that stays would be judged by later runs.
        QFile file(path(setName));
        if (!file.exists() || file.remove())
            return true;
        if (error)
            *error = QStringLiteral("Could not delete ") + file.fileName() + QStringLiteral(": ") +
                     file.errorString();
        return false;
    }
    QByteArray text;
    for (auto r = runs_.cbegin(); r != runs_.cend(); ++r)
        for (auto f = r->cbegin(); f != r->cend(); ++f)
            text += lineOf(r.key(), f.key(), f.value()).toUtf8() + "\r\n";
    return SetFileIO::writeAtomically(path(setName), text, error);
}
