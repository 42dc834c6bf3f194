#include "engine/versions/TakeAgain.h"

#include "core/BackupSet.h"
#include "core/DestinationDisk.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "engine/versions/FtpPlaceCheck.h"
#include "engine/versions/PackingChange.h"
#include "engine/versions/TakeAgainAside.h"
#include "engine/versions/VersionHolders.h"
#include "engine/versions/VersionReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <sys/stat.h>

namespace {

// Whether a destination that holds versions of the set is away: its folder is not there
// (a disk not connected, a share not mounted), the server says it has no such folder, or
// the server could not be reached (`unreached` set), or the folder is not on the disk it
// was chosen on. The delivery to it fails then, and makes nothing in its place.
bool isAway(const QString& setName, const DestinationSlot& d, const QString& at,
            const FtpPlaceCheck::Listings* ftp, bool& unreached) {
    unreached = false;
    if (d.Type == 1) {
        const QString folder = QDir::cleanPath(d.LocalFolder);
        return QDir::isAbsolutePath(folder) &&
               (!QFileInfo::exists(folder) || !DestinationDisk::onItsDisk(setName, folder));
    }
    if (d.Type != 2 || !ftp)
        return false;
    const QString host = at.section(QLatin1Char('|'), 1, 1), folder = at.section(QLatin1Char('|'), 2);
    unreached = ftp->isUnreached(host, folder);
    return unreached || ftp->isAway(host, folder);
}

const QString kTakenOut =
    QStringLiteral("A destination that held files of the set is no longer one of its destinations");

// A place as the user names it: a folder, or an FTP server's host and folder.
QString shownPlace(const QString& location) {
    if (location.startsWith(QLatin1String("LAN|")))
        return location.mid(4);
    const QString server = VersionFileList::ftpServerOf(location);
    const QString host = server.mid(server.lastIndexOf(QLatin1Char('@')) + 1).section(QLatin1Char(':'), 0, 0);
    return host + QLatin1Char(' ') + location.section(QLatin1Char('|'), 2);
}

} // namespace

