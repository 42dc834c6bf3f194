#include "restore/ui/frmFileTools.h"

#include "controls/ui/SkinLabel.h"
#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

ToolFilePicker& picker() {
    static ToolFilePicker p;
    return p;
}

QString pickFile(QWidget* parent, const QString& filter) {
    try {
        if (picker())
            return picker()(parent, filter);
        return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
    } catch (...) {
        return {}; // a failure of the dialog leaves the boxes as they are
    }
}

template <class T> T* named(T* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

Qt::WindowFlags toolFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

} // namespace

void setToolFilePicker(ToolFilePicker p) {
    picker() = std::move(p);
}

frmExtract::frmExtract(QWidget* parent)
    : QDialog(parent, toolFlags()), TranslatableControlList(QStringLiteral("frmExtract")) {
    setObjectName(QStringLiteral("frmExtract"));
    setWindowTitle(QStringLiteral("File Extractor"));
    Label1 = named(new QLabel(QStringLiteral("Zip File:"), this), QStringLiteral("Label1"));
    Text1 = named(new QLineEdit(this), QStringLiteral("Text1"));
    Command1 = named(new QPushButton(QStringLiteral("..."), this), QStringLiteral("Command1"));
    Label2 = named(new QLabel(QStringLiteral("Save To:"), this), QStringLiteral("Label2"));
    Text2 = named(new QLineEdit(this), QStringLiteral("Text2"));
    Command2 = named(new QPushButton(QStringLiteral("Extract"), this), QStringLiteral("Command2"));
    lblStatus = named(new SkinLabel(this), QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    Text1->setMinimumWidth(360);
    Command1->setFixedWidth(Command1->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Text1, 0, 1);
    grid->addWidget(Command1, 0, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Text2, 1, 1, 1, 2);
    grid->addWidget(lblStatus, 2, 0, 1, 2);
    grid->addWidget(Command2, 2, 2);
    grid->setColumnStretch(1, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize); // a fixed border

    addControl(LanguageBinding::label(QStringLiteral("Label1"), Label1));
    addControl(LanguageBinding::untranslated(QStringLiteral("TextBox"), QStringLiteral("Text1")));
    addControl(LanguageBinding::commandButton(QStringLiteral("Command1"), Command1));
    addControl(LanguageBinding::label(QStringLiteral("Label2"), Label2));
    addControl(LanguageBinding::untranslated(QStringLiteral("TextBox"), QStringLiteral("Text2")));
    addControl(LanguageBinding::commandButton(QStringLiteral("Command2"), Command2));
    addControl(LanguageBinding::skinLabel(QStringLiteral("lblStatus"), lblStatus));
    addControl(LanguageBinding::untranslated(QStringLiteral("CommonDialog"), QStringLiteral("CD1")));

    connect(Text1, &QLineEdit::textEdited, this, [this](const QString& t) { logic.Text1 = t; });
    connect(Text2, &QLineEdit::textEdited, this, [this](const QString& t) { logic.Text2 = t; });
    connect(Command1, &QPushButton::clicked, this,
            [this] { logic.Command1_Click(pickFile(this, frmExtractLogic::fileFilter())); });
    connect(Command2, &QPushButton::clicked, this, [this] { logic.Command2_Click(); });
    connect(&logic, &frmExtractLogic::changed, this, &frmExtract::refresh);

    Languages.ChangeLanguage(*this, CurrentLanguage);
    logic.lblStatus = lblStatus->text();
}

void frmExtract::refresh() {
    if (Text1->text() != logic.Text1)
        Text1->setText(logic.Text1);
    if (Text2->text() != logic.Text2)
        Text2->setText(logic.Text2);
    lblStatus->setText(logic.lblStatus);
    Command2->setEnabled(!logic.busy());
}

frmDecrypt::frmDecrypt(QWidget* parent)
    : QDialog(parent, toolFlags()), TranslatableControlList(QStringLiteral("frmDecrypt")) {
    setObjectName(QStringLiteral("frmDecrypt"));
    setWindowTitle(QStringLiteral("File Decryptor"));
    Label1 = named(new QLabel(QStringLiteral("Encrypted File:"), this), QStringLiteral("Label1"));
    Text1 = named(new QLineEdit(this), QStringLiteral("Text1"));
    Command1 = named(new QPushButton(QStringLiteral("..."), this), QStringLiteral("Command1"));
    Label3 = named(new QLabel(QStringLiteral("Password:"), this), QStringLiteral("Label3"));
    Text3 = named(new QLineEdit(this), QStringLiteral("Text3"));
    Text3->setEchoMode(QLineEdit::Password);
    Command2 = named(new QPushButton(QStringLiteral("Decrypt"), this), QStringLiteral("Command2"));
    lblStatus = named(new SkinLabel(this), QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    Text1->setMinimumWidth(360);
    Command1->setFixedWidth(Command1->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Text1, 0, 1);
    grid->addWidget(Command1, 0, 2);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(Text3, 1, 1, 1, 2);
    grid->addWidget(lblStatus, 2, 0, 1, 2);
    grid->addWidget(Command2, 2, 2);
    grid->setColumnStretch(1, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize); // a fixed border

    addControl(LanguageBinding::label(QStringLiteral("Label1"), Label1));
    addControl(LanguageBinding::untranslated(QStringLiteral("TextBox"), QStringLiteral("Text1")));
    addControl(LanguageBinding::commandButton(QStringLiteral("Command1"), Command1));
    addControl(LanguageBinding::label(QStringLiteral("Label3"), Label3));
    addControl(LanguageBinding::untranslated(QStringLiteral("TextBox"), QStringLiteral("Text3")));
    addControl(LanguageBinding::commandButton(QStringLiteral("Command2"), Command2));
    addControl(LanguageBinding::skinLabel(QStringLiteral("lblStatus"), lblStatus));
    addControl(LanguageBinding::untranslated(QStringLiteral("CommonDialog"), QStringLiteral("CD1")));

    connect(Text1, &QLineEdit::textEdited, this, [this](const QString& t) { logic.Text1 = t; });
    connect(Text3, &QLineEdit::textEdited, this, [this](const QString& t) { logic.Text3 = t; });
    connect(Command1, &QPushButton::clicked, this,
            [this] { logic.Command1_Click(pickFile(this, frmDecryptLogic::fileFilter())); });
    connect(Command2, &QPushButton::clicked, this, [this] { logic.Command2_Click(); });
    connect(&logic, &frmDecryptLogic::changed, this, &frmDecrypt::refresh);

    Languages.ChangeLanguage(*this, CurrentLanguage);
    logic.lblStatus = lblStatus->text();
}

void frmDecrypt::refresh() {
    if (Text1->text() != logic.Text1)
        Text1->setText(logic.Text1);
    lblStatus->setText(logic.lblStatus);
    Command2->setEnabled(!logic.busy());
}
