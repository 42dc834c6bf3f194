#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Our Zip layer: builds a ZIP archive from a list of files, over libzip.
//
// Files are read in pieces and never whole: worker threads (one or more) deflate pieces of
// the files ahead of the writer (raw deflate, one stream per entry, pieces joined at flush
// points) and libzip writes them in order. Memory stays bounded whatever the sizes.
//
// A queued file that is gone or cannot be read when the archive is built is passed over
// and named (leftOut), the others are packed. A file whose size or time differs after its
// last piece from what its first piece saw is read again before any of it is written, up
// to ChangingFiles::kReadTries reads in all, when all its pieces fit in what is deflated
// ahead (aheadBytes) or it is the archive's only file; one that changed at every read (or
// is too large to be read again) is packed as its last read got it and named
// (changedWhileRead).
//
// The archive is built in a private folder beside it and renamed over it when complete,
// so a failed or cancelled build leaves any earlier file as it was. It is always built
// fresh: nothing of an existing archive is kept. The result is made readable by its owner
// only. Entries hold no folder entries; names are relative to the root folder.
class ZipWriter {
public:
    // Result numbers, as the Zip library of the Windows program numbered them.
    enum Result : int {
        Ok = 0,
        Memory = 4,         // out of memory
        Aborted = 9,        // cancelled
        ReadError = 11,     // a file could not be read to its end
        NothingToDo = 12,   // no file to pack
        WriteError = 14,    // the archive could not be written
        CreateError = 15,   // the archive could not be created
        BadParameters = 16, // options not supported, or one name twice
        OpenError = 18,     // a file could not be opened
    };

    struct Options {
        int level = 6;   // deflate level 1..9
        int threads = 0; // compressing threads; 0: the processors this process may run on
        // Entry names are the paths relative to this folder ("/" or "\": the file system's
        // root); paths outside it keep their full path less the leading "/".
        QString rootDirectory = QStringLiteral("/");
        bool junkFolders = false;             // store file names only
        qint64 pieceBytes = 1 << 20;          // input piece one worker deflates at a time
        qint64 aheadBytes = qint64(64) << 20; // deflated data held ahead of the writer
        // Whether the archive is flushed to disk before it takes its name. False for a
        // temporary archive that the next step reads and removes (one that replaces a
        // file is flushed all the same).
        bool flush = true;
        // Called on each compressing worker thread before it reads a piece of a file: it
        // may hold the thread for as long as the work is to wait (a paused run). True stops
        // the build as a cancel request does. Safe to call from several threads at once.
        std::function<bool()> pieceGate;
    };

    explicit ZipWriter(QString archivePath);
    ZipWriter(QString archivePath, Options options);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Queues a file (an absolute path). A path that does not name an existing regular
    // file is passed over with a message and false; the same path twice is kept once.
    bool addFile(const QString& path);
    qsizetype fileCount() const;

    // Called on the thread that runs write(): progress 0..1, also a chance to let events
    // through; a cancel request stops the build (Aborted, nothing written).
    std::function<void(double)> onProgress;
    std::function<bool()> cancelRequested;
    // Messages about files passed over and failures, one line each.
    std::function<void(const QString&)> onMessage;

    // Builds the archive; Ok or another Result, with errorString() saying what failed.
    // NothingToDo also when every queued file was passed over.
    int write();
    QString errorString() const;

    // The queued files the last write() passed over, in the order queued: gone ("not
    // found"), no longer a regular file, or unreadable ("cannot read the file: <reason>").
    struct LeftOut {
        QString path;
        QString why;
    };
    const std::vector<LeftOut>& leftOut() const;
    // The files in the archive of the last write() that were written to at every read:
    // their entries hold what the last read got, which need not be their state at any time.
    const QStringList& changedWhileRead() const;

    // The entry name of a path under the options' root folder.
    static QString entryName(const QString& path, const QString& rootDirectory, bool junkFolders);
    // The number of threads write() deflates on for a threads option.
    static int effectiveThreads(int requested);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
