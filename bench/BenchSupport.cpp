/*
 * Shared machinery for the benchmark programs: a steady clock with best-of timing, a strict
 * command-line parser, and a throwaway work folder that redirects this process's home, settings
 * and temporary folders and is removed even on a fatal signal. A seeded xorshift generator writes
 * reproducible files, and a fork/exec runner reports a child's wall time, CPU time, peak memory
 * and exit code. A fixed-width table printer shows the results. The work folder arms its signal
 * handler only once the folder exists, and clears the shared flag in its destructor or keep(), so
 * the handler removes the folder only while the object owns it.
 */
#include "BenchSupport.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

// Counts from the steady clock's own epoch, so only differences between two calls mean anything.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double best(int rounds, const std::function<double()>& once) {
    // Starting at 1e30 lets the first timing always win; with rounds <= 0, once is never called
    // and 1e30 comes back.
    double b = 1e30;
    for (int i = 0; i < rounds; ++i)
        b = std::min(b, once());
    return b;
}

Args::Args(const QStringList& arguments, const QStringList& valueOptions, const QStringList& flags) {
    // Index 0 is the program name. Parsing stops at the first error, so later arguments are never
    // looked at.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (valueOptions.contains(a)) {
            if (i + 1 >= arguments.size()) {
                error_ = a + QStringLiteral(" needs a value");
                return;
            }
            // Stored as flat name/value pairs, e.g. "--mib 8 --dir /x" gives
            // ["--mib","8","--dir","/x"]. A value is taken as is, so "--dir --mib" makes "--mib"
            // the folder.
            values_ << a << arguments[i + 1];
            ++i;
        } else if (flags.contains(a)) {
            flags_ << a;
        } else {
            error_ = QStringLiteral("unknown argument: ") + a;
            return;
        }
    }
}

QString Args::text(const QString& name, const QString& fallback) const {
    // Walks the pairs from the end in steps of 2, so i always lands on a name and a repeated
    // option's last value wins: "--mib 8 --mib 16" gives "16".
    for (qsizetype i = values_.size() - 2; i >= 0; i -= 2)
        if (values_[i] == name)
            return values_[i + 1];
    return fallback;
}

qint64 Args::number(const QString& name, qint64 fallback) const {
    const QString v = text(name);
    bool isNumber = false;
    const qint64 n = v.toLongLong(&isNumber);
    // A missing option (empty text), a non-number or a negative value all yield the fallback; "0"
    // is accepted, so callers that need a positive value clamp it themselves.
    return isNumber && n >= 0 ? n : fallback;
}

bool Args::flag(const QString& name) const {
    return flags_.contains(name);
}

namespace {

QString folderTemplate(const QString& name, const QString& parent) {
    // A relative parent is made absolute; QTemporaryDir replaces the trailing XXXXXX with random
    // characters.
    const QString base = parent.isEmpty() ? QDir::tempPath() : QDir(parent).absolutePath();
    return base + QStringLiteral("/brevant-bench-") + name + QStringLiteral("-XXXXXX");
}

// What the signal handler needs, made ready beforehand: it may only call functions that
// are safe in a handler (fork, execv, waitpid, signal, raise).
char removeProgram[] = "/bin/rm";
char removeName[] = "rm";
char removeFlags[] = "-rf";
char removeEnd[] = "--";
// Filled before the handler is armed, because the handler may not allocate; a path that does not
// fit here with its terminator is never armed.
char removePath[4096];
// Makes the command "rm -rf -- <path>"; the "--" keeps a path that starts with '-' from being read
// as an option.
char* removeArgv[] = {removeName, removeFlags, removeEnd, removePath, nullptr};
// Set to 1 only between a successful removeOnInterrupt and the destructor or keep(); volatile
// sig_atomic_t makes the read in the handler well defined.
volatile sig_atomic_t removeOnSignal = 0;

// The child execs rm and exits 127 if that fails. A failed fork skips the removal, and the signal
// is still re-raised. Waiting lets the removal finish before the process ends.
extern "C" void removeAndEnd(int sig) {
    if (removeOnSignal) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execv(removeProgram, removeArgv);
            ::_exit(127);
        }
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig); // delivered once the handler returns: the process ends by the signal
}

