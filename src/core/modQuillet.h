#pragma once

// The program's identity: product name, company name and web-site address come from the
// version information the build provides, not from the code. SkinEnabled lives here: the
// outside skin is switched off by the product identity.
extern bool SkinEnabled;

namespace modQuillet {
// Sets AppProductName, AppCompanyName, AppComments, ProductNumber, SkinEnabled (off) and
// the version numbers AppMajor, AppMinor, AppRevision. Every call sets the same values.
void LoadProductIdentity();
} // namespace modQuillet