std::shared_ptr<const TakeAgain> TakeAgain::forRun(const BackupSet& set, const QStringList& versionLines,
                                                   const FtpPlaceCheck::Listings* ftp) {
    auto rule = std::make_shared<TakeAgain>();
    if (set.BackupType != 1)
        return rule;
    // The destinations this run delivers to, and all the set's destinations.
    QList<int> inHand;
    if (set.RotationType == 2) {
        for (int slot = 1; slot <= set.DestCount && slot <= kMaxDestinations; ++slot)
            inHand << slot;
    } else if (set.CurrentDestination >= 1 && set.CurrentDestination <= kMaxDestinations) {
        inHand << set.CurrentDestination;
    }
    QSet<QString> all;
    for (int slot = 1; slot <= set.DestCount && slot <= kMaxDestinations; ++slot) {
        const QString at = VersionHolders::destinationLocation(set.Destinations[size_t(slot)]);
        if (!at.isEmpty())
            all.insert(at);
    }
    QHash<QString, QString> shown; // destination -> as the user names it
    QHash<QString, int> slotOf;    // destination -> its first slot in hand
    for (int slot : inHand) {
        const DestinationSlot& d = set.Destinations[size_t(slot)];
        const QString at = VersionHolders::destinationLocation(d);
        if (at.isEmpty() && d.Type == 3)
            rule->byRunTime_ = true;
        if (at.isEmpty() || rule->destinations_.contains(at))
            continue;
        rule->destinations_ << at;
        slotOf.insert(at, slot);
        shown.insert(at, d.Type == 1 ? d.LocalFolder : d.FTPHost + QLatin1Char(' ') + d.FTPFolder);
    }
    if (rule->destinations_.isEmpty())
        return rule; // an e-mail keeps no version to stand on

    const bool timestamped = set.UseTimeStamp;
    const bool eachOnItsOwn = set.RotationType == 2;
    // Each destination judged against its own newest version (in turn with timestamp folders
    // the versions stand on each other's copies, and the run is judged as a whole).
    const bool eachOwn = eachOnItsOwn || !timestamped;
    rule->eachOwn_ = eachOwn;
    QHash<QString, QString> everyFileAt; // eachOwn: destination -> why it takes every file
    QHash<QString, QString> lineAt;      // location -> its newest version line
    QString newest;
    QHash<QString, QString> newestAt; // destination -> its newest version in today's layout
    for (const QString& line : versionLines) {
        const QString at = VersionFileList::locationOfLine(line);
        if (at.isEmpty())
            continue;
        if (newest.isEmpty())
            newest = at;
        if (!lineAt.contains(at))
            lineAt.insert(at, line);
        const QString place = timestamped ? VersionHolders::parentOf(at) : at;
        const bool inLayout = timestamped ? !all.contains(at) : true;
        if (inLayout && !newestAt.contains(place))
            newestAt.insert(place, at);
    }
    VersionSources::List& base = rule->base_;
    const bool baseKnown =
        !newest.isEmpty() && VersionReader::setListOf(set.ItemName, newest, base) && !base.files.isEmpty();
    // Every destination in each run moves the set's last run time only with a version: while
    // the newest version's list names no run times, the last run time is when its run began.
    if (set.RotationType == 2 && baseKnown && VersionSources::beganMsOf(base.run) < 0)
        rule->newestEarlier_ = VersionFileList::EarlierRelease{newest, base.run, -1};
    for (const QString& d : std::as_const(rule->destinations_)) {
        if (newestAt.contains(d))
            continue;
        // A disk the set's runs went to that is not there now is away, though no line names
        // a version on it any more: judged once it is back, never a first run into its place.
        const DestinationSlot& slot = set.Destinations[size_t(slotOf.value(d))];
        bool unreached = false;
        if (slot.Type == 1 && VersionFileList::hadRunAt(set.ItemName, d) &&
            isAway(set.ItemName, slot, d, ftp, unreached))
            continue;
        bool otherLayout = timestamped && lineAt.contains(d);
        for (auto it = lineAt.cbegin(); !timestamped && !otherLayout && it != lineAt.cend(); ++it)
            otherLayout = VersionHolders::parentOf(it.key()) == d;
        const QString why = otherLayout
                                ? (timestamped ? QStringLiteral("The set keeps timestamp folders now (")
                                               : QStringLiteral("The set keeps no timestamp folders now (")) +
                                      shown.value(d) + QLatin1Char(')')
                                : shown.value(d) + QStringLiteral(" holds no version of the set yet");
        if (eachOwn) {
            everyFileAt.insert(d, why); // the others are judged by their own versions
            continue;
        }
        rule->everyFile_ = why;
        return rule;
    }
    // A destination in hand that holds a version and is not there now (a disk not
    // connected, a server folder not there) is away: the delivery to it fails, and what it
    // lacks is judged once it is back. The destinations that are there get only what
    // changed for them.
    QSet<QString> away;
    for (const QString& d : std::as_const(rule->destinations_)) {
        if (everyFileAt.contains(d))
            continue; // no version there in today's layout: a first run into it makes its folder
        const int slot = slotOf.value(d);
        bool unreached = false;
        if (isAway(set.ItemName, set.Destinations[size_t(slot)], d, ftp, unreached)) {
            away.insert(d);
            rule->awaySlots_ << slot;
            rule->awayAt_ << d;
            if (unreached)
                rule->unreached_ << slot;
        }
    }
    const QString untold = QStringLiteral("The newest version of the set does not tell which version holds "
                                          "each file's copy");
    if (!baseKnown && !eachOwn) {
        rule->everyFile_ = untold;
        return rule;
    }

    VersionHolders::StillThere stillThere(set.ItemName);
    VersionHolders::AtItsPlace atItsPlace(lineAt, all, ftp);
    // Why the copy `from` cannot serve the version delivered to destination d ("" when it can).
    const auto refuse = [&](const QString& file, const VersionSources::Holder& from,
                            const QString& d) -> QString {
        TakeAgainAside::stopPoint();
        if (from.location.isEmpty())
            return QStringLiteral("The newest version does not tell which version holds some files");
        const auto line = lineAt.constFind(from.location);
        if (line == lineAt.constEnd())
            return QStringLiteral("A version that held files of the set is no longer listed");
        const QString what = PackingChange::differs(VersionRecord::parse(line.value()), set);
        if (!what.isEmpty())
            return QStringLiteral("The set's %1 changed since its last backup").arg(what);
        const bool flat = all.contains(from.location);
        if (timestamped && flat)
            return QStringLiteral("The set keeps timestamp folders now");
        const QString place = timestamped ? VersionHolders::parentOf(from.location) : from.location;
        if (!all.contains(place))
            return all.contains(VersionHolders::parentOf(from.location))
                       ? QStringLiteral("The set keeps no timestamp folders now")
                       : kTakenOut;
        if (eachOnItsOwn && place != d)
            return QStringLiteral("Each destination keeps every file of the set itself");
        // Without timestamp folders the next run to that destination writes its files anew
        // in the same places: a version here never stands on them.
        if (!timestamped && place != d)
            return QStringLiteral("Without timestamp folders each destination keeps the files of its "
                                  "versions itself");
        if (!stillThere(file, from))
            return QStringLiteral("A later run wrote files anew where an earlier copy lay");
        // A destination that is away cannot be looked at, and this run's delivery to it
        // fails: its copies count as its lists name them, and once it is back it is judged
        // by what it holds then. It costs the destinations that are there nothing.
        if (!(place == d && away.contains(d)) && !atItsPlace(file, from.location))
            return QStringLiteral("A destination no longer holds the copies a version left there");
        return {};
    };
    if (eachOwn) {
        const VersionFileList::EarlierRelease earlier = VersionFileList::earlierRelease(set.ItemName);
        if (eachOnItsOwn && earlier.lastRunS >= 0 && lineAt.contains(earlier.location) &&
            VersionReader::setListOf(set.ItemName, earlier.location, rule->earlier_) &&
            rule->earlier_.run == earlier.run && !rule->earlier_.files.isEmpty())
            rule->earlierS_ = earlier.lastRunS;
        rule->judgeEachOnItsOwn(set, base, baseKnown, newestAt, away, everyFileAt, shown, refuse, untold);
        if (rule->everyFile_.isEmpty())
            rule->takeAgainToFree(set, versionLines);
        return rule;
    }
    QHash<QString, VersionSources::List> own; // destination -> the list of its newest version
    // The run a copy is judged by: the one that wrote it; for a copy an earlier release
    // wrote, the newest version's run, which found the file as that copy holds it.
    const qint64 newestBegan = VersionSources::beganMsOf(base.run);
    const auto began = [newestBegan](const VersionSources::Holder& from) {
        const qint64 ms = VersionSources::beganMsOf(from.run);
        return ms >= 0 ? ms : newestBegan;
    };
    for (const QString& d : std::as_const(rule->destinations_)) {
        if (away.contains(d))
            continue;
        QHash<QString, VersionSources::Holder>& held = rule->holders_[d];
        QHash<QString, qint64>& since = rule->since_[d];
        VersionSources::List* mine = nullptr;
        QString firstWhy;
        QString firstAbout; // the destination the first reason is about
        for (const QString& file : std::as_const(base.files)) {
            const VersionSources::Holder from = base.holderOf(file);
            QString why = refuse(file, from, d);
            if (why.isEmpty()) {
                held.insert(file, from);
                since.insert(file, began(from));
                continue;
            }
            if ((eachOnItsOwn || !timestamped) && !from.run.isEmpty()) {
                // The same run may have written the same bytes into this destination too.
                if (!mine) {
                    mine = &own[d];
                    if (!VersionReader::setListOf(set.ItemName, newestAt.value(d), *mine))
                        *mine = {};
                }
                const VersionSources::Holder here = mine->holderOf(file);
                if (here.run == from.run) {
                    // This destination's own copy is the one that counts: why it cannot
                    // serve is the reason (a destination emptied, say).
                    const QString ownWhy = refuse(file, here, d);
                    if (ownWhy.isEmpty()) {
                        held.insert(file, here);
                        since.insert(file, began(here));
                        continue;
                    }
                    why = ownWhy;
                }
            }
            if (firstWhy.isEmpty()) {
                firstWhy = why;
                // A destination taken out is named, not the one delivered to.
                firstAbout =
                    why == kTakenOut
                        ? shownPlace(timestamped ? VersionHolders::parentOf(from.location) : from.location)
                        : shown.value(d);
            }
        }
        if (held.isEmpty()) {
            rule->everyFile_ = firstWhy + QStringLiteral(" (") + firstAbout + QLatin1Char(')');
            return rule;
        }
        if (rule->someFiles_.isEmpty() && !firstWhy.isEmpty())
            rule->someFiles_ = firstWhy + QStringLiteral(" (") + firstAbout + QLatin1Char(')');
    }
    if (rule->destinations_.size() == 1 && !away.contains(rule->destinations_.first()))
        rule->byCopiesAt_ = rule->destinations_.first();
    rule->takeAgainToFree(set, versionLines);
    return rule;
}

