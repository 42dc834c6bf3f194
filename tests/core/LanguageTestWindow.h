#pragma once
// A window without widgets for the translation tests: its controls' texts live in a map
// keyed by "name/index/part", so a test can read and change what each control shows.
#include "core/modLanguageControls.h"

#include <QMap>
#include <memory>

class LanguageTestWindow : public TranslatableControlList {
public:
    explicit LanguageTestWindow(const QString& formName = QStringLiteral("frmTest"))
        : TranslatableControlList(formName), texts_(std::make_shared<QMap<QString, QString>>()) {}

    // A control with one caption.
    void add(const QString& kind, const QString& name, const QString& caption, int index = -1) {
        const QString id = slot(name, index, 0);
        (*texts_)[id] = caption;
        TranslatableControl c{kind, name, index, {}, {}, {}};
        bind(c, name, index);
        addControl(c);
    }
    // A TabStrip or ListView with one text per tab or column.
    void addParts(const QString& kind, const QString& name, const QStringList& parts) {
        for (int i = 0; i < parts.size(); ++i)
            (*texts_)[slot(name, -1, i + 1)] = parts[i];
        TranslatableControl c{kind, name, -1, {}, {}, {}};
        const int n = int(parts.size());
        c.count = [n] { return n; };
        bind(c, name, -1);
        addControl(c);
    }
    QString text(const QString& name, int index = -1, int part = 0) const {
        return texts_->value(slot(name, index, part));
    }

private:
    static QString slot(const QString& name, int index, int part) {
        return name + '/' + QString::number(index) + '/' + QString::number(part);
    }
    void bind(TranslatableControl& c, const QString& name, int index) {
        auto texts = texts_;
        c.text = [texts, name, index](int part) -> std::optional<QString> {
            const QString id = slot(name, index, part);
            if (!texts->contains(id))
                return std::nullopt;
            return texts->value(id);
        };
        c.setText = [texts, name, index](int part, const QString& t) {
            (*texts)[slot(name, index, part)] = t;
            return true;
        };
    }
    std::shared_ptr<QMap<QString, QString>> texts_;
};
