#pragma once
#include "core/BackupSet.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The destination descriptor each row of a destination list carries: its fields joined by
// "~!~", never escaped. Three layouts:
//   LanDestination    the folder alone
//   FtpDestination    host ~!~ port ~!~ user ~!~ protected password ~!~ folder ~!~ passive
//   EmailDestination  address ~!~ subject ~!~ body
// The passive flag is "1"/"0" when a dialog wrote it and "True"/"False" when the editor
// filled the row from a loaded set; every reader takes both.
namespace DestinationTag {

inline const QString kSeparator = QStringLiteral("~!~");

// The type words of the rows' "Destination" column.
inline const QString kLanWord = QStringLiteral("LAN/Local Folder");
inline const QString kFtpWord = QStringLiteral("FTP");
inline const QString kEmailWord = QStringLiteral("EMAIL");

// 1 folder, 2 FTP, 3 e-mail by the row's text (exact, with case); 0 for any other text.
int TypeOfRowText(const QString& text);
// The type word of a type number; "" for an unknown type.
QString TypeWord(int type);

// Whether a typed value can go into a tag and a set file line: no "~!~" (it would shift
// the tag's fields) and no CR or LF (it would add lines to the set file).
bool FieldAcceptable(const QString& value);
// The box's text when a typed value is refused.
QString FieldRefusedText();

QString LanDestination(const QString& folder);
// The password is given in clear and kept in its protected form. Raises what
// SecretStore::protect raises when no protected form can be made.
QString FtpDestination(const QString& host, const QString& port, const QString& user,
                       const QString& clearPassword, const QString& folder, const QString& passive);
// The same with the password part as it is stored (kept as it is).
QString FtpDestinationStored(const QString& host, const QString& port, const QString& user,
                             const QString& storedPassword, const QString& folder, const QString& passive);
QString EmailDestination(const QString& address, const QString& subject, const QString& body);

// The parts of a tag; a part that is missing reads as "".
QStringList Split(const QString& tag);
QString Part(const QStringList& parts, int index);

// The passive flag as a Boolean: "1" and "True" (any case) are true, "0" and "False"
// false, another number true when it is not 0; nullopt for anything else.
std::optional<bool> PassiveFlag(const QString& part);
// The passive flag as a set file holds it: "0" becomes "False", "1" becomes "True", any
// other text stays as it is.
QString PassiveForFile(const QString& part);
// The clear password from a tag's password part (protected, scrambled or clear); "" when
// it cannot be recovered.
QString ClearPassword(const QString& storedPart);
// The part itself when it holds a password this computer cannot recover; "" otherwise.
QString LockedPassword(const QString& storedPart);

} // namespace DestinationTag

// One row of a destination list: the type word, the "Details" column (folder, host or
// address as typed) and the tag.
struct DestinationRow {
    QString text;
    QString details;
    QString tag;

    bool operator==(const DestinationRow&) const = default;
};

// A set's destinations while it is being edited: the rows of the list, in slot order, and
// the selected row. The list is the only store of the destinations until the wizard
// finishes or the editor applies.
class DestinationList {
public:
    int count() const { return static_cast<int>(rows_.size()); }
    const QList<DestinationRow>& rows() const { return rows_; }
    const DestinationRow& row(int index) const { return rows_.at(index); }

    // The selected row (0-based), -1 when none.
    int selected() const { return selected_; }
    void select(int index);

    // Appends a row; the selection stays where it was.
    void append(const DestinationRow& row);
    // Rewrites the selected row; false when no row is selected.
    bool replaceSelected(const DestinationRow& row);
    // Removes the selected row; the rows below move up and nothing stays selected.
    bool removeSelected();
    void clear();

    // The type of a row: index -1 is the selected row (-1 when none is selected), other
    // indexes count from 1. 1, 2 or 3 by the row's text, 0 for another text or a row that
    // does not exist.
    int GetDestinationType(int index) const;

    // The row the editor shows for a set's slot; nullopt for a slot of no known type.
    static std::optional<DestinationRow> RowFromSlot(const DestinationSlot& slot);
    // The slot fields of a row, as the wizard's completion stores them: only the fields of
    // the row's type are set, the others keep what `slot` held.
    static void FillSlot(const DestinationRow& row, DestinationSlot& slot);
    // The key lines of the row's block in a set file ("Type=2", "FTPHost=...", ...); none
    // for a row of no known type. Values are kept on one line each.
    static QStringList BlockLines(const DestinationRow& row);

    // The disk a folder chosen in the folder dialog lay on then (DestinationDisk::chosenDisk;
    // "" when it could not be told), kept by the folder until the set is saved, which notes it.
    void noteDisk(const QString& folder, const QString& mountRoot);
    QString diskOf(const QString& folder) const;

private:
    QList<DestinationRow> rows_;
    int selected_ = -1;
    QHash<QString, QString> disks_;
};
