/*
 * Both constructors switch the label to plain text before any text is set.
 */
#include "controls/ui/SkinLabel.h"

SkinLabel::SkinLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

SkinLabel::SkinLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
}
