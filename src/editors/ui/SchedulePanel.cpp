/*
 * Builds and drives two set-editor pages: the schedule page and the compression and encryption
 * page. Each constructor creates named child widgets, lays them out and connects their signals to
 * the *_Click handlers, which enable, disable, show or hide dependent controls. Read and Show copy
 * the schedule page to and from a ScheduleForm. Show leans on the toggled signals, so dependent
 * controls update as if the user had clicked. On the ZIP page, typed names are rewritten through
 * the wizard logic, and each change in either password box runs ValidatePassword, which recolours
 * a match label. RegisterControls on each page lists its controls by name with the window's
 * translation list.
 */
#include "editors/ui/SchedulePanel.h"

#include "core/clsLanguages.h"
#include "core/ui/LanguageBinding.h"
#include "editors/frmWizardLogic.h"
#include "editors/ui/EditorUi.h"
#include "editors/ui/TypedDateTimeEntry.h"

#include "controls/ui/SkinLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {
// Every item is user-checkable and starts unchecked. The list starts hidden and is shown only by
// the repeat handlers.
QListWidget* dayList(const QString& name, const QStringList& texts, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    for (const QString& text : texts) {
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    list->hide();
    return list;
}
} // namespace

SchedulePanel::SchedulePanel(QWidget* parent) : QWidget(parent) {
    // The scheduler check starts unchecked while the date, time and repeat check start enabled.
    // Their enabled state follows the check only when chkScheduler_Click runs, on a toggle or by a
    // direct call.
    chkScheduler = new QCheckBox(QStringLiteral("Enable Scheduler"), this);
    chkScheduler->setObjectName(QStringLiteral("chkScheduler"));
    lblStart = EditorUi::Text(QStringLiteral("lblStart"), QStringLiteral("Start:"), this);
    dtDate = new QDateEdit(this);
    dtDate->setObjectName(QStringLiteral("dtDate"));
    dtDate->setCalendarPopup(true);
    dtDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    dtTime = new QTimeEdit(this);
    dtTime->setObjectName(QStringLiteral("dtTime"));
    dtTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    TypedDateTimeEntry::install(dtDate);
    TypedDateTimeEntry::install(dtTime);
    chkRepeat = new QCheckBox(QStringLiteral("Run Schedule"), this);
    chkRepeat->setObjectName(QStringLiteral("chkRepeat"));
    const char* repeats[] = {"Daily", "Weekly", "Monthly"};
    // The object names optRepeat0..2 match the index that the handlers, Read, Show and
    // RegisterControls use: 0 is Daily, 1 Weekly, 2 Monthly.
    for (int i = 0; i < 3; ++i) {
        auto* opt = new QRadioButton(QString::fromLatin1(repeats[i]), this);
        opt->setObjectName(QStringLiteral("optRepeat%1").arg(i));
        opt->setEnabled(false);
        optRepeat[static_cast<size_t>(i)] = opt;
    }
    // Daily is checked before any toggled connection exists, so no handler runs here.
    optRepeat[0]->setChecked(true);

    QStringList weekDays;
    // The week-day texts follow the order of WeekMessageKeys. Read and Show index items 0..6, so
    // the list needs at least seven keys.
    for (const QString& key : ScheduleText::WeekMessageKeys())
        weekDays << Languages.getMessages(key);
    tvScheduleWeek = dayList(QStringLiteral("tvScheduleWeek"), weekDays, this);
    QStringList monthDays;
    // Item i holds the text of day i+1, so index 30 is day 31.
    for (int d = 1; d <= 31; ++d)
        monthDays << QString::number(d);
    tvScheduleMonth = dayList(QStringLiteral("tvScheduleMonth"), monthDays, this);
    tvScheduleMonth->setFlow(QListView::LeftToRight);
    tvScheduleMonth->setWrapping(true);
    // With 52-by-22 grid cells and left-to-right wrapping, the items flow into rows as wide as the
    // fixed width set below allows.
    tvScheduleMonth->setGridSize(QSize(52, 22));
    // Each list as large as its days: the week in one column, the month in rows of eight.
    const int frame = 2 * tvScheduleWeek->frameWidth();
    tvScheduleWeek->setFixedSize(200, 7 * tvScheduleWeek->sizeHintForRow(0) + frame + 4);
    // Worked size, if frameWidth is 1: frame is 2, so the month list is 8*52+2+4 = 422 wide and
    // 4*22+2+4 = 94 high, which gives four rows of eight cells for 31 days. The week list above is
    // seven first-row heights tall.
    tvScheduleMonth->setFixedSize(8 * 52 + frame + 4, 4 * 22 + frame + 4);

    auto* start = new QHBoxLayout;
    start->addWidget(lblStart);
    start->addWidget(dtDate);
    start->addWidget(dtTime);
    start->addStretch(1);
    auto* options = new QVBoxLayout;
    for (QRadioButton* opt : optRepeat)
        options->addWidget(opt);
    options->addStretch(1);
    auto* repeatRow = new QHBoxLayout;
    repeatRow->addLayout(options);
    // Both day lists sit beside the options in one row. Because the three radios are exclusive,
    // the handlers show at most one list.
    repeatRow->addWidget(tvScheduleWeek, 0, Qt::AlignTop);
    repeatRow->addWidget(tvScheduleMonth, 0, Qt::AlignTop);
    repeatRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chkScheduler);
    layout->addLayout(start);
    layout->addWidget(chkRepeat);
    layout->addLayout(repeatRow);
    layout->addStretch(1);

    // The handlers read the widgets' current state rather than the signal argument, so they can
    // also be called directly, as chkScheduler_Click calls chkRepeat_Click.
    connect(chkScheduler, &QCheckBox::toggled, this, [this] { chkScheduler_Click(); });
    connect(chkRepeat, &QCheckBox::toggled, this, [this] { chkRepeat_Click(); });
    for (int i = 0; i < 3; ++i)
        connect(optRepeat[static_cast<size_t>(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optRepeat_Click(i);
        });
}

