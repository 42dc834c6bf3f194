#include "engine/RunLeftovers.h"

#include "platform/OwnTemporaries.h"

namespace RunLeftovers {

int remove(const std::function<void(const std::function<void()>&)>& runLong) {
    const QString journals = OwnTemporaries::journalFolder();
    int removed = 0;
    const auto sweep = [&] { removed = OwnTemporaries::sweep(journals); };
    if (runLong)
        runLong(sweep);
    else
        sweep();
    return removed;
}

} // namespace RunLeftovers
