#pragma once
#include "core/modLanguageControls.h"

#include <QDialog>

class QLabel;

// The About box: the product name, version, owner and web site.
class frmAbout : public QDialog, public TranslatableControlList {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    QLabel* lblProduct = nullptr;
    QLabel* Label1 = nullptr; // "Version:"
    QLabel* lblVersion = nullptr;
    QLabel* Label2 = nullptr; // "Owned By:"
    QLabel* lblCompany = nullptr;
    QLabel* Label3 = nullptr; // "Website:"
    QLabel* lblWebsite = nullptr;

    void lblWebsite_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
};
