#include "engine/ftp/FtpLeftovers.h"

#include "core/Globals.h"
#include "core/modGeneralLog.h"
#include "engine/ftp/FtpLogIns.h"
#include "engine/ftp/FtpNameCheck.h"
#include "engine/ftp/FtpServerHabits.h"
#include "engine/ftp/FtpWait.h"
#include "ftp/clsFtpClient.h"
#include "platform/OwnTemporaries.h"
#include "platform/ReplacingFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace FtpLeftovers {

namespace {

struct Item {
    QString journals; // the journal folder in use when it was listed
    Place place;
    Kind kind = Kind::Upload;
    QString hidden;
    QString name;
    QString madeFolder;
    int tries = 0;    // runs that heard the server and could not settle it
    int triedRun = 0; // the run that counted the last of them
    qint64 size = -1; // a Direct line's whole file size (-1 unknown)
    OwnTemporaries::Entry entry;
};

// What this process knows to be on servers. At the end of the process its lines stay in
// the journal for the next one.
struct Store {
    std::vector<Item> items;
    ~Store() {
        for (Item& i : items)
            i.entry.leaveForSweep();
    }
};

Store& store() {
    static Store s;
    return s;
}

int& runNumber() {
    static int n = 0;
    return n;
}

QStringList& notesLeft() {
    static QStringList notes;
    return notes;
}

QString kindLetter(Kind kind) {
    switch (kind) {
    case Kind::Aside:
        return QStringLiteral("A");
    case Kind::Direct:
        return QStringLiteral("D");
    case Kind::Upload:
        break;
    }
    return QStringLiteral("U");
}

// A Direct line without a whole copy: nothing of it is on the server but the name.
bool nameOnly(const Item& i) {
    return i.kind == Kind::Direct && i.hidden == i.name;
}

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// Whether `path` lies below `folder` (both relative to the destination's folder).
bool below(const QString& path, const QString& folder) {
    for (QString f = folderOf(path); !f.isEmpty(); f = folderOf(f))
        if (f == folder)
            return true;
    return false;
}

// Whether a clean-up takes the line up: every hidden file, and a name that may hold a part
// where it lies in a folder that the run which left it made (no version holds it, and
// nothing was there before): that part goes, and the folder once empty.
bool takeable(const Item& i) {
    return !nameOnly(i) ||
           (plainRelative(i.name) && plainRelative(i.madeFolder) && below(i.name, i.madeFolder));
}

int portOf(const QString& text) {
    bool isNumber = false;
    const int port = text.trimmed().toInt(&isNumber);
    return isNumber && port > 0 ? port : 21;
}

bool sameServer(const Place& a, const Place& b) {
    return a.host.compare(b.host, Qt::CaseInsensitive) == 0 && portOf(a.port) == portOf(b.port) &&
           a.user == b.user;
}

const QString kTag = QStringLiteral("ftp");

// One journal line: the server, the destination's folder, the kind, the hidden file, the
// name it stands for, the runs that tried it in vain, the folder the run made for it and,
// where it is known, the whole file's size. Lines written before the last two fields
// existed end after the name; lines without a size end after the folder.
QString describe(const Item& item) {
    QStringList fields{kTag,
                       item.place.host,
                       QString::number(portOf(item.place.port)),
                       item.place.user,
                       item.place.folder,
                       kindLetter(item.kind),
                       item.hidden,
                       item.name,
                       QString::number(item.tries),
                       item.madeFolder};
    if (item.size >= 0)
        fields << QString::number(item.size);
    return fields.join(QLatin1Char('\n'));
}

bool parse(const QString& text, Item& item) {
    const QStringList f = text.split(QLatin1Char('\n'));
    if ((f.size() != 8 && f.size() != 10 && f.size() != 11) || f[0] != kTag || f[1].isEmpty() ||
        f[6].isEmpty() || f[7].isEmpty() ||
        (f[5] != QLatin1String("A") && f[5] != QLatin1String("U") && f[5] != QLatin1String("D")))
        return false;
    item.place = Place{f[1], f[2], f[3], f[4]};
    item.kind = f[5] == QLatin1String("A")   ? Kind::Aside
                : f[5] == QLatin1String("D") ? Kind::Direct
                                             : Kind::Upload;
    item.hidden = f[6];
    item.name = f[7];
    if (f.size() >= 10) {
        bool isNumber = false;
        item.tries = std::max(f[8].toInt(&isNumber), 0);
        if (!isNumber)
            return false;
        item.madeFolder = f[9];
    }
    if (f.size() == 11) {
        bool isNumber = false;
        item.size = f[10].toLongLong(&isNumber);
        if (!isNumber || item.size < 0)
            return false;
    }
    return true;
}

bool sameFile(const Item& a, const Item& b) {
    return a.hidden == b.hidden && a.place.folder == b.place.folder && sameServer(a.place, b.place);
}

// One line for each hidden file. A crash between the two writes of a line written anew
// leaves two: the one that lists the file as the whole copy that stands for a name is
// kept, so that the clean-up never deletes the whole copy and the name both; of two
// alike, the later.
void keepOneLineEach() {
    auto& items = store().items;
    std::vector<Item> kept;
    kept.reserve(items.size());
    for (Item& item : items) {
        const auto same =
            std::find_if(kept.begin(), kept.end(), [&](const Item& k) { return sameFile(k, item); });
        if (same == kept.end()) {
            kept.push_back(std::move(item));
            continue;
        }
        if (same->kind == Kind::Direct && item.kind != Kind::Direct)
            continue; // its line goes with its entry
        *same = std::move(item);
    }
    items = std::move(kept);
}

// The journals of processes that ended hand their lines to this one.
void adopt() {
    const QString journals = OwnTemporaries::journalFolder();
    for (OwnTemporaries::Adopted& a : OwnTemporaries::adoptRemote(journals)) {
        Item item;
        if (!parse(a.text, item))
            continue; // not ours to read: its line goes with the entry
        item.journals = journals;
        item.entry = std::move(a.entry);
        store().items.push_back(std::move(item));
    }
    keepOneLineEach();
}

QString leafOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

Item* find(const Place& place, const QString& hidden) {
    for (Item& i : store().items)
        if (i.hidden == hidden && i.place.folder == place.folder && sameServer(i.place, place))
            return &i;
    return nullptr;
}

// Writes the item's line anew. The new line is written before the old one is over: a
// crash in between lists the file twice, never nowhere.
void rewrite(Item& item) {
    OwnTemporaries::Entry entry = OwnTemporaries::record(OwnTemporaries::Kind::Remote, describe(item));
    if (entry.recorded())
        item.entry = std::move(entry);
}

// A run heard the server and could not settle the hidden file: one more try on its line
// (once per run), or, at the bound, it is given up. True when given up.
bool triedInVain(const Place& place, const QString& hidden) {
    Item* item = find(place, hidden);
    if (!item)
        return false;
    if (item->triedRun != 0 && item->triedRun == runNumber())
        return false; // another destination of the same run counted it already
    item->triedRun = runNumber();
    if (++item->tries >= kRunsBeforeGivingUp) {
        if (item->kind == Kind::Direct) {
            // The name may still hold a part: that stays known, the whole copy is let go,
            // and the name is no longer tried.
            item->hidden = item->name;
            item->madeFolder.clear();
            item->tries = 0;
            rewrite(*item);
        } else {
            gone(place, hidden);
        }
        return true;
    }
    rewrite(*item);
    return false;
}

// The folder part of `path` and each folder above it, deepest first, down to and with
// `outermost`; empty when `outermost` holds no part of that chain.
QStringList foldersUpTo(const QString& path, const QString& outermost) {
    QStringList chain;
    for (QString f = folderOf(path); !f.isEmpty(); f = folderOf(f)) {
        chain << f;
        if (f == outermost)
            return chain;
    }
    return {};
}

} // namespace

