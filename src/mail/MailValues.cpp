/*
 * Defines the mail globals, and registers a reset with RegisterProcessStateReset during static
 * initialisation that empties the texts, clears both flags and sets the tick count to zero.
 */
#include "mail/MailValues.h"

#include "core/Globals.h"

QString MailTo;
QString MailFrom;
QString MailServer;
QString MailPort;
QString MailUserName;
QString MailPassword;
bool MailUseAuth = false;
bool MailUseSsl = false;
qint16 MailTimerTicks = 0;

namespace {
void resetMailValues() {
    MailTo.clear();
    MailFrom.clear();
    MailServer.clear();
    MailPort.clear();
    MailUserName.clear();
    MailPassword.clear();
    MailUseAuth = false;
    MailUseSsl = false;
    MailTimerTicks = 0;
}
const bool registered = (RegisterProcessStateReset(resetMailValues), true);
} // namespace
