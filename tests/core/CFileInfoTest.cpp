/*
 * Checks CFileInfo, which reads a file's name parts, size, attributes and times from the path it
 * is given, using files that the tests create under AppPaths::programFolder(). The helper make
 * writes a file and creates its parent folders. setMtime pins the file's times so that date
 * results can be compared exactly. The cases cover relative names resolved against the current
 * folder, sizes over 4 GiB split into signed 32-bit halves, a missing file that leaves the earlier
 * values in place, attribute and time setters that write through to disk, and the kilobyte text of
 * FormatFileSize.
 */
#include "core/CFileInfo.h"
#include "platform/AppPaths.h"
#include "platform/DateFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// EXPECT is used rather than ASSERT because gtest's ASSERT macros can only be used in functions
// returning void. The file closes when f leaves scope at return, so its data is written before the
// caller reads it.
QString make(const QString& name, const QByteArray& data = "hello") {
    const QString path = AppPaths::programFolder() + "/" + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return path;
}

void setMtime(const QString& path, const QDateTime& t) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The access time is set as well, so that LastAccessTime equals ModifyTime in ReadsAFile.
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileAccessTime));
}

} // namespace

TEST(CFileInfo, ReadsAFile) {
    const QString path = make("dir/Report.Final.txt", QByteArray(1536, 'x'));
    // The 900 ms set on the file do not appear in the expected ModifyTime, which shows that times
    // are cut to whole seconds.
    const QDateTime when(QDate(2023, 4, 5), QTime(6, 7, 8, 900));
    setMtime(path, when);

    CFileInfo fi;
    fi.setFullPathName(path);
    ASSERT_TRUE(fi.fileExists());
    EXPECT_TRUE(fi.PathExists());
    EXPECT_EQ(fi.FullPathName(), path);
    EXPECT_EQ(fi.Filename(), "Report.Final.txt");
    EXPECT_EQ(fi.FilePath(), AppPaths::programFolder() + "/dir/");
    EXPECT_EQ(fi.FileExtension(), "txt");
    // The short forms upper-case the whole name and leave the path and folder as they are.
    EXPECT_EQ(fi.ShortName(), "REPORT.FINAL.TXT");
    EXPECT_EQ(fi.ShortPathName(), path);
    EXPECT_EQ(fi.ShortPath(), fi.FilePath());
    EXPECT_EQ(fi.DisplayName(), "Report.Final.txt");
    EXPECT_FALSE(fi.TypeName().isEmpty());
    EXPECT_FALSE(fi.hIcon().isEmpty());
    EXPECT_EQ(fi.FileSize(), 1536);
    EXPECT_EQ(fi.FileSizeHigh(), 0);
    EXPECT_EQ(fi.Attributes(), CFileInfo::kNormal);
    // Whole seconds, local time.
    EXPECT_DOUBLE_EQ(fi.ModifyTime(), DateFormat::toDateNumber(QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8))));
    EXPECT_DOUBLE_EQ(fi.LastAccessTime(), fi.ModifyTime());
    EXPECT_GT(fi.CreationTime(), 0.0);
    // The date is written day first, so 5 April 2023 becomes 05/04/2023.
    EXPECT_EQ(fi.FormatFileDate(fi.ModifyTime()), "05/04/2023 06:07:08");
}

TEST(CFileInfo, RelativeNamesAndNameParts) {
    const QString dir = AppPaths::programFolder();
    make(".hidden");
    make("noext");
    make("trailing.");
    const QString saved = QDir::currentPath();
    // The relative names in the cases are resolved against the current folder, so it is switched
    // to the test folder and restored afterwards.
    QDir::setCurrent(dir);
    struct Case {
        const char* given;
        const char* name;
        const char* ext;
        const char* type; // the fallback type name of an unknown extension
        bool hidden;
    } cases[] = {
        {"noext", "noext", "", "File", false},
        {"./trailing.", "trailing.", "", "File", false},
        {".hidden", ".hidden", "hidden", "HIDDEN File", true},
    };
    // A leading dot counts as an extension, so ".hidden" gets extension "hidden" and the hidden
    // attribute. A trailing dot gives an empty extension but stays in the name. An unknown
    // extension gives its upper-cased text plus " File", and no extension gives "File".
    for (const auto& c : cases) {
        CFileInfo fi;
        fi.setFullPathName(QString::fromLatin1(c.given));
        ASSERT_TRUE(fi.fileExists()) << c.given;
        EXPECT_EQ(fi.FullPathName(), dir + "/" + c.name);
        EXPECT_EQ(fi.Filename(), c.name);
        EXPECT_EQ(fi.FileExtension(), c.ext);
        EXPECT_EQ(fi.TypeName(), c.type) << c.given;
        EXPECT_EQ(fi.attrHidden(), c.hidden);
    }
    QDir::setCurrent(saved);

    CFileInfo root;
    make("x.qqzzyy");
    root.setFullPathName(dir + "/x.qqzzyy");
    EXPECT_EQ(root.TypeName(), "QQZZYY File");
}

