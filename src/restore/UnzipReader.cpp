#include "restore/UnzipReader.h"

#include "platform/ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr qint64 kPiece = qint64(256) << 10;
// Below this many files an extraction flushes each file on its own.
constexpr size_t kFlushEachBelow = 16;
// Each further worker opens the archive anew, which reads its whole directory: it is
// worth that only for this much packed data of its own.
constexpr qint64 kBytesPerFurtherWorker = qint64(4) << 20;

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

// A list of entry names to look names up in, with or without regard to case.
class NameSet {
public:
    NameSet(const QStringList& names, bool ignoreCase) : ignoreCase_(ignoreCase) {
        for (const QString& n : names)
            names_.insert(keyOf(n));
    }
    bool contains(const QString& name) const { return names_.contains(keyOf(name)); }
    QString keyOf(const QString& name) const { return ignoreCase_ ? name.toCaseFolded() : name; }

private:
    bool ignoreCase_;
    QSet<QString> names_;
};

// Makes the folders of `relative` below `base` one by one; refuses to pass through a
// symbolic link or anything that is not a folder, or a file that an earlier entry of the
// same extraction will write (`files`). Folders found sound are kept in `made` and not
// looked at again.
bool makeFoldersBelow(const QString& base, const QString& relative, QString* error, QSet<QString>& made,
                      const QSet<QString>& files) {
    QString folder = base;
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        folder += QLatin1Char('/') + part;
        if (made.contains(folder))
            continue;
        if (files.contains(folder)) {
            *error = QStringLiteral("A file stands where a folder belongs: %1").arg(folder);
            return false;
        }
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
            made.insert(folder);
            continue;
        }
        if (::mkdir(native(folder).constData(), 0777) != 0 && errno != EEXIST) {
            *error = QStringLiteral("Could not create the folder %1").arg(folder);
            return false;
        }
        made.insert(folder);
    }
    return true;
}

// An entry's path in one spelling: "." and empty parts dropped ("x/./y", "./x//y" and
// "x/y" name one file). Names with ".." parts never get this far.
QString normalPath(const QString& name) {
    QStringList kept;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part != QLatin1String("."))
            kept << part;
    return kept.join(QLatin1Char('/'));
}

// The processors this process may use.
int usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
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
// The archive is opened as its central directory describes it, without comparing each
// local header with it: archives written as a stream by other tools (data descriptors,
// sizes in a Zip64 field of the local header only) differ there and are still sound.
// What is read is checked where it matters: the names against the target folder before
// anything is written, each entry's bytes against its recorded size and checksum.
zip_t* openArchive(const QString& path, int* zerr) {
    return zip_open(native(path).constData(), ZIP_RDONLY, zerr);
}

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
    // In UTC: a time in local time asks the system for its time zone on every use.
    e.modified = (st.valid & ZIP_STAT_MTIME) ? QDateTime::fromSecsSinceEpoch(st.mtime, Qt::UTC) : QDateTime();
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
    archive.za = openArchive(path_, &zerr);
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

// What one entry did, kept until it is reported in the archive's order: failures (code
// and text) and plain messages (code -1), in the order they happened, and the file written.
struct UnzipReader::Outcome {
    struct Note {
        int code = -1;
        QString text;
    };
    QList<Note> notes;
    QString written;
    std::atomic<bool> done{false};
    void fail(int code, const QString& text) { notes.append({code, text}); }
    void say(const QString& text) { notes.append({-1, text}); }
};

// One entry to unpack to dest.
struct UnzipReader::Job {
    qsizetype outcome = 0; // its slot in Plan::outcomes
    Entry entry;
    QString relative;
    QString dest;
};

// The decisions taken on the calling thread, in the archive's order, before any file is
// written: folders made, overwrite queries answered, the jobs for the workers. Entries that
// reach the same file are one group, unpacked one after the other in the archive's order.
struct UnzipReader::Plan {
    std::vector<std::unique_ptr<Outcome>> outcomes;
    std::vector<Job> jobs;
    std::vector<std::vector<qsizetype>> groups; // indexes into jobs
};

