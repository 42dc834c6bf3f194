#pragma once
#include <QString>

// What earlier runs found out about an FTP server that lasts beyond one run: whether it
// keeps, for a user, the earlier copies moved aside (it refuses to delete them), so that
// every run would leave one more whole copy there. Kept in data/ftpservers.txt, one line
// per server and user ("keeps-aside", host, port, user, separated by tabs), replaced
// whole through the checked writer.
namespace FtpServerHabits {

// Whether an earlier run found that the server at host and port (the slot's port text:
// empty or not a number above 0 is 21) keeps them for that user.
bool keepsAside(const QString& host, const QString& port, const QString& user);
// Notes it for the runs to come. False, with the reason in `why`, when it could not be
// written.
bool setKeepsAside(const QString& host, const QString& port, const QString& user, QString* why = nullptr);

} // namespace FtpServerHabits
