#pragma once
// Shared pieces of the restore tests: files and trees, archives and containers made the
// way a backup run makes them, a recording restore window, and the status log.
#include "core/Globals.h"
#include "core/RestoreHandOver.h"
#include "crypto/modHEX.h"
#include "platform/AppPaths.h"
#include "platform/ZipWriter.h"
#include "restore/frmRestoringLogic.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << "bytes(" << b.size() << ") " << b.left(40).toHex().toStdString();
}

namespace RestoreTest {

inline QByteArray randomBytes(qint64 n, quint32 seed) {
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (qint64 i = 0; i < n; ++i)
        b[i] = static_cast<char>(gen.generate() & 0xFF);
    return b;
}

inline bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file below a folder (relative path -> bytes), hidden files included.
inline std::map<QString, QByteArray> treeOf(const QString& root) {
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(root).relativeFilePath(path)] = readFile(path);
    }
    return files;
}

// The source files of a set: path -> bytes.
using Sources = std::map<QString, QByteArray>;

inline Sources makeSources(const QString& root) {
    Sources s;
    s[root + "/docs/a.txt"] = "alpha\r\nsecond line\r\n";
    s[root + "/docs/sub dir/b.bin"] = randomBytes(300 * 1024 + 17, 7);
    s[root + "/c.txt"] = QByteArray("the third file, ") + QByteArray(5000, 'c');
    s[root + "/empty.dat"] = QByteArray();
    for (const auto& [path, bytes] : s)
        writeFile(path, bytes);
    return s;
}

inline QStringList paths(const Sources& s) {
    QStringList out;
    for (const auto& [path, bytes] : s)
        out << path;
    return out;
}

// The set's file list as the file selection reads it: every source, one a line.
inline bool writeFileList(const QString& setName, const Sources& sources) {
    QByteArray index;
    for (const auto& [path, bytes] : sources)
        index += path.toUtf8() + "\r\n";
    return writeFile(AppPaths::dataFolder() + "/" + setName + ".lst", index);
}

// The run's single archive: every file under its full path less the leading "/".
inline bool makeSingleArchive(const Sources& s, const QString& archive) {
    QDir().mkpath(QFileInfo(archive).path());
    ZipWriter w(archive);
    for (const auto& [path, bytes] : s)
        w.addFile(path);
    return w.write() == ZipWriter::Ok;
}

// An archive that the system's zip command writes of every file below `folder` (names
// relative to it) as a stream into a pipe: sizes and checksums follow each entry's data in
// a data descriptor. `options` go before the archive's name ("-fd" forces descriptors on
// an archive written in place, "-y" stores links as links).
inline bool makeStreamedZip(const QString& folder, const QString& archive, const QStringList& options = {},
                            bool piped = true) {
    QProcess p;
    p.setWorkingDirectory(folder);
    if (piped) {
        p.setStandardOutputFile(archive);
        p.start("/bin/bash", {"-c", "set -o pipefail; zip -q -r " + options.join(' ') + " - . | cat"});
    } else {
        p.start("zip", QStringList{"-q", "-r"} + options + QStringList{archive, "."});
    }
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
           QFileInfo(archive).size() > 0;
}

// A per-file archive holding the file under its name alone.
inline bool makeFileArchive(const QString& source, const QString& archive) {
    QDir().mkpath(QFileInfo(archive).path());
    ZipWriter::Options o;
    o.junkFolders = true;
    ZipWriter w(archive, o);
    w.addFile(source);
    return w.write() == ZipWriter::Ok;
}

// Encrypts a file into path + ".bf" and removes the plain file.
inline bool encryptInPlace(const QString& path, const QString& password) {
    const bool ok = modHEX::EncryptFile(path, path + ".bf", password);
    QFile::remove(path);
    return ok;
}

// The stored objects of a version in `folder` for compression mode 0 or 2.
inline bool makePerFileVersion(const Sources& s, const QString& folder, int mode, const QString& password) {
    for (const auto& [path, bytes] : s) {
        QString stored = RestorePaths::withSlash(folder) + RestorePaths::relativePart(path);
        if (mode == 2) {
            stored += ".zip";
            if (!makeFileArchive(path, stored))
                return false;
        } else if (!writeFile(stored, bytes)) {
            return false;
        }
        if (!password.isNull() && !encryptInPlace(stored, password))
            return false;
    }
    return true;
}

// The restore window as the logic sees it.
class RecordingView : public RestoringView {
public:
    QString status, title, closeCaption;
    bool closed = false, hidden = false, minimized = false;
    int raised = 0;
    void showStatus(const QString& text) override { status = text; }
    void showTitle(const QString& t) override { title = t; }
    void showCloseButton(const QString& caption) override { closeCaption = caption; }
    void closeWindow() override { closed = true; }
    void hideWindow() override { hidden = true; }
    bool isMinimized() const override { return minimized; }
    void setMinimized(bool m) override { minimized = m; }
    void bringToFront() override { ++raised; }
};

inline QString logText() {
    QFile f(AppPaths::inProgramFolder("status.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace RestoreTest
