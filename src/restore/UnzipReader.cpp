#include "restore/UnzipReader.h"

#include "platform/ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <memory>
#include <sys/stat.h>

namespace {

constexpr qint64 kPiece = qint64(256) << 10;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// The result number for a libzip error met while opening the archive.
int openResult(int code) {
    switch (code) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
    case ZIP_ER_EOF:
        return UnzipReader::NotZip;
    case ZIP_ER_MEMORY:
        return UnzipReader::Memory;
    default:
        return UnzipReader::BadArchive;
    }
}

// The result number for a libzip error met while reading an entry.
int readResult(int code) {
    switch (code) {
    case ZIP_ER_MEMORY:
        return UnzipReader::Memory;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
        return UnzipReader::Unsupported;
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return UnzipReader::NeedsPassword;
    case ZIP_ER_EOF:
        return UnzipReader::UnexpectedEnd;
    case ZIP_ER_INCONS:
        return UnzipReader::BadArchive;
    default:
        return UnzipReader::Error;
    }
}

// How serious a result is, to keep the worst one of an extraction.
int severity(int result) {
    switch (result) {
    case UnzipReader::Ok:
        return 0;
    case UnzipReader::Warning:
        return 1;
    case UnzipReader::NoMatch:
        return 2;
    default:
        return 3;
    }
}

bool matches(const QStringList& names, const QString& name, bool ignoreCase) {
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (const QString& n : names)
        if (n.compare(name, cs) == 0)
            return true;
    return false;
}

// Makes the folders of `relative` below `base` one by one; refuses to pass through a
// symbolic link or anything that is not a folder.
bool makeFoldersBelow(const QString& base, const QString& relative, QString* error) {
    QString folder = base;
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        folder += QLatin1Char('/') + part;
        struct stat st {};
        if (::lstat(native(folder).constData(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                *error = QStringLiteral("A symbolic link stands on the way: %1").arg(folder);
                return false;
            }
            if (!S_ISDIR(st.st_mode)) {
                *error = QStringLiteral("A file stands where a folder belongs: %1").arg(folder);
                return false;
            }
            continue;
        }
        if (::mkdir(native(folder).constData(), 0777) != 0 && errno != EEXIST) {
            *error = QStringLiteral("Could not create the folder %1").arg(folder);
            return false;
        }
    }
    return true;
}

} // namespace

struct UnzipReader::Archive {
    zip_t* za = nullptr;
    ~Archive() {
        if (za)
            zip_discard(za);
    }
};

QString UnzipReader::Entry::methodName() const {
    switch (method) {
    case ZIP_CM_STORE:
        return QStringLiteral("Stored");
    case ZIP_CM_DEFLATE:
        return QStringLiteral("Defl:N");
    case ZIP_CM_DEFLATE64:
        return QStringLiteral("Def64#");
    case ZIP_CM_BZIP2:
        return QStringLiteral("BZip2");
    case ZIP_CM_LZMA:
        return QStringLiteral("LZMA");
    case 93:
        return QStringLiteral("Zstd");
    case 95:
        return QStringLiteral("XZ");
    default:
        return QStringLiteral("Unk:%1").arg(method, 3, 10, QLatin1Char('0'));
    }
}

int UnzipReader::Entry::compressionFactor() const {
    if (size <= 0 || compressedSize >= size)
        return 0;
    return static_cast<int>(((size - compressedSize) * 100) / size);
}

UnzipReader::UnzipReader(QString archivePath) : path_(std::move(archivePath)) {}

void UnzipReader::addError(int& result, int code, const QString& text) {
    errors_ << text;
    message(text);
    if (severity(code) > severity(result))
        result = code;
}

void UnzipReader::message(const QString& text) const {
    if (onMessage)
        onMessage(text);
}

