#pragma once
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// One directory entry of a cDirList: plain values, attribute bits split into flags.
struct cDirItem {
    bool ReadOnly = false;
    bool Hidden = false;
    bool System = false;
    bool Directory = false;
    bool Archive = false;
    bool Normal = false;
    bool Temporary = false;
    bool Compressed = false;
    bool Offline = false;
    double CreationTime = 0; // date numbers
    double LastAccessTime = 0;
    double LastWriteTime = 0;
    qint32 FileSize = 0;
    QString Filename;
};

// A list of directory entries keyed by file name. Keys are compared with case: file names
// that differ only in case are different files here.
class cDirList {
public:
    // Adds an entry; a name already present raises error 457.
    void Add(qint32 lAttrib, double dtCreationTime, double dtLastAccessTime, double dtLastWriteTime,
             qint32 lFileSize, const QString& sFileName);
    // Removes every entry.
    void Clear();
    // By position from 1 (an integer) or by file name (a text); anything else, a position
    // out of range or an unknown name raises error 5.
    const cDirItem& Item(const QVariant& index) const;
    qint32 Count() const { return static_cast<qint32>(items_.size()); }

    // Walking the list item by item (the NewEnum of the collection).
    using const_iterator = std::vector<cDirItem>::const_iterator;
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

private:
    std::vector<cDirItem> items_;
};