bool plainRelative(const QString& path) {
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    for (const QString& part : path.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

QString hiddenName(const QString& name, Kind kind, const QString& token) {
    return ReplacingFile::temporaryName(
        leafOf(name), token, kind == Kind::Aside ? QStringLiteral(".prev") : QStringLiteral(".part"));
}

bool isHiddenNameOf(const QString& leaf, const QString& name, Kind kind) {
    static const QRegularExpression form(QStringLiteral("^\\.?.+\\.([0-9a-f]{16})\\.(part|prev)$"));
    const QRegularExpressionMatch m = form.match(leaf);
    if (!m.hasMatch())
        return false;
    // Or the same without its leading ".", for a server that refuses such names.
    const QString hidden = hiddenName(name, kind, m.captured(1));
    return leaf == hidden || leaf == hidden.mid(1);
}

bool isOwnHidden(const QString& hidden, Kind kind, const QString& name) {
    return plainRelative(hidden) && plainRelative(name) && folderOf(hidden) == folderOf(name) &&
           isHiddenNameOf(leafOf(hidden), name, kind);
}

bool isOwnHidden(const QString& hidden, Kind kind) {
    static const QRegularExpression form(QStringLiteral("^\\.?(.+)\\.[0-9a-f]{16}\\.(?:part|prev)$"));
    const QRegularExpressionMatch m = form.match(leafOf(hidden));
    if (!m.hasMatch())
        return false;
    const QString folder = folderOf(hidden);
    return isOwnHidden(hidden, kind,
                       folder.isEmpty() ? m.captured(1) : folder + QLatin1Char('/') + m.captured(1));
}

void made(const Place& place, Kind kind, const QString& hidden, const QString& name,
          const QString& madeFolder) {
    Item item;
    item.journals = OwnTemporaries::journalFolder();
    item.place = place;
    item.kind = kind;
    item.hidden = hidden;
    item.name = name;
    item.madeFolder = madeFolder;
    item.entry = OwnTemporaries::record(OwnTemporaries::Kind::Remote, describe(item));
    store().items.push_back(std::move(item));
}

void gone(const Place& place, const QString& hidden) {
    auto& items = store().items;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const Item& i) {
                                   return i.hidden == hidden && i.place.folder == place.folder &&
                                          sameServer(i.place, place);
                               }),
                items.end());
}

