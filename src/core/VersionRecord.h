#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

// One line of a set file's VERSIONS section: fields joined by "|", newest line first.
//
// Folder version (8 fields): "LAN" | folder | archive path | made | size in KB |
//   packing (Compression) | encrypted (ProtectData) | archive password (stored form)
// FTP version (12 fields): "FTP" | user | FTP password (stored form) | host | port |
//   folder | archive path | made | size in KB | packing | encrypted | archive password
// Either layout may carry one further, last field. Nothing is escaped.
struct VersionRecord {
    QStringList fields;

    static VersionRecord parse(const QString& line) { return {line.split(QLatin1Char('|'))}; }

    QString field(int i) const { return i >= 0 && i < fields.size() ? fields[i] : QString(); }
    bool isFolder() const { return field(0) == QLatin1String("LAN"); }
    bool isFtp() const { return field(0) == QLatin1String("FTP"); }

    // Fields by meaning, for either layout.
    QString folder() const { return field(isFtp() ? 5 : 1); }
    QString archive() const { return field(isFtp() ? 6 : 2); }
    QString made() const { return field(isFtp() ? 7 : 3); }
    QString sizeKb() const { return field(isFtp() ? 8 : 4); }
    QString packing() const { return field(isFtp() ? 9 : 5); }
    QString encrypted() const { return field(isFtp() ? 10 : 6); }
    QString ftpUser() const { return isFtp() ? field(1) : QString(); }
    QString ftpHost() const { return isFtp() ? field(3) : QString(); }
    QString ftpPort() const { return isFtp() ? field(4) : QString(); }

    // The clear passwords. Besides the protected form, the FTP password is read in the
    // scrambled or clear form and the archive password in the clear form that lines of
    // the Windows program hold. Raise a VbError when a protected text cannot be opened.
    QString clearFtpPassword() const;
    QString clearArchivePassword() const;

    // The archive's name as the run writes it: ZIPName with each blank replaced by "_",
    // followed by ".bf" when the set encrypts (protectData 1).
    static QString archiveName(const QString& zipName, int protectData);

    // A folder version line: archive path = folder, "/", archiveName; every "//" in the
    // first three fields is reduced to "/" (one pass from the left). Passwords are
    // written protected; every field is kept on one line.
    static QString folderLine(const QString& folder, const QString& zipName, const QDateTime& made,
                              qint64 sizeBytes, int compression, int protectData, const QString& bfPassword,
                              const QString& extra = {});
    // An FTP version line: archive path = folder, "/", archiveName, without reduction.
    static QString ftpLine(const QString& user, const QString& ftpPassword, const QString& host,
                           const QString& port, const QString& folder, const QString& zipName,
                           const QDateTime& made, qint64 sizeBytes, int compression, int protectData,
                           const QString& bfPassword, const QString& extra = {});
};
