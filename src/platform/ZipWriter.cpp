#include "platform/ZipWriter.h"

#include "platform/ChangingFiles.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/ReadTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct QueuedFile {
    QString path;
    QByteArray native;
    qint64 size = 0;
    time_t mtime = 0;
    mode_t mode = 0;
};

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Flushes a written file to disk; false with `error` saying why.
bool syncToDisk(const QString& path, QString* error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fdatasync(fd) != 0) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        *error = QStringLiteral("could not write %1 (%2)").arg(path, errnoText(err));
        return false;
    }
    ::close(fd);
    return true;
}

// Opens a file for reading without ever waiting on it (a pipe swapped in meanwhile would
// block an ordinary open) and only when it still is a regular file. -1 with errno set.
int openRegularFile(const QByteArray& native) {
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Deflates pieces of the queued files on worker threads, ahead of the writer that takes
// them in order. A piece is a run of at most pieceBytes of one file; every file has at
// least one piece, and its last piece also takes whatever the file grew by meanwhile.
class DeflatePipeline {
public:
    struct Piece {
        std::vector<unsigned char> data; // raw deflate data
        uLong crc = 0;
        qint64 inBytes = 0;
        bool ready = false;
        bool failed = false;
        bool openFailed = false; // the file could not be opened at all
        bool stopped = false;    // the gate stopped the build before this piece
        int err = 0;
    };

    DeflatePipeline(const std::vector<QueuedFile>& files, int threads, int level, qint64 pieceBytes,
                    qint64 aheadBytes, std::function<bool()> gate)
        : files_(files), level_(level), pieceBytes_(std::max<qint64>(pieceBytes, 4096)),
          gate_(std::move(gate)) {
        firstJob_.reserve(files.size() + 1);
        open_.reserve(files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            open_.push_back(std::make_unique<OpenFile>());
            firstJob_.push_back(jobs_.size());
            const qint64 size = files[i].size;
            qint64 offset = 0;
            do {
                const qint64 len = std::min(pieceBytes_, size - offset);
                jobs_.push_back({i, offset, len, offset + len >= size});
                offset += len;
            } while (offset < size);
            open_.back()->piecesLeft = jobs_.size() - firstJob_.back();
        }
        firstJob_.push_back(jobs_.size());
        window_ = static_cast<size_t>(std::max<qint64>(2 * threads, aheadBytes / pieceBytes_));
        ring_.resize(window_);
        for (int t = 0; t < threads; ++t)
            workers_.emplace_back([this] { work(); });
    }

    ~DeflatePipeline() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        workCv_.notify_all();
        readyCv_.notify_all();
        for (auto& t : workers_)
            t.join();
        for (auto& f : open_)
            if (f->fd >= 0)
                ::close(f->fd);
    }

    size_t firstJob(size_t entry) const { return firstJob_[entry]; }
    size_t endJob(size_t entry) const { return firstJob_[entry + 1]; }
    // Whether all pieces of the entry fit in what is deflated ahead of the writer at once:
    // such an entry can be read again before the writer takes any of it.
    bool holdsWhole(size_t entry) const { return endJob(entry) - firstJob(entry) <= window_; }

    // Reads the whole entry again, once all its pieces are ready and none is released: its
    // file is opened anew and each piece deflated again.
    void readAgain(size_t entry) {
        {
            OpenFile& f = *open_[entry];
            std::lock_guard lock(f.m);
            f.tried = false;
            f.err = 0;
            f.changed = false;
            f.piecesLeft = endJob(entry) - firstJob(entry);
            ++f.reads;
        }
        {
            std::lock_guard lock(m_);
            for (size_t k = firstJob(entry); k < endJob(entry); ++k) {
                ring_[k % window_] = Piece{};
                redo_.push_back(k);
            }
        }
        workCv_.notify_all();
    }

    // How many times the entry's file has been read (or is being read).
    int reads(size_t entry) {
        OpenFile& f = *open_[entry];
        std::lock_guard lock(f.m);
        return f.reads;
    }

    // The piece of job k, once it is deflated. Null only when the pipeline is stopping.
    Piece* wait(size_t k) {
        std::unique_lock lock(m_);
        Piece& p = ring_[k % window_];
        readyCv_.wait(lock, [&] { return stop_ || p.ready; });
        return stop_ ? nullptr : &p;
    }

    // The writer is done with job k (jobs are released in order).
    void release(size_t k) {
        {
            std::lock_guard lock(m_);
            Piece& p = ring_[k % window_];
            p = Piece{};
            consumed_ = k + 1;
        }
        workCv_.notify_all();
    }

private:
    struct Job {
        size_t entry;
        qint64 offset;
        qint64 length;
        bool last;
    };

    // The one descriptor all pieces of an entry read: the entry is the file as it was
    // opened, even when another file takes its name meanwhile (an editor's save by rename).
    // The first piece to start opens it; the last to end closes it.
    struct OpenFile {
        std::mutex m;
        bool tried = false;
        int fd = -1;
        int err = 0;
        size_t piecesLeft = 0;
        struct stat opened {}; // the file as its first piece saw it
        bool changed = false;  // its size or time differed after its last piece
        int reads = 1;         // the reads of the whole file so far, this one included
    };

    // The entry's descriptor (opened now if no piece opened it yet); -1 with errno set.
    int acquire(size_t entry) {
        OpenFile& f = *open_[entry];
        std::lock_guard lock(f.m);
        if (!f.tried) {
            f.tried = true;
            f.fd = openRegularFile(files_[entry].native);
            f.err = f.fd < 0 ? errno : 0;
            if (f.fd >= 0 && ::fstat(f.fd, &f.opened) != 0) {
                f.err = errno;
                ::close(f.fd);
                f.fd = -1;
            }
            if (f.fd >= 0)
                ReadTesting::opened(files_[entry].path);
        }
        errno = f.err;
        return f.fd;
    }

    // One piece of the entry is done with its descriptor.
    void done(size_t entry) {
        OpenFile& f = *open_[entry];
        std::lock_guard lock(f.m);
        if (--f.piecesLeft == 0 && f.fd >= 0) {
            // Written to while it was read (rewritten in place, cut short, grown): the entry
            // holds what was read, which need not be the file as it was at any one time.
            struct stat now {};
            f.changed = ::fstat(f.fd, &now) != 0 || now.st_size != f.opened.st_size ||
                        now.st_mtim.tv_sec != f.opened.st_mtim.tv_sec ||
                        now.st_mtim.tv_nsec != f.opened.st_mtim.tv_nsec;
            ::close(f.fd);
            f.fd = -1;
        }
    }

public:
    // Whether the entry's file changed while its pieces were read (once all have ended).
    bool changed(size_t entry) {
        OpenFile& f = *open_[entry];
        std::lock_guard lock(f.m);
        return f.changed;
    }

private:
    // Slot k % window holds job k: a worker takes job k only once job k - window has
    // been released, and the writer waits for the jobs in order.
    void work() {
        z_stream zs{};
        if (deflateInit2(&zs, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return;
        std::vector<unsigned char> in(static_cast<size_t>(pieceBytes_));
        std::vector<unsigned char> scratch(256 * 1024);
        for (;;) {
            size_t k;
            {
                // Pieces to read again come first; the workers stay until every piece has
                // been taken by the writer, as the writer may ask for some again.
                std::unique_lock lock(m_);
                const auto fresh = [&] { return next_ < jobs_.size() && next_ < consumed_ + window_; };
                workCv_.wait(lock,
                             [&] { return stop_ || !redo_.empty() || fresh() || consumed_ >= jobs_.size(); });
                if (stop_)
                    break;
                if (!redo_.empty()) {
                    k = redo_.front();
                    redo_.pop_front();
                } else if (fresh()) {
                    k = next_++;
                } else {
                    break;
                }
            }
            Piece piece;
            if (gate_ && gate_())
                piece.stopped = true;
            else
                deflateJob(jobs_[k], zs, in, scratch, piece);
            done(jobs_[k].entry);
            {
                std::lock_guard lock(m_);
                piece.ready = true;
                ring_[k % window_] = std::move(piece);
            }
            readyCv_.notify_all();
        }
        deflateEnd(&zs);
    }

    void deflateJob(const Job& job, z_stream& zs, std::vector<unsigned char>& in,
                    std::vector<unsigned char>& scratch, Piece& piece) {
        piece.crc = crc32(0L, Z_NULL, 0);
        const int fd = acquire(job.entry);
        if (fd < 0) {
            piece.failed = piece.openFailed = true;
            piece.err = errno;
            return;
        }
        deflateReset(&zs);
        auto run = [&](int flush) {
            int rc;
            do {
                zs.next_out = scratch.data();
                zs.avail_out = static_cast<uInt>(scratch.size());
                rc = deflate(&zs, flush);
                piece.data.insert(piece.data.end(), scratch.data(),
                                  scratch.data() + (scratch.size() - zs.avail_out));
            } while (zs.avail_out == 0 && rc != Z_STREAM_ERROR);
        };
        qint64 pos = job.offset;
        qint64 remaining = job.length;
        for (;;) {
            // The last piece reads on to the end of the file, however far that now is.
            const qint64 want = job.last ? pieceBytes_ : std::min(remaining, pieceBytes_);
            if (want <= 0)
                break;
            const ssize_t n = ::pread(fd, in.data(), static_cast<size_t>(want), pos);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                piece.failed = true;
                piece.err = errno;
                return;
            }
            if (n == 0)
                break;
            piece.crc = crc32(piece.crc, in.data(), static_cast<uInt>(n));
            pos += n;
            remaining -= n;
            piece.inBytes += n;
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(n);
            run(Z_NO_FLUSH);
        }
        zs.avail_in = 0;
        run(job.last ? Z_FINISH : Z_SYNC_FLUSH);
    }

    const std::vector<QueuedFile>& files_;
    const int level_;
    const qint64 pieceBytes_;
    const std::function<bool()> gate_;
    std::vector<Job> jobs_;
    std::vector<std::unique_ptr<OpenFile>> open_;
    std::vector<size_t> firstJob_;
    size_t window_ = 1;
    std::vector<Piece> ring_;
    size_t next_ = 0;
    size_t consumed_ = 0;
    std::deque<size_t> redo_; // pieces to deflate again (readAgain)
    bool stop_ = false;
    std::mutex m_;
    std::condition_variable workCv_, readyCv_;
    std::vector<std::thread> workers_;
};

} // namespace