void inFlight(const Place& place, const QString& name, const QString& whole, const QString& madeFolder,
              qint64 size) {
    if (!whole.isEmpty()) {
        if (Item* item = find(place, whole); item && item->kind == Kind::Upload) {
            item->kind = Kind::Direct;
            item->name = name;
            item->size = size;
            rewrite(*item);
            return;
        }
    }
    Item item;
    item.journals = OwnTemporaries::journalFolder();
    item.place = place;
    item.kind = Kind::Direct;
    item.hidden = name;
    item.name = name;
    item.madeFolder = madeFolder;
    item.size = size;
    item.entry = OwnTemporaries::record(OwnTemporaries::Kind::Remote, describe(item));
    store().items.push_back(std::move(item));
}

void nameSettled(const Place& place, const QString& name) {
    auto& items = store().items;
    for (auto it = items.begin(); it != items.end();) {
        if (it->kind != Kind::Direct || it->name != name || it->place.folder != place.folder ||
            !sameServer(it->place, place)) {
            ++it;
            continue;
        }
        if (nameOnly(*it)) {
            it = items.erase(it);
            continue;
        }
        // The whole copy is a hidden upload again, to be deleted as one.
        it->kind = Kind::Upload;
        it->size = -1;
        rewrite(*it);
        ++it;
    }
}

QStringList inFlightAt(const Place& place) {
    adopt();
    QStringList names;
    for (const Item& i : store().items)
        if (i.kind == Kind::Direct && i.place.folder == place.folder && sameServer(i.place, place))
            names << i.name + QLatin1Char('\n') + (nameOnly(i) ? QString() : i.hidden);
    return names;
}

