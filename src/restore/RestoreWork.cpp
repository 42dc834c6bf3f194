#include "restore/RestoreWork.h"

#include "platform/PauseGate.h"
#include "platform/RunAside.h"

#include <QCoreApplication>

namespace RestoreWork {

void pumpEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void runAside(const std::function<void()>& work) {
    RunAside::run(work, pumpEvents);
}

void runAside(const std::function<void(const std::atomic<bool>& stop)>& work,
              const std::function<bool()>& cancelled) {
    RunAside::runStoppable(work, pumpEvents, cancelled);
}

bool holdOrStop(const std::atomic<bool>& stop) {
    PauseGate::pass([&stop] { return stop.load(); });
    return stop.load();
}

} // namespace RestoreWork