QString UnzipReader::unsafeNameReason(const QString& name) {
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return QStringLiteral("an absolute path");
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return QStringLiteral("an absolute path");
    if (name.contains(QChar(0)))
        return QStringLiteral("a NUL character");
    for (const QString& part : name.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return QStringLiteral("a \"..\" part");
    return {};
}

QString UnzipReader::libraryVersion() {
    return QString::fromLatin1(zip_libzip_version());
}

namespace {
bool readEntry(zip_t* za, zip_uint64_t index, UnzipReader::Entry& e) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, ZIP_FL_ENC_GUESS, &st) != 0)
        return false;
    e.index = static_cast<qint64>(index);
    e.name = QString::fromUtf8(st.name ? st.name : "");
    e.directory = e.name.endsWith(QLatin1Char('/'));
    e.size = (st.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(st.size) : 0;
    e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? static_cast<qint64>(st.comp_size) : 0;
    e.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
    e.modified = (st.valid & ZIP_STAT_MTIME) ? QDateTime::fromSecsSinceEpoch(st.mtime) : QDateTime();
    e.method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : 0;
    e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
        const mode_t mode = static_cast<mode_t>(attributes >> 16);
        if (mode != 0) {
            e.symlink = S_ISLNK(mode);
            e.unixMode = static_cast<int>(mode & 0777);
            if (S_ISDIR(mode))
                e.directory = true;
        }
    }
    return true;
}
} // namespace

