#include "platform/ZipWriter.h"
#include "platform/ChangingFiles.h"
#include "platform/ReadTesting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <zip.h>
#include <zlib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

QByteArray randomBytes(qint64 n, quint32 seed) {
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32*>(b.data()), n / 4);
    return b;
}

QByteArray textBytes(qint64 n) {
    QByteArray line = "The quick brown fox jumps over the lazy dog, 0123456789.\n";
    QByteArray b;
    while (b.size() < n)
        b += line + QByteArray::number(b.size()) + '\n';
    b.truncate(n);
    return b;
}

void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Every entry of the archive with its bytes, read back through libzip.
std::map<QString, QByteArray> readBack(const QString& archive) {
    std::map<QString, QByteArray> out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        QByteArray data(static_cast<qsizetype>(st.size), Qt::Uninitialized);
        const zip_int64_t n = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        data.truncate(n < 0 ? 0 : static_cast<qsizetype>(n));
        // The stored checksum agrees with one computed apart from the writer.
        const uLong crc =
            crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size()));
        EXPECT_EQ(crc, st.crc) << st.name;
        out[QString::fromUtf8(st.name)] = data;
    }
    zip_close(za);
    return out;
}

class ZipWriterBuild : public ::testing::TestWithParam<int> {};

TEST_P(ZipWriterBuild, PacksFilesUnderTheirRootRelativeNames) {
    QTemporaryDir tmp;
    const QString src = tmp.path() + "/src";
    std::map<QString, QByteArray> files = {
        {src + "/plain.txt", textBytes(10000)},
        {src + "/empty.dat", QByteArray()},
        {src + "/random.bin", randomBytes(300000, 7)},
        {src + "/big text.log", textBytes(5 * 1024 * 1024 + 17)},
        {src + "/sub/with,comma.txt", "comma"},
        {src + "/sub/back\\slash.txt", "backslash"},
        {src + "/sub/Ünïcödé €.txt", "utf-8 name"},
        {src + "/.hidden", "dotfile"},
    };
    for (const auto& [path, data] : files)
        writeFile(path, data);

    ZipWriter::Options options;
    options.threads = GetParam();
    options.pieceBytes = 64 * 1024; // many pieces per file
    options.rootDirectory = tmp.path();
    const QString archive = tmp.path() + "/out/archive.zip";
    QDir().mkpath(tmp.path() + "/out");
    ZipWriter zw(archive, options);
    for (const auto& [path, data] : files)
        EXPECT_TRUE(zw.addFile(path));
    EXPECT_TRUE(zw.addFile(src + "/plain.txt")); // a repeat is kept once
    EXPECT_EQ(zw.fileCount(), qsizetype(files.size()));
    double lastProgress = -1;
    zw.onProgress = [&](double p) { lastProgress = p; };
    ASSERT_EQ(zw.write(), ZipWriter::Ok) << zw.errorString().toStdString();
    EXPECT_EQ(lastProgress, 1.0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(archive).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The outside tools accept it and see the same names and bytes.
    int rc = -1;
    run("unzip", {"-tq", archive}, &rc);
    EXPECT_EQ(rc, 0);
    QStringList names = QString::fromUtf8(run("unzip", {"-Z1", archive})).split('\n', Qt::SkipEmptyParts);
    QStringList expected;
    for (const auto& [path, data] : files)
        expected << path.mid(tmp.path().size() + 1);
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(run("unzip", {"-p", archive, "src/big text.log"}), files[src + "/big text.log"]);
    EXPECT_EQ(run("unzip", {"-p", archive, "src/random.bin"}), files[src + "/random.bin"]);

    const auto back = readBack(archive);
    ASSERT_EQ(back.size(), files.size());
    for (const auto& [path, data] : files)
        EXPECT_EQ(back.at(path.mid(tmp.path().size() + 1)), data) << path.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Threads, ZipWriterBuild, ::testing::Values(1, 4));

TEST(ZipWriter, EntryNames) {
    EXPECT_EQ(ZipWriter::entryName("/home/u/Docs/a.txt", "\\", false), "home/u/Docs/a.txt");
    EXPECT_EQ(ZipWriter::entryName("/home/u/Docs/a.txt", "/", false), "home/u/Docs/a.txt");
    EXPECT_EQ(ZipWriter::entryName("/home/u/Docs/a.txt", "/home/u/", false), "Docs/a.txt");
    EXPECT_EQ(ZipWriter::entryName("/srv/x.txt", "/home/u", false), "srv/x.txt");
    EXPECT_EQ(ZipWriter::entryName("/home/u/Docs/../a.txt", "/", false), "home/u/a.txt");
    EXPECT_EQ(ZipWriter::entryName("/home/u/Docs/a.txt", "/", true), "a.txt");
}

TEST(ZipWriter, PassesOverWhatIsNoRegularFile) {
    QTemporaryDir tmp;
    QStringList messages;
    ZipWriter zw(tmp.path() + "/a.zip");
    zw.onMessage = [&](const QString& m) { messages << m; };
    EXPECT_FALSE(zw.addFile(tmp.path() + "/missing.txt"));
    EXPECT_FALSE(zw.addFile("C:\\Docs\\a.txt"));
    EXPECT_FALSE(zw.addFile(tmp.path()));
    EXPECT_EQ(messages.size(), 3);
    EXPECT_EQ(zw.write(), ZipWriter::NothingToDo);
    EXPECT_FALSE(QFile::exists(tmp.path() + "/a.zip"));
}

// A queued file that is gone when the archive is built, whether before the build began or
// while it packed the others, is passed over and named; the others are packed. A build with
// nothing left to pack fails and leaves the old archive as it was. No temporary stays.
TEST(ZipWriter, AFileGoneBeforeItIsReadIsPassedOverAndNamed) {
    for (int threads : {1, 3}) {
        for (const bool duringBuild : {false, true}) {
            SCOPED_TRACE(QString("threads %1, gone %2")
                             .arg(threads)
                             .arg(duringBuild ? "while packing" : "before")
                             .toStdString());
            QTemporaryDir tmp;
            const QString archive = tmp.path() + "/a.zip";
            writeFile(archive, "old archive");
            writeFile(tmp.path() + "/keep.txt", "keep");
            writeFile(tmp.path() + "/gone.txt", "gone");
            ZipWriter::Options options;
            options.threads = threads;
            options.rootDirectory = tmp.path();
            // Asked before each piece is read, one at a time: the first takes the file away
            // before any piece of it is opened.
            std::mutex m;
            bool removed = false;
            if (duringBuild)
                options.pieceGate = [&] {
                    std::lock_guard lock(m);
                    if (!removed)
                        removed = QFile::remove(tmp.path() + "/gone.txt");
                    return false;
                };
            ZipWriter zw(archive, options);
            ASSERT_TRUE(zw.addFile(tmp.path() + "/keep.txt"));
            ASSERT_TRUE(zw.addFile(tmp.path() + "/gone.txt"));
            if (!duringBuild)
                QFile::remove(tmp.path() + "/gone.txt");
            ASSERT_EQ(zw.write(), ZipWriter::Ok) << zw.errorString().toStdString();
            ASSERT_EQ(zw.leftOut().size(), 1u);
            EXPECT_EQ(zw.leftOut()[0].path, tmp.path() + "/gone.txt");
            EXPECT_EQ(zw.leftOut()[0].why, "not found");
            const auto back = readBack(archive);
            EXPECT_EQ(back.size(), 1u);
            EXPECT_EQ(back.count("keep.txt"), 1u);
            EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      (QStringList{"a.zip", "keep.txt"}))
                << "no temporary left";
        }
        // Nothing left to pack: the old archive stays.
        QTemporaryDir tmp;
        const QString archive = tmp.path() + "/a.zip";
        writeFile(archive, "old archive");
        writeFile(tmp.path() + "/gone.txt", "gone");
        ZipWriter::Options options;
        options.threads = threads;
        ZipWriter zw(archive, options);
        ASSERT_TRUE(zw.addFile(tmp.path() + "/gone.txt"));
        QFile::remove(tmp.path() + "/gone.txt");
        EXPECT_EQ(zw.write(), ZipWriter::NothingToDo);
        ASSERT_EQ(zw.leftOut().size(), 1u);
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old archive"));
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"a.zip"});
    }
}

