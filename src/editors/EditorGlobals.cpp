/*
 * Holds the FTP browse flag and the installable run check behind EditorHost, and registers one
 * process reset that empties both.
 */
#include "editors/EditorGlobals.h"

#include "core/Globals.h"
#include "core/LoadedSetHold.h"

bool FtpBrowseRequested = false;

namespace {
// A function-local static exists before the reset registration below first uses it during static
// initialization.
std::function<bool()>& runActiveCheck() {
    static std::function<bool()> check;
    return check;
}

[[maybe_unused]] const bool resetRegistered = (RegisterProcessStateReset([] {
                                                   FtpBrowseRequested = false;
                                                   runActiveCheck() = nullptr;
                                               }),
                                               true);
} // namespace

namespace EditorHost {

void setRunActiveCheck(std::function<bool()> check) {
    runActiveCheck() = std::move(check);
}

bool runOrRestoreActive() {
    if (runActiveCheck() && runActiveCheck()())
        return true;
    return LoadedSetHold::held();
}

QString ApplicationTitle() {
    return AppProductName;
}

} // namespace EditorHost