int UnzipReader::list(QList<Entry>& entries) {
    errors_.clear();
    written_.clear();
    int result = Ok;
    int zerr = 0;
    Archive archive;
    archive.za = zip_open(native(path_).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (!archive.za) {
        addError(result, openResult(zerr),
                 QStringLiteral("Could not read the archive %1: %2").arg(path_, zipErrorText(zerr)));
        return result;
    }
    const zip_int64_t count = zip_get_num_entries(archive.za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        Entry e;
        if (readEntry(archive.za, static_cast<zip_uint64_t>(i), e))
            entries.append(e);
        else
            addError(result, BadArchive, QStringLiteral("Could not read entry %1 of %2").arg(i).arg(path_));
    }
    return result;
}

int UnzipReader::extract(const Options& o) {
    errors_.clear();
    written_.clear();
    int result = Ok;
    const bool writing = !o.testOnly;
    if (writing && o.targetFolder.isEmpty()) {
        addError(result, BadParameters, QStringLiteral("No folder to extract into"));
        return result;
    }
    int zerr = 0;
    Archive archive;
    archive.za = zip_open(native(path_).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (!archive.za) {
        addError(result, openResult(zerr),
                 QStringLiteral("Could not read the archive %1: %2").arg(path_, zipErrorText(zerr)));
        return result;
    }

    // The entries to extract.
    QList<Entry> chosen;
    QStringList matched;
    const zip_int64_t count = zip_get_num_entries(archive.za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        Entry e;
        if (!readEntry(archive.za, static_cast<zip_uint64_t>(i), e)) {
            addError(result, BadArchive, QStringLiteral("Could not read entry %1 of %2").arg(i).arg(path_));
            return result;
        }
        if (e.name.isEmpty())
            continue;
        if (!o.include.isEmpty()) {
            if (!matches(o.include, e.name, o.ignoreCase))
                continue;
            matched << e.name;
        }
        if (matches(o.exclude, e.name, o.ignoreCase))
            continue;
        chosen.append(e);
    }

    // Nothing is written from an archive that tries to leave its folder.
    for (const Entry& e : chosen) {
        QString why = unsafeNameReason(e.name);
        if (why.isEmpty() && e.symlink)
            why = QStringLiteral("a symbolic link");
        if (!why.isEmpty()) {
            addError(
                result, BadArchive,
                QStringLiteral("The archive %1 was refused: its entry \"%2\" is %3").arg(path_, e.name, why));
            return result;
        }
    }

    QString target = o.targetFolder;
    while (target.size() > 1 && target.endsWith(QLatin1Char('/')))
        target.chop(1);
    if (writing) {
        QDir().mkpath(target);
        if (!QFileInfo(target).isDir()) {
            addError(result, DiskError, QStringLiteral("Could not create the folder %1").arg(target));
            return result;
        }
    }

    bool replaceAll = o.overwriteExisting;
    bool replaceNone = false;
    QByteArray buffer(kPiece, Qt::Uninitialized);
    for (const Entry& e : chosen) {
        if ((stopRequested && stopRequested()) || (cancelEntry && cancelEntry(e.name))) {
            addError(result, Cancelled, QStringLiteral("Extraction cancelled before %1").arg(e.name));
            return result;
        }
        if (keepAlive)
            keepAlive();
        QString relative = o.useFolderNames ? e.name : e.name.mid(e.name.lastIndexOf(QLatin1Char('/')) + 1);
        if (o.spaceToUnderscore)
            relative.replace(QLatin1Char(' '), QLatin1Char('_'));
        if (e.directory) {
            QString error;
            if (writing && o.useFolderNames && !makeFoldersBelow(target, relative, &error))
                addError(result, DiskError, error);
            continue;
        }
        if (relative.isEmpty())
            continue;
        const QString dest = target + QLatin1Char('/') + relative;
        if (writing) {
            const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
            QString error;
            if (slash > 0 && !makeFoldersBelow(target, relative.left(slash), &error)) {
                addError(result, DiskError, error);
                continue;
            }
            struct stat st {};
            if (::lstat(native(dest).constData(), &st) == 0) {
                if (S_ISDIR(st.st_mode)) {
                    addError(result, DiskError, QStringLiteral("A folder stands at %1").arg(dest));
                    continue;
                }
                if (o.onlyNewer && e.modified.isValid() && !S_ISLNK(st.st_mode) &&
                    QFileInfo(dest).lastModified() >= e.modified) {
                    message(QStringLiteral("  skipping (not newer): %1").arg(dest));
                    continue;
                }
                bool replace = replaceAll;
                if (!replace && !replaceNone && o.promptToOverwrite) {
                    const int answer = askOverwrite ? askOverwrite(dest) : ReplaceNo;
                    replace = answer == ReplaceYes || answer == ReplaceAll;
                    replaceAll = replaceAll || answer == ReplaceAll;
                    replaceNone = answer == ReplaceNone;
                }
                if (!replace) {
                    message(QStringLiteral("  skipping (exists): %1").arg(dest));
                    continue;
                }
            }
        }
        if (e.encrypted) {
            addError(result, NeedsPassword,
                     QStringLiteral("%1 needs a password and was not extracted").arg(e.name));
            continue;
        }
        zip_file_t* zf = zip_fopen_index(archive.za, static_cast<zip_uint64_t>(e.index), 0);
        if (!zf) {
            const int code = zip_error_code_zip(zip_get_error(archive.za));
            addError(result, readResult(code),
                     QStringLiteral("Could not read %1 from %2: %3").arg(e.name, path_, zipErrorText(code)));
            zip_error_clear(archive.za);
            continue;
        }
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zf, zip_fclose);
        std::unique_ptr<ReplacingFile> out;
        if (writing) {
            out = std::make_unique<ReplacingFile>(dest);
            if (!out->open()) {
                addError(result, DiskError, out->errorString());
                continue;
            }
            message(QStringLiteral("  inflating: %1").arg(relative));
        }
        bool ok = true;
        qint64 total = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(zf, buffer.data(), static_cast<zip_uint64_t>(kPiece));
            if (n < 0) {
                const int code = zip_error_code_zip(zip_file_get_error(zf));
                addError(
                    result, readResult(code),
                    QStringLiteral("Could not read %1 from %2: %3").arg(e.name, path_, zipErrorText(code)));
                ok = false;
                break;
            }
            if (n == 0)
                break;
            total += n;
            if (out && !out->write(buffer.constData(), n)) {
                addError(result, DiskError, out->errorString());
                ok = false;
                break;
            }
            if (keepAlive)
                keepAlive();
            if (stopRequested && stopRequested()) {
                addError(result, Cancelled, QStringLiteral("Extraction cancelled during %1").arg(e.name));
                return result;
            }
        }
        if (ok && total != e.size) {
            addError(result, Error, QStringLiteral("%1 in %2 is shorter than recorded").arg(e.name, path_));
            ok = false;
        }
        if (!ok || !out)
            continue;
        if (!out->commit(e.unixMode, e.modified)) {
            addError(result, DiskError, out->errorString());
            continue;
        }
        written_ << dest;
    }
    if (!o.include.isEmpty() && result == Ok) {
        for (const QString& name : o.include) {
            if (!matches(matched, name, o.ignoreCase)) {
                addError(result, NoMatch, QStringLiteral("%1 is not in the archive %2").arg(name, path_));
                break;
            }
        }
    }
    return result;
}
