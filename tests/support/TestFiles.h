#pragma once
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

// Small whole files for tests: fixtures written, results read back.
namespace TestFiles {

// What a file that cannot be read reads as, so that a missing file never passes for an
// expected content, not even for an empty one.
inline const QByteArray kMissing = QByteArrayLiteral("<missing>");

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : kMissing;
}

// Replaces the file's content; false when not every byte was written.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Bytes that do not compress (a xorshift sequence; each seed its own), so that packing
// them takes a while and no archive of them is smaller.
inline QByteArray noise(qint64 size, int seed = 0) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u + quint32(seed) * 7919u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x & 0xFF);
    }
    return bytes;
}

// Everything below root (files, links and folders, hidden ones too), relative to root
// and sorted.
inline QStringList entriesBelow(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace TestFiles
