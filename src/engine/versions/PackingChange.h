#pragma once
#include <QString>

struct BackupSet;
struct VersionRecord;

// A version's line tells the restore how every copy in the version is packed, encrypted and
// with which password. A version packed or encrypted otherwise than the set is today cannot
// stand for the files a run leaves out: the run takes them again (TakeAgain).
namespace PackingChange {

// How the version of the line differs from what the set makes now: "packing",
// "encryption", "archive password", or "" when it does not.
QString differs(const VersionRecord& v, const BackupSet& set);

} // namespace PackingChange
