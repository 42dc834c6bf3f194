#pragma once
#include "core/modLanguageControls.h"
#include "restore/frmSelectFilesLogic.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

// The file selection, the last window before a restore runs (logic in
// frmSelectFilesLogic).
class frmSelectFiles : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    // The window reads the list of the version the hand-over names as it loads, so the
    // hand-over comes with its construction.
    explicit frmSelectFiles(const RestoreHandOver& handOver = {}, QWidget* parent = nullptr);

    frmSelectFilesLogic logic;

    QTreeWidget* List1 = nullptr;
    QPushButton* cmdSelectAll = nullptr;
    QPushButton* cmdSelInv = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;

protected:
    // Escape: the same as Cancel.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fillList();
    void pullTicks();
    void pushTicks();
};
