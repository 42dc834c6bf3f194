#include "core/PendingVersionLists.h"

#include "core/SetFileIO.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kNote = QStringLiteral(".vpending");
const QString kHeld = QStringLiteral(".vheld");
const QString kSet = QStringLiteral(".vset");
const QString kReady = QStringLiteral(".vready");
using SetFileIO::isToken;
using SetFileIO::kTokenLength;

QString fileOf(const QString& setName, const QString& token, const QString& extension) {
    return SetFileIO::pathInData(setName, QLatin1Char('.') + token + extension);
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The note opened and locked (-1 when it is not there, or another process holds it).
int openLocked(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    // A note taken away meanwhile (by the settling of another process) is no longer one.
    struct stat held {};
    struct stat named {};
    if (rc != 0 || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_size > 1024 * 1024 ||
        ::lstat(QFile::encodeName(path).constData(), &named) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray readAll(int fd) {
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {};
    return file.readAll();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (file.size() > 1024 || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The note's text: the place and the version line, each on a line of its own, encoded so
// that neither holds a line break.
QByteArray noteText(const QString& location, const QString& line) {
    return location.toUtf8().toPercentEncoding() + '\n' + line.toUtf8().toPercentEncoding() + '\n';
}

bool parseNote(const QByteArray& text, QString& location, QString& line) {
    const QList<QByteArray> parts = text.split('\n');
    if (parts.size() != 3 || !parts[2].isEmpty())
        return false;
    location = QString::fromUtf8(QByteArray::fromPercentEncoding(parts[0]));
    line = QString::fromUtf8(QByteArray::fromPercentEncoding(parts[1]));
    return !location.isEmpty() && !line.trimmed().isEmpty();
}

// "HS": held list and set list; "-" for either that the place does not get.
bool parseReady(const QByteArray& text, bool& held, bool& setList) {
    if (text.size() != 3 || text[2] != '\n' || (text[0] != 'H' && text[0] != '-') ||
        (text[1] != 'S' && text[1] != '-'))
        return false;
    held = text[0] == 'H';
    setList = text[1] == 'S';
    return true;
}

// Gives the lists of the token the place's names. Each step can be taken again: a list
// already in place is no longer under the token's name.
bool putInPlace(const QString& setName, const QString& token, const QString& location, const QString& line,
                bool held, bool setList, QString* why) {
    const auto moveInto = [&](const QString& from, const QString& to) {
        if (!QFile::exists(from))
            return true;
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
            return true;
        if (why)
            *why = QStringLiteral("Could not rename %1 to %2: %3").arg(from, to, errnoText());
        return false;
    };
    if (held) {
        if (!moveInto(fileOf(setName, token, kHeld), VersionFileList::path(setName, location)))
            return false;
        QFile::remove(VersionFileList::olderPath(setName, location));
    }
    if (setList) {
        if (!moveInto(fileOf(setName, token, kSet), VersionFileList::setListPath(setName, location)))
            return false;
    } else {
        VersionFileList::dropSetList(setName, location);
    }
    // The place's lists are this version's: none kept beside them for its own form.
    try {
        VersionFileList::dropBeside(setName, location, VersionRecord::parse(line).archive());
    } catch (...) {
    }
    return true;
}

void removeLists(const QString& setName, const QString& token) {
    QFile::remove(fileOf(setName, token, kReady));
    QFile::remove(fileOf(setName, token, kHeld));
    QFile::remove(fileOf(setName, token, kSet));
}

} // namespace

bool PendingVersionLists::begin(const QString& setName, const QString& location, const QString& versionLine,
                                QString* why) {
    discard();
    if (!SetFileIO::isValidSetName(setName) || location.isEmpty() || versionLine.trimmed().isEmpty()) {
        if (why)
            *why = QStringLiteral("no version to keep lists for");
        return false;
    }
    const QString token = SetFileIO::newToken();
    const QString note = fileOf(setName, token, kNote);
    QString error;
    if (!SetFileIO::writeAtomically(note, noteText(location, versionLine), &error)) {
        if (why)
            *why = error;
        return false;
    }
    const int fd = openLocked(note);
    if (fd < 0) {
        if (why)
            *why = QStringLiteral("Could not hold %1").arg(note);
        QFile::remove(note);
        return false;
    }
    fd_ = fd;
    setName_ = setName;
    token_ = token;
    location_ = location;
    line_ = versionLine;
    readyWritten_ = false;
    return true;
}

QString PendingVersionLists::heldPath() const {
    return active() ? fileOf(setName_, token_, kHeld) : QString();
}

QString PendingVersionLists::setListPath() const {
    return active() ? fileOf(setName_, token_, kSet) : QString();
}

bool PendingVersionLists::ready(bool held, bool setList, QString* why) {
    if (!active())
        return false;
    const QByteArray text = QByteArray(held ? "H" : "-") + (setList ? "S" : "-") + '\n';
    readyWritten_ = SetFileIO::writeAtomically(fileOf(setName_, token_, kReady), text, why);
    return readyWritten_;
}

bool PendingVersionLists::commit(QString* why) {
    if (!active() || !readyWritten_) {
        if (why)
            *why = QStringLiteral("the lists were not written whole");
        discard();
        return false;
    }
    bool held = false, setList = false;
    if (!parseReady(readFile(fileOf(setName_, token_, kReady)), held, setList)) {
        if (why)
            *why = QStringLiteral("Could not read %1").arg(fileOf(setName_, token_, kReady));
        ::close(fd_); // the note stays for a later settling
        fd_ = -1;
        return false;
    }
    if (!putInPlace(setName_, token_, location_, line_, held, setList, why)) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    removeLists(setName_, token_);
    QFile::remove(fileOf(setName_, token_, kNote));
    ::close(fd_);
    fd_ = -1;
    return true;
}

void PendingVersionLists::discard() {
    if (!active())
        return;
    removeLists(setName_, token_);
    // Removed while still held: no settling takes it meanwhile.
    QFile::remove(fileOf(setName_, token_, kNote));
    ::close(fd_);
    fd_ = -1;
}

void PendingVersionLists::settle(const QString& setName, const QStringList& versionLines) {
    if (!SetFileIO::isValidSetName(setName))
        return;
    const QString head = setName + QLatin1Char('.');
    QStringList notes;
    for (const QString& leaf :
         QDir(AppPaths::dataFolder()).entryList({QStringLiteral("*") + kNote}, QDir::Files | QDir::Hidden))
        if (leaf.size() == head.size() + kTokenLength + kNote.size() && leaf.startsWith(head) &&
            isToken(QStringView(leaf).mid(head.size(), kTokenLength)))
            notes << leaf.mid(head.size(), kTokenLength);
    if (notes.isEmpty())
        return;
    QSet<QString> lines;
    for (const QString& line : versionLines)
        lines.insert(line.trimmed());
    for (const QString& token : std::as_const(notes)) {
        const QString note = fileOf(setName, token, kNote);
        const int fd = openLocked(note);
        if (fd < 0)
            continue; // a run that still goes, or no note any longer
        QString location, line;
        bool held = false, setList = false;
        // The lists are the version's once whole and once the set file holds its line;
        // else they are no version's.
        if (parseNote(readAll(fd), location, line) &&
            parseReady(readFile(fileOf(setName, token, kReady)), held, setList) &&
            lines.contains(line.trimmed()) &&
            !putInPlace(setName, token, location, line, held, setList, nullptr)) {
            ::close(fd); // tried again by a later settling
            continue;
        }
        removeLists(setName, token);
        QFile::remove(note);
        ::close(fd);
    }
}