void TakeAgain::judgeEachOnItsOwn(const BackupSet& set, const VersionSources::List& base, bool baseKnown,
                                  const QHash<QString, QString>& newestAt, const QSet<QString>& away,
                                  const QHash<QString, QString>& everyFileAt,
                                  const QHash<QString, QString>& shown, const Refuse& refuse,
                                  const QString& untold) {
    QString firstAll; // why the first destination that takes every file does
    bool allTakeAll = true;
    for (const QString& d : std::as_const(destinations_)) {
        if (away.contains(d))
            continue; // judged once it is back
        judged_ << d;
        QString why = everyFileAt.value(d);
        VersionSources::List mine;
        if (why.isEmpty() &&
            (!VersionReader::setListOf(set.ItemName, newestAt.value(d), mine) || mine.files.isEmpty()))
            why = untold;
        QHash<QString, VersionSources::Holder>& held = holders_[d];
        QHash<QString, qint64>& since = since_[d];
        QString firstWhy;
        for (qsizetype i = 0; why.isEmpty() && i < mine.files.size(); ++i) {
            const QString& file = mine.files.at(i);
            const VersionSources::Holder here = mine.holderOf(file);
            const QString refused = refuse(file, here, d);
            if (refused.isEmpty()) {
                const qint64 began = VersionSources::beganMsOf(here.run);
                if (began >= 0) {
                    held.insert(file, here);
                    since.insert(file, began);
                    continue;
                }
            }
            // A copy an earlier release named holds as it held then: when the newest version
            // of the set names the same copy, or one written by the same run, judged by the
            // set's last run time.
            const VersionSources::Holder from = baseKnown ? base.holderOf(file) : VersionSources::Holder{};
            if (baseKnown && VersionSources::beganMsOf(from.run) < 0) {
                if (refused.isEmpty() && (from == here || (!from.run.isEmpty() && from.run == here.run))) {
                    held.insert(file, here);
                    since.insert(file, -1);
                    continue;
                }
                if (refuse(file, from, d).isEmpty()) {
                    held.insert(file, from);
                    since.insert(file, -1);
                    continue;
                }
            }
            // A copy of this destination's own that the newest version of an earlier release
            // names (or one of the same run) holds what the file held when that version's run
            // began, whatever the newest version of the set names now: new when the file
            // changed after that.
            if (refused.isEmpty() && earlierS_ >= 0) {
                const VersionSources::Holder then = earlier_.holderOf(file);
                if (then == here || (!then.run.isEmpty() && then.run == here.run)) {
                    held.insert(file, here);
                    since.insert(file, earlierS_ * 1000); // the last run time, kept to the second
                    continue;
                }
            }
            if (firstWhy.isEmpty())
                firstWhy = refused.isEmpty()
                               ? QStringLiteral("A copy was written by a run of an earlier release")
                               : refused;
        }
        if (why.isEmpty() && held.isEmpty())
            why = firstWhy.isEmpty() ? untold : firstWhy;
        if (!why.isEmpty()) {
            // Every file is new there; the others are judged by their own versions.
            held.clear();
            since.clear();
            const QString named = everyFileAt.contains(d)
                                      ? why
                                      : why + QStringLiteral(" (") + shown.value(d) + QLatin1Char(')');
            if (firstAll.isEmpty())
                firstAll = named;
            continue;
        }
        allTakeAll = false;
        if (someFiles_.isEmpty() && !firstWhy.isEmpty())
            someFiles_ = firstWhy + QStringLiteral(" (") + shown.value(d) + QLatin1Char(')');
    }
    if (judged_.isEmpty()) {
        // Every destination in hand is away: nothing can be judged by its own versions, and
        // the run goes on to fail for each as it would with any other files.
        byRunTime_ = byRunTime_ || !awaySlots_.isEmpty();
        return;
    }
    if (allTakeAll && !byRunTime_)
        everyFile_ = firstAll;
    else if (!firstAll.isEmpty())
        someFiles_ = firstAll;
}

