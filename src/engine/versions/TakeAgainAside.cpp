#include "engine/versions/TakeAgainAside.h"

#include "core/BackupSet.h"
#include "engine/versions/FtpPlaceCheck.h"
#include "engine/versions/TakeAgain.h"
#include "platform/RunAside.h"

#include <atomic>
#include <optional>

namespace TakeAgainAside {

namespace {

struct Stopped {};

// The stop of the judging that runs on this thread (none on any other).
thread_local const std::atomic<bool>* t_stop = nullptr;

} // namespace

void stopPoint() {
    if (t_stop && t_stop->load(std::memory_order_relaxed))
        throw Stopped{};
}

std::shared_ptr<const TakeAgain> forRun(const BackupSet& set, const QStringList& versionLines,
                                        const FtpPlaceCheck::Listings* ftp,
                                        const std::function<void()>& whileWaiting,
                                        const std::function<bool()>& cancelled) {
    if (cancelled && cancelled())
        return nullptr;
    // The worker's own copies: the loaded set, its lines and the servers' listings may be
    // changed by what the events let through meanwhile.
    const BackupSet judged = set;
    const QStringList lines = versionLines;
    std::optional<FtpPlaceCheck::Listings> listings;
    if (ftp)
        listings = *ftp;
    std::shared_ptr<const TakeAgain> rule;
    bool stopped = false;
    RunAside::runStoppable(
        [&](const std::atomic<bool>& stop) {
            struct Armed {
                explicit Armed(const std::atomic<bool>& stop) { t_stop = &stop; }
                ~Armed() { t_stop = nullptr; }
            } armed(stop);
            try {
                rule = TakeAgain::forRun(judged, lines, listings ? &*listings : nullptr);
            } catch (const Stopped&) {
                stopped = true;
            }
        },
        whileWaiting, cancelled);
    // A cancel that came in after the last piece still ends the run.
    if (stopped || (cancelled && cancelled()))
        return nullptr;
    return rule;
}

} // namespace TakeAgainAside
