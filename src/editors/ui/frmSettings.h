#pragma once
#include "core/modLanguageControls.h"
#include "editors/frmSettingsLogic.h"
#include "editors/ui/SetEditorPages.h"

#include <QDialog>

#include <array>

class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;

// "Backup Item properties": the five-tab editor of the loaded set. "Ok" stores every page
// into the set's file (exec() then answers Accepted); "Cancel" stores nothing.
class frmSettings : public QDialog, public TranslatableControlList, public SetEditorPages {
    Q_OBJECT
public:
    explicit frmSettings(QWidget* parent = nullptr);

    // False when the loaded set cannot be edited (none loaded, or it did not load); the
    // window is then not to be shown.
    bool loaded() const { return loaded_; }
    // Says why the set cannot be edited; answers whether it did (false when it can be).
    bool ShowLoadError() const;

    frmSettingsLogic logic;

    QTabBar* TSMenu = nullptr;
    QStackedWidget* pages = nullptr;
    std::array<QWidget*, 5> pctStep{}; // pctStep2 .. pctStep6
    // Timestamps (hidden)
    std::array<QRadioButton*, 2> optBackupType{};

    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdTimestampsSettings_Click();
    // The tab strip: the page on view must pass its check before another is shown.
    void TSMenu_Click(int index);

private:
    void Form_Load();
    void readForm();
    void showForm();

    bool loaded_ = false;
    QString loadError_;
};
