/*
 * Checks that LoadProductIdentity fills the product globals from the build-time constants and
 * clears SkinEnabled. A repeat call after one value was changed must set the same values again.
 */
#include "core/Globals.h"
#include "core/modQuillet.h"

#include <gtest/gtest.h>

TEST(ProductIdentity, LoadsTheVersionInformation) {
    // Set true first so the check shows the call clears it.
    SkinEnabled = true;
    modQuillet::LoadProductIdentity();
    EXPECT_EQ(AppProductName, "Brevant Backup");
    EXPECT_EQ(AppCompanyName, QStringLiteral(BREVANT_COMPANY_NAME));
    EXPECT_EQ(AppComments, QStringLiteral(BREVANT_COMMENTS));
    EXPECT_FALSE(AppCompanyName.isEmpty());
    EXPECT_FALSE(AppComments.isEmpty());
    EXPECT_EQ(ProductNumber, QStringLiteral(BREVANT_PRODUCT_NUMBER));
    EXPECT_FALSE(SkinEnabled);
    EXPECT_EQ(AppMajor, BREVANT_VERSION_MAJOR);
    EXPECT_EQ(AppMinor, BREVANT_VERSION_MINOR);
    EXPECT_EQ(AppRevision, BREVANT_VERSION_REVISION);

    // Every call sets the same values.
    AppProductName = "changed";
    modQuillet::LoadProductIdentity();
    EXPECT_EQ(AppProductName, "Brevant Backup");
}
