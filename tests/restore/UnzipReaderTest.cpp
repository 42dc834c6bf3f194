// Our UnZip layer on real archives in temporary folders: extraction, refusal of archives
// that try to leave their folder, damaged archives, and the overwrite query.
#include "restore/UnzipReader.h"
#include "RestoreTestSupport.h"

#include <QDateTime>
#include <zip.h>

#include <cstring>
#include <functional>
#include <sys/stat.h>

using namespace RestoreTest;

namespace {

struct RawEntry {
    QByteArray name;
    QByteArray data;
    mode_t mode = S_IFREG | 0644;
};

// An archive written directly with libzip, so that names and attributes can be anything.
bool makeRawArchive(const QString& path, const QList<RawEntry>& entries) {
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    for (const RawEntry& e : entries) {
        zip_source_t* src =
            zip_source_buffer(za, e.data.constData(), static_cast<zip_uint64_t>(e.data.size()), 0);
        const zip_int64_t idx = zip_file_add(za, e.name.constData(), src, ZIP_FL_ENC_RAW);
        if (idx < 0) {
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
        zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(e.mode) << 16);
    }
    return zip_close(za) == 0;
}

class UnzipReaderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString at(const QString& name) const { return dir.path() + "/" + name; }
};

TEST_F(UnzipReaderTest, ExtractsWithAndWithoutFoldersKeepingBytesTimesAndRights) {
    const Sources s = makeSources(at("src"));
    QFile::setPermissions(at("src/c.txt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QDateTime old = QDateTime::currentDateTime().addDays(-40);
    {
        QFile f(at("src/docs/a.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(old, QFileDevice::FileModificationTime);
    }
    ZipWriter::Options o;
    o.rootDirectory = at("src");
    ZipWriter w(at("a.zip"), o);
    for (const auto& [path, bytes] : s)
        w.addFile(path);
    ASSERT_EQ(w.write(), ZipWriter::Ok);

    UnzipReader reader(at("a.zip"));
    QList<UnzipReader::Entry> entries;
    ASSERT_EQ(reader.list(entries), UnzipReader::Ok);
    EXPECT_EQ(entries.size(), 4);

    UnzipReader::Options opt;
    opt.targetFolder = at("out");
    ASSERT_EQ(reader.extract(opt), UnzipReader::Ok) << reader.errorString().toStdString();
    std::map<QString, QByteArray> expected;
    for (const auto& [path, bytes] : s)
        expected[QDir(at("src")).relativeFilePath(path)] = bytes;
    EXPECT_EQ(treeOf(at("out")), expected);
    EXPECT_EQ(QFileInfo(at("out/docs/a.txt")).lastModified().toSecsSinceEpoch() / 2,
              old.toSecsSinceEpoch() / 2); // DOS times keep even seconds
    const QFile::Permissions kept = QFileInfo(at("out/c.txt")).permissions();
    EXPECT_EQ(kept & (QFile::ExeOwner | QFile::ReadGroup | QFile::ReadOther), QFile::ExeOwner);

    opt.targetFolder = at("flat");
    opt.useFolderNames = false;
    ASSERT_EQ(reader.extract(opt), UnzipReader::Ok);
    EXPECT_EQ(readFile(at("flat/b.bin")), s.at(at("src/docs/sub dir/b.bin")));
    EXPECT_FALSE(QFileInfo::exists(at("flat/docs")));
}

TEST_F(UnzipReaderTest, RefusesArchivesThatTryToLeaveTheirFolder) {
    struct Case {
        const char* what;
        QList<RawEntry> entries;
    };
    const QList<Case> cases = {
        {"parent", {{"good.txt", "ok"}, {"../evil.txt", "bad"}}},
        {"deep parent", {{"good.txt", "ok"}, {"a/../../evil.txt", "bad"}}},
        {"absolute", {{"good.txt", "ok"}, {"/tmp/evil.txt", "bad"}}},
        {"drive", {{"good.txt", "ok"}, {"C:/evil.txt", "bad"}}},
        {"symlink", {{"good.txt", "ok"}, {"link", "/etc/passwd", S_IFLNK | 0777}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = at(QString("%1.zip").arg(c.what));
        ASSERT_TRUE(makeRawArchive(archive, c.entries));
        const QString target = at(QString("t-%1/inner").arg(c.what));
        UnzipReader reader(archive);
        UnzipReader::Options opt;
        opt.targetFolder = target;
        EXPECT_EQ(reader.extract(opt), UnzipReader::BadArchive);
        EXPECT_TRUE(reader.errorString().contains("was refused")) << reader.errorString().toStdString();
        EXPECT_TRUE(treeOf(at(QString("t-%1").arg(c.what))).empty()); // not even the good entry
        EXPECT_FALSE(QFileInfo::exists(at(QString("t-%1/evil.txt").arg(c.what))));
    }
}

TEST_F(UnzipReaderTest, NeverWritesThroughALinkBelowTheTarget) {
    ASSERT_TRUE(makeRawArchive(at("a.zip"), {{"sub/x.txt", "payload"}}));
    QDir().mkpath(at("target"));
    QDir().mkpath(at("outside"));
    ASSERT_TRUE(QFile::link(at("outside"), at("target/sub")));
    UnzipReader reader(at("a.zip"));
    UnzipReader::Options opt;
    opt.targetFolder = at("target");
    EXPECT_EQ(reader.extract(opt), UnzipReader::DiskError);
    EXPECT_FALSE(QFileInfo::exists(at("outside/x.txt")));
}

TEST_F(UnzipReaderTest, DamagedArchivesLeaveExistingFilesAsTheyWere) {
    const QByteArray content = randomBytes(200000, 3);
    ASSERT_TRUE(makeRawArchive(at("good.zip"), {{"f.bin", content}}));
    const QByteArray archive = readFile(at("good.zip"));
    ASSERT_TRUE(writeFile(at("truncated.zip"), archive.left(archive.size() / 2)));
    QByteArray corrupt = archive;
    for (int i = 0; i < 64; ++i)
        corrupt[1000 + i] = static_cast<char>(corrupt[1000 + i] ^ 0x5A); // inside the stored data
    ASSERT_TRUE(writeFile(at("corrupt.zip"), corrupt));

    for (const char* name : {"truncated.zip", "corrupt.zip"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(writeFile(at("out/f.bin"), "precious"));
        UnzipReader reader(at(name));
        UnzipReader::Options opt;
        opt.targetFolder = at("out");
        opt.overwriteExisting = true;
        const int result = reader.extract(opt);
        EXPECT_NE(result, UnzipReader::Ok);
        EXPECT_FALSE(reader.errorString().isEmpty());
        EXPECT_EQ(treeOf(at("out")), (std::map<QString, QByteArray>{{"f.bin", "precious"}})); // no leftovers
    }
    UnzipReader truncated(at("truncated.zip"));
    QList<UnzipReader::Entry> entries;
    EXPECT_EQ(truncated.list(entries), UnzipReader::NotZip);
}

TEST_F(UnzipReaderTest, AsksBeforeReplacingAndKeepsFilesWithoutPermission) {
    ASSERT_TRUE(makeRawArchive(at("a.zip"), {{"1.txt", "new1"}, {"2.txt", "new2"}, {"3.txt", "new3"}}));
    const auto prepare = [&] {
        for (const char* n : {"1.txt", "2.txt", "3.txt"})
            writeFile(at(QString("out/%1").arg(n)), "old");
    };
    struct Case {
        const char* what;
        bool prompt;
        QList<int> answers;
        QByteArray expect1, expect2, expect3;
        int asked;
    };
    const QList<Case> cases = {
        {"no prompt keeps", false, {}, "old", "old", "old", 0},
        {"yes, no, yes",
         true,
         {UnzipReader::ReplaceYes, UnzipReader::ReplaceNo, UnzipReader::ReplaceYes},
         "new1",
         "old",
         "new3",
         3},
        {"no, then all", true, {UnzipReader::ReplaceNo, UnzipReader::ReplaceAll}, "old", "new2", "new3", 2},
        {"none", true, {UnzipReader::ReplaceNone}, "old", "old", "old", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        QList<int> answers = c.answers;
        int asked = 0;
        UnzipReader reader(at("a.zip"));
        reader.askOverwrite = [&](const QString& path) {
            ++asked;
            EXPECT_TRUE(path.startsWith(at("out/")));
            return answers.isEmpty() ? int(UnzipReader::ReplaceNo) : answers.takeFirst();
        };
        UnzipReader::Options opt;
        opt.targetFolder = at("out");
        opt.promptToOverwrite = c.prompt;
        EXPECT_EQ(reader.extract(opt), UnzipReader::Ok);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(readFile(at("out/1.txt")), c.expect1);
        EXPECT_EQ(readFile(at("out/2.txt")), c.expect2);
        EXPECT_EQ(readFile(at("out/3.txt")), c.expect3);
    }
}

// Entries are unpacked side by side; what comes out, and what is reported, is what one
// entry after the other gives: the same tree, the same failures in the archive's order, the
// same messages and the same list of written files. One damaged entry among many is the
// only one missing.
TEST_F(UnzipReaderTest, SideBySideUnpackingGivesTheSameTreeAndReport) {
    QList<RawEntry> entries;
    std::map<QString, QByteArray> expected;
    for (int i = 0; i < 60; ++i) {
        const QByteArray name =
            QStringLiteral("d%1/f%2.bin").arg(i % 4).arg(i, 2, 10, QLatin1Char('0')).toUtf8();
        const QByteArray data = randomBytes(4000 + 517 * i, quint32(100 + i));
        entries.append({name, data});
        if (i != 37)
            expected[QString::fromUtf8(name)] = data;
    }
    entries.append({"d0/", {}, S_IFDIR | 0755});
    ASSERT_TRUE(makeRawArchive(at("good.zip"), entries));
    QByteArray bytes = readFile(at("good.zip"));
    const qsizetype named = bytes.indexOf("d1/f37.bin"); // the first time: its local header
    ASSERT_GT(named, 0);
    for (int i = 0; i < 64; ++i)
        bytes[named + 300 + i] = static_cast<char>(bytes[named + 300 + i] ^ 0x5A); // inside its data
    ASSERT_TRUE(writeFile(at("one-damaged.zip"), bytes));

    struct Run {
        int result = -1;
        QStringList errors, messages, written;
        std::map<QString, QByteArray> tree;
    };
    const auto run = [&](int threads) {
        Run r;
        const QString out = at(QStringLiteral("out%1").arg(threads));
        UnzipReader reader(at("one-damaged.zip"));
        reader.onMessage = [&r](const QString& m) { r.messages << m; };
        UnzipReader::Options opt;
        opt.targetFolder = out;
        opt.overwriteExisting = true;
        opt.threads = threads;
        r.result = reader.extract(opt);
        r.errors = reader.errors();
        for (const QString& w : reader.written())
            r.written << QDir(out).relativeFilePath(w);
        r.tree = treeOf(out);
        return r;
    };
    const Run one = run(1);
    EXPECT_EQ(one.result, UnzipReader::Error);
    ASSERT_EQ(one.errors.size(), 1);
    EXPECT_TRUE(one.errors[0].contains("d1/f37.bin")) << one.errors[0].toStdString();
    EXPECT_EQ(one.tree, expected); // no part-written file is left behind
    EXPECT_EQ(one.written.size(), 59);
    for (const int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        const Run many = run(threads);
        EXPECT_EQ(many.result, one.result);
        EXPECT_EQ(many.errors, one.errors);
        EXPECT_EQ(many.messages, one.messages);
        EXPECT_EQ(many.written, one.written);
        EXPECT_EQ(many.tree, one.tree);
    }
}

// Entries that spell one path apart write one file, in the archive's order, whatever the
// number of workers: with overwrite on the last entry wins, with it off the first one
// written stays (and a file that was there before stays). The entries shrink from first
// to last, so an order by size would turn them around.
TEST_F(UnzipReaderTest, EntriesOfOnePathSpelledApartKeepTheArchiveOrder) {
    const QList<QByteArray> names = {"x/y.bin", "x/./y.bin", "./x/y.bin", "x//y.bin"};
    QList<RawEntry> entries;
    for (int i = 0; i < names.size(); ++i)
        entries.append({names[i], randomBytes(400000 - 90000 * i, quint32(40 + i))});
    entries.append(RawEntry{"other.txt", "other"});
    ASSERT_TRUE(makeRawArchive(at("apart.zip"), entries));

    struct Case {
        const char* what;
        bool overwrite;
        bool existedBefore;
        QByteArray expected;
    };
    const QList<Case> cases = {
        {"overwrite on", true, false, entries[names.size() - 1].data},
        {"overwrite off", false, false, entries.first().data},
        {"overwrite off, file there before", false, true, "there before"},
    };
    for (const Case& c : cases) {
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(QString("%1, %2 workers").arg(c.what).arg(threads).toStdString());
            const QString out = at(QString("out-%1-%2").arg(c.what).arg(threads));
            if (c.existedBefore) {
                ASSERT_TRUE(writeFile(out + "/x/y.bin", "there before"));
            }
            UnzipReader reader(at("apart.zip"));
            UnzipReader::Options opt;
            opt.targetFolder = out;
            opt.overwriteExisting = c.overwrite;
            opt.threads = threads;
            EXPECT_EQ(reader.extract(opt), UnzipReader::Ok) << reader.errorString().toStdString();
            EXPECT_EQ(treeOf(out),
                      (std::map<QString, QByteArray>{{"x/y.bin", c.expected}, {"other.txt", "other"}}));
        }
    }
}

// A chosen subset is unpacked alone; a cancel before the first entry writes nothing.
TEST_F(UnzipReaderTest, UnpacksAChosenSubsetAndStopsOnCancel) {
    QList<RawEntry> entries;
    for (int i = 0; i < 20; ++i)
        entries.append({QStringLiteral("f%1.txt").arg(i).toUtf8(), QByteArray::number(i)});
    ASSERT_TRUE(makeRawArchive(at("a.zip"), entries));

    UnzipReader chosen(at("a.zip"));
    UnzipReader::Options opt;
    opt.targetFolder = at("chosen");
    opt.filter = [](const UnzipReader::Entry& e) { return e.name == "f3.txt" || e.name == "f17.txt"; };
    EXPECT_EQ(chosen.extract(opt), UnzipReader::Ok);
    EXPECT_EQ(treeOf(at("chosen")), (std::map<QString, QByteArray>{{"f3.txt", "3"}, {"f17.txt", "17"}}));

    std::atomic<bool> cancel{true};
    UnzipReader stopped(at("a.zip"));
    UnzipReader::Options none;
    none.targetFolder = at("stopped");
    none.cancel = &cancel;
    EXPECT_EQ(stopped.extract(none), UnzipReader::Cancelled);
    EXPECT_TRUE(treeOf(at("stopped")).empty());
    EXPECT_TRUE(stopped.written().isEmpty());
}

// Archives that other ZIP tools write as a stream (sizes and checksums in a data
// descriptor after the data, Zip64 fields in the local headers only) unpack byte for byte;
// forged names, links and false sizes in such an archive are still refused, before
// anything is written (names, links) or without leaving the false file behind (sizes).
TEST_F(UnzipReaderTest, ArchivesWrittenAsAStreamUnpackAndForgeriesInThemAreRefused) {
    const Sources s = makeSources(at("src"));
    std::map<QString, QByteArray> expected;
    for (const auto& [path, bytes] : s)
        expected[QDir(at("src")).relativeFilePath(path)] = bytes;
    ASSERT_TRUE(makeStreamedZip(at("src"), at("piped.zip")));
    ASSERT_TRUE(makeStreamedZip(at("src"), at("descriptors.zip"), {"-fd"}, false));
    for (const char* name : {"piped.zip", "descriptors.zip"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(QProcess::execute("unzip", {"-tqq", at(name)}), 0); // sound for other tools
        UnzipReader reader(at(name));
        QList<UnzipReader::Entry> entries;
        EXPECT_EQ(reader.list(entries), UnzipReader::Ok) << reader.errorString().toStdString();
        UnzipReader::Options opt;
        opt.targetFolder = at(QString("out-%1").arg(name));
        EXPECT_EQ(reader.extract(opt), UnzipReader::Ok) << reader.errorString().toStdString();
        EXPECT_EQ(treeOf(opt.targetFolder), expected);
    }

    // The central directory's record of an entry, changed in place.
    const QByteArray piped = readFile(at("piped.zip"));
    const auto forged = [&piped](const QByteArray& name, const std::function<void(char* record)>& change) {
        QByteArray bytes = piped;
        for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
            const auto* r = reinterpret_cast<const uchar*>(bytes.constData() + at);
            const int nameLength = r[28] | (r[29] << 8);
            if (bytes.mid(at + 46, nameLength) == name)
                change(bytes.data() + at);
        }
        return bytes;
    };
    const auto setSize = [](qint64 size) {
        return [size](char* r) {
            for (int i = 0; i < 4; ++i)
                r[24 + i] = char((size >> (8 * i)) & 0xFF);
        };
    };
    const auto unixMode = [](quint32 mode) {
        return [mode](char* r) {
            for (int i = 0; i < 2; ++i)
                r[40 + i] = char((mode >> (8 * i)) & 0xFF); // the high half of the external attributes
        };
    };
    const auto rename = [](const QByteArray& to) {
        return [to](char* r) { memcpy(r + 46, to.constData(), to.size()); };
    };
    const qint64 size = s.at(at("src/c.txt")).size();
    struct Case {
        const char* what;
        QByteArray bytes;
        int result;
        const char* says;
        bool goodEntriesWritten;
    };
    const QList<Case> cases = {
        {"size too small", forged("c.txt", setSize(size - 1)), UnzipReader::Error, "c.txt", true},
        {"size too large", forged("c.txt", setSize(size + 1)), UnzipReader::Error, "c.txt", true},
        {"parent", forged("docs/a.txt", rename("../../atxt")), UnzipReader::BadArchive, "was refused", false},
        {"absolute", forged("docs/a.txt", rename("/docs/atxt")), UnzipReader::BadArchive, "was refused",
         false},
        {"link", forged("c.txt", unixMode(S_IFLNK | 0777)), UnzipReader::BadArchive, "a symbolic link",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.bytes, piped);
        const QString archive = at(QString("%1.zip").arg(c.what));
        ASSERT_TRUE(writeFile(archive, c.bytes));
        const QString target = at(QString("t-%1/inner").arg(c.what));
        UnzipReader reader(archive);
        UnzipReader::Options opt;
        opt.targetFolder = target;
        EXPECT_EQ(reader.extract(opt), c.result);
        EXPECT_TRUE(reader.errorString().contains(c.says)) << reader.errorString().toStdString();
        std::map<QString, QByteArray> good = expected;
        good.erase("c.txt");
        if (c.goodEntriesWritten)
            EXPECT_EQ(treeOf(target), good);
        else
            EXPECT_TRUE(treeOf(at(QString("t-%1").arg(c.what))).empty());
    }
}

} // namespace