// The date, time and day lists go in as untranslated entries with their control kind. The three
// options share the name "optRepeat" and are told apart by their index.
void SchedulePanel::RegisterControls(TranslatableControlList& window) {
    window.addControl(LanguageBinding::checkBox(QStringLiteral("chkScheduler"), chkScheduler));
    window.addControl(LanguageBinding::skinLabel(QStringLiteral("lblStart"), lblStart));
    window.addControl(LanguageBinding::untranslated(QStringLiteral("DTPicker"), QStringLiteral("dtDate")));
    window.addControl(LanguageBinding::untranslated(QStringLiteral("DTPicker"), QStringLiteral("dtTime")));
    window.addControl(LanguageBinding::checkBox(QStringLiteral("chkRepeat"), chkRepeat));
    for (int i = 0; i < 3; ++i)
        window.addControl(
            LanguageBinding::optionButton(QStringLiteral("optRepeat"), optRepeat[static_cast<size_t>(i)], i));
    window.addControl(
        LanguageBinding::untranslated(QStringLiteral("TreeView"), QStringLiteral("tvScheduleWeek")));
    window.addControl(
        LanguageBinding::untranslated(QStringLiteral("TreeView"), QStringLiteral("tvScheduleMonth")));
}

// Turning the scheduler on hands the options and lists to chkRepeat_Click, so they follow the
// repeat check. Turning it off disables the options and hides both lists; the repeat check keeps
// its checked state while disabled.
void SchedulePanel::chkScheduler_Click() {
    const bool on = chkScheduler->isChecked();
    dtDate->setEnabled(on);
    dtTime->setEnabled(on);
    chkRepeat->setEnabled(on);
    if (on) {
        chkRepeat_Click();
    } else {
        for (QRadioButton* opt : optRepeat)
            opt->setEnabled(false);
        tvScheduleWeek->hide();
        tvScheduleMonth->hide();
    }
}

void SchedulePanel::chkRepeat_Click() {
    const bool on = chkRepeat->isChecked();
    for (QRadioButton* opt : optRepeat)
        opt->setEnabled(on);
    // A list shows only when repeat is on and its option is checked: Weekly (1) shows the week
    // list, Monthly (2) the month list, and Daily neither.
    tvScheduleWeek->setVisible(on && optRepeat[1]->isChecked());
    tvScheduleMonth->setVisible(on && optRepeat[2]->isChecked());
}

// Visibility comes from the index alone; for example, index 0 hides both lists.
void SchedulePanel::optRepeat_Click(int index) {
    tvScheduleWeek->setVisible(index == 1);
    tvScheduleMonth->setVisible(index == 2);
}

ScheduleForm SchedulePanel::Read() const {
    ScheduleForm f;
    f.scheduler = chkScheduler->isChecked();
    f.date = dtDate->date();
    f.time = dtTime->time();
    f.repeat = chkRepeat->isChecked();
    // The three radios share a parent and Qt makes them auto-exclusive, so one index is stored. If
    // none were checked, the form's default would stay.
    for (int i = 0; i < 3; ++i)
        if (optRepeat[static_cast<size_t>(i)]->isChecked())
            f.repeatOption = i;
    // Week index 0 is the day of the first message key; month index i is day i+1.
    for (int i = 0; i < 7; ++i)
        f.week[static_cast<size_t>(i)] = tvScheduleWeek->item(i)->checkState() == Qt::Checked;
    for (int i = 0; i < 31; ++i)
        f.month[static_cast<size_t>(i)] = tvScheduleMonth->item(i)->checkState() == Qt::Checked;
    return f;
}

