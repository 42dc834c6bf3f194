#pragma once
#include "controls/XpProgressBarLogic.h"

#include <QWidget>

// The image-strip progress bar as a widget: it hosts XpProgressBarLogic, hands it its size
// and shows its persistent image. Properties are those of control().
class Xp_ProgressBar : public QWidget {
    Q_OBJECT
public:
    // A new bar reads no saved properties: Min 0, Max 100, Value 0, Style 0, look 0.
    explicit Xp_ProgressBar(QWidget* parent = nullptr, ProgressBarArt art = ProgressBarArt::standard());

    XpProgressBarLogic& control() { return logic_; }
    const XpProgressBarLogic& control() const { return logic_; }

    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const { logic_.WriteProperties(bag); }
    bool propertiesChanged() const { return changed_; }
    void clearPropertiesChanged() { changed_ = false; }

    QSize sizeHint() const override { return {200, 17}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    XpProgressBarLogic logic_;
    bool changed_ = false;
};