struct ZipWriter::Impl {
    QString archivePath;
    Options options;
    std::vector<QueuedFile> files;
    QSet<QString> queued;
    QString error;
    QString failedFile; // the file whose reading failed, when one did
    int failedErr = 0;
    bool failedOpen = false;
    std::vector<ZipWriter::LeftOut> leftOut; // files passed over by the last write()
    QStringList changed;                     // files that changed while the last write() read them
    qint64 totalBytes = 0;
    std::atomic<qint64> doneBytes{0};
    std::chrono::steady_clock::time_point lastTick;
    DeflatePipeline* pipeline = nullptr;
    ZipWriter* owner = nullptr;

    void message(const QString& text) const {
        if (owner->onMessage)
            owner->onMessage(text);
    }
    bool cancelled() const { return owner->cancelRequested && owner->cancelRequested(); }
    void tick() {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastTick < std::chrono::milliseconds(50))
            return;
        lastTick = now;
        if (owner->onProgress)
            owner->onProgress(totalBytes > 0 ? double(doneBytes.load()) / double(totalBytes) : 0.0);
    }
};

namespace {

// A libzip source that hands over the deflated pieces of one entry.
struct PackedSource {
    ZipWriter::Impl* impl;
    DeflatePipeline* pipeline;
    size_t entry;
    size_t job = 0;
    size_t end = 0;
    size_t offset = 0; // within the current piece
    uLong crc = 0;
    qint64 total = 0;
    bool eof = false;
    bool settled = false; // whether the entry's file was read again as far as it is to be
    zip_error_t error{};

