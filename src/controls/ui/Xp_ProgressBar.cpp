/*
 * Hosts the logic, gives it the widget's size and paints its surface; changed_ records any
 * property a setter stored.
 */
#include "controls/ui/Xp_ProgressBar.h"

#include <QPainter>

Xp_ProgressBar::Xp_ProgressBar(QWidget* parent, ProgressBarArt art)
    : QWidget(parent), logic_(std::move(art)) {
    // The surface is sized to the widget and filled white, so Qt need not clear behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    logic_.propertyChanged = [this](const QString&) { changed_ = true; };
    logic_.surfaceChanged = [this] { update(); };
    logic_.ReadProperties(PropertyBag());
    // Cleared because reading defaults calls setProgressLook, which reports a change.
    changed_ = false;
}

void Xp_ProgressBar::ReadProperties(const PropertyBag& bag) {
    logic_.ReadProperties(bag);
    logic_.Resize(width(), height());
    changed_ = false;
}

void Xp_ProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, logic_.surface());
}

void Xp_ProgressBar::resizeEvent(QResizeEvent*) {
    logic_.Resize(width(), height());
}
