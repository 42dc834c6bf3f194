#pragma once
#include "engine/run/UnlistedVersion.h"

#include <QString>
#include <QStringList>

// The marks a run of the set left for the version folders it made on an FTP server and
// never recorded (its process killed, crashed, the power cut: DeliveryMarker), taken up by
// a later run of the set as it reaches that destination, over a session of its own. A
// version folder a version line names is the set's: only the mark goes. Otherwise the
// folders that run made go where they are empty, deepest first (the server removes no
// folder that holds anything), the version folder last; a version folder that stays (it
// holds what that run delivered, or something of the user's) is named where the user
// looks, and the lists kept for it go. Nothing else on the server is touched: only folders
// a mark lists as made by the server for that run. Marks of another server, user or folder
// wait for a run that reaches theirs, and so do those the session could not settle.
namespace FtpDeliveryMarks {

struct Outcome {
    QStringList notes;      // one for each version folder that stays
    QStringList stillThere; // those folders, relative to the destination's folder
};

// `place`: the destination in hand (its password in clear); `versionLines`: the set's
// version lines as they stand. The session ends within budgetMs.
Outcome takeUp(const QString& setName, const QStringList& versionLines,
               const UnlistedVersion::FtpPlace& place, int budgetMs);

} // namespace FtpDeliveryMarks