TakeAgain::Copy TakeAgain::copyAt(const QString& destination, const QString& file) const {
    Copy copy;
    const auto held = holders_.constFind(destination);
    if (held == holders_.constEnd() || !held->contains(file))
        return copy;
    copy.beganMs = since_.value(destination).value(file, -1);
    copy.run = held->value(file).run;
    copy.kind = copy.beganMs >= 0 ? Copy::Kind::Since : Copy::Kind::SinceLastRun;
    return copy;
}

bool TakeAgain::takeToFreeAt(const QString& destination, const QString& file) const {
    const auto it = freeingAt_.constFind(destination);
    return it != freeingAt_.constEnd() && it->contains(file);
}

void TakeAgain::takeAgainToFree(const BackupSet& set, const QStringList& versionLines) {
    const int keep = set.TimeStamp.KeepVersions;
    if (!set.UseTimeStamp || set.TimeStamp.DeleteBackups != 1 || keep < 1 || !everyFile_.isEmpty())
        return;
    // The versions that stay whatever they hold once this run's version is the newest: the
    // newest keep - 1 lines, of each destination where each keeps its own, and in turn of
    // this run's kind of destination; the newest keep lines of the other kind stay too, as
    // pruning keeps the number for each kind on its own. The lines of a place that is no
    // longer one of the set's destinations are counted for that place on its own, as
    // pruning counts them.
    const bool eachOnItsOwn = set.RotationType == 2;
    QString runKind;
    if (set.RotationType == 1 && set.CurrentDestination >= 1 && set.CurrentDestination <= kMaxDestinations) {
        const int type = set.Destinations[size_t(set.CurrentDestination)].Type;
        runKind = type == 2 ? QStringLiteral("FTP") : type == 1 ? QStringLiteral("LAN") : QString();
    }
    QSet<QString> places;
    for (int d = 1; d <= set.DestCount && d <= kMaxDestinations; ++d) {
        const QString location = VersionHolders::destinationLocation(set.Destinations[size_t(d)]);
        if (!location.isEmpty())
            places.insert(location);
    }
    QSet<QString> staying;
    QHash<QString, int> counted; // destination or kind -> lines counted
    for (const QString& line : versionLines) {
        const QString at = VersionFileList::locationOfLine(line);
        if (at.isEmpty())
            continue;
        const QString kind = line.left(3);
        const QString place = places.contains(at) ? at : VersionHolders::parentOf(at);
        const bool out = !places.contains(place);
        const QString group = eachOnItsOwn        ? VersionHolders::parentOf(at)
                              : out               ? QStringLiteral("out|") + place
                              : runKind.isEmpty() ? QString()
                                                  : kind;
        const int stays = (!runKind.isEmpty() && kind != runKind) || out ? keep : keep - 1;
        if (counted[group]++ < stays)
            staying.insert(at);
    }
    // The files each version beyond them holds for this run's version.
    QHash<QString, QStringList> onlyThere; // location -> files
    QHash<QString, QString> destinationOf; // location -> the destination standing on it
    for (auto d = holders_.cbegin(); d != holders_.cend(); ++d)
        for (auto it = d->cbegin(); it != d->cend(); ++it)
            if (!staying.contains(it->location)) {
                onlyThere[it->location] << it.key();
                destinationOf.insert(it->location, d.key());
            }
    if (onlyThere.isEmpty())
        return;
    const auto sizeOf = [](const QString& file) -> qint64 {
        TakeAgainAside::stopPoint();
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
    };
    qint64 setBytes = 0;
    for (const QString& file : std::as_const(base_.files))
        setBytes += sizeOf(file);
    const qint64 budget = qint64(double(setBytes) * kFreeingShare);
    struct Candidate {
        QStringList files;
        qint64 bytes = 0;
        QString destination;
    };
    QList<Candidate> candidates;
    for (auto it = onlyThere.begin(); it != onlyThere.end(); ++it) {
        it->removeDuplicates();
        Candidate c{*it, 0, destinationOf.value(it.key())};
        for (const QString& file : std::as_const(c.files))
            c.bytes += sizeOf(file);
        if (c.bytes <= budget)
            candidates.append(c);
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.bytes != b.bytes ? a.bytes < b.bytes : a.files.size() < b.files.size();
    });
    qint64 bytes = 0;
    for (const Candidate& c : std::as_const(candidates)) {
        if (bytes + c.bytes > budget)
            break;
        bytes += c.bytes;
        for (const QString& file : c.files) {
            freeing_.insert(file);
            freeingAt_[c.destination].insert(file);
        }
    }
    someToFree_ = !freeing_.isEmpty() && someFiles_.isEmpty();
    if (someToFree_)
        someFiles_ = QStringLiteral("Only versions beyond the number to keep hold the copy of ") +
                     (freeing_.size() == 1 ? QStringLiteral("1 file")
                                           : QStringLiteral("%1 files").arg(freeing_.size())) +
                     QStringLiteral("; taken again, those versions can be deleted");
}

bool TakeAgain::mustTake(const QString& file) const {
    if (!everyFile_.isEmpty())
        return true;
    for (const QString& d : destinations_) {
        if (isAwayAt(d))
            continue; // judged once it is back
        const auto it = holders_.constFind(d);
        if (it == holders_.constEnd() || !it->contains(file))
            return true;
    }
    return false;
}

bool TakeAgain::isAwayAt(const QString& destination) const {
    return awayAt_.contains(destination);
}

VersionSources::Holder TakeAgain::holderFor(const QString& destination, const QString& file) const {
    const auto it = holders_.constFind(destination);
    return it == holders_.constEnd() ? VersionSources::Holder{} : it->value(file);
}

QStringList TakeAgain::keptFor(const QStringList& passedOver) const {
    if (passedOver.isEmpty())
        return {};
    QStringList at = base_.keptFor;
    for (const QString& file : base_.files) {
        for (const QString& path : passedOver) {
            if (path.endsWith(QLatin1Char('/')) ? file.startsWith(path) : file == path) {
                const QString location = base_.holderOf(file).location;
                if (!location.isEmpty() && !at.contains(location))
                    at << location;
                break;
            }
        }
    }
    return at;
}
