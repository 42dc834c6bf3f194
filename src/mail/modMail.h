#pragma once
#include "mail/MailSend.h"

#include <QString>

// The start of every e-mail the program sends: the backup mail of an e-mail destination
// and the test mails of the preferences window and the e-mail destination dialog.
namespace modMail {

// Starts one send and returns at once with its handle; the send goes on in socket and
// timer events and ends by setting the handle's MailSucceeded and then MailDone. Never
// raises. A test mail (testMode) carries attachment.txt, a backup mail attachmentList
// (paths joined by CRLF). A start while another send is under way is refused: its
// handle ends at once as failed, and the running send goes on unchanged.
MailSendHandle StartMailSend(bool testMode, const QString& attachmentList = {});

// A send is under way (the Test buttons are off meanwhile).
bool SendActive();

// Ends a send that is still under way, as failed, at once: its connection is dropped
// without another byte (a message whose data has not ended is never delivered), its timer
// stops, and nothing of it happens later. A send that has ended, or another send, is left
// alone. The caller that gives up waiting for its send (a cancelled run) calls this, so
// that the send can never fail, or cancel, whatever runs next.
void AbandonMailSend(const MailSendHandle& send);

// Fills the mail values from the machine settings (the recipient of a backup mail from
// LoadedSet's current destination, of a test mail from txtEmailTo) and logs them, the
// password excepted. Raises VbError for a flag that is neither a number nor True/False
// and for a current destination outside 0..30.
void LoadMailSettings(bool testMode);

// A mail status text: the main window's status bar and, unless the send is a test mail,
// the progress window's status box.
void ShowMailStatus(const QString& text, bool testMode);

// The port number at the start of a text, leading blanks ignored ("" gives 0).
qint64 PortNumber(const QString& text);

// The per-user setting Encoding.
QString EncodingSetting();

} // namespace modMail
