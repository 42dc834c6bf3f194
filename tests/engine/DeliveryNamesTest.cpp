// The names a run gives its timestamp folders and the places its files take below them.
#include "engine/run/FileCopy.h"
#include "engine/run/ParallelCopy.h"
#include "engine/run/TimestampName.h"
#include "engine/versions/DeliveryPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(TimestampNameTest, EveryOfferedFormatGivesItsName) {
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    struct Case {
        int accuracy;
        const char* format;
        const char* name;
    };
    const Case cases[] = {
        {0, "-yyyy_mm-", "-2024_03- Set"},
        {0, "yyyy mmmm", "2024 March Set"},
        {0, "mmmm yyyy", "March 2024 Set"},
        {1, "-yyyy_mm_dd-", "-2024_03_05- Set"},
        {1, "yyyy mmmm dd", "2024 March 05 Set"},
        {1, "dd mmmm yyyy", "05 March 2024 Set"},
        {1, "mmmm dd, yyyy", "March 05, 2024 Set"},
        {2, "-yyyy_mm_dd-#-hh-", "-2024_03_05--14- Set"},
        {3, "-yyyy_mm_dd-#-hh_mm-", "-2024_03_05--14_07- Set"},
        {3, "yyyy mmmm dd# (hh.mm)", "2024 March 05 (14.07) Set"},
        {3, "dd mmmm yyyy# (hh.mm)", "05 March 2024 (14.07) Set"},
        {3, "mmmm dd, yyyy# (hh.mm)", "March 05, 2024 (14.07) Set"},
        {4, "-yyyy_mm_dd-", ""},
        // A name is one folder: a slash cannot split it, a backslash is left out.
        {1, "dd/mm/yyyy", "05-03-2024 Set"},
        {1, "yyyy\\mm", "202403 Set"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimestampName::make(c.accuracy, c.format, "Set", when), c.name) << c.format;
}

TEST(DeliveryPathsTest, AFileKeepsItsPlaceBelowTheVersionFolder) {
    QTemporaryDir dir;
    const QString base = dir.filePath("2024 Set");
    EXPECT_EQ(DeliveryPaths::MakeMirrorFolder("/home/ann/Docs/Sub/a.txt", base),
              base + "/home/ann/Docs/Sub/");
    EXPECT_TRUE(QFileInfo(base + "/home/ann/Docs/Sub").isDir());
    EXPECT_EQ(DeliveryPaths::MakeMirrorFolder("/b.txt", base + "/"), base + "/");

    EXPECT_EQ(DeliveryPaths::relativeParent("/home/ann/a.txt"), "home/ann");
    EXPECT_EQ(DeliveryPaths::relativeParent("/a.txt"), "");
    EXPECT_TRUE(DeliveryPaths::isPlainRelativePath("home/ann"));
    for (const char* bad : {"home/../etc", "./x", "a//b"})
        EXPECT_FALSE(DeliveryPaths::isPlainRelativePath(bad)) << bad;
    EXPECT_EQ(DeliveryPaths::perFileName("a.txt", 2, 1), "a.txt.zip.bf");
    EXPECT_EQ(DeliveryPaths::perFileName("a.txt", 0, 1), "a.txt.bf");
    EXPECT_EQ(DeliveryPaths::perFileName("a.txt", 0, 0), "a.txt");
}