void removeOnInterrupt(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    // At 4096 bytes or more there is no room for the terminator, so the folder is left without
    // signal cleanup.
    if (encoded.size() >= qsizetype(sizeof(removePath)))
        return;
    // Copies size + 1 bytes so the terminating null that QByteArray keeps after its data comes
    // along.
    std::memcpy(removePath, encoded.constData(), size_t(encoded.size()) + 1);
    // The flag is set before the handlers are installed, so a signal arriving just after
    // installation already removes the folder.
    removeOnSignal = 1;
    // Value-initialised, so no flags such as SA_RESTART are set. The caught signal is blocked
    // while the handler runs, and the raise() takes effect once it returns.
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    // SIGPIPE is included so that output to a closed pipe also cleans up instead of ending the
    // process silently.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        ::sigaction(sig, &action, nullptr);
}

} // namespace

WorkFolder::WorkFolder(const QString& name, const QString& parent) : dir_(folderTemplate(name, parent)) {
    // If the folder could not be made, nothing else happens: the environment is unchanged and no
    // handler is installed.
    if (!dir_.isValid())
        return;
    const QString home = dir_.filePath(QStringLiteral("home"));
    const QString config = dir_.filePath(QStringLiteral("config"));
    const QString temp = dir_.filePath(QStringLiteral("temp"));
    for (const QString& d : {home, config, temp})
        QDir().mkpath(d);
    // Set in this process's environment so every child started later by runProcess inherits the
    // same three folders.
    qputenv("BREVANT_HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("TMPDIR", QFile::encodeName(temp));
    // Armed last, once the folder and its subfolders exist.
    removeOnInterrupt(dir_.path());
}

WorkFolder::~WorkFolder() {
    // The QTemporaryDir member is destroyed after this body and removes the folder. Clearing the
    // flag first keeps a signal during that removal from starting rm as well.
    removeOnSignal = 0;
}

void WorkFolder::keep() {
    removeOnSignal = 0;
    // Both removal paths are turned off: the signal handler and the one in QTemporaryDir's
    // destructor.
    dir_.setAutoRemove(false);
}

quint64 DataGenerator::next() {
    // One xorshift step with shifts 13, 7 and 17; the state is the output, so the same seed
    // replays the same sequence.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
}

// Takes eight bytes per next() in native byte order, then one low byte per next() for the tail.
// For n = 10 that is one full copy plus two single bytes, three calls in all.
QByteArray DataGenerator::random(qint64 n) {
    QByteArray b(n, Qt::Uninitialized);
    qint64 i = 0;
    for (; i + 8 <= n; i += 8) {
        const quint64 v = next();
        std::memcpy(b.data() + i, &v, 8);
    }
    for (; i < n; ++i)
        b[i] = char(next());
    return b;
}

// Each round appends a word, then a newline (1 in 12) or a space, and in 1 of 5 rounds a number
// from 0 to 99999, using 3 or 4 calls to next(). The text overshoots n and is cut to exactly n; n
// <= 0 gives an empty array.
QByteArray DataGenerator::text(qint64 n) {
    static const char* const words[] = {"backup",   "archive", "folder",  "file",   "the",    "of",
                                        "and",      "report",  "invoice", "2024",   "total",  "sum",
                                        "customer", "order",   "line",    "note",   "alpha",  "bravo",
                                        "delta",    "value",   "index",   "record", "status", "done"};
    QByteArray b;
    b.reserve(n + 32);
    while (b.size() < n) {
        // The modulus must match the word count of the table above.
        b += words[next() % 24];
        b += (next() % 12 == 0) ? '\n' : ' ';
        if (next() % 5 == 0)
            b += QByteArray::number(static_cast<qulonglong>(next() % 100000));
    }
    b.truncate(n);
    return b;
}

// Truncates any existing file. For 2.5 MiB the pieces are 1, 1 and 0.5 MiB, each generated on its
// own, so text breaks mid-word at piece edges. Size 0 leaves an empty file and returns true; a
// short write returns false and leaves the file partial.
bool DataGenerator::writeFile(const QString& path, qint64 size, bool asText) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    constexpr qint64 kPiece = 1 << 20;
    for (qint64 left = size; left > 0; left -= kPiece) {
        const qint64 n = std::min(left, kPiece);
        const QByteArray piece = asText ? text(n) : random(n);
        if (f.write(piece) != n)
            return false;
    }
    return true;
}