void SchedulePanel::Show(const ScheduleForm& form) {
    chkScheduler->setChecked(form.scheduler);
    // An invalid date or time in the form leaves the editor's current value rather than clearing
    // it.
    if (form.date.isValid())
        dtDate->setDate(form.date);
    if (form.time.isValid())
        dtTime->setTime(form.time);
    // The scheduler check is set before the repeat check, so a scheduler toggle runs
    // chkRepeat_Click with the old repeat state, and a change in the repeat check then runs it
    // again with the new one.
    chkRepeat->setChecked(form.repeat);
    // Out-of-range repeat options are clamped; for example, -1 selects Daily and 5 selects
    // Monthly.
    optRepeat[static_cast<size_t>(std::clamp(form.repeatOption, 0, 2))]->setChecked(true);
    // setCheckState does not touch visibility, so which list shows depends only on the checks and
    // options set above.
    for (int i = 0; i < 7; ++i)
        tvScheduleWeek->item(i)->setCheckState(form.week[static_cast<size_t>(i)] ? Qt::Checked
                                                                                 : Qt::Unchecked);
    for (int i = 0; i < 31; ++i)
        tvScheduleMonth->item(i)->setCheckState(form.month[static_cast<size_t>(i)] ? Qt::Checked
                                                                                   : Qt::Unchecked);
}

// --- compression and encryption ---

ZipPanel::ZipPanel(QWidget* parent) : QWidget(parent) {
    fraCompression = new QGroupBox(QStringLiteral("Choose compression type"), this);
    fraCompression->setObjectName(QStringLiteral("fraCompression"));
    // Index 1 is the single-ZIP choice, and only that choice enables the name box.
    const char* types[] = {"No compression, backup each file individually",
                           "Compress all my files into one .ZIP file (7000 Files Max)",
                           "Compress my files individually into many .ZIP files"};
    auto* compression = new QGridLayout(fraCompression);
    for (int i = 0; i < 3; ++i) {
        auto* opt = new QRadioButton(QString::fromLatin1(types[i]), fraCompression);
        opt->setObjectName(QStringLiteral("optCompressionType%1").arg(i));
        optCompressionType[static_cast<size_t>(i)] = opt;
        compression->addWidget(opt, i, 0, 1, 2);
    }
    // This is checked before the connections below exist, so the name box keeps its disabled
    // start.
    optCompressionType[0]->setChecked(true);
    lblZIPName =
        EditorUi::Text(QStringLiteral("lblZIPName"), QStringLiteral("ZIP File Name:"), fraCompression);
    txtZIPName = new QLineEdit(fraCompression);
    txtZIPName->setObjectName(QStringLiteral("txtZIPName"));
    txtZIPName->setEnabled(false);
    EditorUi::SelectAllOnFocus(txtZIPName);
    compression->addWidget(lblZIPName, 3, 0);
    compression->addWidget(txtZIPName, 3, 1);

    fraEncryption = new QGroupBox(QStringLiteral("Encryption"), this);
    fraEncryption->setObjectName(QStringLiteral("fraEncryption"));
    lblMethod = EditorUi::Text(QStringLiteral("lblMethod"), QStringLiteral("Method:"), fraEncryption);
    cmbProtection = new QComboBox(fraEncryption);
    cmbProtection->setObjectName(QStringLiteral("cmbProtection"));
    // Index 1 is Blowfish; cmbProtection_Click enables the password boxes only for that index.
    cmbProtection->addItems({QStringLiteral("No protection"), QStringLiteral("Blowfish encryption")});
    lblPassword = EditorUi::Text(QStringLiteral("lblPassword"), QStringLiteral("Password:"), fraEncryption);
    txtBFPassword = new QLineEdit(fraEncryption);
    txtBFPassword->setObjectName(QStringLiteral("txtBFPassword"));
    txtBFPassword->setEchoMode(QLineEdit::Password);
    txtBFPassword->setEnabled(false);
    EditorUi::SelectAllOnFocus(txtBFPassword);
    lblRetype =
        EditorUi::Text(QStringLiteral("lblRetype"), QStringLiteral("Retype Password:"), fraEncryption);
    txtBFConfirmation = new QLineEdit(fraEncryption);
    txtBFConfirmation->setObjectName(QStringLiteral("txtBFConfirmation"));
    txtBFConfirmation->setEchoMode(QLineEdit::Password);
    txtBFConfirmation->setEnabled(false);
    EditorUi::SelectAllOnFocus(txtBFConfirmation);
    // The match label stays hidden until protection index 1 is chosen.
    lblPasswordMatch = new QLabel(fraEncryption);
    lblPasswordMatch->setObjectName(QStringLiteral("lblPasswordMatch"));
    lblPasswordMatch->hide();
    auto* encryption = new QGridLayout(fraEncryption);
    encryption->addWidget(lblMethod, 0, 0);
    encryption->addWidget(cmbProtection, 0, 1);
    encryption->addWidget(lblPassword, 1, 0);
    encryption->addWidget(txtBFPassword, 1, 1);
    encryption->addWidget(lblRetype, 2, 0);
    encryption->addWidget(txtBFConfirmation, 2, 1);
    encryption->addWidget(lblPasswordMatch, 3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fraCompression);
    layout->addWidget(fraEncryption);
    layout->addStretch(1);

    for (int i = 0; i < 3; ++i)
        connect(optCompressionType[static_cast<size_t>(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optCompressionType_Click(i);
        });
    // textEdited fires only for user input, not for setText, so the rewrite below does not
    // re-enter this handler. Only texts containing a space are rewritten, and the cursor goes back
    // to its old offset.
    connect(txtZIPName, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!text.contains(QLatin1Char(' ')))
            return;
        const int cursor = txtZIPName->cursorPosition();
        txtZIPName->setText(frmWizardLogic::ZipNameTyped(text));
        txtZIPName->setCursorPosition(cursor);
    });
    // When editing finishes (Enter or loss of focus), the whole name is passed through
    // CompleteZipName.
    connect(txtZIPName, &QLineEdit::editingFinished, this,
            [this] { txtZIPName->setText(frmWizardLogic::CompleteZipName(txtZIPName->text())); });
    // currentIndexChanged also fires for programmatic index changes, so a form loaded into the
    // combo updates the password boxes too.
    connect(cmbProtection, &QComboBox::currentIndexChanged, this, [this] { cmbProtection_Click(); });
    // textChanged, unlike textEdited, also fires on setText, so loading passwords runs the
    // validation as well.
    connect(txtBFPassword, &QLineEdit::textChanged, this, [this] { ValidatePassword(); });
    connect(txtBFConfirmation, &QLineEdit::textChanged, this, [this] { ValidatePassword(); });
}