void UnzipReader::report(Outcome& outcome, int& result) {
    for (const Outcome::Note& note : outcome.notes) {
        if (note.code < 0)
            message(note.text);
        else
            addError(result, note.code, note.text);
    }
    if (!outcome.written.isEmpty())
        written_ << outcome.written;
    outcome.notes.clear();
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
    archive.za = openArchive(path_, &zerr);
    if (!archive.za) {
        addError(result, openResult(zerr),
                 QStringLiteral("Could not read the archive %1: %2").arg(path_, zipErrorText(zerr)));
        return result;
    }

    // The entries to extract.
    const NameSet include(o.include, o.ignoreCase);
    const NameSet exclude(o.exclude, o.ignoreCase);
    QList<Entry> chosen;
    QSet<QString> matched;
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
            if (!include.contains(e.name))
                continue;
            matched.insert(include.keyOf(e.name));
        }
        if (exclude.contains(e.name))
            continue;
        if (o.filter && !o.filter(e))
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

    // The plan, in the archive's order.
    Plan plan;
    QSet<QString> folders;             // folders made or found sound
    QHash<QString, qsizetype> planned; // file -> its group
    QSet<QString> plannedFiles;        // the same files
    QHash<QString, QDateTime> plannedTime;
    bool replaceAll = o.overwriteExisting;
    bool replaceNone = false;
    for (const Entry& e : chosen) {
        plan.outcomes.push_back(std::make_unique<Outcome>());
        Outcome& out = *plan.outcomes.back();
        const qsizetype slot = qsizetype(plan.outcomes.size()) - 1;
        // Entries that name one file in different spellings write that one file, in the
        // archive's order, as every other pair of entries for one file does.
        QString relative = normalPath(e.name);
        if (!o.useFolderNames)
            relative = relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1);
        if (o.spaceToUnderscore)
            relative.replace(QLatin1Char(' '), QLatin1Char('_'));
        if (e.directory) {
            QString error;
            if (writing && o.useFolderNames &&
                !makeFoldersBelow(target, relative, &error, folders, plannedFiles))
                out.fail(DiskError, error);
            continue;
        }
        if (relative.isEmpty())
            continue;
        const QString dest = target + QLatin1Char('/') + relative;
        if (writing) {
            const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
            QString error;
            if (slash > 0 && !makeFoldersBelow(target, relative.left(slash), &error, folders, plannedFiles)) {
                out.fail(DiskError, error);
                continue;
            }
            // An earlier entry of this archive that writes the same file counts as there.
            const bool earlier = planned.contains(dest);
            struct stat st {};
            const bool exists = earlier || ::lstat(native(dest).constData(), &st) == 0;
            if (exists) {
                if (!earlier && S_ISDIR(st.st_mode)) {
                    out.fail(DiskError, QStringLiteral("A folder stands at %1").arg(dest));
                    continue;
                }
                if (o.onlyNewer && e.modified.isValid() && (earlier || !S_ISLNK(st.st_mode))) {
                    const QDateTime there =
                        earlier ? plannedTime.value(dest) : QFileInfo(dest).lastModified();
                    if (there.isValid() && there >= e.modified) {
                        out.say(QStringLiteral("  skipping (not newer): %1").arg(dest));
                        continue;
                    }
                }
                bool replace = replaceAll;
                if (!replace && !replaceNone && o.promptToOverwrite) {
                    const int answer = askOverwrite ? askOverwrite(dest) : ReplaceNo;
                    replace = answer == ReplaceYes || answer == ReplaceAll;
                    replaceAll = replaceAll || answer == ReplaceAll;
                    replaceNone = answer == ReplaceNone;
                }
                if (!replace) {
                    out.say(QStringLiteral("  skipping (exists): %1").arg(dest));
                    continue;
                }
            }
        }
        if (e.encrypted) {
            out.fail(NeedsPassword, QStringLiteral("%1 needs a password and was not extracted").arg(e.name));
            continue;
        }
        plan.jobs.push_back(Job{slot, e, relative, dest});
        const qsizetype job = qsizetype(plan.jobs.size()) - 1;
        const auto group = writing ? planned.constFind(dest) : planned.constEnd();
        if (group != planned.constEnd()) {
            plan.groups[size_t(*group)].push_back(job);
        } else {
            plan.groups.push_back({job});
            if (writing) {
                planned.insert(dest, qsizetype(plan.groups.size()) - 1);
                plannedFiles.insert(dest);
            }
        }
        if (writing)
            plannedTime.insert(dest, e.modified.isValid() ? e.modified : QDateTime::currentDateTime());
    }

    // What was decided without a job is ready to be reported.
    std::vector<bool> hasJob(plan.outcomes.size(), false);
    for (const Job& job : plan.jobs)
        hasJob[size_t(job.outcome)] = true;
    for (size_t i = 0; i < plan.outcomes.size(); ++i)
        if (!hasJob[i])
            plan.outcomes[i]->done = true;

    runJobs(plan, o, archive.za, result);

    if (!o.include.isEmpty() && result == Ok) {
        for (const QString& name : o.include) {
            if (!matched.contains(include.keyOf(name))) {
                addError(result, NoMatch, QStringLiteral("%1 is not in the archive %2").arg(name, path_));
                break;
            }
        }
    }
    return result;
}

