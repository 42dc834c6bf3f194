#pragma once
#include "core/modLanguageControls.h"
#include "restore/frmVersionsLogic.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

// The archive-version list, the first window of a restore (logic in frmVersionsLogic).
class frmVersions : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    explicit frmVersions(const QString& setName = {}, QWidget* parent = nullptr);

    frmVersionsLogic logic;

    QLabel* lblException = nullptr;
    QLabel* Label1 = nullptr;
    QTreeWidget* lvArchives = nullptr;
    // Below the list: why the selected version is kept beyond the number to keep.
    QLabel* lblKept = nullptr;
    QPushButton* cmdRestoreToNewLocation = nullptr;
    QPushButton* cmdContinue = nullptr;
    QPushButton* cmdCancel = nullptr;

    void fillList();

private:
    void act(frmVersionsLogic::Outcome outcome);
    void syncSelection();
    void showSelected();
};
