/*
 * Builds the About dialog in code: a white band holding the product name, above a three-row grid
 * of captions and values. The constructor registers every label with the translatable list before
 * it calls Form_Load. Form_Load runs the language change over that list and then fills the value
 * labels from globals. The website label has no click signal of its own, so the dialog filters its
 * events and turns a mouse release into a request to open the web site through the window
 * registry.
 */
#include "mainwindow/ui/frmAbout.h"

#include "controls/ui/modSkin.h"
#include "core/Globals.h"
#include "core/WindowRegistry.h"
#include "core/clsLanguages.h"
#include "core/modQuillet.h"
#include "core/ui/LanguageBinding.h"
#include "core/ui/modIcon.h"
#include "mainwindow/MainWindowGlobals.h"
#include "mainwindow/ui/MainWindowPictures.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Every label in the dialog is bold Verdana; the size is set as a fractional point size so that
// 14.25 is kept as given.
QFont verdana(double points) {
    QFont f(QStringLiteral("Verdana"));
    f.setPointSizeF(points);
    f.setBold(true);
    return f;
}
QLabel* plainLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    // Plain text stops product or company names that contain markup characters from being read as
    // rich text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(verdana(12));
    return l;
}
} // namespace

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      TranslatableControlList(QStringLiteral("frmAbout")) {
    setObjectName(QStringLiteral("frmAbout"));
    modIcon::SetFormIcon(this, QStringLiteral("AAA"), false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(8);

    auto* band = new QWidget(this);
    band->setAutoFillBackground(true);
    // The band has its own palette and fills its background, so it paints white with black text
    // whatever colours the style uses.
    QPalette white = band->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    band->setPalette(white);
    auto* bandLayout = new QVBoxLayout(band);
    bandLayout->setContentsMargins(16, 10, 16, 10);
    lblProduct = plainLabel(QStringLiteral("lblProduct"), {}, band);
    lblProduct->setFont(verdana(14.25));
    bandLayout->addWidget(lblProduct);
    outer->addWidget(band);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(16, 0, 16, 0);
    grid->setHorizontalSpacing(12);
    Label1 = plainLabel(QStringLiteral("Label1"), QStringLiteral("Version:"), this);
    lblVersion = plainLabel(QStringLiteral("lblVersion"), {}, this);
    Label2 = plainLabel(QStringLiteral("Label2"), QStringLiteral("Owned By:"), this);
    lblCompany = plainLabel(QStringLiteral("lblCompany"), {}, this);
    Label3 = plainLabel(QStringLiteral("Label3"), QStringLiteral("Website:"), this);
    lblWebsite = plainLabel(QStringLiteral("lblWebsite"), {}, this);
    QPalette blue = lblWebsite->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    lblWebsite->setPalette(blue);
    lblWebsite->setCursor(Qt::PointingHandCursor);
    // The dialog watches the label itself; eventFilter below turns a release into a click.
    lblWebsite->installEventFilter(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(lblVersion, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(lblCompany, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(lblWebsite, 2, 1);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);

    // Each binding's key repeats the object name given to the label above.
    addControl(LanguageBinding::label(QStringLiteral("lblProduct"), lblProduct));
    addControl(LanguageBinding::label(QStringLiteral("Label1"), Label1));
    addControl(LanguageBinding::label(QStringLiteral("lblVersion"), lblVersion));
    addControl(LanguageBinding::label(QStringLiteral("Label2"), Label2));
    addControl(LanguageBinding::label(QStringLiteral("lblCompany"), lblCompany));
    addControl(LanguageBinding::label(QStringLiteral("Label3"), Label3));
    addControl(LanguageBinding::label(QStringLiteral("lblWebsite"), lblWebsite));

    // Form_Load must follow the bindings, because ChangeLanguage works over them. It also sets the
    // texts that sizeHint measures below.
    Form_Load();

    // The design size is 7455 by 2535 twips, about 497 by 169 pixels at 96 DPI. In each direction
    // the dialog is fixed at the larger of this and the layout's hint, so longer texts widen it.
    const QSize design(MainWindowPictures::twipsToPixels(this, 7455),
                       MainWindowPictures::twipsToPixels(this, 2535));
    setFixedSize(sizeHint().expandedTo(design));
}

void frmAbout::Form_Load() {
    setWindowTitle(Languages.getMessages(QStringLiteral("MSG_ABOUT")) + AppProductName);
    Languages.ChangeLanguage(*this, CurrentLanguage);
    // The value labels are set after ChangeLanguage, so they show the globals rather than whatever
    // the language step put there.
    lblProduct->setText(AppProductName);
    lblCompany->setText(AppCompanyName);
    lblVersion->setText(QStringLiteral("%1.%2").arg(AppMajor).arg(AppMinor));
    lblWebsite->setText(AppComments);
    if (SkinEnabled)
        modSkin::SkinBlock(this);
}

void frmAbout::lblWebsite_Click() {
    // WebsiteMode is a global that the opener reads, so it is set before the open request.
    WebsiteMode = QStringLiteral("Website");
    WindowRegistry::open(QStringLiteral("frmWebsite"));
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
    // A release with any button counts as a click, and the event is still passed on to the base
    // filter.
    if (watched == lblWebsite && event->type() == QEvent::MouseButtonRelease)
        lblWebsite_Click();
    return QDialog::eventFilter(watched, event);
}
