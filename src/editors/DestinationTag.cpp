/*
 * Builds and reads the destination tags carried by destination rows, and holds the rows with their
 * selection in DestinationList. RowFromSlot builds a row's tag from a set's slot with the tag
 * builders; FillSlot and BlockLines split it back with Split and Part into slot fields or set file
 * lines. The password part passes through SecretStore both ways.
 */
#include "editors/DestinationTag.h"

#include "core/SecretStore.h"
#include "core/modGeneralSetText.h"

#include <QDir>

namespace DestinationTag {

int TypeOfRowText(const QString& text) {
    if (text == kLanWord)
        return 1;
    if (text == kFtpWord)
        return 2;
    if (text == kEmailWord)
        return 3;
    return 0;
}

// Inverse of TypeOfRowText for 1 to 3: TypeOfRowText(TypeWord(2)) is 2, and the empty word given
// for any other number maps back to 0.
QString TypeWord(int type) {
    switch (type) {
    case 1:
        return kLanWord;
    case 2:
        return kFtpWord;
    case 3:
        return kEmailWord;
    default:
        return {};
    }
}

bool FieldAcceptable(const QString& value) {
    return !value.contains(kSeparator) && !value.contains(QLatin1Char('\r')) &&
           !value.contains(QLatin1Char('\n'));
}

QString FieldRefusedText() {
    return QStringLiteral("The fields of a destination can not contain \"~!~\" or a line break.");
}

QString LanDestination(const QString& folder) {
    return folder;
}

QString FtpDestination(const QString& host, const QString& port, const QString& user,
                       const QString& clearPassword, const QString& folder, const QString& passive) {
    // The clear password never enters the tag; only what SecretStore::protect returns is joined in
    // as the fourth part.
    return FtpDestinationStored(host, port, user, SecretStore::protect(clearPassword), folder, passive);
}

QString FtpDestinationStored(const QString& host, const QString& port, const QString& user,
                             const QString& storedPassword, const QString& folder, const QString& passive) {
    // Fields are joined unescaped: host "h", port "21", user "u", password part "p", folder "/f"
    // and passive "1" give "h~!~21~!~u~!~p~!~/f~!~1". A field holding the separator would shift
    // every later part.
    return QStringList{host, port, user, storedPassword, folder, passive}.join(kSeparator);
}

QString EmailDestination(const QString& address, const QString& subject, const QString& body) {
    return QStringList{address, subject, body}.join(kSeparator);
}

QStringList Split(const QString& tag) {
    return tag.split(kSeparator);
}

QString Part(const QStringList& parts, int index) {
    // With the six parts of an FTP tag, Part(parts, 6) and Part(parts, -1) both give "" instead of
    // reading past the list, so a short tag still fills every field.
    return index >= 0 && index < parts.size() ? parts.at(index) : QString();
}

std::optional<bool> PassiveFlag(const QString& part) {
    const QString p = part.trimmed();
    if (p.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (p.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    // For example, " 2 " trims to "2" and gives true, and "0.0" gives false. "yes" is no number
    // and gives nullopt, so FillSlot keeps the slot's current flag.
    const double v = p.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v != 0.0;
}

QString PassiveForFile(const QString& part) {
    if (part == QLatin1String("0"))
        return QStringLiteral("False");
    if (part == QLatin1String("1"))
        return QStringLiteral("True");
    return part;
}

QString ClearPassword(const QString& storedPart) {
    // Both password helpers ask tryRecover with the same mode on the same part. A recovered part
    // gives its clear text here and "" from LockedPassword. An unrecoverable part gives "" here
    // and itself from LockedPassword, so the stored form is not lost.
    return SecretStore::tryRecover(storedPart, SecretStore::ScrambledOrClear).value_or(QString());
}

QString LockedPassword(const QString& storedPart) {
    return SecretStore::tryRecover(storedPart, SecretStore::ScrambledOrClear) ? QString() : storedPart;
}

} // namespace DestinationTag

void DestinationList::select(int index) {
    // An index outside the rows, such as 5 in a list of 3, clears the selection instead of keeping
    // one that names no row.
    selected_ = index >= 0 && index < count() ? index : -1;
}

void DestinationList::append(const DestinationRow& row) {
    rows_.append(row);
}

bool DestinationList::replaceSelected(const DestinationRow& row) {
    if (selected_ < 0 || selected_ >= count())
        return false;
    rows_[selected_] = row;
    return true;
}

bool DestinationList::removeSelected() {
    if (selected_ < 0 || selected_ >= count())
        return false;
    rows_.removeAt(selected_);
    // Clearing the selection keeps selected_ from naming the row that moved up into the removed
    // one's place.
    selected_ = -1;
    return true;
}

void DestinationList::clear() {
    rows_.clear();
    selected_ = -1;
    disks_.clear();
}

void DestinationList::noteDisk(const QString& folder, const QString& mountRoot) {
    // The key is cleaned, so "D:/backup/" and "D:/backup" note and find the same entry. A later
    // note for the folder replaces the earlier one, and diskOf answers "" for a folder never
    // noted.
    disks_.insert(QDir::cleanPath(folder), mountRoot);
}

QString DestinationList::diskOf(const QString& folder) const {
    return disks_.value(QDir::cleanPath(folder));
}

int DestinationList::GetDestinationType(int index) const {
    if (index == -1) {
        if (selected_ < 0)
            return -1;
        return DestinationTag::TypeOfRowText(rows_.at(selected_).text);
    }
    // Other indexes are 1-based: in a list of 3, index 3 reads rows_[2], while 0 or 4 answer 0.
    if (index < 1 || index > count())
        return 0;
    return DestinationTag::TypeOfRowText(rows_.at(index - 1).text);
}

std::optional<DestinationRow> DestinationList::RowFromSlot(const DestinationSlot& slot) {
    using namespace DestinationTag;
    switch (slot.Type) {
    case 1:
        return DestinationRow{kLanWord, slot.LocalFolder, LanDestination(slot.LocalFolder)};
    case 2: {
        const QString passive = slot.FTPPassive ? QStringLiteral("True") : QStringLiteral("False");
        // A slot holding a locked password keeps that stored part unchanged. Only a slot without
        // one has its clear FTPPass protected afresh, with the passive flag written as True/False.
        return DestinationRow{kFtpWord, slot.FTPHost,
                              slot.FTPPassLocked.isEmpty()
                                  ? FtpDestination(slot.FTPHost, slot.FTPPort, slot.FTPUser, slot.FTPPass,
                                                   slot.FTPFolder, passive)
                                  : FtpDestinationStored(slot.FTPHost, slot.FTPPort, slot.FTPUser,
                                                         slot.FTPPassLocked, slot.FTPFolder, passive)};
    }
    case 3:
        return DestinationRow{kEmailWord, slot.EmailID,
                              EmailDestination(slot.EmailID, slot.Subject, slot.Body)};
    default:
        return std::nullopt;
    }
}

void DestinationList::FillSlot(const DestinationRow& row, DestinationSlot& slot) {
    using namespace DestinationTag;
    const int type = TypeOfRowText(row.text);
    const QStringList parts = Split(row.tag);
    switch (type) {
    case 1:
        slot.Type = 1;
        // A folder tag is the folder alone, so it is taken whole and not through the split parts.
        slot.LocalFolder = row.tag;
        break;
    case 2:
        slot.Type = 2;
        slot.FTPHost = Part(parts, 0);
        slot.FTPPort = Part(parts, 1);
        slot.FTPUser = Part(parts, 2);
        slot.FTPPass = ClearPassword(Part(parts, 3));
        slot.FTPPassLocked = LockedPassword(Part(parts, 3));
        slot.FTPFolder = Part(parts, 4);
        if (const auto passive = PassiveFlag(Part(parts, 5)))
            slot.FTPPassive = *passive;
        break;
    case 3:
        slot.Type = 3;
        slot.EmailID = Part(parts, 0);
        slot.Subject = Part(parts, 1);
        slot.Body = Part(parts, 2);
        break;
    default:
        break;
    }
}

QStringList DestinationList::BlockLines(const DestinationRow& row) {
    using namespace DestinationTag;
    const QStringList parts = Split(row.tag);
    const auto line = [](const char* key, const QString& value) {
        return QLatin1String(key) + QLatin1Char('=') + SetText::flattenValue(value);
    };
    switch (TypeOfRowText(row.text)) {
    case 1:
        return {QStringLiteral("Type=1"), line("LocalFolder", row.tag)};
    case 2:
        // The password line takes the tag's stored part as it is, not the text that ClearPassword
        // would recover from it.
        return {QStringLiteral("Type=2"),
                line("FTPHost", Part(parts, 0)),
                line("FTPPort", Part(parts, 1)),
                line("FTPUser", Part(parts, 2)),
                line("FTPPass", Part(parts, 3)),
                line("FTPFolder", Part(parts, 4)),
                line("FTPPassive", PassiveForFile(Part(parts, 5)))};
    case 3:
        return {QStringLiteral("Type=3"), line("EmailID", Part(parts, 0)), line("Subject", Part(parts, 1)),
                line("Body", Part(parts, 2))};
    default:
        return {};
    }
}
