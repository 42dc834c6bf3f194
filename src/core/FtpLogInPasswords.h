#pragma once
#include "core/BackupSet.h"

#include <QString>
#include <QStringList>

#include <optional>

// The passwords a log-in for a version on that FTP server (host compared without case),
// port (an empty port is 21) and user tries, in turn: `stored`, the one its version line
// recorded, when it can be read here (nullopt when not); then the password of each FTP
// destination of the set on the same server, port and user that holds another one (the
// account's password was changed since the version went up). A log-in goes on to the next
// only when the server refused the one before: a refused password says nothing of
// another. One empty password for a version without a user name (an anonymous log-in);
// none when no password can be read.
QStringList ftpPasswordsToTry(const BackupSet& set, const QString& host, int port, const QString& user,
                              const std::optional<QString>& stored);