bool mayHoldPart(const Place& server, const QString& remote) {
    adopt();
    const QString wanted = QDir::cleanPath(remote);
    for (const Item& i : store().items) {
        if (i.kind != Kind::Direct || !sameServer(i.place, server))
            continue;
        const QString path =
            QDir::cleanPath(i.place.folder.isEmpty() ? i.name : i.place.folder + QLatin1Char('/') + i.name);
        if (path == wanted)
            return true;
        // A version records its folder from the log-in folder or from the root, as the
        // destination's folder was given then.
        const bool fromRoot = path.startsWith(QLatin1Char('/'));
        if (fromRoot != wanted.startsWith(QLatin1Char('/')) &&
            (fromRoot ? path : wanted).endsWith(QLatin1Char('/') + (fromRoot ? wanted : path)))
            return true;
    }
    return false;
}

void beginRun() {
    ++runNumber();
}

QString runToken() {
    return QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
           QString::number(runNumber());
}

QStringList takeGivenUp() {
    QStringList notes;
    notes.swap(notesLeft());
    return notes;
}

bool pending(const Place& place) {
    adopt();
    const QString journals = OwnTemporaries::journalFolder();
    return std::any_of(store().items.begin(), store().items.end(), [&](const Item& i) {
        return i.journals == journals && sameServer(i.place, place) && takeable(i);
    });
}

