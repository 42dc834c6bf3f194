/*
 * Builds, loads and paints the splash window. The constructor sizes and centres it, then Form_Load
 * reads the chkSplash machine setting and starts Timer2, so the countdown runs from construction
 * even before start() and even when the splash stays hidden. Each 2-ms tick adds 2 to intTemp; at
 * 150 the timer stops, handOver_ runs and the splash hides.
 */
#include "mainwindow/ui/frmSplash.h"

#include "controls/ui/modSkin.h"
#include "core/Globals.h"
#include "core/modQuillet.h"
#include "core/modSettings.h"
#include "mainwindow/ui/MainWindowPictures.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

frmSplash::frmSplash(std::function<void()> handOver, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), handOver_(std::move(handOver)) {
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The size is given in twips and converted to pixels for this widget.
    setFixedSize(MainWindowPictures::twipsToPixels(this, 7170),
                 MainWindowPictures::twipsToPixels(this, 4770));
    // Centres the window on the primary screen; with no primary screen it keeps its default
    // position.
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect area = s->geometry();
        move(area.center() - rect().center());
    }
    Timer2.setInterval(2);
    connect(&Timer2, &QTimer::timeout, this, &frmSplash::Timer2_Timer);
    Form_Load();
}

void frmSplash::Form_Load() {
    // If reading the setting throws, the splash is shown.
    try {
        hideSplash_ = modSettings::GetMachineSetting(AppProductName, QStringLiteral("Settings"),
                                                     QStringLiteral("chkSplash"),
                                                     QStringLiteral("0")) == QLatin1String("1");
    } catch (...) {
        hideSplash_ = false;
    }
    modQuillet::LoadProductIdentity();
    if (SkinEnabled)
        modSkin::ApplySkin(this);
    Timer2.start();
}

void frmSplash::start() {
    if (!hideSplash_)
        show();
}

void frmSplash::Timer2_Timer() {
    // Counts 2, 4, …, 150, so the hand-over comes on the 75th tick.
    intTemp += 2;
    if (intTemp != 150)
        return;
    Timer2.stop();
    // Set before handOver_ runs, so code called during the hand-over already sees handedOver() as
    // true.
    handedOver_ = true;
    if (handOver_)
        handOver_();
    // Only hidden, not closed: the splash stays loaded.
    hide();
}

void frmSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(0x1f, 0x4e, 0x86));
    sky.setColorAt(1, QColor(0x3b, 0x86, 0xc8));
    p.fillRect(rect(), sky);

    const QIcon icon = MainWindowPictures::picture(QStringLiteral("AAA"), QStyle::SP_DriveHDIcon);
    // The icon is a third of the height, centred vertically and lifted 20 px above the footer
    // line.
    const int side = height() / 3;
    icon.paint(&p, QRect(32, (height() - side) / 2 - 20, side, side));

    p.setPen(Qt::white);
    QFont title(QStringLiteral("Verdana"));
    title.setPixelSize(height() / 9);
    title.setBold(true);
    p.setFont(title);
    // The title area starts to the right of the icon and stops above the footer.
    const QRect textArea(48 + side, 0, width() - 64 - side, height() - 40);
    p.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, AppProductName);

    QFont small(QStringLiteral("Verdana"));
    small.setPixelSize(13);
    p.setFont(small);
    p.drawText(QRect(16, height() - 36, width() - 32, 24), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Version %1.%2  -  %3").arg(AppMajor).arg(AppMinor).arg(AppCompanyName));
    p.setPen(QColor(255, 255, 255, 90));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
