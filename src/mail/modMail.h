#pragma once
#include <QString>

// The start of every e-mail the program sends: the backup mail of an e-mail destination
// and the test mails of the preferences window and the e-mail destination dialog.
namespace modMail {

// Starts one send and returns at once; the send goes on in socket and timer events and
// ends by setting MailSucceeded and then MailDone. Never raises. Callers set MailTestMode
// first (and, for a backup mail, MailAttachmentList, MailSucceeded and MailDone false).
// A start while another send is under way is refused.
void StartMailSend();

// Fills the mail values from the machine settings (the recipient of a backup mail from
// LoadedSet's current destination) and logs them, the password excepted. Raises VbError
// for a flag that is neither a number nor True/False and for a current destination
// outside 0..30.
void LoadMailSettings();

// A mail status text: the main window's status bar and, unless MailTestMode is set, the
// progress window's status box.
void ShowMailStatus(const QString& text);

// The port number at the start of a text, leading blanks ignored ("" gives 0).
qint64 PortNumber(const QString& text);

// The per-user setting Encoding.
QString EncodingSetting();

} // namespace modMail