QStringList cleanUp(const Place& place, const QString& password, bool passive, int budgetMs) {
    adopt();
    const QString journals = OwnTemporaries::journalFolder();
    // Worked on by their description: the store may change while events run.
    struct Work {
        Kind kind;
        QString folder, hidden, name, madeFolder;
        Place place;
        qint64 size;
    };
    std::vector<Work> work;
    for (const Item& i : store().items)
        if (i.journals == journals && sameServer(i.place, place) && takeable(i))
            work.push_back(Work{i.kind, i.place.folder, i.hidden, i.name, i.madeFolder, i.place, i.size});
    if (work.empty())
        return {};
    // Aside copies first: a hidden upload may be the very copy that stands for one.
    std::stable_sort(work.begin(), work.end(), [](const Work& a, const Work& b) {
        return a.kind == Kind::Aside && b.kind != Kind::Aside;
    });

    // The client writes why a command could not be sent into the run's failure text: not
    // this session's to say.
    const QString reason = FailureReason;
    const QDeadlineTimer deadline(budgetMs);
    const auto left = [&deadline] { return int(std::max<qint64>(deadline.remainingTime(), 0)); };
    QPointer<clsFtpClient> client = new clsFtpClient; // released below (deleteLater)
    const auto wait = [&client, &left] { return FtpWait::untilIdle(client, left()) && client; };
    // What is still there, and whether the server was heard on it (a try that counts).
    struct Kept {
        const Work* work;
        bool heard;
    };
    std::vector<Kept> kept;
    std::vector<const Work*> settled; // hidden uploads gone from folders a run made
    try {
        client->setFtpServer(place.host);
        client->setRemotePort(portOf(place.port));
        client->setUsername(place.user);
        client->setPassword(place.user.isEmpty() ? QString() : password);
        client->setTimeOut(std::clamp(budgetMs / 1000, 1, 15));
        client->setPassiveMode(passive);
        qint32 status = -1;
        for (auto signal :
             {&clsFtpClient::OnConnect, &clsFtpClient::OnSetCurrentDirectory, &clsFtpClient::OnDeleteFile,
              &clsFtpClient::OnRenameFile, &clsFtpClient::OnRemoveDirectory, &clsFtpClient::OnEnumFiles})
            QObject::connect(client.data(), signal, client.data(), [&status](qint32 s) { status = s; });
        const auto call = [&](auto&& command) {
            status = -1;
            command();
            return wait() && status == clsFtpClient::ftpSucceeded;
        };
        const auto refusedWith550 = [&] {
            return client && status == clsFtpClient::ftpFailed &&
                   FtpErrors::ServerReplyCode(client->LastFtpError()) == 550;
        };
        // The session goes on after the last command: the server answered it.
        const auto heard = [&] { return client && !deadline.hasExpired() && client->FtpSessionState() != 1; };
        // A password the server refused before in this run is not sent again.
        const QString account = FtpLogIns::account(place.user, place.host, place.port);
        const QString sent = place.user.isEmpty() ? QString() : password;
        bool connected = FtpLogIns::logIn(
                             account, sent, [&] { return call([&] { client->Connect(); }); },
                             [&] { return client.data(); },
                             [&] { return !client || deadline.hasExpired() || ProcessEnding; })
                             .result == FtpLogIns::LogIn::Result::Accepted;
        const QString start = connected ? client->CurrentDirectory() : QString();
        // Into the destination's folder and below, from the log-in folder.
        const auto enter = [&](const Work& w, const QString& below) {
            bool in = start.isEmpty() || call([&] { client->SetCurrentDirectory(start); });
            if (in && !w.folder.isEmpty())
                in = call([&] { client->SetCurrentDirectory(w.folder); });
            if (in && !below.isEmpty())
                in = call([&] { client->SetCurrentDirectory(below); });
            return in;
        };
        const auto settle = [&](const Work& w) {
            gone(w.place, w.hidden);
            if (w.kind != Kind::Aside && !foldersUpTo(w.hidden, w.madeFolder).isEmpty())
                settled.push_back(&w);
        };
        // The size the current folder's listing gives `leaf` (-1: not listed, or no listing).
        const auto listedSize = [&](const QString& leaf) -> qint64 {
            if (!call([&] { client->EnumFiles(false); }))
                return -1;
            if (const auto files = client->CurrentDirectoryFiles())
                for (const clsFtpFile& f : *files)
                    if (!f.IsDirectory && f.Filename == leaf)
                        return f.FileSize;
            return -1;
        };
        for (const Work& w : work) {
            const QString hiddenLeaf = leafOf(w.hidden);
            const QString nameLeaf = leafOf(w.name);
            if (w.kind == Kind::Direct && w.hidden == w.name) {
                // A name that may hold a part, in a folder the run that left it made: its
                // own, and in no version.
                if (!connected || !client || deadline.hasExpired()) {
                    kept.push_back(Kept{&w, false});
                    continue;
                }
                if (!enter(w, folderOf(w.name))) {
                    if (client && client->FtpSessionState() == 1)
                        connected = false;
                    kept.push_back(Kept{&w, heard()});
                    continue;
                }
                if (w.size >= 0 && listedSize(nameLeaf) == w.size) {
                    // The whole file went up before the run ended: it is no part.
                    modGeneral::LogEvent(QStringLiteral("FTP: The upload of ") + w.name +
                                         QStringLiteral(", which a run that did not end made, is whole"));
                    gone(w.place, w.hidden);
                    continue;
                }
                if (!client) {
                    kept.push_back(Kept{&w, false});
                    continue;
                }
                if (call([&] { client->DeleteFile(nameLeaf); })) {
                    modGeneral::LogEvent(QStringLiteral("FTP: Removed the part-written upload ") + w.name +
                                         QStringLiteral(" of a run that did not end"));
                    settle(w);
                    continue;
                }
                if (!refusedWith550()) {
                    kept.push_back(Kept{&w, status == clsFtpClient::ftpFailed && heard()});
                    continue;
                }
                const FtpNameCheck::State state = FtpNameCheck::check(client, nameLeaf, QString(), wait);
                if (state == FtpNameCheck::State::Free)
                    settle(w); // not there (any more)
                else
                    kept.push_back(Kept{&w, state != FtpNameCheck::State::Lost && heard()});
                continue;
            }
            // Only the program's own names, in the folder of the name they stand for.
            if (!isOwnHidden(w.hidden, w.kind, w.name) ||
                (!w.madeFolder.isEmpty() && !plainRelative(w.madeFolder))) {
                modGeneral::LogEvent(QStringLiteral("FTP: Not taken up, as it is no hidden file of ") +
                                     w.name + QStringLiteral(": ") + w.hidden);
                gone(w.place, w.hidden);
                continue;
            }
            if (!connected || !client || deadline.hasExpired()) {
                kept.push_back(Kept{&w, false});
                continue;
            }
            // The folder of the hidden file.
            if (!enter(w, folderOf(w.hidden))) {
                if (client && client->FtpSessionState() == 1)
                    connected = false;
                kept.push_back(Kept{&w, heard()});
                continue;
            }
            if (w.kind == Kind::Direct) {
                // The upload under the name did not end: the name may hold a part of it. The
                // whole copy takes the name in place of what is there (the run's own part,
                // or the earlier copy that it was about to replace); first it is looked for:
                // a rename whose answer was lost may have put it under the name already,
                // and the name then holds the only whole copy.
                const FtpNameCheck::State whole = FtpNameCheck::check(client, hiddenLeaf, QString(), wait);
                if (whole == FtpNameCheck::State::Free) {
                    const bool named = w.size >= 0 && listedSize(nameLeaf) == w.size;
                    if (Item* item = find(w.place, w.hidden)) {
                        if (named) {
                            modGeneral::LogEvent(QStringLiteral("FTP: The whole copy ") + w.hidden +
                                                 QStringLiteral(" holds its name ") + w.name);
                            gone(w.place, w.hidden);
                        } else {
                            // Gone, and nothing shows what the name holds: it stays named, and
                            // nothing is deleted for it.
                            modGeneral::LogEvent(QStringLiteral("FTP: The whole copy ") + w.hidden +
                                                 QStringLiteral(" is no longer there; ") + w.name +
                                                 QStringLiteral(" may hold only a part"));
                            item->hidden = item->name;
                            item->madeFolder.clear();
                            item->tries = 0;
                            rewrite(*item);
                        }
                    }
                    continue;
                }
                if (whole != FtpNameCheck::State::Held) {
                    kept.push_back(Kept{&w, whole != FtpNameCheck::State::Lost && heard()});
                    continue;
                }
                const bool cleared = call([&] { client->DeleteFile(nameLeaf); });
                if (!cleared && (!client || status != clsFtpClient::ftpFailed || !heard())) {
                    kept.push_back(Kept{&w, false});
                    continue;
                }
                if (call([&] { client->RenameFile(hiddenLeaf, nameLeaf); })) {
                    modGeneral::LogEvent(
                        QStringLiteral("FTP: Put the whole copy ") + w.hidden +
                        QStringLiteral(" under its name ") + w.name +
                        QStringLiteral(", which an upload that did not end left part-written"));
                    gone(w.place, w.hidden);
                } else {
                    kept.push_back(Kept{&w, status == clsFtpClient::ftpFailed && heard()});
                }
                continue;
            }
            if (w.kind == Kind::Upload) {
                if (call([&] { client->DeleteFile(hiddenLeaf); })) {
                    modGeneral::LogEvent(QStringLiteral("FTP: Removed the hidden upload ") + w.hidden +
                                         QStringLiteral(" of a run that did not end"));
                    FtpServerHabits::cleared(w.place, FtpServerHabits::Habit::KeepsHidden);
                    settle(w);
                    continue;
                }
                if (!refusedWith550()) {
                    kept.push_back(Kept{&w, status == clsFtpClient::ftpFailed && heard()});
                    continue;
                }
                const FtpNameCheck::State state = FtpNameCheck::check(client, hiddenLeaf, QString(), wait);
                if (state == FtpNameCheck::State::Free)
                    settle(w); // not there (any more)
                else if (state == FtpNameCheck::State::Held &&
                         FtpServerHabits::refusedAgain(w.place, FtpServerHabits::Habit::KeepsHidden,
                                                       runToken(), w.hidden))
                    gone(w.place, w.hidden); // kept for good: the server's habits name it
                else
                    kept.push_back(Kept{&w, state != FtpNameCheck::State::Lost && heard()});
                continue;
            }
            // An earlier copy moved aside: back under its name when the name is free, gone
            // when a whole copy holds it.
            const FtpNameCheck::State aside = FtpNameCheck::check(client, hiddenLeaf, QString(), wait);
            if (aside == FtpNameCheck::State::Free) {
                gone(w.place, w.hidden);
                continue;
            }
            if (aside != FtpNameCheck::State::Held) {
                kept.push_back(Kept{&w, aside != FtpNameCheck::State::Lost && heard()});
                continue;
            }
            const FtpNameCheck::State name = FtpNameCheck::check(client, nameLeaf, hiddenLeaf, wait);
            if (name == FtpNameCheck::State::Free &&
                call([&] { client->RenameFile(hiddenLeaf, nameLeaf); })) {
                modGeneral::LogEvent(QStringLiteral("Put the earlier copy of ") + w.name +
                                     QStringLiteral(" back under its name"));
                gone(w.place, w.hidden);
            } else if (name == FtpNameCheck::State::Held && call([&] { client->DeleteFile(hiddenLeaf); })) {
                modGeneral::LogEvent(QStringLiteral("FTP: Removed the earlier copy of ") + w.name +
                                     QStringLiteral(", which a whole copy replaces"));
                gone(w.place, w.hidden);
                // The server deletes what is moved aside after all.
                FtpServerHabits::cleared(w.place, FtpServerHabits::Habit::KeepsAside);
            } else if (name == FtpNameCheck::State::Held && status == clsFtpClient::ftpFailed && heard() &&
                       FtpErrors::ServerReplyCode(client->LastFtpError()) >= 400 &&
                       FtpErrors::ServerReplyCode(client->LastFtpError()) != 421 &&
                       FtpServerHabits::refused(w.place, FtpServerHabits::Habit::KeepsAside, runToken(),
                                                w.hidden)) {
                // Refused once more, in a later run than before: the server keeps what is
                // moved aside, and this copy for good (the run that left it named it).
                modGeneral::LogEvent(QStringLiteral("FTP: The earlier copy of ") + w.name +
                                     QStringLiteral(" is kept on the FTP server as ") + w.hidden +
                                     QStringLiteral(": the server refuses to delete it"));
                gone(w.place, w.hidden);
            } else {
                kept.push_back(Kept{&w, name != FtpNameCheck::State::Lost && heard()});
            }
        }
        // The folders a run made for its hidden uploads, once nothing is left in them (the
        // server removes no folder that holds anything): deepest first, each chain up to
        // the outermost folder that run made.
        for (const Work* w : settled) {
            if (!connected || !client || deadline.hasExpired())
                break;
            if (!enter(*w, QString()))
                continue;
            for (const QString& folder : foldersUpTo(w->hidden, w->madeFolder)) {
                if (!call([&] { client->RemoveDirectory(folder); }))
                    break;
                modGeneral::LogEvent(QStringLiteral("FTP: Removed the empty folder ") + folder +
                                     QStringLiteral(", which a run that did not end made"));
            }
        }
        if (client && !client->Busy() && client->FtpSessionState() != 1) {
            client->QuitSession();
            FtpWait::untilIdle(client, left());
        }
    } catch (...) {
        // What could not be taken up stays listed for the next run.
    }
    FtpWait::release(client);
    FailureReason = reason;
    QStringList holding;
    for (const Kept& k : kept) {
        const Work* w = k.work;
        if (k.heard && triedInVain(w->place, w->hidden)) {
            const QString note =
                QStringLiteral("Given up after ") + QString::number(kRunsBeforeGivingUp) +
                QStringLiteral(" runs in which the FTP server could neither remove nor show gone ") +
                w->hidden + QStringLiteral(": it may stay on the server");
            modGeneral::LogEvent(QStringLiteral("FTP: ") + note);
            notesLeft() << note;
        } else
            modGeneral::LogEvent(QStringLiteral("FTP: Left for a later run: ") + w->hidden);
        if (w->folder == place.folder && w->hidden.contains(QLatin1Char('/')))
            holding << w->hidden.section(QLatin1Char('/'), 0, 0);
    }
    holding.removeDuplicates();
    return holding;
}

} // namespace FtpLeftovers
