/*
 * Collects an archive's paths after a placeholder in slot 0 and hands them, with the options, to
 * BuildZipArchive. BuildZipArchive queues each path on a ZipWriter, then writes the archive. Each
 * MakeZipFile empties the result lists and the build refills them through out-parameters. Every
 * build's messages go to the shared ZipMessageBuffer, which GetLastMessage reads.
 */
#include "engine/run/clsZipFiles.h"

#include "core/Globals.h"

#include <algorithm>
#include <exception>

const QString clsZipFiles::kPlaceholder = QStringLiteral("querty");
const QString clsZipFiles::kLimitText = QStringLiteral("(The limit for zip files is 7000 compressed files)");

namespace {

// Runs once at static initialisation, so a process-state reset also empties the last build's
// messages.
const bool kResetRegistered = [] {
    RegisterProcessStateReset([] { modZip::ZipMessageBuffer.clear(); });
    return true;
}();
} // namespace

clsZipFiles::clsZipFiles() : names_{kPlaceholder} {}

// listed_ answers membership while names_ keeps archive order; the placeholder name is ignored so
// it stays only in slot 0.
void clsZipFiles::AddFile(const QString& sFileName) {
    if (sFileName == kPlaceholder || listed_.contains(sFileName))
        return;
    listed_.insert(sFileName);
    names_.append(sFileName);
}

// QSet::remove returns false for an unlisted path, so names_ is searched only for a path known to
// be there.
void clsZipFiles::RemoveFile(const QString& sFileName) {
    if (!listed_.remove(sFileName))
        return;
    names_.removeOne(sFileName);
}

QString clsZipFiles::GetLastMessage() const {
    return modZip::ZipMessageBuffer;
}

qint32 clsZipFiles::MakeZipFile() {
    lastError_.clear();
    leftOut_.clear();
    leftOutPaths_.clear();
    changed_.clear();
    overLimit_ = false;
    // A failure of the archive's own: its build fails, the run's Cancel stays the user's.
    if (names_.size() > kMaxFiles + 1) {
        // names_ counts the placeholder too: 7000 paths give size 7001 and pass, while 7001 paths
        // give 7002 and are refused before any build.
        overLimit_ = true;
        lastError_ = kLimitText;
        return ZipWriter::BadParameters;
    }
    try {
        // RecurseFolders true passes recurse 1, which BuildZipArchive refuses with BadParameters;
        // encrypt and system always go as 0.
        return modZip::BuildZipArchive(static_cast<qint32>(names_.size()), ZipFileName, names_, 0,
                                       RecurseFolders ? 1 : 0, UpdatingZip ? 1 : 0, 0, RootDirectory, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, writerOptions, runBuild, onProgress,
                                       &lastError_, cancelRequested, &leftOut_, &leftOutPaths_, &changed_);
    } catch (const std::exception& e) {
        // Any std::exception from the build becomes the Memory result, with the exception's text
        // as LastError.
        lastError_ = QString::fromLocal8Bit(e.what());
        return ZipWriter::Memory;
    }
}

namespace modZip {

QString ZipMessageBuffer;

qint32 BuildZipArchive(qint32 count, const QString& zipName, const QStringList& names, qint32 junkFolders,
                       qint32 recurse, qint32 update, qint32 freshen, const QString& rootDir, qint32 encrypt,
                       qint32 system, qint32 noDirEntries, qint32 verbose, qint32 quiet, qint32 crlfToLf,
                       qint32 lfToCrlf, qint32 grow, qint32 force, qint32 move, qint32 deleteEntries,
                       const ZipWriter::Options& writerOptions,
                       const std::function<void(const std::function<void()>&)>& runBuild,
                       const std::function<void(double)>& onProgress, QString* error,
                       const std::function<bool()>& cancelRequested, QStringList* leftOut,
                       QStringList* leftOutPaths, QStringList* changed) {
    (void)noDirEntries; // no folder entries are ever written
    (void)verbose;
    (void)quiet;
    (void)force;
    // Cleared first and set again by finish on every return, so no earlier build's messages
    // remain.
    ZipMessageBuffer.clear();
    QStringList messages;
    auto note = [&messages](const QString& text) { messages << QStringLiteral("zip warning: ") + text; };
    auto finish = [&](qint32 result) {
        ZipMessageBuffer = messages.join(QLatin1Char('\n'));
        return result;
    };
    // Any of these options ends the build before a writer exists: one warning line and
    // BadParameters.
    if (recurse || update || freshen || encrypt || system || crlfToLf || lfToCrlf || grow || move ||
        deleteEntries) {
        note(QStringLiteral("option not supported"));
        return finish(ZipWriter::BadParameters);
    }

    ZipWriter::Options options = writerOptions;
    options.rootDirectory = rootDir;
    options.junkFolders = junkFolders != 0;
    ZipWriter writer(zipName, options);
    QString said; // what the Zip layer said of the name it was last given
    // While paths are queued, the latest message is kept in said, telling a missing path from one
    // that is no regular file.
    writer.onMessage = [&](const QString& text) {
        note(text);
        said = text;
    };
    // The loop starts at 1 so the placeholder never reaches the writer; with count 3 and four
    // names, only names 1 and 2 are queued.
    const qsizetype last = std::min<qsizetype>(count, names.size());
    for (qsizetype i = 1; i < last; ++i) { // slot 0 is the placeholder
        said.clear();
        if (!writer.addFile(names.at(i))) {
            if (leftOut)
                *leftOut << names.at(i) + (said.startsWith(QLatin1String("name not matched"))
                                               ? QStringLiteral(": not found")
                                               : QStringLiteral(": not a regular file"));
            if (leftOutPaths)
                *leftOutPaths << names.at(i);
        }
    }

    int result = ZipWriter::Ok;
    QStringList buildMessages;
    // Build messages are gathered apart from the queueing ones: if none came, errorString is added
    // as the warning at the end.
    writer.onMessage = [&buildMessages](const QString& text) { buildMessages << text; };
    writer.onProgress = onProgress;
    writer.cancelRequested = cancelRequested;
    const auto build = [&] { result = writer.write(); };
    if (runBuild)
        runBuild(build);
    else
        build();
    for (const QString& m : buildMessages)
        note(m);
    for (const ZipWriter::LeftOut& left : writer.leftOut()) {
        if (leftOut)
            *leftOut << left.path + QStringLiteral(": ") + left.why;
        if (leftOutPaths)
            *leftOutPaths << left.path;
    }
    if (changed)
        *changed = writer.changedWhileRead();
    if (result != ZipWriter::Ok && buildMessages.isEmpty())
        note(writer.errorString());
    if (result != ZipWriter::Ok && error)
        *error = writer.errorString();
    return finish(result);
}

} // namespace modZip