// Only the frames, options and labels are registered. The combo, the line edits and the match
// label are not.
void ZipPanel::RegisterControls(TranslatableControlList& window) {
    window.addControl(LanguageBinding::frame(QStringLiteral("fraCompression"), fraCompression));
    for (int i = 0; i < 3; ++i)
        window.addControl(LanguageBinding::optionButton(QStringLiteral("optCompressionType"),
                                                        optCompressionType[static_cast<size_t>(i)], i));
    window.addControl(LanguageBinding::skinLabel(QStringLiteral("lblZIPName"), lblZIPName));
    window.addControl(LanguageBinding::frame(QStringLiteral("fraEncryption"), fraEncryption));
    window.addControl(LanguageBinding::skinLabel(QStringLiteral("lblMethod"), lblMethod));
    window.addControl(LanguageBinding::skinLabel(QStringLiteral("lblPassword"), lblPassword));
    window.addControl(LanguageBinding::skinLabel(QStringLiteral("lblRetype"), lblRetype));
}

// Index 0 or 2 disables the name box without clearing its text.
void ZipPanel::optCompressionType_Click(int index) {
    txtZIPName->setEnabled(index == 1);
}

// Index 0 disables both password boxes and hides the match label; the texts already typed are
// kept.
void ZipPanel::cmbProtection_Click() {
    const bool on = cmbProtection->currentIndex() == 1;
    txtBFPassword->setEnabled(on);
    txtBFConfirmation->setEnabled(on);
    lblPasswordMatch->setVisible(on);
}

// The colour is green when the two texts are equal and red otherwise; for example, "abc" against
// "ab" gives red. When both boxes are empty, the palette is left as it was.
void ZipPanel::ValidatePassword() {
    const QString a = txtBFPassword->text();
    const QString b = txtBFConfirmation->text();
    if (!a.isEmpty() || !b.isEmpty()) {
        QPalette p = lblPasswordMatch->palette();
        p.setColor(QPalette::WindowText, a == b ? QColor(0x00, 0x80, 0x00) : QColor(0xC0, 0x00, 0x00));
        lblPasswordMatch->setPalette(p);
    }
    lblPasswordMatch->setText(QString());
}
