#pragma once
#include "core/modLanguageControls.h"
#include "engine/run/frmProcessingLogic.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The progress window's widget: it draws the state of its frmProcessingLogic and hands
// clicks to it. Without logic (the language-file writer) it only shows its texts.
class frmProcessing : public QDialog, public ProcessingView, public TranslatableControlList {
    Q_OBJECT
public:
    explicit frmProcessing(frmProcessingLogic* logic, QWidget* parent = nullptr);
    ~frmProcessing() override;

    // ProcessingView
    void translate() override;
    void refresh() override;
    void bringToFront() override;

    QLabel* lblLabel = nullptr;
    QPlainTextEdit* lblStatus = nullptr;
    QPushButton* cmdMin = nullptr;
    QPushButton* cmdPause = nullptr;
    QPushButton* cmdClose = nullptr;
    QLabel* lblTime = nullptr;
    QListWidget* List1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    // After a run the status box grows to show its outcome whole (up to a limit) from its
    // first line, where the reason of a failure stands; for the next run it is as before.
    void fitStatusBox(bool ended);
    // Makes the main window the one this window, shown modally, holds.
    void holdMainWindow();

    frmProcessingLogic* logic_;
    bool refreshing_ = false;
    QString shownStatus_; // the logic's status text the box shows (lines end with CR LF there)
    bool shownEnded_ = false;
    int baseBoxHeight_ = 0;
    int baseWindowHeight_ = 0;
};
