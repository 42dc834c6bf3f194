#pragma once
// An X server of the tests' own (Xvfb, 1024x768) for what only a real display shows.
#include "core/WaitUntil.h"

#include <QByteArray>
#include <QLatin1Char>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <initializer_list>

// Starts Xvfb in `server` and gives its display's name (":N") once the server has named
// it, or "" when it did not (the half a minute only guards against a hang).
inline QString startXvfb(QProcess& server) {
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    QByteArray number;
    waitUntil(
        [&] {
            number += server.readAllStandardOutput();
            return number.contains('\n') || server.state() == QProcess::NotRunning;
        },
        30000);
    if (!number.contains('\n'))
        return {};
    return QLatin1Char(':') + QString::fromLatin1(number.trimmed());
}

// Ends the processes that still run, in this order: each is asked first, and killed when
// it has not ended within five seconds.
inline void endProcesses(std::initializer_list<QProcess*> processes) {
    for (QProcess* p : processes) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
        }
    }
}
