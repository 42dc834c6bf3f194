#pragma once
#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop (the signal handler
// only writes a byte to a socket pair).
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::function<void()> onTermination, QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    std::function<void()> onTermination_;
    QSocketNotifier* notifier_ = nullptr;
};