// A file cut short once it is opened to be packed is read again: its entry holds it as it
// stood still for that read, and it is not named. One cut at every read is read
// ChangingFiles::kReadTries times in all: its entry holds what the last read got, and it is
// named. So for a file whose pieces fit in what is deflated ahead of the writer, and for
// the only file of an archive (an archive per file) too large for that, which is built
// again; a larger file beside others is packed as its one read got it, and named.
TEST(ZipWriter, AFileWrittenToWhileItIsReadIsReadAgainThenStoredAsRead) {
    struct Case {
        const char* what;
        int threads;
        qint64 aheadBytes;
        bool alone;     // the archive's only file
        bool everyRead; // cut at every read, not only the first
        int reads;      // the opens of the file
        bool named;
    };
    const Case cases[] = {
        {"once, one thread", 1, 64 << 20, false, false, 2, false},
        {"once, three threads", 3, 64 << 20, false, false, 2, false},
        {"at every read", 3, 64 << 20, false, true, ChangingFiles::kReadTries, true},
        {"once, alone and larger than goes ahead", 2, 512 << 10, true, false, 2, false},
        {"at every read, alone and larger than goes ahead", 2, 512 << 10, true, true,
         ChangingFiles::kReadTries, true},
        {"at every read, larger than goes ahead beside another", 2, 512 << 10, false, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString cut = tmp.path() + "/cut.bin";
        writeFile(cut, randomBytes(3 * 1024 * 1024, 5));
        ZipWriter::Options options;
        options.threads = c.threads;
        options.pieceBytes = 256 * 1024;
        options.aheadBytes = c.aheadBytes;
        options.rootDirectory = tmp.path();
        ZipWriter zw(tmp.path() + "/a.zip", options);
        ASSERT_TRUE(zw.addFile(cut));
        if (!c.alone) {
            writeFile(tmp.path() + "/still.txt", "still");
            ASSERT_TRUE(zw.addFile(tmp.path() + "/still.txt"));
        }
        std::atomic<int> reads{0};
        ReadTesting::setOpened([&](const QString& path) {
            if (path == cut && (reads++ == 0 || c.everyRead)) {
                const qint64 size = QFileInfo(cut).size();
                EXPECT_EQ(::truncate(QFile::encodeName(cut).constData(), size - 256 * 1024), 0);
            }
        });
        const int result = zw.write();
        ReadTesting::setOpened({});
        ASSERT_EQ(result, ZipWriter::Ok) << zw.errorString().toStdString();
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(zw.changedWhileRead(), c.named ? QStringList{cut} : QStringList());
        EXPECT_TRUE(zw.leftOut().empty());
        QFile now(cut);
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        const auto entries = readBack(tmp.path() + "/a.zip");
        ASSERT_EQ(entries.count("cut.bin"), 1u);
        EXPECT_TRUE(entries.at("cut.bin") == now.readAll())
            << "the entry is not the file as its last read got it";
        if (!c.alone) {
            EXPECT_EQ(entries.at("still.txt"), QByteArray("still"));
        }
    }
}

TEST(ZipWriter, CancelStopsTheBuild) {
    QTemporaryDir tmp;
    writeFile(tmp.path() + "/big.bin", randomBytes(8 * 1024 * 1024, 3));
    for (int threads : {1, 2}) {
        ZipWriter::Options options;
        options.threads = threads;
        options.pieceBytes = 256 * 1024;
        ZipWriter zw(tmp.path() + "/a.zip", options);
        ASSERT_TRUE(zw.addFile(tmp.path() + "/big.bin"));
        int asked = 0;
        zw.cancelRequested = [&] { return ++asked > 2; };
        EXPECT_EQ(zw.write(), ZipWriter::Aborted) << threads;
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"big.bin"});
    }
}

