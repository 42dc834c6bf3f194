#pragma once
// Shared pieces of the editor tests: the product identity and messages, set files in the
// data folder and QString output for GoogleTest.
#include "core/BackupSet.h"
#include "core/DefaultMessages.h"
#include "core/Globals.h"
#include "core/SetFileIO.h"
#include "core/SetFileParser.h"
#include "core/modSettings.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace EditorTest {

inline void identity() {
    AppProductName = QStringLiteral("Brevant Backup");
    AppCompanyName = QStringLiteral("Brevant Software");
    AppMajor = 1;
    AppMinor = 0;
    AppTitle = QStringLiteral("Brevant Backup 1.0");
    modLanguages::LoadDefaultMessages();
}

inline QString setPath(const QString& name) {
    return AppPaths::dataFolder() + QStringLiteral("/") + name + QStringLiteral(".tvx");
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// An empty file in the data folder (a set that exists).
inline void touchSet(const QString& fileName) {
    writeBytes(AppPaths::dataFolder() + QStringLiteral("/") + fileName, "x");
}

// The set file of a name, parsed by the set loader's parser.
inline ParsedSet parseSet(const QString& name) {
    const SetFileIO::ReadResult r = SetFileIO::readText(SetFileIO::setFilePath(name));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return ParseSetText(r.text);
}

inline QString setting(const QString& key, const QString& def = {}) {
    return modSettings::GetMachineSetting(AppProductName, QStringLiteral("Settings"), key, def);
}

inline void saveSetting(const QString& key, const QString& value) {
    modSettings::SaveMachineSetting(AppProductName, QStringLiteral("Settings"), key, value);
}

} // namespace EditorTest
