#pragma once
#include <QObject>
#include <QTimer>

// The FTP client's per-operation time-out: a value in seconds and a timer that raises
// TimeOut when an operation has made no progress for that long. The client arms it when
// an operation begins, re-arms it (Reset) on every sign of progress and stops it when the
// operation ends. A value of 0 or less never times out.
class clsFtpTimeout : public QObject {
    Q_OBJECT

public:
    explicit clsFtpTimeout(QObject* parent = nullptr);

    void StartTimer();
    void StopTimer();
    qint32 TimeOutValue() const { return m_lngTimeOutValue; }
    void setTimeOutValue(qint32 seconds) { m_lngTimeOutValue = seconds; }
    // Starts the time-out afresh from now.
    void Reset();
    // Starts it afresh to run out after ms, or after its value when that is longer. A value
    // of 0 or less still never times out.
    void ResetAfter(qint64 ms);
    bool IsArmed() const { return m_timer.isActive(); }

    void RaiseTimeOutEvent();

signals:
    void TimeOut();

private:
    qint32 m_lngTimeOutValue = 0;
    QTimer m_timer;
};
