/*
 * Builds the language-selection dialog from twip coordinates, registers its controls with the
 * translator in a fixed order, then runs Form_Load. Form_Load translates the dialog, sets its
 * title and fills the language list. Picking an entry hands the choice to modLanguageChooser
 * together with the main window. The update button downloads under a reentry guard and refills the
 * list when files were replaced.
 */
#include "core/ui/frmLanguage.h"

#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/modLanguageChooser.h"
#include "core/ui/LanguageBinding.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {
// The window was laid out in twips; 15 twips make one pixel at 96 dots per inch.
int px(int twips) {
    // Rounds to the nearest pixel, with a remainder of 8 twips or more rounding up: px(60) = 67/15
    // = 4 and px(8295) = 553.
    return (twips + 7) / 15;
}
QRect twipsRect(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}
} // namespace

frmLanguage::frmLanguage(TranslatableWindow* mainWindow, QWidget* parent)
    : QDialog(parent), TranslatableControlList(QStringLiteral("frmLanguage")), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("frmLanguage"));
    setWindowTitle(QStringLiteral("Language Selection"));
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    setFont(font);

    Label1 = new QLabel(QStringLiteral("Please select the language you would like to use:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twipsRect(60, 180, 6735, 195));

    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    // Editable so the text from ChooseLanguageHere shows before the list is filled; NoInsert keeps
    // typed text out of the item list.
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setEditText(modLanguageChooser::ChooseLanguageHere());
    QRect comboRect = twipsRect(60, 480, 6735, 315);
    // The height is at least the combo's size hint, since px(315) = 21 pixels may be too short for
    // the current style.
    comboRect.setHeight(std::max(comboRect.height(), Combo1->sizeHint().height()));
    Combo1->setGeometry(comboRect);

    Command2 = new QPushButton(QStringLiteral("OK"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(twipsRect(6900, 120, 1335, 675));
    Command2->setDefault(true);

    Line1 = new QFrame(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    // A 2-pixel sunken line whose top sits one pixel above px(1080) = 72, spanning from px(60) to
    // px(8220).
    Line1->setGeometry(QRect(px(60), px(1080) - 1, px(8220) - px(60), 2));

    Command1 = new QPushButton(QStringLiteral("Check for language updates"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsRect(60, 1380, 8175, 615));

    Command3 = new QPushButton(QStringLiteral("Translate this program"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setGeometry(twipsRect(60, 2040, 8175, 615));

    // Sizable; opens showing the label, the list and OK. The two wide buttons come into
    // view when the user makes the window taller.
    setSizeGripEnabled(true);
    // The height is the combo's bottom plus px(120) = 8 pixels, and never less than px(960) = 64,
    // so the two wide buttons start out of view.
    resize(px(8295), std::max(px(960), comboRect.bottom() + 1 + px(120)));

    // The translator sees the controls in this order; the combo box and the line are listed but
    // never translated.
    addControl(LanguageBinding::skinLabel(QStringLiteral("Label1"), Label1));
    addControl(LanguageBinding::untranslated(QStringLiteral("ComboBox"), QStringLiteral("Combo1")));
    addControl(LanguageBinding::commandButton(QStringLiteral("Command2"), Command2));
    addControl(LanguageBinding::untranslated(QStringLiteral("Line"), QStringLiteral("Line1")));
    addControl(LanguageBinding::commandButton(QStringLiteral("Command1"), Command1));
    addControl(LanguageBinding::commandButton(QStringLiteral("Command3"), Command3));

    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });

    // Form_Load runs only after every control is registered, so ChangeLanguage reaches all of
    // them.
    Form_Load();
}

void frmLanguage::Form_Load() {
    Languages.ChangeLanguage(*this, CurrentLanguage);
    setWindowTitle(modLanguageChooser::Title());
    FillLanguageList();
}

void frmLanguage::setBoxText(const QString& text) {
    // Exact, case-sensitive match: a saved name found in the list becomes the current item,
    // otherwise it shows only as edit text.
    const int index = Combo1->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        Combo1->setCurrentIndex(index);
    Combo1->setEditText(text);
}

void frmLanguage::FillLanguageList() {
    Combo1->clear();
    const QStringList names = modLanguageChooser::LanguageNames();
    // With no languages the list stays empty and the saved name is not set.
    if (names.isEmpty())
        return;
    const QString saved = modLanguageChooser::SavedLanguage();
    for (const QString& name : names)
        Combo1->addItem(name);
    setBoxText(saved);
}

void frmLanguage::Combo1_Click() {
    // On an editable combo, currentText is the edit text, which is what goes to PickLanguage.
    modLanguageChooser::PickLanguage(Combo1->currentText(), mainWindow_, *this);
}

void frmLanguage::Command1_Click() {
    if (downloading_)
        return; // the download in progress pumps events; a second click waits for it
    downloading_ = true;
    // CheckForUpdates can pump events, during which the dialog may be deleted; self guards every
    // use of this, while the report still runs.
    QPointer<frmLanguage> self(this);
    const auto outcome = modLanguageChooser::CheckForUpdates();
    if (self) {
        if (outcome.replaced)
            FillLanguageList();
        downloading_ = false;
    }
    modLanguageChooser::ReportDownload(outcome);
}

void frmLanguage::Command2_Click() {
    // Closes the dialog with Accepted, which a modal caller receives from exec.
    accept();
}

void frmLanguage::Command3_Click() {
    modLanguageChooser::OpenLanguageFile();
}
