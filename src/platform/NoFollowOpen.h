#pragma once

#include <QByteArray>
#include <QList>

// Reaching a place below an open folder one name at a time, never through a symbolic
// link: what the program removes by a recorded path is then really below where it says.
namespace NoFollowOpen {

// Opens (O_PATH) the folder `parts` leads to below the open folder `from`; -1 when a part
// is missing, a link or not a folder. `from` stays open; the caller closes the result.
int folderBelow(int from, const QList<QByteArray>& parts);

} // namespace NoFollowOpen
