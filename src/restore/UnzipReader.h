#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

struct zip;
typedef struct zip zip_t;

// Our UnZip layer: lists and extracts the entries of a ZIP archive, over libzip.
//
// The archive is read in pieces, never whole. Entries are unpacked side by side on the
// processors this process may use, each worker with its own reader of the archive; what
// each entry did (its failures, its messages, the file it wrote) is reported in the
// archive's order, as one reader after the other would report it. Extraction never writes outside its target
// folder: an archive that holds an absolute entry, an entry with a ".." part or a symbolic
// link is refused whole before anything is written, and no entry is written through a
// symbolic link that stands on its way below the target folder. Every file goes to a
// temporary file in its folder and is renamed over its target once complete and checked,
// so a truncated or damaged archive leaves existing files as they were. Entries that need
// a password are not extracted (there is no password support).
class UnzipReader {
public:
    // Result numbers, as the UnZip library of the Windows program numbered them.
    enum Result : int {
        Ok = 0,
        Warning = 1,    // some entries were passed over
        Error = 2,      // an entry could not be read (damaged data, checksum)
        BadArchive = 3, // the archive is inconsistent, or was refused as unsafe
        Memory = 4,     // out of memory
        NotZip = 9,     // no archive, not a ZIP archive, or truncated
        BadParameters = 10,
        NoMatch = 11,   // a name asked for is not in the archive
        DiskError = 50, // a file could not be written
        UnexpectedEnd = 51,
        Cancelled = 80,
        Unsupported = 81, // compression method not supported
        NeedsPassword = 82,
    };

    // Answers of the overwrite query, as the UnZip library numbered them.
    enum Overwrite : int { ReplaceNo = 100, ReplaceYes = 102, ReplaceAll = 103, ReplaceNone = 104 };

    struct Entry {
        qint64 index = -1;
        QString name; // as stored, folders separated by "/"; folders end with "/"
        bool directory = false;
        bool symlink = false;
        bool encrypted = false;
        qint64 size = 0;           // unpacked
        qint64 compressedSize = 0; // packed
        quint32 crc = 0;
        QDateTime modified; // in UTC
        int method = 0;     // ZIP compression method number
        int unixMode = -1;  // access bits stored by a Unix packer; -1 when none
        QString methodName() const;
        // Percent saved by packing, 0..100.
        int compressionFactor() const;
    };

    struct Options {
        QString targetFolder;           // must exist or be creatable; "" lists/tests only
        bool useFolderNames = true;     // keep the entries' folders below the target
        bool overwriteExisting = false; // replace existing files without asking
        bool promptToOverwrite = false; // ask askOverwrite for existing files
        bool onlyNewer = false;         // only entries newer than the file on disk
        bool spaceToUnderscore = false; // blanks in names become "_"
        bool testOnly = false;          // read and check every entry, write nothing
        bool ignoreCase = false;        // include and exclude names match without case
        QStringList include;            // entry names; empty: every entry
        QStringList exclude;
        // A further choice of entries, asked once per entry on the calling thread before
        // anything is written; none: every entry that include and exclude let through.
        std::function<bool(const Entry&)> filter;
        // Entries unpacked at once: 0 takes one per processor this process may use.
        int threads = 0;
        // Polled before each entry by the workers: once true, no further entry is begun and
        // the extraction ends as Cancelled.
        const std::atomic<bool>* cancel = nullptr;
        // False: the files written are flushed to disk neither each nor at the end (files
        // that their caller moves on and flushes where they end up).
        bool flushWritten = true;
    };

    // The queries and notices of an extraction. askOverwrite, onMessage and keepAlive are
    // called on the thread that runs extract(); cancelEntry on the worker that is about to
    // begin the entry, one call at a time.
    // askOverwrite: a file exists at path; answers an Overwrite value (none: ReplaceNo).
    // Every query is asked before the first file is written.
    std::function<int(const QString& path)> askOverwrite;
    // Before each entry: answers true to stop the extraction (Cancelled).
    std::function<bool(const QString& entryName)> cancelEntry;
    // One line of what the extraction does ("  inflating: docs/a.txt", failures), in the
    // archive's order.
    std::function<void(const QString& message)> onMessage;
    // While the workers unpack (about every 20 ms), or between pieces of data when there is
    // one worker: a chance to let events through.
    std::function<void()> keepAlive;
    // Asked before each entry and between pieces of data, on any worker (so it must be safe
    // to call from any thread): true stops the extraction at once (Cancelled); the files
    // being written are left out.
    std::function<bool()> stopRequested;

    explicit UnzipReader(QString archivePath);

    // Fills entries with every entry of the archive, in the archive's order.
    int list(QList<Entry>& entries);
    // Extracts the selected entries; Ok, or the most serious Result met. Entries that
    // fail are passed over and the others still extracted, unless the archive itself is
    // unreadable or was refused. Every file is on disk before extract() returns: a few
    // are flushed each on its own; of many, the new ones are flushed together by one flush
    // of the target's file system at the end (a file that replaces an existing one is
    // always flushed before it takes its place).
    int extract(const Options& options);

    // What went wrong in the last call, one line per failure; empty after Ok.
    QString errorString() const { return errors_.join(QLatin1Char('\n')); }
    QStringList errors() const { return errors_; }
    // The files the last extraction wrote.
    QStringList written() const { return written_; }

    // Why an entry name may not be extracted ("" when it may).
    static QString unsafeNameReason(const QString& name);
    // The version of the ZIP library underneath ("1.7.3").
    static QString libraryVersion();

private:
    struct Archive;
    struct Plan;
    struct Job;
    struct Outcome;
    void runJobs(Plan& plan, const Options& o, zip_t* opened, int& result);
    void report(Outcome& outcome, int& result);
    void addError(int& result, int code, const QString& text);
    void message(const QString& text) const;

    QString path_;
    QStringList errors_;
    QStringList written_;
};
