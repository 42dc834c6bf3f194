/*
 * Holds directory entries in a vector, in the order they were added. Add splits an attribute word
 * into flags and rejects a name already present. Item finds an entry by 1-based position or by
 * exact file name with a linear scan.
 */
#include "core/cDirList.h"

#include "core/VbError.h"

#include <algorithm>

namespace {
VbError invalidCall() {
    return VbError(5, QStringLiteral("Invalid procedure call or argument"));
}
} // namespace

void cDirList::Add(qint32 lAttrib, double dtCreationTime, double dtLastAccessTime, double dtLastWriteTime,
                   qint32 lFileSize, const QString& sFileName) {
    // The duplicate check compares with case, so "A.txt" and "a.txt" are both accepted. It runs
    // before anything is built, so a rejected Add leaves the list unchanged.
    const bool taken = std::any_of(items_.begin(), items_.end(), [&](const cDirItem& i) {
        return i.Filename.compare(sFileName, Qt::CaseSensitive) == 0;
    });
    if (taken)
        throw VbError(457,
                      QStringLiteral("This key is already associated with an element of this collection"));
    cDirItem item;
    // Each flag is one bit of lAttrib. For example, lAttrib 17 (16 + 1) sets Directory and
    // ReadOnly.
    item.ReadOnly = lAttrib & 1;
    item.Hidden = lAttrib & 2;
    item.System = lAttrib & 4;
    item.Directory = lAttrib & 16;
    item.Archive = lAttrib & 32;
    item.Normal = lAttrib & 128;
    item.Temporary = lAttrib & 256;
    item.Compressed = lAttrib & 2048;
    item.Offline = lAttrib & 4096;
    item.CreationTime = dtCreationTime;
    item.LastAccessTime = dtLastAccessTime;
    item.LastWriteTime = dtLastWriteTime;
    item.FileSize = lFileSize;
    item.Filename = sFileName;
    items_.push_back(std::move(item));
}

void cDirList::Clear() {
    items_.clear();
}

const cDirItem& cDirList::Item(const QVariant& index) const {
    // Only a QString is taken as a name, even a text like "2". Any other type goes through
    // toLongLong, so position 1 returns items_[0], and 0 or Count()+1 raises error 5.
    if (index.metaType().id() == QMetaType::QString) {
        const QString name = index.toString();
        for (const cDirItem& i : items_)
            if (i.Filename.compare(name, Qt::CaseSensitive) == 0)
                return i;
        throw invalidCall();
    }
    bool ok = false;
    const qlonglong position = index.toLongLong(&ok);
    if (!ok || position < 1 || position > static_cast<qlonglong>(items_.size()))
        throw invalidCall();
    return items_[static_cast<size_t>(position - 1)];
}
