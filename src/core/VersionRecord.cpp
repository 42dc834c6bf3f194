/*
 * Builds the text of VersionRecord lines and reads their passwords back. Both line builders put a
 * head of location fields before the shared tail from tail(): made date, size in KB, packing,
 * encryption flag, protected archive password and an optional extra field, joined by "|". Every
 * free-text field passes through oneLine so that no value can split the line. Passwords are
 * written through SecretStore::protect and read back through SecretStore::recover.
 */
#include "core/VersionRecord.h"

#include "core/SecretStore.h"
#include "core/modGeneralSetText.h"
#include "platform/DateFormat.h"

namespace {

// A field as it may stand in a version line: on one line.
QString oneLine(const QString& value) {
    return SetText::flattenValue(value);
}

// The result starts with "|" so it appends straight onto a head. The size is passed to numberText
// in KB as a double: 2048 bytes gives 2.0, and 1536 bytes gives 1.5.
QString tail(const QDateTime& made, qint64 sizeBytes, int compression, int protectData,
             const QString& bfPassword, const QString& extra) {
    QString out = QLatin1Char('|') + DateFormat::generalDate(made) + QLatin1Char('|') +
                  SetText::numberText(static_cast<double>(sizeBytes) / 1024.0) + QLatin1Char('|') +
                  QString::number(compression) + QLatin1Char('|') + QString::number(protectData) +
                  QLatin1Char('|') + SecretStore::protect(bfPassword);
    // An empty extra adds no field, so such a line keeps exactly 8 (folder) or 12 (FTP) fields.
    if (!extra.isEmpty())
        out += QLatin1Char('|') + oneLine(extra);
    return out;
}

} // namespace

QString VersionRecord::clearFtpPassword() const {
    return SecretStore::recover(field(2), SecretStore::ScrambledOrClear);
}

QString VersionRecord::clearArchivePassword() const {
    // Index 11 or 7 is the last fixed field of the FTP or folder layout. An extra field comes
    // after it and does not shift it.
    return SecretStore::recover(field(isFtp() ? 11 : 7), SecretStore::Clear);
}

QString VersionRecord::archiveName(const QString& zipName, int protectData) {
    QString name = oneLine(zipName);
    // For example, ZIPName "my set" with protectData 1 gives "my_set.bf".
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    if (protectData == 1)
        name += QStringLiteral(".bf");
    return name;
}

QString VersionRecord::folderLine(const QString& folder, const QString& zipName, const QDateTime& made,
                                  qint64 sizeBytes, int compression, int protectData,
                                  const QString& bfPassword, const QString& extra) {
    // The name is taken with protectData 0 so that ".bf" is appended only after the "//"
    // reduction. Folder "D:/bak/" with ZIPName "A b" gives "LAN|D:/bak/|D:/bak//A_b", which the
    // next line turns into "LAN|D:/bak/|D:/bak/A_b".
    QString head = QStringLiteral("LAN|") + oneLine(folder) + QLatin1Char('|') + oneLine(folder) +
                   QLatin1Char('/') + archiveName(zipName, 0);
    // The replacement runs over the whole head, including both copies of the folder. Because it
    // replaces non-overlapping pairs from the left, "///" becomes "//".
    head.replace(QStringLiteral("//"), QStringLiteral("/"));
    if (protectData == 1)
        head += QStringLiteral(".bf");
    return head + tail(made, sizeBytes, compression, protectData, bfPassword, extra);
}

QString VersionRecord::ftpLine(const QString& user, const QString& ftpPassword, const QString& host,
                               const QString& port, const QString& folder, const QString& zipName,
                               const QDateTime& made, qint64 sizeBytes, int compression, int protectData,
                               const QString& bfPassword, const QString& extra) {
    // Unlike folderLine, the "/" join is not reduced here, and ".bf" comes from archiveName
    // itself.
    const QString head = QStringLiteral("FTP|") + oneLine(user) + QLatin1Char('|') +
                         SecretStore::protect(ftpPassword) + QLatin1Char('|') + oneLine(host) +
                         QLatin1Char('|') + oneLine(port) + QLatin1Char('|') + oneLine(folder) +
                         QLatin1Char('|') + oneLine(folder) + QLatin1Char('/') +
                         archiveName(zipName, protectData);
    return head + tail(made, sizeBytes, compression, protectData, bfPassword, extra);
}
