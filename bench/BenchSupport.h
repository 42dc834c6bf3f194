#pragma once
// What the benchmarks share: their own work folder, generated data, timed runs of the
// standard tools, peak memory, and the printed table.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

namespace bench {

// Seconds on a steady clock.
double now();

// The best (smallest) of a few timings.
double best(int rounds, const std::function<double()>& once);

// The command line: "--name value" options and "--name" flags, each checked against the
// names the program knows; anything else is an error, so that a typing slip never starts
// a run on the defaults.
class Args {
public:
    Args(const QStringList& arguments, const QStringList& valueOptions, const QStringList& flags);
    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QString text(const QString& name, const QString& fallback = {}) const;
    qint64 number(const QString& name, qint64 fallback) const;
    bool flag(const QString& name) const;

private:
    QStringList values_;
    QStringList flags_;
    QString error_;
};

// The benchmark's own folder, made fresh below parent (the system's temporary folder when
// empty) as "brevant-bench-<name>-XXXXXX", and removed with everything in it when the
// object goes. The program folder (BREVANT_HOME) and the settings folder
// (XDG_CONFIG_HOME) of this process and its children are pointed inside it, so nothing
// the engine writes lands anywhere else. keep() leaves the folder in place at the end.
// An interrupt, a termination or a closed output (SIGINT, SIGTERM, SIGHUP, SIGPIPE) also
// removes it before the process ends by that signal. One work folder per process.
class WorkFolder {
public:
    WorkFolder(const QString& name, const QString& parent);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    void keep();

private:
    QTemporaryDir dir_;
};

// Reproducible file contents: the same seed gives the same bytes on every run.
class DataGenerator {
public:
    explicit DataGenerator(quint64 seed = 0x9E3779B97F4A7C15ull) : state_(seed) {}
    quint64 next();
    // Bytes that do not compress.
    QByteArray random(qint64 n);
    // Word-like text that deflates to about a third.
    QByteArray text(qint64 n);
    // Writes a file of size bytes in pieces of at most 1 MiB (memory stays flat).
    bool writeFile(const QString& path, qint64 size, bool asText);

private:
    quint64 state_;
};

// The tree an archive is packed from: `files` files in folders of 100 ("g000", "g001",
// ...), about totalMiB in all; a few large files carry a third of the data, the rest are
// small, half text, half random.
void makePackTree(const QString& dir, int files, qint64 totalMiB, DataGenerator& gen);

// What a child process took.
struct Timed {
    double seconds = 0;
    double cpuSeconds = 0; // user plus system time of the child and its children
    long maxRssKiB = 0;
    int exitCode = -1;
};

// The text of a timing, or FAILED when the program failed: its timing means nothing then.
inline QString failedOr(const Timed& t, const QString& text) {
    return t.exitCode == 0 ? text : QStringLiteral("FAILED (%1)").arg(t.exitCode);
}

// Runs a program (args[0] found on PATH) and waits for it, measuring its wall time and
// peak memory. oneCpu pins it (and its children) to the first processor; outputFile, when
// given, receives its standard output.
Timed runProcess(const QStringList& args, bool oneCpu = false, const QString& outputFile = {});

// A shell command line with the path quoted for sh.
QString shellQuote(const QString& path);

// This process's peak resident memory in KiB (VmHWM), and a reset of that peak so the
// next reading covers only what follows (false where the system does not allow it).
long peakRssKiB();
bool resetPeakRss();

// Number of processors this process may use.
int usableCpus();

// "1.23 s", "45.60 MiB".
QString human(double value, const char* unit);
// Our time over the tool's: below 1.00 ours is faster.
QString ratio(double ours, double tool);

// The printed table: measure, ours, tool, ratio, target.
class Table {
public:
    Table();
    void header();
    void row(const QString& what, const QString& ours, const QString& tool, const QString& ratio,
             const QString& target);
    void line(const QString& text);

private:
    QTextStream out_;
};

} // namespace bench
