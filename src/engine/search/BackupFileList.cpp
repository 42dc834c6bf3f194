/*
 * Reads and writes the run's file lists. Reader sorts each line into blank, folder or file, and
 * keeps the last folder line so that a "[DIR]" entry resolves against it. Writer gathers CR LF
 * lines and writes them out as UTF-8 in pieces into a ReplacingFile, which takes the target's name
 * only on a successful close. writeUnion reads both of its lists in full before it writes.
 * writeWithout streams a single list straight into its writer.
 */
#include "engine/search/BackupFileList.h"

#include "platform/ReplacingFile.h"
#include "platform/TextCodec.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

namespace BackupFileList {

namespace {
// Once the pending text reaches this many characters (65536), writeLine hands it to the file.
constexpr qsizetype kFlushAt = 1 << 16;
}

bool isFolderLine(const QString& line) {
    // A bare "DIR=" is not a folder line, so it is read as a file entry.
    return line.size() > 4 && line.startsWith(kFolderTag);
}

bool isBlankLine(const QString& line) {
    return line.isEmpty() || line == QLatin1String(" ");
}

QString resolve(const QString& line, const QString& folder) {
    if (line.startsWith(kDirTag, Qt::CaseInsensitive))
        return folder + line.mid(kDirTag.size());
    return line;
}

QString entryLine(const QString& path, const QString& folder) {
    // An empty folder never abbreviates a path. Path "/a/x" under "/a" gives "[DIR]/x", which
    // resolve turns back into "/a/x".
    if (!folder.isEmpty() && path.startsWith(folder))
        return kDirTag + path.mid(folder.size());
    return path;
}

QString parentFolder(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // No slash, or only a leading one as in "/x", gives "/"; "/a/x" gives "/a".
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}

Reader::Reader(const QString& path) : file_(path) {
    // Only a file that exists but will not open is a failure. A missing file stays closed, so next
    // returns false at once.
    if (!file_.open(QIODevice::ReadOnly) && file_.exists())
        failed_ = true;
}

bool Reader::nextText(QString& text) {
    if (!file_.isOpen() || file_.atEnd())
        return false;
    QByteArray bytes = file_.readLine();
    // An empty read before the end is a read error, because a blank line still yields its line
    // ending.
    if (bytes.isEmpty() && !file_.atEnd()) {
        failed_ = true;
        return false;
    }
    // Both CR LF and a bare LF ending come off.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    text = TextCodec::decode(bytes);
    return true;
}

bool Reader::next(Line& line) {
    if (!nextText(line.text))
        return false;
    if (isBlankLine(line.text)) {
        line.kind = Kind::Blank;
        line.path.clear();
    } else if (isFolderLine(line.text)) {
        line.kind = Kind::Folder;
        // The folder holds until the next folder line. Before any folder line, "[DIR]x" resolves
        // to "x".
        folder_ = line.text.mid(kFolderTag.size());
        line.path = folder_;
    } else {
        line.kind = Kind::File;
        line.path = resolve(line.text, folder_);
    }
    return true;
}

Writer::Writer() = default;

Writer::~Writer() {
    discard();
}

bool Writer::open(const QString& path) {
    // Reopening drops an unfinished list without committing it.
    discard();
    ok_ = true;
    error_.clear();
    buffer_.clear();
    file_ = std::make_unique<ReplacingFile>(path);
    // A list that replaces an earlier one is flushed to disk before it takes its name; a
    // new one is a work file of this run only, unless it is to be a record.
    file_->setFlushNewFiles(flushNew_);
    if (!file_->open()) {
        ok_ = false;
        error_ = file_->errorString();
        file_.reset();
        return false;
    }
    return true;
}

void Writer::writeLine(const QString& line) {
    if (!file_)
        return;
    buffer_ += line;
    buffer_ += QLatin1String("\r\n");
    if (buffer_.size() >= kFlushAt)
        flush();
}

bool Writer::flush() {
    if (!file_ || buffer_.isEmpty())
        return ok_;
    const QByteArray bytes = buffer_.toUtf8();
    buffer_.clear();
    // After a failed write, later flushes drop their text and keep returning false.
    if (ok_ && !file_->write(bytes.constData(), bytes.size())) {
        ok_ = false;
        error_ = file_->errorString();
    }
    return ok_;
}

bool Writer::close() {
    if (!file_)
        return ok_;
    flush();
    // Only a list whose every write succeeded is committed to its name.
    if (ok_ && !file_->commit(0600, QDateTime())) {
        ok_ = false;
        error_ = file_->errorString();
    }
    file_.reset(); // a list that failed goes with its temporary file
    return ok_;
}

void Writer::discard() {
    buffer_.clear();
    file_.reset();
}

bool writeUnion(const QString& held, const QString& added, const QString& target, QString* error) {
    QStringList paths;
    QSet<QString> named;
    // held comes first, so its order is kept. A path is kept once, even when both lists, or one
    // list twice, name it.
    for (const QString& list : {held, added}) {
        Reader reader(list);
        Reader::Line line;
        while (reader.next(line)) {
            if (line.kind == Reader::Kind::File && !named.contains(line.path)) {
                named.insert(line.path);
                paths << line.path;
            }
        }
        // Both lists are read completely before target is opened, which is why target may be held
        // itself.
        if (reader.failed()) {
            if (error)
                *error = QStringLiteral("Could not read ") + list;
            return false;
        }
    }
    Writer writer;
    if (!writer.open(target)) {
        if (error)
            *error = writer.errorString();
        return false;
    }
    QString folder;
    for (const QString& path : paths) {
        const QString parent = parentFolder(path);
        // folder starts null, so the first path always gets a folder line. A parent that comes
        // back after another one gets a second folder line.
        if (folder.isNull() || parent != folder) {
            writer.writeFolder(parent);
            folder = parent;
        }
        writer.writeLine(entryLine(path, parent));
    }
    if (!writer.close()) {
        if (error)
            *error = writer.errorString();
        return false;
    }
    return true;
}

bool writeWithout(const QString& list, const QStringList& leaveOut, const QString& target, QString* error) {
    const QSet<QString> out(leaveOut.cbegin(), leaveOut.cend());
    Reader reader(list);
    Writer writer;
    if (!writer.open(target)) {
        if (error)
            *error = writer.errorString();
        return false;
    }
    Reader::Line line;
    while (reader.next(line)) {
        // leaveOut is matched against resolved paths, not the raw line text.
        if (line.kind == Reader::Kind::File && out.contains(line.path))
            continue;
        // Lines are copied verbatim, so "[DIR]" entries stay valid under their original folder
        // lines.
        if (line.kind != Reader::Kind::Blank)
            writer.writeLine(line.text);
    }
    if (reader.failed()) {
        // A read failure drops the partial list, and target stays as it was.
        writer.discard();
        if (error)
            *error = QStringLiteral("Could not read ") + list;
        return false;
    }
    if (!writer.close()) {
        if (error)
            *error = writer.errorString();
        return false;
    }
    return true;
}

} // namespace BackupFileList
