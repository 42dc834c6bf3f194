#include "restore/frmVersionsLogic.h"

#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/SecretStore.h"
#include "core/SetFileIO.h"
#include "core/SetFileParser.h"
#include "core/VbError.h"
#include "core/VersionList.h"
#include "core/VersionRecord.h"
#include "core/WindowRegistry.h"
#include "core/clsLanguages.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "core/modGeneralSetText.h"
#include "platform/AppPaths.h"
#include "platform/MessageBox.h"
#include "restore/RestoreHandOver.h"
#include "restore/RestorePorts.h"

#include <optional>

namespace {

QString compressionCell(const QString& code) {
    if (code == QLatin1String("0"))
        return QStringLiteral("None");
    if (code == QLatin1String("1"))
        return QStringLiteral("Zip Single");
    if (code == QLatin1String("2"))
        return QStringLiteral("Zip Multi");
    return code;
}

QString encryptionCell(const QString& code) {
    if (code == QLatin1String("0"))
        return QStringLiteral("None");
    if (code == QLatin1String("1"))
        return QStringLiteral("Blowfish");
    return code;
}

QString compressionCode(const QString& cell) {
    if (cell.isEmpty() || cell == QLatin1String("None"))
        return QStringLiteral("0");
    if (cell == QLatin1String("Zip Single"))
        return QStringLiteral("1");
    if (cell == QLatin1String("Zip Multi"))
        return QStringLiteral("2");
    return cell;
}

QString encryptionCode(const QString& cell) {
    if (cell.isEmpty() || cell == QLatin1String("None"))
        return QStringLiteral("0");
    if (cell == QLatin1String("Blowfish"))
        return QStringLiteral("1");
    return cell;
}

// A version whose password cannot be read: the user is told why and what to do.
bool refuseUnreadable(const frmVersionsLogic::Row& row) {
    if (row.unreadable.isEmpty())
        return false;
    modGeneral::LogEvent(QStringLiteral("Restore refused: ") + row.unreadable);
    MsgBox::show(row.unreadable, MsgBox::vbExclamation | MsgBox::vbOKOnly, AppTitle);
    return true;
}

void showSelectMessage() {
    MsgBox::show(Languages.getMessages(QStringLiteral("MSG_RESTORE")), MsgBox::vbOKOnly, AppTitle);
}

} // namespace

QList<frmVersionsLogic::Row> frmVersionsLogic::rowsFromVersionBlock(const QString& block,
                                                                    const BackupSet* set) {
    QList<Row> result;
    // The tags as lines of their own, in any case, as the block is read from the file.
    const qsizetype open = SetText::indexOfTagLine(block, u"<VERSIONS>", 0, Qt::CaseInsensitive);
    const qsizetype close = SetText::lastIndexOfTagLine(block, u"</VERSIONS>", Qt::CaseInsensitive);
    if (open < 0 || close < 0 || close < open + 10)
        return result;
    const qsizetype from = open + 10;
    const QString inner = block.mid(from, close - from);
    for (const QString& line : inner.split(QStringLiteral("\r\n"))) {
        if (line.trimmed().isEmpty())
            continue;
        const VersionRecord v = VersionRecord::parse(line);
        if (!v.isFolder() && !v.isFtp())
            continue;
        try {
            Row row;
            const auto unreadable = [&row](const QString& what) {
                if (row.unreadable.isEmpty())
                    row.unreadable = SecretStore::unreadableReason(what);
            };
            if (v.isFolder()) {
                row.type = QStringLiteral("LAN/Local Folder");
                row.created = v.field(3);
                row.details = v.field(1);
                row.compression = compressionCell(v.field(5));
                row.encryption = encryptionCell(v.field(6));
                row.tag = v.field(1);
            } else {
                bool ok = false;
                const int port = v.field(4).trimmed().toInt(&ok);
                if (!ok || port < 0 || port > 65535)
                    continue; // no port to connect to
                row.type = QStringLiteral("FTP");
                row.created = v.field(7);
                row.details = v.field(3);
                row.compression = compressionCell(v.field(9));
                row.encryption = encryptionCell(v.field(10));
                QString ftpPassword;
                try {
                    ftpPassword = v.clearFtpPassword();
                } catch (const VbError&) {
                    const DestinationSlot* slot =
                        set ? ftpSlotWithPassword(*set, v.field(3), port, v.field(1)) : nullptr;
                    if (slot)
                        ftpPassword = slot->FTPPass;
                    else if (!v.field(1).isEmpty())
                        unreadable(QStringLiteral("FTP password of this version"));
                }
                row.tag =
                    FtpDetails::join(v.field(3), QString::number(port), v.field(1), ftpPassword, v.field(5));
            }
            try {
                row.password = v.clearArchivePassword();
            } catch (const VbError&) {
                // Only an encrypted version needs it.
                if (set && set->BFPasswordLocked.isEmpty() && !set->BFPassword.isEmpty())
                    row.password = set->BFPassword;
                else if (v.encrypted() == QLatin1String("1"))
                    unreadable(QStringLiteral("archive password of this version"));
            }
            row.archive = v.archive();
            result.append(row);
        } catch (...) {
            // A line that cannot be read as a version is passed over.
        }
    }
    return result;
}

