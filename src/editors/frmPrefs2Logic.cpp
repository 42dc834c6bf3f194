#include "editors/frmPrefs2Logic.h"

#include "core/FolderEntry.h"
#include "core/Globals.h"
#include "core/SecretStore.h"
#include "core/VbError.h"
#include "core/modGeneralRunAtStartup.h"
#include "core/modSettings.h"
#include "mail/modMail.h"

#include <optional>

namespace {

const QString kSettings = QStringLiteral("Settings");

struct FieldInfo {
    const char* key;
    bool checkBox;
    const char* initial; // what the control holds before the load fills it
};

// Indexed by frmPrefs2Logic::Field.
const FieldInfo kFields[] = {
    // The server and the addresses start empty: their example values are hints the window
    // shows in the empty fields, never values.
    {"txtServer", false, ""},      {"txtPort", false, "25"},     {"txtEmailFrom", false, ""},
    {"txtEmailTo", false, ""},     {"txtUsername", false, ""},   {"txtPassword2", false, ""},
    {"Encoding", false, "MIME"},   {"chkAuth", true, "0"},       {"chkSSL", true, "0"},
    {"txtFTPHost", false, ""},     {"txtFTPPort", false, "21"},  {"txtFTPUsername", false, ""},
    {"txtFTPPassword", false, ""}, {"txtFTPFolder", false, "/"}, {"txtLanFolder", false, ""},
    {"chkRunAtStart", true, "0"},  {"chkMin", true, "0"},        {"chkSplash", true, "0"},
    {"chkNoShow", true, "0"},      {"chkAlwaysExit", true, "0"}, {"chkLog", true, "0"},
    {"chkLog2", true, "0"},
};
static_assert(std::size(kFields) == frmPrefs2Logic::FieldCount);

struct Preset {
    const char* entry;
    const char* server;
    const char* port;
    const char* address;
    const char* user; // nullptr: the address
    bool ssl;
};
const Preset kPresets[] = {
    {"gmail", "smtp.gmail.com", "465", "ACCOUNT@gmail.com", nullptr, true},
    {"yahoo", "smtp.mail.yahoo.com", "25", "ACCOUNT@yahoo.com", "ACCOUNT", false},
    {"lycos", "smtp.mail.lycos.com", "25", "ACCOUNT@lycos.com", nullptr, false},
    {"aol", "smtp.aol.com", "25", "ACCOUNT@aol.com", "ACCOUNT", false},
};

bool isPassword(frmPrefs2Logic::Field f) {
    return f == frmPrefs2Logic::txtPassword2 || f == frmPrefs2Logic::txtFTPPassword;
}

QString appName(frmPrefs2Logic::Field f) {
    return f == frmPrefs2Logic::chkRunAtStart ? AppProductName + QStringLiteral("-1") : AppProductName;
}

// The stored value of a field, or nothing when the store cannot give it (the control then
// keeps what it shows, and nothing is saved over the stored value). `unreadable` tells a
// stored password that this computer cannot open.
std::optional<QString> stored(frmPrefs2Logic::Field f, const QString& def, bool* unreadable) {
    *unreadable = false;
    try {
        if (f == frmPrefs2Logic::Combo2)
            return modSettings::GetUserSetting(AppProductName, kSettings, frmPrefs2Logic::Key(f), def);
        if (isPassword(f))
            return modSettings::GetMachinePassword(AppProductName, kSettings, frmPrefs2Logic::Key(f));
        return modSettings::GetMachineSetting(appName(f), kSettings, frmPrefs2Logic::Key(f), def);
    } catch (const VbError& e) {
        *unreadable = isPassword(f) && (e.number() == SecretStore::errCannotRecover ||
                                        e.number() == SecretStore::errKeyUnavailable);
        return std::nullopt;
    }
}

} // namespace

QString frmPrefs2Logic::PlaceholderServer() {
    return QStringLiteral("smtp.example.com");
}

QString frmPrefs2Logic::PlaceholderAddress() {
    return QStringLiteral("you@example.com");
}

QStringList frmPrefs2Logic::ProviderEntries() {
    return {QStringLiteral("Gmail"), QStringLiteral("Yahoo"), QStringLiteral("Lycos"), QStringLiteral("AOL")};
}

QString frmPrefs2Logic::Key(Field field) {
    return QLatin1String(kFields[field].key);
}

