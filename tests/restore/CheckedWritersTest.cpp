// Every writer of the program on a disk that fills up while it writes: each reports the
// failure with the system's reason, and the file it was to replace is left byte for byte as
// it was, with nothing left beside it.
#include "FileSizeLimit.h"
#include "TestFiles.h"
#include "core/RestoreHandOver.h"
#include "core/SetFileIO.h"
#include "core/VbError.h"
#include "core/clsLanguages.h"
#include "core/modGeneralSetText.h"
#include "core/modLanguageFile.h"
#include "crypto/modHEX.h"
#include "engine/run/BackupRunStages.h"
#include "engine/run/FileCopy.h"
#include "engine/search/BackupFileList.h"
#include "engine/search/IndexIncrementalList.h"
#include "ftp/FtpLocalFile.h"
#include "platform/AppPaths.h"
#include "platform/IniStore.h"
#include "platform/ZipWriter.h"
#include "restore/UnzipReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// Smaller than anything a writer is asked to write below, larger than every old target.
constexpr rlim_t kRoomLeft = 64;

// Returns the marker "<missing>" when the file cannot be opened, so a target that vanished fails
// the comparison with its old content instead of reading as empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Makes the parent folders first, then replaces the file's whole content; both the open and a
// complete write are asserted.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Hidden and system files are listed too, so a dot-named temporary left beside a target shows up
// when the listings before and after a write are compared.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A VbError thrown by the step becomes its description; a step that returns normally gives an
// empty string, which the writers below report as success. Other exception types pass through.
QString thrownText(const std::function<void()>& step) {
    try {
        step();
    } catch (const VbError& e) {
        return e.description();
    }
    return {};
}

// Overrides nothing; it exists only so BackupRunStages can be built with an observer.
class NullObserver : public RunObserver {};

struct Writer {
    const char* name;
    QString target;                          // the file the writer replaces
    std::function<void()> prepare;           // before the disk fills (no limit)
    std::function<QString()> writeAndSayWhy; // the writer's reason; "" when it said success
};

