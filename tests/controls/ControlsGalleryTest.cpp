// A window showing every look of the push button in each state and the progress bar in
// each look, for looking at. BREVANT_CONTROLS_GALLERY=<file.png> saves a picture of it;
// BREVANT_CONTROLS_GALLERY_SHOW_MS=<ms> keeps it on screen that long (run with -platform xcb
// under a display to take a screenshot).
#include "controls/ui/Xp_ProgressBar.h"
#include "controls/ui/chameleonButton.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The picture is 16x16 with a blue disc and a white bar, on a grey background equal to the mask
// colour, so the corners show through.
QImage samplePicture() {
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(qRgb(192, 192, 192)); // the mask colour: transparent
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 90, 200));
    p.drawEllipse(1, 1, 14, 14);
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(6, 4, 4, 8);
    return img;
}

// Runs a nested event loop for ms milliseconds so pending paints and timers get processed. The
// single-shot timer is tied to the loop and ends it.
void pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The grid has state labels in row 0, one row for each of button looks 1..14 with a button per
// state column, then rows 15..22 for bar looks 0..7, then a marquee row. Buttons are appended look
// by look and column by column, so setStates can recover each button's column, and thus its state,
// as its index modulo 5.
struct Gallery {
    QWidget window;
    QList<chameleonButton*> buttons;
    QList<Xp_ProgressBar*> bars;

    Gallery() {
        window.setWindowTitle(QStringLiteral("Controls"));
        auto* grid = new QGridLayout(&window);
        grid->setSpacing(6);
        const QStringList states = {QStringLiteral("up"), QStringLiteral("hover"), QStringLiteral("down"),
                                    QStringLiteral("disabled"), QStringLiteral("focus")};
        for (int c = 0; c < states.size(); ++c)
            grid->addWidget(new QLabel(states.at(c)), 0, c + 1);
        const QImage pic = samplePicture();
        for (int look = 1; look <= 14; ++look) {
            grid->addWidget(new QLabel(QStringLiteral("Look %1").arg(look)), look, 0);
            for (int c = 0; c < states.size(); ++c) {
                auto* b = new chameleonButton(&window);
                b->setFixedSize(112, 30);
                auto& ctl = b->control();
                ctl.setButtonType(look);
                ctl.setCaption(QStringLiteral("&Button"));
                // The up, down and focus columns get the picture, and hover and disabled show the
                // caption alone.
                if (c % 2 == 0)
                    ctl.setPictureNormal(StdPicture::fromImage(pic));
                grid->addWidget(b, look, c + 1);
                buttons.append(b);
            }
        }
        // Bar rows start below the fourteen button-look rows.
        int row = 15;
        for (int look = 0; look < 8; ++look) {
            grid->addWidget(new QLabel(QStringLiteral("Bar %1").arg(look)), row, 0);
            auto* bar = new Xp_ProgressBar(&window);
            bar->setFixedSize(300, 16);
            bar->control().setProgressLook(look);
            grid->addWidget(bar, row++, 1, 1, 3);
            bars.append(bar);
        }
        grid->addWidget(new QLabel(QStringLiteral("Marquee")), row, 0);
        auto* marquee = new Xp_ProgressBar(&window);
        marquee->setFixedSize(300, 16);
        // Style 1 makes this bar a marquee; it is appended last, which setStates relies on through
        // bars.last().
        marquee->control().setStyle(1);
        marquee->control().setProgressLook(1);
        grid->addWidget(marquee, row, 1, 1, 3);
        bars.append(marquee);
    }

    // States are set once the window is up (showing repaints every button at rest).
    void setStates() {
        for (int i = 0; i < buttons.size(); ++i) {
            chameleonButton* b = buttons.at(i);
            auto& ctl = b->control();
            // i % 5 equals the column index, so the cases follow the order of the state labels.
            switch (i % 5) {
            case 1:
                // The probe always reports the pointer inside, so the move leaves the button
                // hovered.
                b->setPointerProbe([] { return true; });
                ctl.HostMouseMove(0, 0, 1, 1);
                break;
            case 2:
                ctl.setCheckBoxBehaviour(true); // a checked check-box button stays down
                ctl.setValue(true);
                break;
            case 3:
                ctl.setEnabled(false);
                break;
            case 4:
                // The focus column shows the button both as default and focused.
                b->setDisplayAsDefault(true);
                ctl.HostGotFocus();
                break;
            default:
                break;
            }
        }
        // Bar i is driven to 20 + 10*i, so each look shows a different fill: 20, 30 and so on up
        // to 90.
        for (int i = 0; i < 8; ++i)
            for (int v = 1; v <= 20 + i * 10; ++v)
                bars.at(i)->control().setValue(v);
        for (int v = 1; v <= 12; ++v)
            bars.last()->control().setValue(v);
    }
};

// For each of the 70 buttons, the surface must match the widget size and the outline must not be
// empty once the states are set.
TEST(ControlsGallery, EveryLookPaintsItsWholeSurface) {
    Gallery g;
    g.window.show();
    pump(50);
    g.setStates();
    for (chameleonButton* b : g.buttons) {
        EXPECT_EQ(b->control().surface().size(), b->size());
        EXPECT_FALSE(b->mask().isEmpty());
    }
    // qgetenv returns an empty array when the variable is unset, which skips the save.
    const QByteArray file = qgetenv("BREVANT_CONTROLS_GALLERY");
    if (!file.isEmpty()) {
        EXPECT_TRUE(g.window.grab().save(QString::fromLocal8Bit(file)));
    }
    // An unset or non-numeric value reads as 0, so the test then ends without waiting.
    const int showMs = qEnvironmentVariableIntValue("BREVANT_CONTROLS_GALLERY_SHOW_MS");
    if (showMs > 0)
        pump(showMs);
}

} // namespace
