#include "ftp/clsFtpFiles.h"

#include "core/VbError.h"

namespace {
void checkIndex(qint32 index, qsizetype count) {
    if (index < 1 || index > count)
        throw VbError(9, QStringLiteral("Subscript out of range"), QStringLiteral("clsFtpFiles"));
}
} // namespace

clsFtpFile& clsFtpFiles::Add(const clsFtpFile& oFtpFile, const QVariant&) {
    m_col.append(oFtpFile);
    return m_col.last();
}

const clsFtpFile& clsFtpFiles::Item(qint32 vntIndexKey) const {
    checkIndex(vntIndexKey, m_col.size());
    return m_col.at(vntIndexKey - 1);
}

clsFtpFile& clsFtpFiles::Item(qint32 vntIndexKey) {
    checkIndex(vntIndexKey, m_col.size());
    return m_col[vntIndexKey - 1];
}

void clsFtpFiles::Remove(qint32 vntIndexKey) {
    checkIndex(vntIndexKey, m_col.size());
    m_col.removeAt(vntIndexKey - 1);
}
