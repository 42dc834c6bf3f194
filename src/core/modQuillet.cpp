/*
 * Fills the product-identity globals from build-time macros and keeps the skin switched off, both
 * here and after every process-state reset.
 */
#include "core/modQuillet.h"

#include "core/Globals.h"

bool SkinEnabled = false;

namespace modQuillet {

void LoadProductIdentity() {
    AppProductName = QStringLiteral(BREVANT_PRODUCT_NAME);
    AppCompanyName = QStringLiteral(BREVANT_COMPANY_NAME);
    AppComments = QStringLiteral(BREVANT_COMMENTS);
    ProductNumber = QStringLiteral(BREVANT_PRODUCT_NUMBER);
    SkinEnabled = false;
    AppMajor = BREVANT_VERSION_MAJOR;
    AppMinor = BREVANT_VERSION_MINOR;
    AppRevision = BREVANT_VERSION_REVISION;
}

} // namespace modQuillet

namespace {
void resetSkin() {
    SkinEnabled = false;
}
// Its static instance registers resetSkin during start-up, so a process-state reset turns the skin
// off again.
struct RegisterReset {
    RegisterReset() { RegisterProcessStateReset(&resetSkin); }
} registerReset;
} // namespace
