#pragma once
#include <QLabel>

// The label windows use for their texts: plain text only (an ampersand is shown as it is,
// no markup is read). Bind it for translation with LanguageBinding::skinLabel.
class SkinLabel : public QLabel {
    Q_OBJECT
public:
    explicit SkinLabel(QWidget* parent = nullptr);
    explicit SkinLabel(const QString& text, QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }
};
