// The private work folders of runs and restores: the owner's only, and gone with
// everything in it (links removed, never followed) when the folder ends.
#include "platform/PrivateWorkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void writeFile(const QString& path, const QByteArray& data = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

bool exists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

TEST(PrivateWorkFolder, IsTheOwnersOnlyAndGoesWithEverythingInIt) {
    QTemporaryDir parent;
    QString path;
    {
        PrivateWorkFolder work;
        ASSERT_TRUE(work.create(parent.path(), PrivateWorkFolder::kRunPrefix))
            << work.errorString().toStdString();
        path = work.path();
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith("brevant-run-"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        writeFile(path + "/deep/er/file.zip");
        // A link inside goes as a link: what it points at stays.
        writeFile(parent.path() + "/outside/keep.txt");
        ASSERT_EQ(::symlink(QFile::encodeName(parent.path() + "/outside").constData(),
                            QFile::encodeName(path + "/link").constData()),
                  0);
    }
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(exists(parent.path() + "/outside/keep.txt"));
}
