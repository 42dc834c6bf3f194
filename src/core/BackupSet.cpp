#include "core/BackupSet.h"

#include "core/Globals.h"

BackupSet NewSet;
BackupSet LoadedSet;
QString LoadedSetText;

namespace {
void resetSets() {
    NewSet = BackupSet{};
    LoadedSet = BackupSet{};
    LoadedSetText.clear();
}

const bool registered = [] {
    RegisterProcessStateReset(&resetSets);
    return true;
}();
} // namespace
