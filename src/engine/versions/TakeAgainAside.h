#pragma once
#include <QStringList>

#include <functional>
#include <memory>

struct BackupSet;
class TakeAgain;
namespace FtpPlaceCheck {
class Listings;
}

// Judging which files a run takes again reads the newest version's list, looks for every
// copy it names and reads the size of every file of the set: on a large set, seconds of
// disk work before the run's first stage. It runs on a worker while the window's thread
// lets events through.
namespace TakeAgainAside {

// TakeAgain::forRun for `set` on a worker, on copies of what it is given: nothing the events
// let through meanwhile can change what the worker reads. whileWaiting is called here about
// every 20 ms until the judging has ended (letting events through); `cancelled` is asked
// before the judging starts and after each call. Once it answers true the judging stops at
// its next piece and the answer is null: the run has no rule and must not go on.
std::shared_ptr<const TakeAgain> forRun(const BackupSet& set, const QStringList& versionLines,
                                        const FtpPlaceCheck::Listings* ftp,
                                        const std::function<void()>& whileWaiting,
                                        const std::function<bool()>& cancelled);

// Called by the judging between its pieces. On the worker of a judging that was cancelled
// it ends the judging at once; anywhere else it does nothing.
void stopPoint();

} // namespace TakeAgainAside
