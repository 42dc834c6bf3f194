#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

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

} // namespace TestFiles
