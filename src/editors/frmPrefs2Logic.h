#pragma once
#include "mail/MailSend.h"

#include <QString>
#include <QStringList>

#include <array>

// The program preferences window without its widgets. Every control saves its value the
// moment it changes; a value the window puts into a control itself (at load, by a preset)
// saves as a user's change does whenever it differs from what the control showed.
class frmPrefs2Logic {
public:
    enum Field : int {
        Combo3, // mail server, "txtServer"
        txtPort,
        txtEmailFrom,
        txtEmailTo,
        txtUsername,
        txtPassword2, // protected
        Combo2,       // "Encoding", per-user store
        chkAuth,
        chkSSL,
        txtFTPHost,
        txtFTPPort,
        txtFTPUsername,
        txtFTPPassword, // protected
        txtFTPFolder,
        txtLanFolder,
        chkRunAtStart, // application name: product name and "-1"
        chkMin,
        chkSplash,
        chkNoShow,
        chkAlwaysExit,
        chkLog,
        chkLog2,
        FieldCount
    };

    // The example server and address the empty fields show as hints (never as values).
    static QString PlaceholderServer();
    static QString PlaceholderAddress();
    // The mail-provider entries of the server list.
    static QStringList ProviderEntries();
    // The settings key of a field.
    static QString Key(Field field);
    static bool IsCheckBox(Field field);

    frmPrefs2Logic();

    // What the control shows: a text, or "1"/"0" for a check box.
    QString value(Field field) const { return values_[static_cast<size_t>(field)]; }
    bool checked(Field field) const { return value(field) == QLatin1String("1"); }

    // Fills every control from its setting, in the window's order.
    void Form_Load();

    // A change of a control (by the user or by the window): saved when it differs from what
    // the control showed. The default folder of new destinations is saved only while it is
    // empty or a whole path (beginning with "/"): the folder dialog refuses anything else.
    void setValue(Field field, const QString& text);
    // The control shows a value that was not saved (the stored one stays in force).
    bool refused(Field field) const { return refused_[static_cast<size_t>(field)]; }
    // A stored password that this computer cannot read: its box shows empty, and the
    // stored text stays until another password is typed there.
    bool unreadable(Field field) const { return unreadable_[static_cast<size_t>(field)]; }
    void setChecked(Field field, bool on);

    // A provider chosen from the server list: its preset values, each saved by the rule
    // above, then the server saved once more. Any other entry saves the server only.
    void Combo3_Click(const QString& entry);

    // "Test": a test mail with the saved values, not waited for; nothing while a send
    // runs (the button is off then: modMail::SendActive). Answers the send, if any.
    MailSendHandle cmdSend_Click();

private:
    void save(Field field);

    std::array<QString, FieldCount> values_;
    std::array<bool, FieldCount> refused_{};
    std::array<bool, FieldCount> unreadable_{};
};