    // Before the writer takes any piece of an entry that fits ahead whole: a file written
    // to while it was read is read again, up to ChangingFiles::kReadTries times in all, so
    // that its entry holds it as it stood still for one read where it does. False when the
    // build is to stop.
    bool settle() {
        settled = true;
        if (!pipeline->holdsWhole(entry))
            return true;
        for (;;) {
            for (size_t k = job; k < end; ++k) {
                DeflatePipeline::Piece* p = pipeline->wait(k);
                if (!p || p->stopped)
                    return false;
                if (p->failed)
                    return true; // told as the pieces are taken
            }
            if (!pipeline->changed(entry) || pipeline->reads(entry) >= ChangingFiles::kReadTries)
                return true;
            if (impl->cancelled())
                return false;
            pipeline->readAgain(entry);
        }
    }

    zip_int64_t read(unsigned char* out, zip_uint64_t len) {
        if (!settled && !settle()) {
            zip_error_set(&error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        zip_uint64_t produced = 0;
        while (job < end && produced < len) {
            if (impl->cancelled()) {
                zip_error_set(&error, ZIP_ER_CANCELLED, 0);
                return -1;
            }
            DeflatePipeline::Piece* p = pipeline->wait(job);
            if (!p || p->stopped) {
                zip_error_set(&error, ZIP_ER_CANCELLED, 0);
                return -1;
            }
            if (p->failed) {
                impl->failedFile = impl->files[entry].path;
                impl->failedErr = p->err;
                impl->failedOpen = p->openFailed;
                zip_error_set(&error, p->openFailed ? ZIP_ER_OPEN : ZIP_ER_READ, p->err);
                return -1;
            }
            const size_t n = std::min<size_t>(len - produced, p->data.size() - offset);
            std::memcpy(out + produced, p->data.data() + offset, n);
            produced += n;
            offset += n;
            if (offset == p->data.size()) {
                crc = crc32_combine(crc, p->crc, p->inBytes);
                total += p->inBytes;
                impl->doneBytes += p->inBytes;
                pipeline->release(job);
                ++job;
                offset = 0;
                impl->tick();
            }
        }
        if (produced == 0)
            eof = true;
        return static_cast<zip_int64_t>(produced);
    }

    static zip_int64_t callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* s = static_cast<PackedSource*>(state);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            s->job = s->pipeline->firstJob(s->entry);
            s->end = s->pipeline->endJob(s->entry);
            s->offset = 0;
            s->crc = crc32(0L, Z_NULL, 0);
            s->total = 0;
            s->eof = false;
            s->settled = false;
            return 0;
        case ZIP_SOURCE_READ:
            return s->read(static_cast<unsigned char*>(data), len);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            const QueuedFile& f = s->impl->files[s->entry];
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD;
            st->size = static_cast<zip_uint64_t>(s->eof ? s->total : f.size);
            st->mtime = f.mtime;
            st->comp_method = ZIP_CM_DEFLATE;
            if (s->eof) {
                st->valid |= ZIP_STAT_CRC;
                st->crc = static_cast<zip_uint32_t>(s->crc);
            }
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->error, data, len);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

int resultOfZipError(int ze) {
    switch (ze) {
    case ZIP_ER_MEMORY:
        return ZipWriter::Memory;
    case ZIP_ER_CANCELLED:
        return ZipWriter::Aborted;
    case ZIP_ER_READ:
    case ZIP_ER_CRC:
    case ZIP_ER_EOF:
        return ZipWriter::ReadError;
    case ZIP_ER_OPEN:
    case ZIP_ER_NOENT:
        return ZipWriter::OpenError;
    case ZIP_ER_TMPOPEN:
        return ZipWriter::CreateError;
    case ZIP_ER_EXISTS:
    case ZIP_ER_INVAL:
        return ZipWriter::BadParameters;
    default:
        return ZipWriter::WriteError;
    }
}

QString zipErrorText(zip_error_t* e) {
    return QString::fromLocal8Bit(zip_error_strerror(e));
}

} // namespace

ZipWriter::ZipWriter(QString archivePath) : ZipWriter(std::move(archivePath), Options{}) {}

ZipWriter::ZipWriter(QString archivePath, Options options) : d(std::make_unique<Impl>()) {
    d->archivePath = std::move(archivePath);
    d->options = std::move(options);
    d->owner = this;
}

ZipWriter::~ZipWriter() = default;

qsizetype ZipWriter::fileCount() const {
    return static_cast<qsizetype>(d->files.size());
}

QString ZipWriter::errorString() const {
    return d->error;
}

const std::vector<ZipWriter::LeftOut>& ZipWriter::leftOut() const {
    return d->leftOut;
}

const QStringList& ZipWriter::changedWhileRead() const {
    return d->changed;
}

int ZipWriter::effectiveThreads(int requested) {
    if (requested > 0)
        return std::min(requested, 256);
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::clamp(CPU_COUNT(&set), 1, 256);
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 256);
}

QString ZipWriter::entryName(const QString& path, const QString& rootDirectory, bool junkFolders) {
    const QString clean = QDir::cleanPath(path);
    if (junkFolders)
        return clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
    QString root = rootDirectory;
    if (root == QLatin1String("\\"))
        root = QStringLiteral("/");
    root = root.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(root);
    QString name = clean;
    if (root != QLatin1String("/") && clean.startsWith(root + QLatin1Char('/')))
        name = clean.mid(root.size() + 1);
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name;
}

bool ZipWriter::addFile(const QString& path) {
    if (d->queued.contains(path))
        return true;
    if (!QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char('\\'))) {
        d->message(QStringLiteral("name not matched: ") + path);
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        d->message(QStringLiteral("name not matched: ") + path);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        d->message(QStringLiteral("not a regular file, passed over: ") + path);
        return false;
    }
    d->queued.insert(path);
    d->files.push_back({path, native, static_cast<qint64>(st.st_size), st.st_mtime, st.st_mode});
    return true;
}

