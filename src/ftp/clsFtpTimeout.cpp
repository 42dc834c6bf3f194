/*
 * Drives the single-shot timer behind TimeOut: StartTimer arms it only when it is idle, Reset and
 * ResetAfter rearm it from now, and a value of 0 or less stops it.
 */
#include "ftp/clsFtpTimeout.h"

#include <limits>

clsFtpTimeout::clsFtpTimeout(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &clsFtpTimeout::RaiseTimeOutEvent);
}

void clsFtpTimeout::StartTimer() {
    if (!m_timer.isActive())
        Reset();
}

void clsFtpTimeout::StopTimer() {
    m_timer.stop();
}

void clsFtpTimeout::Reset() {
    if (m_lngTimeOutValue <= 0) {
        m_timer.stop();
        return;
    }
    // QTimer takes an int of milliseconds, so seconds are scaled in 64 bits and capped: 3,000,000
    // seconds gives 3e9 ms, cut to about 2.1e9.
    constexpr qint64 maxMs = std::numeric_limits<int>::max();
    const qint64 ms = qMin<qint64>(static_cast<qint64>(m_lngTimeOutValue) * 1000, maxMs);
    m_timer.start(static_cast<int>(ms));
}

void clsFtpTimeout::ResetAfter(qint64 ms) {
    if (m_lngTimeOutValue <= 0) {
        m_timer.stop();
        return;
    }
    constexpr qint64 maxMs = std::numeric_limits<int>::max();
    const qint64 wait = qMax<qint64>(ms, static_cast<qint64>(m_lngTimeOutValue) * 1000);
    m_timer.start(static_cast<int>(qMin(wait, maxMs)));
}

void clsFtpTimeout::RaiseTimeOutEvent() {
    emit TimeOut();
}