TEST(ZipWriter, NamesTwiceAreRefused) {
    QTemporaryDir tmp;
    writeFile(tmp.path() + "/a/x.txt", "1");
    writeFile(tmp.path() + "/b/x.txt", "2");
    ZipWriter::Options options;
    options.junkFolders = true;
    ZipWriter zw(tmp.path() + "/a.zip", options);
    zw.addFile(tmp.path() + "/a/x.txt");
    zw.addFile(tmp.path() + "/b/x.txt");
    EXPECT_EQ(zw.write(), ZipWriter::BadParameters);
}

// An editor saves a file by writing a new one and renaming it over the old while the file
// is packed: its entry is the file as it was when packing it began, never the first pieces
// of one and the rest of the other.
TEST(ZipWriter, AFileReplacedWhileItIsPackedGoesInWhole) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/doc.bin";
    const QByteArray before = randomBytes(64 * 4096, 11), after = randomBytes(64 * 4096, 12);
    for (int threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        writeFile(path, before);
        writeFile(tmp.path() + "/saved.tmp", after);
        ZipWriter::Options options;
        options.threads = threads;
        options.pieceBytes = 4096; // 64 pieces, few of them read ahead
        options.aheadBytes = 4096;
        options.rootDirectory = tmp.path();
        const QString archive = tmp.path() + QString("/a%1.zip").arg(threads);
        ZipWriter zw(archive, options);
        ASSERT_TRUE(zw.addFile(path));
        int asked = 0;
        // Asked (once or twice) before each piece the writer takes: the save comes once a
        // few pieces are in, long before the last are read.
        zw.cancelRequested = [&] {
            if (++asked == 10) {
                EXPECT_EQ(::rename(QFile::encodeName(tmp.path() + "/saved.tmp").constData(),
                                   QFile::encodeName(path).constData()),
                          0);
            }
            return false;
        };
        ASSERT_EQ(zw.write(), ZipWriter::Ok) << zw.errorString().toStdString();
        ASSERT_GE(asked, 10);
        const auto back = readBack(archive);
        ASSERT_EQ(back.count("doc.bin"), 1u);
        EXPECT_TRUE(back.at("doc.bin") == before) << "the entry is a splice of the two files";
    }
}