TEST(CFileInfo, SizesBeyondFourGiBSplitIntoHalves) {
    const QString path = make("sparse.bin", {});
    // 6 GiB + 16 is 0x1_8000_0010: the high half is 1 and the low half 0x80000010, which reads as
    // negative when taken as a signed 32-bit value.
    const qint64 size = 6LL * 1024 * 1024 * 1024 + 16; // 0x1_8000_0010
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // resize grows the file without writing data, so the compressed-size checks below depend
        // on the file system leaving that range unallocated.
        ASSERT_TRUE(f.resize(size));
    }
    CFileInfo fi;
    fi.setFullPathName(path);
    ASSERT_TRUE(fi.fileExists());
    EXPECT_EQ(fi.FileSize(), static_cast<qint32>(0x80000010u)); // the low half, signed
    EXPECT_LT(fi.FileSize(), 0);
    EXPECT_EQ(fi.FileSizeHigh(), 1);
    EXPECT_EQ(fi.size(), size);
    // A sparse file takes far less room on disk than its size.
    EXPECT_EQ(fi.CompressedFileSizeHigh(), 0);
    EXPECT_LT(fi.CompressedFileSize(), 1024 * 1024);
    // 6 GiB / 1024 = 6,291,456 KB; the extra 16 bytes vanish in the rounding.
    EXPECT_EQ(CFileInfo::FormatFileSize(static_cast<double>(size)), "6,291,456 KB");
    QFile::remove(path);
}

TEST(CFileInfo, MissingFileKeepsThePreviousValues) {
    CFileInfo fresh;
    fresh.setFullPathName(AppPaths::programFolder() + "/none");
    EXPECT_FALSE(fresh.fileExists());
    EXPECT_EQ(fresh.FileSize(), 0);
    EXPECT_EQ(fresh.Filename(), QString());

    CFileInfo fi;
    fi.setFullPathName(make("first.txt", "12345"));
    // Pointing at a missing path updates FullPathName only, while the name and size of first.txt
    // stay readable.
    fi.setFullPathName(AppPaths::programFolder() + "/gone.txt");
    EXPECT_FALSE(fi.fileExists());
    EXPECT_TRUE(fi.PathExists()); // never set back
    EXPECT_EQ(fi.Filename(), "first.txt");
    EXPECT_EQ(fi.FileSize(), 5);
    EXPECT_EQ(fi.FullPathName(), AppPaths::programFolder() + "/gone.txt");

    // An empty name has no absolute form: nothing changes.
    fi.setFullPathName(QString());
    EXPECT_EQ(fi.FullPathName(), AppPaths::programFolder() + "/gone.txt");
}

TEST(CFileInfo, FoldersAndAttributeSetters) {
    const QString dir = AppPaths::programFolder() + "/folder";
    QDir().mkpath(dir);
    CFileInfo folder;
    folder.setFullPathName(dir + "/");
    EXPECT_TRUE(folder.fileExists());
    // A folder given with a trailing slash is found and reports only kDirectory.
    EXPECT_EQ(folder.Attributes(), CFileInfo::kDirectory);

    const QString path = make("attr.txt");
    CFileInfo fi;
    fi.setFullPathName(path);
    // Setting read-only removes the owner's write permission on disk, and clearing it gives the
    // permission back, as the QFileInfo checks confirm.
    fi.setAttrReadOnly(true);
    EXPECT_TRUE(fi.attrReadOnly());
    EXPECT_FALSE(QFileInfo(path).permissions() & QFile::WriteOwner);
    EXPECT_EQ(fi.Attributes(), CFileInfo::kReadOnly);
    fi.setAttrReadOnly(false);
    EXPECT_FALSE(fi.attrReadOnly());
    EXPECT_TRUE(QFileInfo(path).permissions() & QFile::WriteOwner);
    EXPECT_EQ(fi.Attributes(), CFileInfo::kNormal);

    // What this file system cannot hold changes nothing.
    fi.setAttrHidden(true);
    fi.setAttrSystem(true);
    fi.setAttrArchive(true);
    fi.setAttrTemporary(true);
    fi.setAttrCompressed(true);
    EXPECT_EQ(fi.Attributes(), CFileInfo::kNormal);
    EXPECT_FALSE(fi.attrHidden() || fi.attrSystem() || fi.attrArchive() || fi.attrTemporary() ||
                 fi.attrCompressed());
}

TEST(CFileInfo, TimeSetters) {
    const QString path = make("times.txt");
    CFileInfo fi;
    fi.setFullPathName(path);
    const double created = fi.CreationTime();
    const double when = DateFormat::toDateNumber(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    fi.setModifyTime(when);
    EXPECT_DOUBLE_EQ(fi.ModifyTime(), when);
    EXPECT_EQ(QFileInfo(path).lastModified(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    fi.setLastAccessTime(when - 1);
    EXPECT_DOUBLE_EQ(fi.LastAccessTime(), when - 1);
    EXPECT_DOUBLE_EQ(fi.ModifyTime(), when);
    fi.setCreationTime(when); // cannot be set here
    EXPECT_DOUBLE_EQ(fi.CreationTime(), created);

    CFileInfo missing;
    missing.setFullPathName(AppPaths::programFolder() + "/none");
    // A time setter on a missing path must not create the file.
    missing.setModifyTime(when);
    EXPECT_FALSE(QFileInfo::exists(AppPaths::programFolder() + "/none"));
}

TEST(CFileInfo, FormatFileSize) {
    struct Case {
        double size;
        const char* text;
    } cases[] = {
        {0, "1.0 KB"},       {1023, "1.0 KB"},      {1024, "1.0 KB"},
        {1536, "1.5 KB"},    {10240, "10.0 KB"},    {102399, "100.0 KB"},
        {102400, "100 KB"},  {1048576, "1,024 KB"}, {10239000000.0, "9,999,023 KB"},
        {10485760000.0, ""},
    };
    // Sizes under 102400 bytes get one decimal place and read at least 1.0 KB, so 102399 bytes
    // (99.999 KB) round to "100.0 KB". From 100 KB on, whole kilobytes are shown with thousands
    // separators. 10485760000 bytes, which is 10,240,000 KB, gives empty text, while 9,999,023 KB
    // still formats.
    for (const auto& c : cases)
        EXPECT_EQ(CFileInfo::FormatFileSize(c.size), QString::fromLatin1(c.text)) << c.size;
}
