#pragma once
#include "ftp/clsFtpFile.h"

#include <QList>
#include <QVariant>

// The entries of one listing in the order they were added, duplicates included. Entries
// are reached by position from 1; the collection keeps no keys.
class clsFtpFiles {
public:
    // Appends the entry and returns the stored copy. The key is accepted and not kept.
    clsFtpFile& Add(const clsFtpFile& oFtpFile, const QVariant& vKey = {});
    // The entry at a position from 1 to Count; error 9 "Subscript out of range" otherwise.
    const clsFtpFile& Item(qint32 vntIndexKey) const;
    clsFtpFile& Item(qint32 vntIndexKey);
    qint32 Count() const { return static_cast<qint32>(m_col.size()); }
    void Remove(qint32 vntIndexKey);

    // Enumeration (range-for) in listing order.
    QList<clsFtpFile>::const_iterator begin() const { return m_col.cbegin(); }
    QList<clsFtpFile>::const_iterator end() const { return m_col.cend(); }

private:
    QList<clsFtpFile> m_col;
};