int ZipWriter::write() {
    d->error.clear();
    d->failedFile.clear();
    d->leftOut.clear();
    d->changed.clear();
    d->doneBytes = 0;
    d->totalBytes = 0;
    const Options& o = d->options;
    if (o.level < 1 || o.level > 9) {
        d->error = QStringLiteral("compression level %1 is not supported").arg(o.level);
        return BadParameters;
    }
    if (d->files.empty()) {
        d->error = QStringLiteral("nothing to do");
        return NothingToDo;
    }
    const int threads = effectiveThreads(o.threads);

    // A file that went away since it was queued, or can no longer be read, is passed over
    // and named; the others are packed.
    const auto passOver = [this](size_t i, int err) {
        const QString path = d->files[i].path;
        const QString why = err == ENOENT   ? QStringLiteral("not found")
                            : err == EINVAL ? QStringLiteral("not a regular file")
                                            : QStringLiteral("cannot read the file: ") + errnoText(err);
        d->leftOut.push_back({path, why});
        d->message(QStringLiteral("passed over: %1 (%2)").arg(path, why));
        d->queued.remove(path);
        d->files.erase(d->files.begin() + static_cast<std::ptrdiff_t>(i));
    };
    for (size_t i = d->files.size(); i-- > 0;) {
        const int fd = openRegularFile(d->files[i].native);
        if (fd < 0)
            passOver(i, errno);
        else
            ::close(fd);
    }
    std::reverse(d->leftOut.begin(), d->leftOut.end());
    if (d->files.empty()) {
        d->error = QStringLiteral("nothing to do: every file was passed over");
        return NothingToDo;
    }

    // The archive is built in a private folder of its own beside it (owner only, recorded
    // as this process's temporary, so a build cut short by the end of the process is swept
    // away with everything the archive library wrote there) and takes its place only once
    // complete and on disk. An owner-only file stands at the build's name first, so the
    // library's own temporary file takes its access bits: no byte of the archive is ever
    // readable by others.
    const QFileInfo targetInfo(d->archivePath);
    const QString folder = targetInfo.absolutePath();
    const QByteArray target = QFile::encodeName(d->archivePath);
    struct stat parent {};
    PrivateWorkFolder work;
    if (::stat(QFile::encodeName(folder).constData(), &parent) != 0 || !S_ISDIR(parent.st_mode) ||
        !work.create(folder, QString::fromLatin1(PrivateWorkFolder::kArchivePrefix))) {
        const int err = errno;
        d->error =
            QStringLiteral("could not create %1: %2")
                .arg(d->archivePath, work.errorString().isEmpty() ? errnoText(err) : work.errorString());
        return CreateError;
    }
    // An earlier archive readable by others is made the owner's only as well.
    struct stat existing {};
    if (::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        (existing.st_mode & 077) != 0)
        ::chmod(target.constData(), S_IRUSR | S_IWUSR);
    // Under a short name of its own: the archive library adds a suffix of its own to the
    // name of the file it writes, which a target name near the longest a file name may be
    // would not leave room for.
    const QString built = work.path() + QStringLiteral("/archive.zip");
    const QByteArray builtNative = QFile::encodeName(built);
    {
        const int fd =
            ::open(builtNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }

    // Every file is read through a descriptor of the pipeline's own, whatever the number of
    // threads: a file that cannot be opened or read when its turn comes is named, and one
    // written to while it was read is told. A file that goes away between the check above
    // and its turn is passed over as well: the archive is then built again without it.
    int result = Ok;
    int builds = 0;
    for (;;) {
        ++builds;
        d->totalBytes = 0;
        d->doneBytes = 0;
        d->failedFile.clear();
        d->failedOpen = false;
        for (const QueuedFile& f : d->files)
            d->totalBytes += f.size;
        int zerr = 0;
        zip_t* za = zip_open(builtNative.constData(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
        if (!za) {
            zip_error_t e;
            zip_error_init_with_code(&e, zerr);
            d->error = QStringLiteral("could not create %1: %2").arg(d->archivePath, zipErrorText(&e));
            zip_error_fini(&e);
            return CreateError;
        }

        std::vector<std::unique_ptr<PackedSource>> sources;
        auto pipeline = std::make_unique<DeflatePipeline>(d->files, threads, o.level, o.pieceBytes,
                                                          o.aheadBytes, o.pieceGate);

        auto fail = [&](int code, const QString& text) {
            d->error = text;
            zip_discard(za);
            d->pipeline = nullptr;
            pipeline.reset();
            return code;
        };

        bool added = true;
        for (size_t i = 0; i < d->files.size() && added; ++i) {
            const QueuedFile& f = d->files[i];
            zip_error_t e;
            zip_error_init(&e);
            sources.push_back(std::make_unique<PackedSource>());
            PackedSource* s = sources.back().get();
            s->impl = d.get();
            s->pipeline = pipeline.get();
            s->entry = i;
            zip_error_init(&s->error);
            zip_source_t* src = zip_source_function_create(&PackedSource::callback, s, &e);
            if (!src) {
                const QString text =
                    QStringLiteral("could not open for reading: %1 (%2)").arg(f.path, zipErrorText(&e));
                zip_error_fini(&e);
                result = fail(OpenError, text);
                added = false;
                break;
            }
            zip_error_fini(&e);
            const QString name = entryName(f.path, o.rootDirectory, o.junkFolders);
            const zip_int64_t idx = zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
            if (idx < 0) {
                zip_source_free(src);
                const int code = zip_error_code_zip(zip_get_error(za));
                const QString text =
                    code == ZIP_ER_EXISTS
                        ? QStringLiteral("cannot repeat names in zip file: %1").arg(name)
                        : QStringLiteral("could not add %1: %2").arg(f.path, zipErrorText(zip_get_error(za)));
                result = fail(code == ZIP_ER_EXISTS ? BadParameters : resultOfZipError(code), text);
                added = false;
                break;
            }
            const auto uidx = static_cast<zip_uint64_t>(idx);
            zip_file_set_external_attributes(za, uidx, 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>((S_IFREG | (f.mode & 07777)) << 16));
        }
        if (!added)
            return result;

        d->lastTick = std::chrono::steady_clock::now();
        zip_register_cancel_callback_with_state(
            za, [](zip_t*, void* ud) { return static_cast<Impl*>(ud)->cancelled() ? 1 : 0; }, nullptr,
            d.get());
        d->pipeline = pipeline.get();

        if (zip_close(za) != 0) {
            zip_error_t* e = zip_get_error(za);
            const int code = zip_error_code_zip(e);
            if (!d->failedFile.isEmpty() && code != ZIP_ER_CANCELLED && !d->cancelled()) {
                // The file went away or could not be read meanwhile: passed over, and the
                // archive built again of the others.
                const QString path = d->failedFile;
                const int err = d->failedOpen ? d->failedErr : (d->failedErr ? d->failedErr : EIO);
                fail(ReadError, QString());
                const auto it = std::find_if(d->files.begin(), d->files.end(),
                                             [&](const QueuedFile& f) { return f.path == path; });
                if (it != d->files.end()) {
                    passOver(static_cast<size_t>(it - d->files.begin()), err);
                    if (d->files.empty()) {
                        d->error = QStringLiteral("nothing to do: every file was passed over");
                        return NothingToDo;
                    }
                    continue;
                }
                d->error = QStringLiteral("could not read %1 (%2)").arg(path, errnoText(err));
                d->message(d->error);
                return ReadError;
            }
            QString text = zipErrorText(e);
            if (code == ZIP_ER_CANCELLED)
                text = QStringLiteral("cancelled");
            d->message(text);
            return fail(resultOfZipError(code), text);
        }
        // An archive of one file too large to be read again before it is written is built
        // again as a whole: that is reading the file again.
        if (d->files.size() == 1 && pipeline->changed(0) && !pipeline->holdsWhole(0) &&
            builds < ChangingFiles::kReadTries) {
            d->pipeline = nullptr;
            continue;
        }
        for (size_t i = 0; i < d->files.size(); ++i)
            if (pipeline->changed(i))
                d->changed << d->files[i].path;
        d->pipeline = nullptr;
        break;
    }
    ::chmod(builtNative.constData(), S_IRUSR | S_IWUSR);
    // The archive counts as written only once all of it is on disk; then it takes its
    // place, over an earlier one in one step. A temporary archive that only lives until
    // the next step has read it is not flushed, unless it replaces a file.
    const bool flush = o.flush || ::lstat(target.constData(), &existing) == 0;
    if (flush && !syncToDisk(built, &d->error)) {
        d->error.replace(built, d->archivePath);
        d->message(d->error);
        return WriteError;
    }
    if (::rename(builtNative.constData(), target.constData()) != 0) {
        d->error = QStringLiteral("could not write %1 (%2)").arg(d->archivePath, errnoText(errno));
        d->message(d->error);
        return WriteError;
    }
    if (onProgress)
        onProgress(1.0);
    return Ok;
}
