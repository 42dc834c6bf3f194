#include "core/modSkinVersion.h"

namespace modSkin {
bool IsVistaOrLater() {
    return false;
}
} // namespace modSkin
