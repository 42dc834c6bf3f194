#pragma once
#include "core/modLanguageControls.h"
#include "restore/FileToolsLogic.h"

#include <QDialog>
#include <functional>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class SkinLabel;

// The file dialog the two tools open; tests replace it. Answers the chosen file, or ""
// when the dialog was cancelled.
using ToolFilePicker = std::function<QString(QWidget* parent, const QString& filter)>;
void setToolFilePicker(ToolFilePicker picker);

// The ZIP extractor (logic in frmExtractLogic).
class frmExtract : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    explicit frmExtract(QWidget* parent = nullptr);

    frmExtractLogic logic;

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* Command2 = nullptr;
    SkinLabel* lblStatus = nullptr;

protected:
    // A close while Extract/Decrypt works cancels the work; the window closes once the
    // work has stopped and its handler has returned.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void refresh();
    void commandClicked();
    bool working_ = false;
    bool closeWhenDone_ = false;
};

// The .bf container decryptor (logic in frmDecryptLogic).
class frmDecrypt : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    explicit frmDecrypt(QWidget* parent = nullptr);

    frmDecryptLogic logic;

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Text3 = nullptr;
    QPushButton* Command2 = nullptr;
    SkinLabel* lblStatus = nullptr;

protected:
    // A close while Extract/Decrypt works cancels the work; the window closes once the
    // work has stopped and its handler has returned.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void refresh();
    void commandClicked();
    bool working_ = false;
    bool closeWhenDone_ = false;
};
