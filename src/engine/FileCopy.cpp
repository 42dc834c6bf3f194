#include "engine/FileCopy.h"

#include "platform/ReplacingFile.h"
#include "platform/RunAside.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>

namespace FileCopy {

bool replace(const QString& source, const QString& target, QString& why,
             const std::function<bool()>& cancelled) {
    const QFileInfo info(source);
    if (!info.exists()) {
        why = QStringLiteral("File not found");
        return false;
    }
    if (!info.isFile()) {
        why = QStringLiteral("Not a file");
        return false;
    }
    std::atomic<bool> stop{cancelled && cancelled()};
    bool ok = false;
    QString error;
    RunAside::run(
        [&] { ok = FileReplace::copyFile(source, target, &error, [&stop] { return stop.load(); }); },
        [&] {
            QCoreApplication::processEvents();
            if (cancelled && cancelled())
                stop = true;
        });
    if (!ok)
        why = error;
    return ok;
}

} // namespace FileCopy