void frmVersionsLogic::Form_Load(const QString& setName) {
    rows.clear();
    selectedRow = -1;
    this->setName.clear();
    try {
        const QString name = setName.isEmpty() ? RestorePorts::selectedSetName() : setName;
        if (name.isEmpty())
            return;
        this->setName = name;
        const QString setFile = AppPaths::dataFolder() + QLatin1Char('/') + name + QStringLiteral(".tvx");
        // The set's own passwords stand in for those of its version lines that cannot be read.
        std::optional<BackupSet> set;
        try {
            const SetFileIO::ReadResult read = SetFileIO::readText(setFile);
            if (read.ok && !read.text.isEmpty())
                set = ParseSetText(read.text).set;
        } catch (...) {
        }
        rows = rowsFromVersionBlock(modGeneral::ReadVersionsSection(setFile), set ? &*set : nullptr);
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmVersions.Form_Load"));
    }
}

RestoreHandOver frmVersionsLogic::handOverOf(const Row& row, const QString& setName) {
    RestoreHandOver h;
    h.type = row.type == QLatin1String("FTP") ? QStringLiteral("2") : QStringLiteral("1");
    h.details = row.tag;
    h.zip = compressionCode(row.compression);
    h.enc = encryptionCode(row.encryption);
    h.bfPass = row.password;
    h.setName = setName;
    h.archivePath = row.archive;
    return h;
}

int frmVersionsLogic::GetSelectedArchive(int index) {
    const int i = index < 0 ? selectedRow : index;
    if (i < 0 || i >= rows.size())
        throw VbError(91, QStringLiteral("Object variable or With block variable not set"),
                      QStringLiteral("frmVersions.GetSelectedArchive"));
    const Row& row = rows[i];
    details = row.tag;
    compression = compressionCode(row.compression);
    encryption = encryptionCode(row.encryption);
    return row.type == QLatin1String("FTP") ? 2 : 1;
}

frmVersionsLogic::Outcome frmVersionsLogic::cmdContinue_Click() {
    if (rows.isEmpty())
        return Outcome::Close;
    if (selectedRow < 0 || selectedRow >= rows.size()) {
        showSelectMessage();
        return Outcome::StayOpen;
    }
    if (refuseUnreadable(rows[selectedRow]))
        return Outcome::StayOpen;
    try {
        const int type = GetSelectedArchive(-1);
        RestoreHandOver h;
        h.type = QString::number(type);
        h.details = details;
        h.zip = compression;
        h.enc = encryption;
        h.bfPass = rows[selectedRow].password;
        h.setName = setName;
        h.archivePath = rows[selectedRow].archive;
        if (!WindowRegistry::open(QStringLiteral("frmSelectFiles"), h.toArgs()).isValid())
            throw VbError(5, QStringLiteral("The file selection could not be opened"));
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmVersions.cmdContinue_Click"));
        showSelectMessage();
        return Outcome::StayOpen;
    }
    return Outcome::Close;
}

frmVersionsLogic::Outcome frmVersionsLogic::cmdRestoreToNewLocation_Click() {
    if (rows.isEmpty())
        return Outcome::StayOpen;
    if (selectedRow >= 0 && selectedRow < rows.size() && refuseUnreadable(rows[selectedRow]))
        return Outcome::StayOpen;
    try {
        const int type = GetSelectedArchive(-1);
        QVariantMap args{{QStringLiteral("txtType"), QString::number(type)},
                         {QStringLiteral("txtDetails"), details},
                         {QStringLiteral("txtZip"), compression},
                         {QStringLiteral("txtEnc"), encryption},
                         {QStringLiteral("txtBFPass"), rows[selectedRow].password},
                         {QStringLiteral("setName"), setName},
                         {QStringLiteral("archivePath"), rows[selectedRow].archive}};
        if (!WindowRegistry::open(QStringLiteral("frmRestoreToNew"), args).isValid())
            throw VbError(5, QStringLiteral("The target-folder dialog could not be opened"));
    } catch (...) {
        showSelectMessage();
        return Outcome::StayOpen;
    }
    return Outcome::Close;
}
