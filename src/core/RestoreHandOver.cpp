/*
 * Moves a chosen version's hand-over between three forms: the struct, a variant map keyed by the
 * windows' member names, and the fields a restore window carries. FTP details are packed into and
 * unpacked from one "~!~"-joined string. The rest derives what a restore reads and writes. It
 * turns backed-up entries into paths below a folder, builds list paths in the data folder, and
 * checks that an archive name lies in its version's folder. It also finds the version's location
 * and file list, and writes the restore list atomically.
 */
#include "core/RestoreHandOver.h"

#include "core/VersionFileList.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

namespace {
const QString kSeparator = QStringLiteral("~!~");
}

// These keys must match the ones fromArgs reads; renaming one on either side loses that value in
// the round trip.
QVariantMap RestoreHandOver::toArgs() const {
    return {{QStringLiteral("gType"), type},
            {QStringLiteral("gDetals"), details},
            {QStringLiteral("gNewFolder"), newFolder},
            {QStringLiteral("txtZip"), zip},
            {QStringLiteral("txtEnc"), enc},
            {QStringLiteral("txtBFPass"), bfPass},
            {QStringLiteral("setName"), setName},
            {QStringLiteral("archivePath"), archivePath},
            {QStringLiteral("made"), made}};
}

// A key missing from the map gives an empty string for that member.
RestoreHandOver RestoreHandOver::fromArgs(const QVariantMap& args) {
    RestoreHandOver h;
    h.type = args.value(QStringLiteral("gType")).toString();
    h.details = args.value(QStringLiteral("gDetals")).toString();
    h.newFolder = args.value(QStringLiteral("gNewFolder")).toString();
    h.zip = args.value(QStringLiteral("txtZip")).toString();
    h.enc = args.value(QStringLiteral("txtEnc")).toString();
    h.bfPass = args.value(QStringLiteral("txtBFPass")).toString();
    h.setName = args.value(QStringLiteral("setName")).toString();
    h.archivePath = args.value(QStringLiteral("archivePath")).toString();
    h.made = args.value(QStringLiteral("made")).toString();
    return h;
}

void RestoreHandOverFields::setHandOver(const RestoreHandOver& h) {
    gType = h.type;
    gDetals = h.details;
    gNewFolder = h.newFolder;
    txtZip = h.zip;
    txtEnc = h.enc;
    txtBFPass = h.bfPass;
    setName = h.setName;
    archivePath = h.archivePath;
    made = h.made;
}

RestoreHandOver RestoreHandOverFields::handOver() const {
    // Brace order follows RestoreHandOver's declaration order: type, details, newFolder, zip, enc,
    // bfPass, setName, archivePath, made.
    return {gType, gDetals, gNewFolder, txtZip, txtEnc, txtBFPass, setName, archivePath, made};
}

namespace FtpDetails {

QString join(const QString& host, const QString& port, const QString& user, const QString& password,
             const QString& folder) {
    // For example, join("h", "21", "u", "p", "/b") gives "h~!~21~!~u~!~p~!~/b~!~1"; split never
    // reads the trailing "1".
    return QStringList{host, port, user, password, folder, QStringLiteral("1")}.join(kSeparator);
}

Parts split(const QString& details) {
    const QStringList f = details.split(kSeparator);
    // Short strings leave the later fields empty: "h~!~21" gives host "h", port "21" and
    // everything else "".
    const auto at = [&f](int i) { return i < f.size() ? f[i] : QString(); };
    return {at(0), at(1), at(2), at(3), at(4)};
}

} // namespace FtpDetails

namespace RestorePaths {

QString relativePart(const QString& entry) {
    if (!entry.startsWith(QLatin1Char('/')))
        return {};
    QStringList kept;
    // Empty parts are skipped and "." parts dropped: "/home//a/./b.txt" gives "home/a/b.txt",
    // "/a/../b" gives "", and "/" gives "".
    for (const QString& part : entry.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return {};
        if (part != QLatin1String("."))
            kept << part;
    }
    return kept.join(QLatin1Char('/'));
}

QString withSlash(const QString& folder) {
    // Only a missing slash is added; "a//" stays as it is.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString restoreListPath(const QString& itemName) {
    // The set name and "RESTORE.lst" are joined with no separator between them.
    return AppPaths::dataFolder() + QLatin1Char('/') + itemName + QStringLiteral("RESTORE.lst");
}

QString indexFilePath(const QString& itemName) {
    return AppPaths::dataFolder() + QLatin1Char('/') + itemName + QStringLiteral(".lst");
}

QString versionArchiveName(const RestoreHandOver& version) {
    const QString path = version.archivePath;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    QString name = path.mid(slash + 1);
    // For example, archivePath "/mnt/v1/set.zip.bf" with enc "1" gives the name "set.zip".
    if (version.enc.trimmed() == QLatin1String("1") && name.endsWith(QLatin1String(".bf")))
        name.chop(3);
    // The archive lies in the version's own folder: the line's folder and the path before
    // the name are the same folder (however many "/" end them).
    const auto bare = [](QString folder) {
        while (folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        return folder;
    };
    // An FTP version compares against the folder in its details; any other type uses the details
    // string itself as the folder.
    const QString folder =
        version.type == QLatin1String("2") ? FtpDetails::split(version.details).folder : version.details;
    if (bare(path.left(slash)) != bare(folder))
        return {};
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QChar(0)))
        return {};
    return name;
}

QString versionLocation(const RestoreHandOver& version) {
    // The location is built without the FTP password.
    if (version.type == QLatin1String("1"))
        return VersionFileList::folderLocation(version.details);
    if (version.type == QLatin1String("2")) {
        const FtpDetails::Parts p = FtpDetails::split(version.details);
        return VersionFileList::ftpLocation(p.host, p.port, p.user, p.folder);
    }
    return {};
}

QString versionListPath(const QString& itemName, const RestoreHandOver& version) {
    const QString location = versionLocation(version);
    try {
        return VersionFileList::listFor(itemName, location, version.archivePath);
    } catch (...) {
        // a set name that cannot be a file name has no lists of its own
        return indexFilePath(itemName);
    }
}

bool writeRestoreList(const QString& path, const QStringList& entries, QString* error) {
    QByteArray bytes;
    for (const QString& entry : entries)
        bytes += TextCodec::encode(entry) + "\r\n";
    // AtomicFile writes the file in private mode, and `error` is touched only when the write
    // fails.
    const AtomicFile::Result r = AtomicFile::write(path, bytes, AtomicFile::kPrivateMode);
    if (!r.ok && error)
        *error = r.error;
    return r.ok;
}

} // namespace RestorePaths
