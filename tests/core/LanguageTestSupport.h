#pragma once
// File helpers shared by the language tests: raw bytes in and out, and the fixtures.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

namespace LanguageTest {

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the bytes as the whole file, creating its folder when needed.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

inline QString fixturePath(const QString& name) {
    return QStringLiteral(BREVANT_FIXTURES_DIR "/language/") + name;
}

// The two-language language file of the fixtures.
inline QByteArray fixture() {
    return readAll(fixturePath(QStringLiteral("Localization.txt")));
}

} // namespace LanguageTest