bool frmPrefs2Logic::IsCheckBox(Field field) {
    return kFields[field].checkBox;
}

frmPrefs2Logic::frmPrefs2Logic() {
    for (int f = 0; f < FieldCount; ++f)
        values_[static_cast<size_t>(f)] = QLatin1String(kFields[f].initial);
}

void frmPrefs2Logic::save(Field field) {
    const QString v = value(field);
    refused_[static_cast<size_t>(field)] =
        field == txtLanFolder && !v.isEmpty() && !FolderEntry::isWholePath(v);
    if (refused(field))
        return;
    if (field == Combo2) {
        modSettings::SaveUserSetting(AppProductName, kSettings, Key(field), v);
        return;
    }
    if (isPassword(field)) {
        // A stored password this computer cannot read stays until another one is typed.
        if (unreadable(field) && v.isEmpty())
            return;
        modSettings::SaveMachinePassword(AppProductName, kSettings, Key(field), v);
        unreadable_[static_cast<size_t>(field)] = false;
        return;
    }
    modSettings::SaveMachineSetting(appName(field), kSettings, Key(field), v);
    switch (field) {
    case chkRunAtStart:
        modGeneral::ApplyRunAtStartup();
        break;
    case chkLog:
        LogEnabled = checked(chkLog);
        break;
    case chkLog2:
        FtpLogEnabled = checked(chkLog2);
        break;
    default:
        break;
    }
}

void frmPrefs2Logic::setValue(Field field, const QString& text) {
    QString v = text;
    if (IsCheckBox(field))
        v = text == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
    if (v == value(field))
        return;
    values_[static_cast<size_t>(field)] = v;
    save(field);
}

void frmPrefs2Logic::setChecked(Field field, bool on) {
    setValue(field, on ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmPrefs2Logic::Form_Load() {
    const std::pair<Field, QString> order[] = {
        {txtEmailFrom, {}},
        {txtEmailTo, {}},
        {txtPassword2, {}},
        {txtPort, QStringLiteral("25")},
        {txtUsername, {}},
        {chkAuth, QStringLiteral("0")},
        {chkNoShow, QStringLiteral("0")},
        {chkAlwaysExit, QStringLiteral("0")},
        {chkMin, QStringLiteral("0")},
        {chkSplash, QStringLiteral("0")},
        {txtFTPFolder, QStringLiteral("/")},
        {txtFTPHost, {}},
        {txtFTPPassword, {}},
        {txtFTPPort, QStringLiteral("21")},
        {txtFTPUsername, {}},
        {txtLanFolder, {}},
        {chkRunAtStart, QStringLiteral("0")},
        {chkLog, QStringLiteral("0")},
        {chkLog2, QStringLiteral("0")},
        {Combo3, {}},
        {chkSSL, QStringLiteral("0")},
        {Combo2, QStringLiteral("MIME")},
    };
    for (const auto& [field, def] : order) {
        bool locked = false;
        const std::optional<QString> v = stored(field, def, &locked);
        unreadable_[static_cast<size_t>(field)] = locked;
        if (!v)
            continue;
        // A check box shows ticked only for "1".
        setValue(field, IsCheckBox(field)
                            ? (*v == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0"))
                            : *v);
    }
}

void frmPrefs2Logic::Combo3_Click(const QString& entry) {
    const QString wanted = entry.toLower();
    for (const Preset& p : kPresets) {
        if (wanted != QLatin1String(p.entry))
            continue;
        const QString address = QLatin1String(p.address);
        setValue(Combo3, QLatin1String(p.server));
        setValue(txtPort, QLatin1String(p.port));
        setValue(txtEmailFrom, address);
        setValue(txtEmailTo, address);
        setValue(txtUsername, p.user ? QString(QLatin1String(p.user)) : address);
        setValue(txtPassword2, {});
        setChecked(chkAuth, true);
        setChecked(chkSSL, p.ssl);
        setValue(Combo2, QStringLiteral("MIME"));
        break;
    }
    save(Combo3);
}

MailSendHandle frmPrefs2Logic::cmdSend_Click() {
    // The button is off while a send runs; a click that comes through all the same
    // starts nothing.
    if (modMail::SendActive())
        return nullptr;
    return modMail::StartMailSend(true);
}
