#pragma once
#include "core/modLanguageControls.h"

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

// The language chooser: pick the language of the windows and messages, download the
// current language file, open the file for translating. Built and loaded (translated,
// list filled) when constructed; the caller shows it modally or not. `mainWindow`, when
// given, is translated too when the user picks a language.
class frmLanguage : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    explicit frmLanguage(TranslatableWindow* mainWindow = nullptr, QWidget* parent = nullptr);

    void FillLanguageList();

    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QPushButton* Command2 = nullptr; // OK
    QFrame* Line1 = nullptr;
    QPushButton* Command1 = nullptr; // Check for language updates
    QPushButton* Command3 = nullptr; // Translate this program

    void Combo1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

private:
    void Form_Load();
    void setBoxText(const QString& text);

    TranslatableWindow* mainWindow_;
    bool downloading_ = false;
};
