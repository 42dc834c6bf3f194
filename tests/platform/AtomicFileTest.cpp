/*
 * Checks that AtomicFile::write swaps a file's bytes whole and with the requested permission bits,
 * and that a failed write keeps the earlier content and reports why. Each test gets its own empty
 * QTemporaryDir. modeOf and filesInFolder then check the mode bits, and that no temporary stays
 * beside the target.
 */
#include "platform/AtomicFile.h"

#include "FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

unsigned modeOf(const QString& path) {
    struct stat st {};
    // A failed stat yields 07777, which matches none of the expected modes, so a missing file
    // fails the check. The 07777 mask keeps the permission, setuid, setgid and sticky bits and
    // drops the file-type bits.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

class AtomicFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name = "target.txt") const { return dir.path() + "/" + name; }
    // QDir::Hidden makes dot-files count too, so a hidden temporary left behind would push the
    // count above 1.
    qsizetype filesInFolder() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(); }
};

TEST_F(AtomicFileTest, ReplacesTheContentWithTheGivenAccessRights) {
    struct Case {
        unsigned before; // 0: no file yet
        unsigned mode;
    };
    const Case cases[] = {{0, AtomicFile::kPrivateMode},
                          {0, AtomicFile::kPublicMode},
                          {0644, AtomicFile::kPrivateMode}, // an older, wider file is narrowed
                          {0600, AtomicFile::kPublicMode}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.before, 8).toStdString() + " -> " +
                     QString::number(c.mode, 8).toStdString());
        // Each case starts from its own state: before == 0 means no file, otherwise a file with
        // that mode is written first.
        QFile::remove(path());
        if (c.before != 0) {
            ASSERT_TRUE(AtomicFile::write(path(), "old content", c.before).ok);
            ASSERT_EQ(modeOf(path()), c.before);
        }
        // The "\r\n" in the content checks that the bytes are stored unchanged, with no
        // line-ending translation.
        const AtomicFile::Result r = AtomicFile::write(path(), "new\r\ncontent", c.mode);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_TRUE(r.error.isEmpty());
        EXPECT_EQ(readAll(path()), "new\r\ncontent");
        EXPECT_EQ(modeOf(path()), c.mode);
        EXPECT_EQ(filesInFolder(), 1); // no temporary file is left beside it
    }
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldFileAsItWasAndSaysWhy) {
    ASSERT_TRUE(AtomicFile::write(path(), "the previous content").ok);
    {
        FileSizeLimit limit(64); // the disk fills up while the new content is written
        const AtomicFile::Result r = AtomicFile::write(path(), QByteArray(4096, 'x'));
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_NE(r.fileError, QFileDevice::NoError);
    }
    EXPECT_EQ(readAll(path()), "the previous content");
    // Still one entry: the failed write's temporary is gone as well.
    EXPECT_EQ(filesInFolder(), 1);

    // A parent folder that does not exist also fails with a message; only ok and error are checked
    // here.
    const AtomicFile::Result missing = AtomicFile::write(path("no/such/folder/file.txt"), "x");
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.isEmpty());
}

} // namespace
