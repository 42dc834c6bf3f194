/*
 * Connects a cUnzip object to UnzipReader. VBUnzip checks the include and exclude counts and
 * refuses line-end conversion. It then lists the archive, handing each entry to the object split
 * into folder and name, or extracts it with the options copied into the reader's own option set.
 * Lambdas that capture the object by reference route the reader's messages, overwrite questions
 * and per-entry cancel checks back through the object's Raise methods. Errors raised here name as
 * their source the running program's base name followed by ".VBUnzip".
 */
#include "restore/mUnzip.h"

#include "core/VbError.h"
#include "platform/TextCodec.h"
#include "restore/UnzipReader.h"
#include "restore/cUnzip.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Uses the executable's base name only when an application object exists; with none, or with an
// empty name, a fixed fallback name is used.
QString bindingSource() {
    QString name;
    if (QCoreApplication::instance())
        name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("brevant-backup");
    return name + QStringLiteral(".VBUnzip");
}

// The first `count` names of a list, refusing more than the list's slots hold.
QStringList takeNames(qint32 count, const QStringList& names) {
    // A zero or negative count gives an empty list, whatever the list holds.
    if (count <= 0)
        return {};
    // Example: a count of 1024 fails here even with 2000 names, since at most kNameSlots - 1
    // (1023) are taken; a count of 3 with 2 names fails too.
    if (count > mUnzip::kNameSlots - 1 || count > names.size())
        throw VbError(9, QStringLiteral("Subscript out of range"), bindingSource());
    return names.mid(0, count);
}

} // namespace

namespace mUnzip {

void SplitEntryPath(QString& name, QString& folder) {
    // The name is cut before the search, so a "/" after a NUL never splits it.
    const qsizetype nul = name.indexOf(QChar(0));
    if (nul >= 0)
        name.truncate(nul);
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    folder = name.left(slash);
    name = name.mid(slash + 1);
}

qint32 VBUnzip(cUnzip& unzipObject, UnzipOptions& options, qint32 includeCount,
               const QStringList& includeNames, qint32 excludeCount, const QStringList& excludeNames) {
    // Both counts are checked before any option, so a count error is raised before the conversion
    // error.
    const QStringList include = takeNames(includeCount, includeNames);
    const QStringList exclude = takeNames(excludeCount, excludeNames);
    if (options.ConvertCRToCRLF != 0)
        throw VbError(5, QStringLiteral("Line-end conversion is not offered"), bindingSource());

    UnzipReader reader(options.ZipFile);
    reader.onMessage = [&unzipObject](const QString& text) {
        // Messages of one byte or of 1024 bytes and more are dropped.
        const qsizetype bytes = TextCodec::passwordBytes(text).size();
        if (bytes > 1 && bytes < 1024)
            unzipObject.RaiseProgress(1, text);
    };

    // The listing returns before the overwrite and cancel callbacks are set, so a listing never
    // raises those events.
    if (options.ListOnly != 0) {
        QList<UnzipReader::Entry> entries;
        const qint32 result = reader.list(entries);
        for (const UnzipReader::Entry& e : entries) {
            QString name = e.name;
            QString folder;
            SplitEntryPath(name, folder);
            // Times are converted to local time and their seconds set to 0; an invalid time is
            // passed on as it is.
            QDateTime date = e.modified.toLocalTime();
            if (date.isValid())
                date.setTime(QTime(date.time().hour(), date.time().minute(), 0));
            unzipObject.AddDirectoryEntry(name, folder, date, e.size, e.compressedSize, e.crc, e.encrypted,
                                          e.compressionFactor(), e.methodName());
        }
        unzipObject.setLastErrors(reader.errorString());
        return result;
    }

    reader.askOverwrite = [&unzipObject](const QString& path) {
        // Stays ReplaceNo unless a handler of the prompt changes it.
        qint32 response = UnzipReader::ReplaceNo;
        unzipObject.RaiseOverwritePrompt(path, response);
        return int(response);
    };
    reader.cancelEntry = [&unzipObject](const QString& entryName) {
        return unzipObject.RaiseCancel(entryName);
    };
    // Only a set KeepAlive replaces the reader's own.
    if (unzipObject.KeepAlive)
        reader.keepAlive = unzipObject.KeepAlive;
    reader.stopRequested = unzipObject.StopRequested;

    UnzipReader::Options o;
    o.targetFolder = options.UnzipFolder;
    o.useFolderNames = options.UseFolderNames != 0;
    o.overwriteExisting = options.OverwriteExisting != 0;
    o.promptToOverwrite = options.PromptToOverwrite != 0;
    o.onlyNewer = options.ExtractOnlyNewer != 0;
    o.spaceToUnderscore = options.SpaceToUnderScore != 0;
    o.testOnly = options.TestZip != 0;
    o.ignoreCase = options.CaseSensitiveFileNames != 0;
    o.include = include;
    o.exclude = exclude;
    o.flushWritten = unzipObject.FlushWritten;
    const qint32 result = reader.extract(o);
    // The reader's error text is stored after every extraction, also a successful one.
    unzipObject.setLastErrors(reader.errorString());
    return result;
}

} // namespace mUnzip
