#pragma once

namespace modSkin {
// Whether the system is Windows Vista or later: never here, so the skin sets no window
// region and the run-at-start box stores its value as on older systems.
bool IsVistaOrLater();
} // namespace modSkin