// Names up to the longest a file name may be (255 bytes) take the archive's name.
TEST(ZipWriter, TheLongestNamesAreWritten) {
    QTemporaryDir tmp;
    writeFile(tmp.path() + "/f.txt", "data");
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        ZipWriter::Options options;
        options.threads = threads;
        options.junkFolders = true;
        const QString archive = tmp.path() + "/" + QString(251, QChar(threads == 1 ? 'a' : 'b')) + ".zip";
        ZipWriter zw(archive, options);
        ASSERT_TRUE(zw.addFile(tmp.path() + "/f.txt"));
        ASSERT_EQ(zw.write(), ZipWriter::Ok) << zw.errorString().toStdString();
        EXPECT_EQ(readBack(archive), (std::map<QString, QByteArray>{{"f.txt", "data"}}));
    }
}

// The gate each compressing thread passes before a piece can stop the build as a cancel.
TEST(ZipWriter, ThePieceGateStopsTheBuild) {
    QTemporaryDir tmp;
    writeFile(tmp.path() + "/big.bin", randomBytes(4 * 1024 * 1024, 5));
    ZipWriter::Options options;
    options.threads = 3;
    options.pieceBytes = 64 * 1024;
    std::atomic<int> passed{0};
    options.pieceGate = [&] { return ++passed > 4; };
    ZipWriter zw(tmp.path() + "/a.zip", options);
    ASSERT_TRUE(zw.addFile(tmp.path() + "/big.bin"));
    EXPECT_EQ(zw.write(), ZipWriter::Aborted);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"big.bin"});
}

} // namespace

TEST(ZipWriter, NoByteOfTheArchiveIsEverReadableByOthers) {
    // The temporary file the archive is written to, and the archive, are the owner's only
    // from their first byte: for a new archive and over an older one readable by all.
    QTemporaryDir tmp;
    writeFile(tmp.path() + "/src/big.bin", randomBytes(6 * 1024 * 1024, 4));
    for (int threads : {1, 3}) {
        for (bool older : {false, true}) {
            SCOPED_TRACE(QString("threads %1, older archive %2").arg(threads).arg(older).toStdString());
            const QString archive = tmp.path() + "/a.zip";
            QFile::remove(archive);
            if (older) {
                writeFile(archive, "an older archive");
                ASSERT_EQ(::chmod(QFile::encodeName(archive).constData(), 0644), 0);
            }
            ZipWriter::Options options;
            options.threads = threads;
            options.pieceBytes = 256 * 1024;
            ZipWriter zw(archive, options);
            ASSERT_TRUE(zw.addFile(tmp.path() + "/src/big.bin"));
            int temporariesSeen = 0;
            QStringList open;
            // Everything beside the archive, and in the folder it is built in.
            zw.cancelRequested = [&] {
                QDirIterator it(tmp.path(), QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    const QString name = QDir(tmp.path()).relativeFilePath(it.next());
                    if (name.startsWith("src"))
                        continue;
                    struct stat st {};
                    if (::stat(QFile::encodeName(it.filePath()).constData(), &st) != 0)
                        continue;
                    if (name != "a.zip" && S_ISREG(st.st_mode))
                        ++temporariesSeen;
                    if ((st.st_mode & 077) != 0 && !open.contains(name))
                        open << name;
                }
                return false;
            };
            ASSERT_EQ(zw.write(), ZipWriter::Ok) << zw.errorString().toStdString();
            EXPECT_GT(temporariesSeen, 0);
            EXPECT_EQ(open, QStringList());
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(archive).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
}
