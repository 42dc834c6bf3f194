#pragma once
#include <QString>

// The mail values of the current send: filled by modMail::LoadMailSettings at every start
// and read by the SMTP session and the message composition. (A send's own mode,
// attachments and outcome belong to the send: MailSend.h.)
extern QString MailTo;
extern QString MailFrom;
extern QString MailServer;
extern QString MailPort; // text, as stored
extern QString MailUserName;
extern QString MailPassword; // clear, in memory only
extern bool MailUseAuth;     // AUTH LOGIN, greeting with EHLO
extern bool MailUseSsl;      // the session runs over TLS

// Ticks of the mail timer since it was last started; at 30 the send times out.
extern qint16 MailTimerTicks;