Timed runProcess(const QStringList& args, bool oneCpu, const QString& outputFile) {
    // Everything the child needs is made before the fork: after it only exec-safe calls.
    std::vector<QByteArray> bytes;
    // The encoded copies must outlive execvp; argv points into their buffers, and the vector is
    // not touched after it is built.
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (auto& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray output = QFile::encodeName(outputFile);

    // On a failed fork the default Timed is returned: zero times and exit code -1.
    Timed t;
    // Taken before the fork, so the wall time includes fork and exec.
    const double start = now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return t;
    if (pid == 0) {
        // The affinity is set in the child before exec and is inherited by everything it starts; a
        // failure is ignored.
        if (oneCpu) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(0, &set);
            ::sched_setaffinity(0, sizeof(set), &set);
        }
        if (!output.isEmpty()) {
            const int fd = ::open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Exit code 126 marks a failed redirection, kept apart from the 127 of a failed exec.
            if (fd < 0 || ::dup2(fd, 1) < 0)
                ::_exit(126);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    // wait4 reaps the child and fills usage. Its seconds and microseconds are summed separately: 1
    // s + 600000 us user and 0 s + 500000 us system give 1 + 1.1 = 2.1 s.
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    t.seconds = now() - start;
    t.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    t.maxRssKiB = usage.ru_maxrss;
    // A child that ended by a signal reports -1.
    t.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return t;
}

QString shellQuote(const QString& path) {
    // Each ' becomes '\'' (close the quote, an escaped quote, reopen it), so it's becomes
    // 'it'\''s'.
    QString q = path;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Parses a line such as "VmHWM:     12345 kB": after the tag it trims and takes the first field,
// 12345. Without /proc or that line it falls back to getrusage, which the reset below does not
// affect.
long peakRssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool resetPeakRss() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs resets the VmHWM peak; returns false when the file cannot be
    // opened or written.
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

void makePackTree(const QString& dir, int files, qint64 totalMiB, DataGenerator& gen) {
    // With files = 1000 and totalMiB = 64: large = 2, largeSize = 67108864 / 3 / 2 = 11184810, and
    // smallAvg = 44739244 / 998 = 44828.
    const int large = std::max(1, files / 350);
    const qint64 total = totalMiB << 20;
    const qint64 largeSize = total / 3 / large;
    const qint64 smallAvg = std::max<qint64>(2, (total - largeSize * large) / std::max(1, files - large));
    for (int i = 0; i < files; ++i) {
        const QString folder = dir + QStringLiteral("/g%1").arg(i / 100, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        const bool isLarge = i < large;
        // Small sizes run from smallAvg/2 to smallAvg/2 + smallAvg - 1 (22414 to 67241 above), so
        // they average about smallAvg. The floor of 2 on smallAvg keeps the modulus from being
        // zero.
        const qint64 size = isLarge ? largeSize : qint64(smallAvg / 2 + gen.next() % quint64(smallAvg));
        // Odd indices get random bytes, even ones text; this applies to the large files too. The
        // result of writeFile is not checked.
        const bool random = i % 2 == 1;
        gen.writeFile(
            folder + QStringLiteral("/%1%2.%3").arg(isLarge ? "big" : "f").arg(i).arg(random ? "bin" : "txt"),
            size, !random);
    }
}

int usableCpus() {
    // Counts the CPUs in this process's affinity mask. If that call fails it uses the online
    // count, and -1 from sysconf becomes 1.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
}

QString human(double value, const char* unit) {
    // Always two decimals: human(1.234, "s") gives "1.23 s".
    return QString::number(value, 'f', 2) + QLatin1Char(' ') + QLatin1String(unit);
}

QString ratio(double ours, double tool) {
    // A tool time of zero or below gives "-" rather than dividing by it; 0.5 over 2.0 gives
    // "0.25".
    return tool > 0 ? QString::number(ours / tool, 'f', 2) : QStringLiteral("-");
}

Table::Table() : out_(stdout) {}

void Table::header() {
    row(QStringLiteral("measure"), QStringLiteral("ours"), QStringLiteral("tool"), QStringLiteral("ratio"),
        QStringLiteral("target"));
}

void Table::row(const QString& what, const QString& ours, const QString& tool, const QString& ratio,
                const QString& target) {
    // Cells are padded to 34, 24, 32 and 8 characters but never cut, so a longer cell shifts the
    // columns after it.
    out_ << what.leftJustified(34) << ours.leftJustified(24) << tool.leftJustified(32)
         << ratio.leftJustified(8) << target << '\n';
    // Flushing each row shows results while later, longer measurements are still running.
    out_.flush();
}

void Table::line(const QString& text) {
    out_ << text << '\n';
    out_.flush();
}

} // namespace bench
