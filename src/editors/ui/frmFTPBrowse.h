#pragma once
#include "core/modLanguageControls.h"
#include "editors/frmFTPBrowseLogic.h"

#include <QDialog>

#include <optional>

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;

// The FTP folder browser: logs in with the FTP destination dialog's values and lets the
// user pick (or create) the destination folder on the server.
class frmFTPBrowse : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    // Loads the window; it connects only while FtpBrowseRequested is set (see loaded()).
    explicit frmFTPBrowse(const frmFTPBrowseLogic::Connection& connection, QWidget* parent = nullptr);

    // Shows the browser modally (FtpBrowseRequested must be set): the chosen folder on
    // "Ok", nothing on "Cancel" or when no folder could be chosen.
    static std::optional<QString> Browse(const frmFTPBrowseLogic::Connection& connection, QWidget* parent);

    // False when the load found FtpBrowseRequested clear: the window closes at once.
    bool loaded() const { return loaded_; }
    QString chosenFolder() const { return chosen_; }

    frmFTPBrowseLogic logic;

    QLabel* lblPrompt = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QPushButton* cmdMKDIR = nullptr;
    QPushButton* cmdSelect = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* stBar = nullptr;
    QTimer* Timer1 = nullptr;

    void cmdMKDIR_Click();
    void cmdSelect_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showRows();
    int selectedRow() const;

    bool loaded_ = false;
    bool ended_ = false;
    QString chosen_;
};
