#include "restore/RestoreWork.h"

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

} // namespace RestoreWork
