#pragma once
#include <QTimer>
#include <QWidget>

#include <functional>

// The splash window: shown while the program starts (unless the machine setting
// chkSplash is "1"); on the 75th tick of its 2-ms timer it hands over to the main
// window and hides. It stays loaded, hidden, until the exit sequence closes it.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    // handOver creates, loads and shows the main window.
    explicit frmSplash(std::function<void()> handOver, QWidget* parent = nullptr);

    // The tick counter, in steps of 2.
    int intTemp = 0;
    QTimer Timer2;

    // The process start: the splash is shown unless chkSplash is "1"; its timer runs.
    void start();
    void Timer2_Timer();
    bool handedOver() const { return handedOver_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Form_Load();

    std::function<void()> handOver_;
    bool hideSplash_ = false;
    bool handedOver_ = false;
};
