/*
 * Chooses the files of an incremental backup by comparing their last-write times with an index.
 * IncrementalBackupList scans each folder spec into LocalFileList, reads the previous index into
 * IndexFileList through getRemoteIndex, and builds rows from LocalFileList in order, so a row's
 * position is its LocalFileList index. It then selects files the index lacks or holds with an
 * older date, and records their new dates in IndexFileList. uploadIndex, called after that, writes
 * each entry's new date as a "name",#date# line and copies the index to a folder destination.
 */
#include "engine/search/IndexIncrementalList.h"

#include "engine/search/IncludeMask.h"
#include "platform/ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A line dated on this day is written with its time alone, and a time-only line is read back onto
// it.
const QDate kZeroDate(1899, 12, 30);

// Invalid dates stand for the zero date and come before every other.
bool later(const QDateTime& a, const QDateTime& b) {
    if (!a.isValid())
        return false;
    // A file without a date is never later than anything; a dated file is later than an index
    // entry without one.
    return !b.isValid() || a > b;
}

} // namespace

QString IndexIncrementalList::fileDir(const QString& s) {
    // For example, "/a/b.txt" gives "/a/". A string without "/" gives an empty folder, and
    // FileName then gives the whole string.
    return s.left(s.lastIndexOf(QLatin1Char('/')) + 1);
}

QString IndexIncrementalList::FileName(const QString& s) {
    return s.mid(s.lastIndexOf(QLatin1Char('/')) + 1);
}

QString IndexIncrementalList::fileExt(const QString& s) {
    const QString name = FileName(s);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // For example, "x.TAR.GZ" gives "gz", and a name without a point gives an empty extension.
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

clsFileInfo IndexIncrementalList::TextExtensions;
clsFileInfo IndexIncrementalList::SwappedNames;

int IndexIncrementalList::setTransferType(const QString& FName) {
    int n = 0;
    int type = TextExtensions.Exists(fileExt(FName), n) ? 1 : 2;
    // For example, a name listed in SwappedNames whose extension is not in TextExtensions turns
    // from 2 into 1.
    if (SwappedNames.Exists(FileName(FName), n))
        type = type == 1 ? 2 : 1;
    return type;
}

void IndexIncrementalList::verifyLocalIndex() {
    int j = 0;
    // The count is read again on each pass because removing an entry shrinks the list, and j then
    // already points at the next entry.
    while (j < VerifyFileList.ItemCount()) {
        const QString name = VerifyFileList.Filename(j);
        int n = 0;
        if (LocalFileList.Exists(name, n)) {
            ++j;
            continue;
        }
        const int before = VerifyFileList.ItemCount();
        VerifyFileList.RemoveItem(name);
        if (VerifyFileList.ItemCount() == before)
            ++j; // never stays on an entry it cannot remove
    }
}

QString IndexIncrementalList::addSlash(const QString& s, const QString& sl) {
    return s.endsWith(sl) ? s : s + sl;
}

QString IndexIncrementalList::indexLine(const QString& name, const QDateTime& date) {
    QString text;
    // An invalid date is written as "00:00:00", and a date on kZeroDate as its time alone. A
    // midnight time is written as the date alone; any other as date and time.
    if (!date.isValid() || date.date() == kZeroDate)
        text = (date.isValid() ? date.time() : QTime(0, 0)).toString(QStringLiteral("HH:mm:ss"));
    else if (date.time() == QTime(0, 0))
        text = date.date().toString(QStringLiteral("yyyy-MM-dd"));
    else
        text = date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QLatin1Char('"') + name + QStringLiteral("\",#") + text + QLatin1Char('#');
}

bool IndexIncrementalList::parseIndexLine(const QString& line, QString& name, QDateTime& date) {
    // The last `",#` is taken as the separator, so a name that itself contains `",#` still parses.
    // sep < 1 rejects a line without one.
    const qsizetype sep = line.lastIndexOf(QStringLiteral("\",#"));
    if (!line.startsWith(QLatin1Char('"')) || sep < 1 || !line.endsWith(QLatin1Char('#')))
        return false;
    name = line.mid(1, sep - 1);
    const QString text = line.mid(sep + 3, line.size() - sep - 4);
    // The full form is tried first, then the date alone. A bare "00:00:00" is read back as an
    // invalid date, as indexLine writes one, and any other time lands on kZeroDate.
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}) {
        date = QDateTime::fromString(text, QLatin1String(format));
        if (date.isValid())
            return true;
    }
    const QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    date = t.isValid() && t != QTime(0, 0) ? QDateTime(kZeroDate, t) : QDateTime();
    return t.isValid();
}

