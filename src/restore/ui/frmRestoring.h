#pragma once
#include "core/modLanguageControls.h"
#include "restore/frmRestoringLogic.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The restore progress window. Its logic (frmRestoringLogic) runs the restore; the
// window shows the status box and the three buttons.
class frmRestoring : public QDialog, public TranslatableControlList, private RestoringView {
    Q_OBJECT
public:
    explicit frmRestoring(QWidget* parent = nullptr);
    ~frmRestoring() override;

    frmRestoringLogic logic;

    QLabel* lblLabel = nullptr;
    QPlainTextEdit* lblStatus = nullptr;
    QPushButton* cmdMin = nullptr;
    QPushButton* cmdPause = nullptr;
    QPushButton* cmdClose = nullptr;

    // Whether a close deletes the window (once its run has returned).
    void setDeleteWhenClosed(bool on) { deleteWhenClosed_ = on; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}

private:
    void showStatus(const QString& text) override;
    void showTitle(const QString& title) override;
    void showCloseButton(const QString& caption) override;
    void closeWindow() override;
    void hideWindow() override { hide(); }
    bool isMinimized() const override;
    void setMinimized(bool minimized) override;
    void bringToFront() override;
    void showRunEnded(const QString& heading) override;
    void showCancelling(const QString& heading) override;
    // After the run the status box grows to show its outcome whole (up to a limit), from
    // its first line, where the reasons of failures stand.
    void fitStatusBox();
    // The heading wraps: the window grows by what its lines take beyond the one it had.
    void fitHeading();

    bool deleteWhenClosed_ = false;
    bool deletePending_ = false;
    QString shownStatus_; // the status text the box shows (lines end with CR LF there)
    // While the run goes on, texts that come quicker than a person reads are shown as the
    // newest of them at most every 20 ms.
    void putStatus(QString text);
    QString pendingStatus_;
    bool statusPending_ = false;
    QElapsedTimer sinceStatus_;
    QTimer statusTimer_;
    bool firstShow_ = true;
    bool ended_ = false;
};