void UnzipReader::runJobs(Plan& plan, const Options& o, zip_t* opened, int& result) {
    const bool writing = !o.testOnly;
    std::atomic<bool> stop{false};
    std::atomic<bool> unflushed{false};
    std::mutex callbackLock;
    std::mutex stateLock;
    std::condition_variable changed;
    std::atomic<size_t> nextGroup{0};

    // Large entries first, so that no worker is left with one at the end.
    std::vector<size_t> order(plan.groups.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto weight = [&plan](size_t g) {
        qint64 bytes = 0;
        for (const qsizetype j : plan.groups[g])
            bytes += plan.jobs[size_t(j)].entry.compressedSize;
        return bytes;
    };
    std::vector<qint64> weights(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        weights[i] = weight(i);
    std::stable_sort(order.begin(), order.end(),
                     [&weights](size_t a, size_t b) { return weights[a] > weights[b]; });

    int threads = o.threads > 0 ? o.threads : usableProcessors();
    if (o.threads <= 0) {
        qint64 packed = 0;
        for (const qint64 w : weights)
            packed += w;
        threads = int(std::min<qint64>(threads, 1 + packed / kBytesPerFurtherWorker));
    }
    threads = int(std::clamp<size_t>(size_t(threads), 1, std::max<size_t>(1, order.size())));
    const bool oneWorker = threads == 1;
    // A few files are flushed each on its own; many at once by one flush of their file
    // system at the end (which also flushes whatever else waits to be written there).
    const bool flushEach = o.flushWritten && plan.jobs.size() < kFlushEachBelow;

    // One worker: its own reader of the archive (the first one's is the caller's), a buffer,
    // and the groups it takes one by one.
    const auto work = [&](zip_t* za) {
        QByteArray buffer(kPiece, Qt::Uninitialized);
        for (;;) {
            const size_t taken = nextGroup.fetch_add(1);
            if (taken >= order.size())
                return;
            for (const qsizetype j : plan.groups[order[taken]]) {
                const Job& job = plan.jobs[size_t(j)];
                Outcome& out = *plan.outcomes[size_t(job.outcome)];
                const auto finish = [&] {
                    {
                        std::lock_guard lock(stateLock);
                        out.done = true;
                    }
                    changed.notify_all();
                };
                if (!stop && ((o.cancel && o.cancel->load()) || (stopRequested && stopRequested()) || [&] {
                        std::lock_guard lock(callbackLock);
                        return cancelEntry && cancelEntry(job.entry.name);
                    }())) {
                    stop = true;
                    out.fail(Cancelled, QStringLiteral("Extraction cancelled before %1").arg(job.entry.name));
                }
                if (stop) {
                    finish();
                    continue;
                }
                const Entry& e = job.entry;
                // A worker's own reader must find the same entry under the same number.
                if (za != opened) {
                    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(e.index), ZIP_FL_ENC_GUESS);
                    if (!name || QString::fromUtf8(name) != e.name) {
                        out.fail(BadArchive,
                                 QStringLiteral("The archive %1 changed while it was read").arg(path_));
                        finish();
                        continue;
                    }
                }
                zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(e.index), 0);
                if (!zf) {
                    const int code = zip_error_code_zip(zip_get_error(za));
                    out.fail(readResult(code), QStringLiteral("Could not read %1 from %2: %3")
                                                   .arg(e.name, path_, zipErrorText(code)));
                    zip_error_clear(za);
                    finish();
                    continue;
                }
                std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zf, zip_fclose);
                std::unique_ptr<ReplacingFile> dest;
                if (writing) {
                    dest = std::make_unique<ReplacingFile>(job.dest);
                    dest->setFlushNewFiles(flushEach);
                    if (!dest->open()) {
                        out.fail(DiskError, dest->errorString());
                        finish();
                        continue;
                    }
                    out.say(QStringLiteral("  inflating: %1").arg(job.relative));
                }
                bool ok = true;
                qint64 total = 0;
                for (;;) {
                    const zip_int64_t n = zip_fread(zf, buffer.data(), static_cast<zip_uint64_t>(kPiece));
                    if (n < 0) {
                        const int code = zip_error_code_zip(zip_file_get_error(zf));
                        out.fail(readResult(code), QStringLiteral("Could not read %1 from %2: %3")
                                                       .arg(e.name, path_, zipErrorText(code)));
                        ok = false;
                        break;
                    }
                    if (n == 0)
                        break;
                    total += n;
                    if (total > e.size) {
                        // More than the archive records: never written on without end.
                        out.fail(Error,
                                 QStringLiteral("%1 in %2 is longer than recorded").arg(e.name, path_));
                        ok = false;
                        break;
                    }
                    if (dest && !dest->write(buffer.constData(), n)) {
                        out.fail(DiskError, dest->errorString());
                        ok = false;
                        break;
                    }
                    if (oneWorker && keepAlive)
                        keepAlive();
                    if (stop || (o.cancel && o.cancel->load()) || (stopRequested && stopRequested())) {
                        // The file being written is left out: its temporary goes with `dest`.
                        if (!stop.exchange(true))
                            out.fail(Cancelled, QStringLiteral("Extraction cancelled during %1").arg(e.name));
                        ok = false;
                        break;
                    }
                }
                if (ok && total != e.size) {
                    out.fail(Error, QStringLiteral("%1 in %2 is shorter than recorded").arg(e.name, path_));
                    ok = false;
                }
                if (ok && dest) {
                    if (dest->commit(e.unixMode, e.modified)) {
                        out.written = job.dest;
                        if (!flushEach && o.flushWritten)
                            unflushed = true;
                    } else {
                        out.fail(DiskError, dest->errorString());
                    }
                }
                finish();
            }
        }
    };

    // Reports every entry whose turn has come, in the archive's order.
    size_t reported = 0;
    const auto reportReady = [&] {
        while (reported < plan.outcomes.size()) {
            Outcome& out = *plan.outcomes[reported];
            if (!out.done)
                break;
            report(out, result);
            ++reported;
        }
    };

    if (oneWorker) {
        work(opened);
    } else {
        // Each further worker reads the archive through a reader of its own (libzip's readers
        // are not shared between threads), opened by the worker itself; one that cannot open
        // it, or finds other entries there, leaves the work to the others.
        const zip_int64_t entries = zip_get_num_entries(opened, 0);
        std::vector<std::thread> workers;
        workers.emplace_back(work, opened);
        for (int t = 1; t < threads; ++t) {
            workers.emplace_back([&, this] {
                Archive own;
                int zerr = 0;
                own.za = openArchive(path_, &zerr);
                if (own.za && zip_get_num_entries(own.za, 0) == entries)
                    work(own.za);
            });
        }
        // Every entry ends done, also when the extraction is stopped.
        while (reported < plan.outcomes.size()) {
            {
                std::unique_lock lock(stateLock);
                changed.wait_for(lock, std::chrono::milliseconds(20));
            }
            reportReady();
            if (keepAlive)
                keepAlive();
        }
        for (std::thread& w : workers)
            w.join();
    }
    reportReady();

    if (writing && unflushed) {
        QString error;
        if (!FileReplace::syncFileSystemOf(o.targetFolder, &error))
            addError(result, DiskError, error);
    }
}