void IndexIncrementalList::getLocalFiles(const QString& spec) {
    const IncludeMask mask(spec);
    const QFileInfoList entries =
        QDir(ScanFolder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        // The index file itself is skipped so that it is neither listed nor backed up.
        if (!mask.matches(e.fileName()) || e.fileName() == indexFileName())
            continue;
        QString path = ScanFolder + e.fileName();
        if (e.isDir() && !e.isSymLink())
            path += QStringLiteral("/*.*");
        // The last-write time goes in as the old date, and the new date is left empty.
        LocalFileList.additem(path, e.lastModified(), QDateTime());
    }
}

void IndexIncrementalList::selectAllFiles() {
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].selected = true;
        const int j = static_cast<int>(i);
        // rows was built from LocalFileList in order, so row i and LocalFileList entry i are the
        // same file.
        IndexFileList.additem(LocalFileList.Filename(j), QDateTime(), LocalFileList.OldDate(j));
    }
}

bool IndexIncrementalList::getRemoteIndex() {
    IndexFilePath = indexFileName();
    // When the set is not incremental, nothing is read and the answer is false, so every file is
    // selected.
    if (!Incremental)
        return false;
    QString readFrom;
    // A folder destination reads its index in place. Otherwise the copy in tempFolder is read,
    // while IndexFilePath names the index in the FTP folder.
    if (Destination == 0) {
        IndexFilePath = LocalFolder + QLatin1Char('/') + indexFileName();
        readFrom = IndexFilePath;
    } else {
        IndexFilePath = FTPFolder + QLatin1Char('/') + indexFileName();
        readFrom = tempFolder + QLatin1Char('/') + indexFileName();
    }
    QFile f(readFrom);
    if (f.open(QIODevice::ReadOnly)) {
        while (!f.atEnd()) {
            QString name;
            QDateTime date;
            // Lines that do not parse are skipped. Each entry gets the recorded date as both its
            // old and its new date.
            if (parseIndexLine(QString::fromUtf8(f.readLine()).trimmed(), name, date))
                IndexFileList.additem(name, date, date);
        }
    }
    // A missing, unreadable or empty index gives false, and then every file is selected.
    return IndexFileList.ItemCount() > 0;
}

void IndexIncrementalList::IncrementalBackupList(const QString& localFileSpec) {
    for (const QString& line : localFileSpec.split(QStringLiteral("\r\n"))) {
        if (line.trimmed().isEmpty())
            continue;
        ScanFolder = addSlash(fileDir(line), QStringLiteral("/"));
        getLocalFiles(FileName(line));
    }
    rows.clear();
    for (int i = 0; i < LocalFileList.ItemCount(); ++i)
        rows.push_back({LocalFileList.Filename(i), false});
    if (!getRemoteIndex())
        selectAllFiles();
    for (Row& row : rows) {
        int local = 0;
        int listed = 0;
        LocalFileList.Exists(row.name, local);
        if (IndexFileList.Exists(row.name, listed)) {
            // A newer local file is selected, and its time becomes the entry's new date, which
            // uploadIndex writes.
            if (later(LocalFileList.OldDate(local), IndexFileList.OldDate(listed))) {
                row.selected = true;
                IndexFileList.setNewDate(listed, LocalFileList.OldDate(local));
            }
        } else {
            row.selected = true;
            // A file the index does not hold is selected and added, with its local time as its new
            // date.
            IndexFileList.additem(row.name, QDateTime(), LocalFileList.OldDate(local));
        }
    }
}

bool IndexIncrementalList::uploadIndex() {
    error_.clear();
    const QString temp = tempFolder + QLatin1Char('/') + indexFileName();
    {
        QByteArray text;
        for (int i = 0; i < IndexFileList.ItemCount(); ++i)
            text += (indexLine(IndexFileList.Filename(i), IndexFileList.NewDate(i)) + QStringLiteral("\r\n"))
                        .toUtf8();
        ReplacingFile out(temp);
        if (!out.open() || !out.write(text.constData(), text.size()) || !out.commit(0600, QDateTime())) {
            error_ = out.errorString();
            return false;
        }
    }
    bool ok = true;
    if (Incremental && Destination == 0) {
        // The index at the destination is replaced whole or not at all.
        ok = FileReplace::copyFile(temp, IndexFilePath, &error_);
    }
    // The temporary file is removed in every case. For a destination other than a folder, it is
    // not copied here.
    QFile::remove(temp);
    return ok;
}