// The full disk is a file-size limit of kRoomLeft bytes that holds only while a writer's
// writeAndSayWhy runs; everything else here (sources, archive, prepare steps, the old target) is
// written with no limit.
TEST(CheckedWriters, AFullDiskFailsEveryWriterWithTheReasonAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString d = dir.path();
    const QByteArray big = TestFiles::noise(4096);
    const QString source = d + "/source/big.bin";
    put(source, big);
    // The archive and the encrypted container are made before any limit, so the restore and
    // decrypt writers below start from whole inputs.
    const QString archive = d + "/source/packed.zip";
    {
        ZipWriter zip(archive, {});
        ASSERT_TRUE(zip.addFile(source));
        ASSERT_EQ(zip.write(), ZipWriter::Ok) << zip.errorString().toStdString();
    }
    const QString container = d + "/source/big.bin.bf";
    ASSERT_TRUE(modHEX::EncryptFile(source, container, "pw"));

    NullObserver observer;
    RunInputs run;
    run.ItemName = "Checked";
    run.files = {d + "/source"};
    run.dataFolder = d + "/data";
    run.tempRoot = d + "/temp";
    BackupRunStages stages(run, observer);

    IndexIncrementalList index;
    index.ZIPName = "Checked.zip";
    index.Incremental = true;
    index.Destination = 0;
    index.LocalFolder = d + "/index";
    index.tempFolder = d + "/indextemp";
    QDir().mkpath(index.tempFolder);
    // Twenty entries make the index that uploadIndex writes larger than the room left.
    for (int i = 0; i < 20; ++i)
        index.IndexFileList.additem(QString("/home/user/documents/file number %1.txt").arg(i),
                                    QDateTime::currentDateTime(), QDateTime::currentDateTime());

    // Each writer's target must be the path its writer actually replaces, since the checks seed,
    // read and list exactly that path.
    const Writer writers[] = {
        {"set file", SetFileIO::setFilePath("Checked"),
         [&] { put(SetFileIO::setFilePath("Checked") + ".bak", "an older copy"); },
         [&] {
             // The 4096 bytes of noise become 8192 hex characters, so the set text cannot fit in
             // 64 bytes.
             QString text = "<SETTINGS>\r\nItemName=Checked\r\n" + QString(big.toHex()) + "\r\n</SETTINGS>";
             QString why;
             return modGeneral::SaveProject("Checked", text, &why) ? QString() : why;
         }},
        {".bak, .inc, .tvq",
         d + "/set/Checked.tvx",
         {},
         [&] {
             QString why;
             return SetFileIO::writeAtomically(d + "/set/Checked.tvx", big, &why) ? QString() : why;
         }},
        {"run's final file list", d + "/data/Checked.lst",
         [&] {
             // Start and collect run here, without the limit, so that only writeFinalList is
             // limited; the 2000-byte line makes the final list larger than the room left.
             ASSERT_EQ(stages.start(), BackupRunStages::Outcome::Done);
             ASSERT_EQ(stages.collect(), BackupRunStages::Outcome::Done);
             // Long enough to overflow what is left.
             put(stages.workList2(), QByteArray(2000, 'x') + "\r\n");
         },
         [&] {
             return stages.writeFinalList() == BackupRunStages::Outcome::Failed ? stages.failureReason()
                                                                                : QString();
         }},
        {"work list",
         d + "/work/filestemp2.lst",
         {},
         [&] {
             // A failure may surface at open or at close; both paths report it through
             // errorString.
             BackupFileList::Writer list;
             if (!list.open(d + "/work/filestemp2.lst"))
                 return list.errorString();
             for (int i = 0; i < 100; ++i)
                 list.writeLine(QString("[DIR]/file %1.txt").arg(i));
             return list.close() ? QString() : list.errorString();
         }},
        {"incremental index (.ndx)",
         d + "/index/Checked.zip.ndx",
         {},
         [&] { return index.uploadIndex() ? QString() : index.errorString(); }},
        {"archive",
         d + "/archive/Checked.zip",
         {},
         [&] {
             // The result of addFile is not checked; the failure is expected from write, which
             // produces the archive file.
             ZipWriter zip(d + "/archive/Checked.zip", {});
             zip.addFile(source);
             return zip.write() == ZipWriter::Ok ? QString() : zip.errorString();
         }},
        {".bf container",
         d + "/bf/big.bin.bf",
         {},
         [&] { return thrownText([&] { modHEX::EncryptFile(source, d + "/bf/big.bin.bf", "pw"); }); }},
        {"decrypted file",
         d + "/plain/big.bin",
         {},
         [&] { return thrownText([&] { modHEX::DecryptFile(container, d + "/plain/big.bin", "pw"); }); }},
        {"folder copy",
         d + "/copy/big.bin",
         {},
         [&] {
             QString why;
             return FileCopy::replace(source, d + "/copy/big.bin", why) ? QString() : why;
         }},
        {"FTP download",
         d + "/ftp/fresh.bin",
         {},
         [&] {
             return thrownText([&] {
                 qint64 offset = 0;
                 // Opened with true, where the resumed case below passes false; offset starts at 0
                 // and is passed by reference.
                 auto file = FtpLocalFile::openDownload(d + "/ftp/fresh.bin", true, offset);
                 file->write(big);
                 file->commit();
             });
         }},
        {"resumed FTP download",
         d + "/ftp/resumed.bin",
         {},
         [&] {
             return thrownText([&] {
                 qint64 offset = 0;
                 auto file = FtpLocalFile::openDownload(d + "/ftp/resumed.bin", false, offset);
                 file->write(big);
                 file->commit();
             });
         }},
        {"restored file",
         d + "/restored" + source,
         {},
         [&] {
             // The target assumes the entry is restored under its full source path below the
             // target folder, with overwriteExisting letting it replace the seeded old file.
             UnzipReader unzip(archive);
             UnzipReader::Options o;
             o.targetFolder = d + "/restored";
             o.overwriteExisting = true;
             return unzip.extract(o) == UnzipReader::Ok ? QString() : unzip.errorString();
         }},
        {"language file",
         modLanguages::LanguageFilePath(),
         {},
         [&] {
             clsLanguages languages;
             return languages.makeLocalizationFile();
         }},
        {"settings",
         d + "/config/user.ini",
         {},
         [&] {
             IniStore store(d + "/config/user.ini");
             // Loaded first, then twenty values are added, so the saved file exceeds the room
             // left.
             store.load();
             for (int i = 0; i < 20; ++i)
                 store.setText("Settings", QString("Value%1").arg(i), "a value long enough to fill the disk");
             return store.save() == IniStore::Ok ? QString() : store.errorString();
         }},
        {"restore list",
         d + "/data/CheckedRESTORE.lst",
         {},
         [&] {
             QString why;
             QStringList entries;
             for (int i = 0; i < 20; ++i)
                 entries << QString("/home/user/documents/file number %1.txt").arg(i);
             return RestorePaths::writeRestoreList(d + "/data/CheckedRESTORE.lst", entries, &why) ? QString()
                                                                                                  : why;
         }},
    };

    // EFBIG is the errno a write past the process file-size limit gets; each writer must carry the
    // system's text for it in its reason.
    const QString fileTooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        // Runs before the target is seeded and before the limit, so its own writes succeed in
        // full.
        if (w.prepare)
            w.prepare();
        const QByteArray old = "the old content";
        put(w.target, old);
        // Listed after seeding, so the target itself is in both listings and only names added or
        // removed beside it differ.
        const QStringList before = entriesOf(QFileInfo(w.target).path());
        QString why;
        {
            FileSizeLimit limit(kRoomLeft);
            why = w.writeAndSayWhy();
        }
        EXPECT_TRUE(why.contains(fileTooLarge)) << "reported: \"" << why.toStdString() << '"';
        // The old 15 bytes must still be there unchanged: a writer that truncated or partly
        // replaced the target fails here.
        EXPECT_EQ(readAll(w.target), old);
        EXPECT_EQ(entriesOf(QFileInfo(w.target).path()), before) << "nothing left beside the target";
    }
}

} // namespace
