#pragma once
#include <QString>

// What earlier runs found out about an FTP server that lasts beyond one run: whether it
// keeps, for a user, the earlier copies moved aside (it refuses to delete them), so that
// every run would leave one more whole copy there. One refusal may pass (a file in use, a
// server busy for a moment): a server counts as keeping them once the refusal comes again
// in a later run, and no longer once it deletes one. Kept in data/ftpservers.txt, one line
// per server and user ("keeps-aside", host, port, user, separated by tabs; a first refusal
// as "refused-once" with the same fields and the run's token), replaced whole through the
// checked writer.
namespace FtpServerHabits {

// Whether an earlier run found that the server at host and port (the slot's port text:
// empty or not a number above 0 is 21) keeps them for that user.
bool keepsAside(const QString& host, const QString& port, const QString& user);
// Notes it for the runs to come. False, with the reason in `why`, when it could not be
// written.
bool setKeepsAside(const QString& host, const QString& port, const QString& user, QString* why = nullptr);

// The server refused to delete an earlier copy moved aside in the run `runToken`. True
// when it now counts as keeping them: it refused in an earlier run too, or counted so.
bool refusedAside(const QString& host, const QString& port, const QString& user, const QString& runToken,
                  QString* why = nullptr);
// The server deleted an earlier copy moved aside: what was noted of it goes.
void deletedAside(const QString& host, const QString& port, const QString& user);

// Whether a server that keeps what is moved aside was found to keep the hidden uploads it
// is asked to delete as well ("keeps-hidden" with the same fields): files then go up under
// their own names without a hidden copy, which would stay one more per file and run.
bool keepsHidden(const QString& host, const QString& port, const QString& user);
bool setKeepsHidden(const QString& host, const QString& port, const QString& user, QString* why = nullptr);
// The server deleted a hidden upload: it keeps them no longer.
void deletedHidden(const QString& host, const QString& port, const QString& user);

} // namespace FtpServerHabits
