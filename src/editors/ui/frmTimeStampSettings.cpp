/*
 * Edits a set's timestamp accuracy, format and old-version policy in a modal dialog. The
 * constructor builds and lays out the controls, registers the translatable ones and connects each
 * user change to a setter of frmTimeStampSettingsLogic, then translates, loads the caller's values
 * into the logic and shows them. The logic holds all state: after a change that can alter other
 * controls (accuracy or delete option) showValues rewrites every widget from it with signals
 * blocked. Edit runs the dialog and hands back logic.Ok() only when it is accepted.
 */
#include "editors/ui/frmTimeStampSettings.h"

#include "controls/ui/modSkin.h"
#include "core/Globals.h"
#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"
#include "editors/ui/DialogButtons.h"
#include "editors/ui/EditorUi.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

frmTimeStampSettings::frmTimeStampSettings(const TimeStampLabels& frmParent, QWidget* parent)
    : QDialog(parent), TranslatableControlList(QStringLiteral("frmTimeStampSettings")) {
    setObjectName(QStringLiteral("frmTimeStampSettings"));
    setWindowTitle(QStringLiteral("Timestamp Format Settings"));
    EditorUi::NoCloseBox(this);

    lblAccurancy =
        EditorUi::Text(QStringLiteral("lblAccurancy"), QStringLiteral("Timestamp &accurancy up to:"), this);
    cmbAccurancy = new QComboBox(this);
    cmbAccurancy->setObjectName(QStringLiteral("cmbAccurancy"));
    // The accuracy index goes straight to logic.SelectAccuracy; the format combo is left empty
    // here because showValues fills it from the logic.
    cmbAccurancy->addItems(TimeStampFormats::AccuracyNames());
    lblAccurancy->setBuddy(cmbAccurancy);
    lblFormat = EditorUi::Text(QStringLiteral("lblFormat"), QStringLiteral("Timestamp &format:"), this);
    cmbTimestampFormat = new QComboBox(this);
    cmbTimestampFormat->setObjectName(QStringLiteral("cmbTimestampFormat"));
    cmbTimestampFormat->setMinimumWidth(240);
    lblFormat->setBuddy(cmbTimestampFormat);

    const char* captions[] = {"Keep all &versions (do not delete old backups)", "Keep only &last",
                              "Keep &old versions for a period of"};
    // The option index equals logic.optRemoveVersions: 0 keeps all versions, 1 keeps only the
    // last, 2 keeps them for a period.
    for (int i = 0; i < 3; ++i) {
        optRemoveVersions[static_cast<size_t>(i)] = new QRadioButton(QString::fromLatin1(captions[i]), this);
        optRemoveVersions[static_cast<size_t>(i)]->setObjectName(
            QStringLiteral("optRemoveVersions%1").arg(i));
    }
    txtVersions = new QSpinBox(this);
    txtVersions->setObjectName(QStringLiteral("txtVersions"));
    // Both counts are limited to 0 to 32767 and reach the logic as text through QString::number.
    txtVersions->setRange(0, 32767);
    txtVersions->setAlignment(Qt::AlignRight);
    txtPeriod = new QSpinBox(this);
    txtPeriod->setObjectName(QStringLiteral("txtPeriod"));
    txtPeriod->setRange(0, 32767);
    txtPeriod->setAlignment(Qt::AlignRight);
    cmbPeriod = new QComboBox(this);
    cmbPeriod->setObjectName(QStringLiteral("cmbPeriod"));
    cmbPeriod->addItems({QStringLiteral("days"), QStringLiteral("hours")});
    // Keeping versions for a period is not offered.
    optRemoveVersions[2]->hide();
    // The hidden period controls are still laid out and still written and enabled by showValues;
    // only their visibility differs.
    txtPeriod->hide();
    cmbPeriod->hide();

    DialogButtons::MakeOkCancel(this, cmdOK, cmdCancel);

    auto* grid = new QGridLayout;
    grid->addWidget(lblAccurancy, 0, 0);
    grid->addWidget(cmbAccurancy, 0, 1, 1, 2);
    grid->addWidget(lblFormat, 1, 0);
    grid->addWidget(cmbTimestampFormat, 1, 1, 1, 2);
    grid->addWidget(optRemoveVersions[0], 2, 0, 1, 3);
    grid->addWidget(optRemoveVersions[1], 3, 0);
    grid->addWidget(txtVersions, 3, 1, Qt::AlignLeft);
    grid->addWidget(optRemoveVersions[2], 4, 0);
    grid->addWidget(txtPeriod, 4, 1);
    grid->addWidget(cmbPeriod, 4, 2);
    DialogButtons::FixedLayout(this, grid, DialogButtons::Row(cmdOK, cmdCancel));

    // Only the labels, the three options and the OK/Cancel pair are registered; the combos and
    // spin boxes keep their texts.
    addControl(LanguageBinding::skinLabel(QStringLiteral("lblAccurancy"), lblAccurancy));
    addControl(LanguageBinding::skinLabel(QStringLiteral("lblFormat"), lblFormat));
    for (int i = 0; i < 3; ++i)
        addControl(LanguageBinding::optionButton(QStringLiteral("optRemoveVersions"),
                                                 optRemoveVersions[static_cast<size_t>(i)], i));
    DialogButtons::RegisterOkCancel(*this, cmdOK, cmdCancel);

    // A new accuracy can change the list of formats, so every widget is redrawn from the logic.
    connect(cmbAccurancy, &QComboBox::activated, this, [this](int index) {
        logic.SelectAccuracy(index);
        showValues();
    });
    // Choosing a format changes no other control, so nothing is redrawn.
    connect(cmbTimestampFormat, &QComboBox::activated, this,
            [this](int index) { logic.SelectFormat(index); });
    for (int i = 0; i < 3; ++i)
        connect(optRemoveVersions[static_cast<size_t>(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (!on)
                return;
            logic.SelectDeleteOption(i);
            showValues();
        });
    // Counts are passed on at every change, typing included, without a redraw.
    connect(txtVersions, &QSpinBox::valueChanged, this,
            [this](int v) { logic.SetVersions(QString::number(v)); });
    connect(txtPeriod, &QSpinBox::valueChanged, this, [this](int v) { logic.SetPeriod(QString::number(v)); });
    connect(cmbPeriod, &QComboBox::activated, this, [this](int index) { logic.cmbPeriod = index; });
    // OK and Cancel only close the dialog; the values are collected afterwards through result().
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Translate, then load the caller's values into the logic, then show them.
    Languages.ChangeLanguage(*this, CurrentLanguage);
    logic.Form_Load(frmParent);
    showValues();
    modSkin::SkinBlock(this);
}

void frmTimeStampSettings::showValues() {
    // Blocking every widget it writes keeps these writes from reaching the setters connected
    // above; without it, setValue on txtVersions would call SetVersions again.
    const QSignalBlocker b1(cmbAccurancy), b2(cmbTimestampFormat), b3(txtVersions), b4(txtPeriod),
        b5(cmbPeriod);
    cmbAccurancy->setCurrentIndex(logic.cmbAccurancy);
    // The format list is rebuilt on each call because it follows the accuracy; its selection then
    // comes from logic.formatIndex.
    cmbTimestampFormat->clear();
    cmbTimestampFormat->addItems(logic.cmbTimestampFormat);
    cmbTimestampFormat->setCurrentIndex(logic.formatIndex);
    for (int i = 0; i < 3; ++i) {
        // Each option is blocked on its own so setChecked does not fire toggled and call
        // SelectDeleteOption; e.g. logic.optRemoveVersions 1 checks "Keep only last".
        const QSignalBlocker b(optRemoveVersions[static_cast<size_t>(i)]);
        optRemoveVersions[static_cast<size_t>(i)]->setChecked(logic.optRemoveVersions == i);
    }
    // The counts are stored as text; toInt gives 0 for text that is not a number.
    txtVersions->setValue(logic.txtVersions.toInt());
    txtVersions->setEnabled(logic.versionsEnabled);
    txtPeriod->setValue(logic.txtPeriod.toInt());
    txtPeriod->setEnabled(logic.periodEnabled);
    cmbPeriod->setCurrentIndex(logic.cmbPeriod);
    cmbPeriod->setEnabled(logic.periodEnabled);
}

std::optional<TimeStampLabels> frmTimeStampSettings::Edit(const TimeStampLabels& labels, QWidget* parent) {
    // The dialog lives on the stack, so result() is read before it is destroyed.
    frmTimeStampSettings dialog(labels, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.result();
}
