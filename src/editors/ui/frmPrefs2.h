#pragma once
#include "core/modLanguageControls.h"
#include "editors/frmPrefs2Logic.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "General Preferences": the SMTP account, the defaults of new FTP and folder
// destinations, the start-up and the miscellaneous options. Every change is saved at once;
// the window has no OK or Cancel, only its close box. One window at a time.
class frmPrefs2 : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    // `fill` false builds and translates the window without reading or saving any setting
    // (the language-file writer collects its texts so).
    explicit frmPrefs2(QWidget* parent = nullptr, bool fill = true);

    // Shows the one preferences window: without blocking, or modally (then returns when it
    // is closed). An open window is brought to the front (and made modal when asked).
    static void ShowPreferences(bool modal, QWidget* parent = nullptr);
    // The open window, if any.
    static frmPrefs2* Instance();

    frmPrefs2Logic logic;

    QGroupBox* fraEmail = nullptr;
    QLabel* lblServer = nullptr;
    QComboBox* Combo3 = nullptr;
    QLabel* lblPort = nullptr;
    QLineEdit* txtPort = nullptr;
    QLabel* lblEmailFrom = nullptr;
    QLineEdit* txtEmailFrom = nullptr;
    QLabel* lblEmailTo = nullptr;
    QLineEdit* txtEmailTo = nullptr;
    QLabel* lblUsername = nullptr;
    QLineEdit* txtUsername = nullptr;
    QLabel* lblPassword2 = nullptr;
    QLineEdit* txtPassword2 = nullptr;
    QLabel* lblEncoding = nullptr;
    QComboBox* Combo2 = nullptr;
    QCheckBox* chkAuth = nullptr;
    QCheckBox* chkSSL = nullptr;
    QPushButton* cmdSend = nullptr;
    std::array<QLabel*, 4> lblTip{};

    QGroupBox* fraFTP = nullptr;
    QLabel* lblFTPHost = nullptr;
    QLineEdit* txtFTPHost = nullptr;
    QLabel* lblFTPPort = nullptr;
    QLineEdit* txtFTPPort = nullptr;
    QLabel* lblFTPUsername = nullptr;
    QLineEdit* txtFTPUsername = nullptr;
    QLabel* lblFTPPassword = nullptr;
    QLineEdit* txtFTPPassword = nullptr;
    QLabel* lblFTPFolder = nullptr;
    QLineEdit* txtFTPFolder = nullptr;

    QGroupBox* fraLan = nullptr;
    QLabel* lblLanFolder = nullptr;
    QLineEdit* txtLanFolder = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QLabel* lblLanFolderRefused = nullptr; // shown while the folder typed is not saved

    QGroupBox* fraStartup = nullptr;
    QCheckBox* chkRunAtStart = nullptr;
    QCheckBox* chkMin = nullptr;
    QCheckBox* chkSplash = nullptr;

    QGroupBox* fraMisc = nullptr;
    QCheckBox* chkNoShow = nullptr;
    QCheckBox* chkAlwaysExit = nullptr;
    QCheckBox* chkLog = nullptr;
    QCheckBox* chkLog2 = nullptr;

    void cmdBrowse_Click();
    void cmdSend_Click();
    void Combo3_Click(int index);

private:
    void showValues();
    void showRefused();
    void bindText(QLineEdit* box, frmPrefs2Logic::Field field);
    void bindCheck(QCheckBox* box, frmPrefs2Logic::Field field);
    void bindCombo(QComboBox* box, frmPrefs2Logic::Field field);

    QList<std::pair<QWidget*, frmPrefs2Logic::Field>> bound_;
};