TEST(FileCopyTest, ACopyReplacesItsTargetWholeAndNeverItsSource) {
    QTemporaryDir dir;
    const QString source = dir.filePath("a.txt");
    const QString target = dir.filePath("out/a.txt");
    QDir().mkpath(dir.filePath("out"));
    write(source, QByteArray(3 << 20, 'x'));
    write(target, "old");
    QString why;
    ASSERT_TRUE(FileCopy::replace(source, target, why)) << why.toStdString();
    EXPECT_EQ(read(target), read(source));
    EXPECT_EQ(QFileInfo(target).lastModified(), QFileInfo(source).lastModified());

    // A cancel leaves the old copy; a copy onto the source itself (by another name) is refused.
    write(target, "old");
    EXPECT_FALSE(FileCopy::replace(source, target, why, [] { return true; }));
    EXPECT_EQ(read(target), "old");
    QFile::link(dir.path(), dir.filePath("again"));
    const qint64 changed =
        QFileInfo(source).fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch();
    EXPECT_FALSE(FileCopy::replace(source, dir.filePath("again/a.txt"), why));
    EXPECT_EQ(QFileInfo(source).fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch(), changed);
    EXPECT_FALSE(FileCopy::replace(dir.filePath("missing"), target, why));
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});

    // A link standing at the target is replaced by the copy, never written through: the
    // file it points to stays as it was.
    const QString elsewhere = dir.filePath("elsewhere.txt");
    write(elsewhere, "not part of the backup");
    const QString linked = dir.filePath("out/linked.txt");
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    ASSERT_TRUE(FileCopy::replace(source, linked, why)) << why.toStdString();
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(read(linked), read(source));
    EXPECT_EQ(read(elsewhere), "not part of the backup");

    // A pipe is no file to copy (and opening it would wait for a writer).
    const QString pipe = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(FileCopy::replace(pipe, dir.filePath("out/pipe"), why));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out/pipe")));
}

TEST(ParallelCopyTest, OutcomesComeBackInTheOrderAddedAndAStopLeavesOnlyWholeFiles) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("in"));
    QDir().mkpath(dir.filePath("out"));
    // The first copy is large and ends last; two in the middle fail.
    const int count = 40;
    for (int i = 0; i < count; ++i)
        if (i != 7)
            write(dir.filePath(QString("in/f%1").arg(i)),
                  i == 0 ? QByteArray(48 << 20, 'L') : QByteArray(1000 + i, char('a' + i % 26)));
    const auto target = [&](int i) {
        return dir.filePath(i == 20 ? QString("missing-folder/f20") : QString("out/f%1").arg(i));
    };
    std::vector<ParallelCopy::Done> done;
    {
        ParallelCopy copies(4);
        for (int i = 0; i < count; ++i) {
            copies.add(std::uint64_t(i), dir.filePath(QString("in/f%1").arg(i)), target(i), {});
            for (ParallelCopy::Done& d : copies.takeDone())
                done.push_back(std::move(d));
        }
        copies.waitAll({});
        for (ParallelCopy::Done& d : copies.takeDone())
            done.push_back(std::move(d));
    }
    ASSERT_EQ(done.size(), std::size_t(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(done[size_t(i)].tag, std::uint64_t(i));
        EXPECT_EQ(done[size_t(i)].ok, i != 7 && i != 20) << i << " " << done[size_t(i)].why.toStdString();
        if (done[size_t(i)].ok) {
            EXPECT_EQ(read(target(i)), read(dir.filePath(QString("in/f%1").arg(i)))) << i;
        }
    }
    EXPECT_EQ(done[7].why, "File not found");
    EXPECT_FALSE(done[20].why.isEmpty());

    // Stopped before they start: nothing is copied. Dropped while large copies run: each
    // target is whole or absent, and no temporary file stays.
    QDir().mkpath(dir.filePath("out2"));
    {
        ParallelCopy copies(2);
        copies.stop();
        copies.add(1, dir.filePath("in/f1"), dir.filePath("out2/f1"), {});
        copies.waitAll({});
        const auto stopped = copies.takeDone();
        ASSERT_EQ(stopped.size(), 1u);
        EXPECT_FALSE(stopped[0].ok);
        EXPECT_EQ(stopped[0].why, "Cancelled");
    }
    {
        ParallelCopy copies(2);
        for (int i = 0; i < 6; ++i)
            copies.add(std::uint64_t(i), dir.filePath("in/f0"), dir.filePath(QString("out2/big%1").arg(i)),
                       {});
    }
    const QStringList left = QDir(dir.filePath("out2")).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : left) {
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
        EXPECT_EQ(QFileInfo(dir.filePath("out2/" + name)).size(), qint64(48) << 20) << name.toStdString();
    }
}

} // namespace
