/*
 * Helpers shared by the editor windows: an event filter that selects a line edit's text once it
 * has the focus, window flags that drop the close box, a factory for named plain-text skin labels,
 * and a lookup of the parent widget stored in a registry argument.
 */
#include "editors/ui/EditorUi.h"

#include "controls/ui/SkinLabel.h"

#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVariant>

namespace {
class SelectAllFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            // QPointer guards the deferred lambda: if the box is destroyed before the zero-delay
            // timer fires, the check below sees null and skips selectAll.
            QPointer<QLineEdit> box = qobject_cast<QLineEdit*>(watched);
            // After the focus change itself, which may place the cursor.
            QTimer::singleShot(0, box, [box] {
                if (box)
                    box->selectAll();
            });
        }
        return false;
    }
};
} // namespace

namespace EditorUi {

void SelectAllOnFocus(QLineEdit* box) {
    box->installEventFilter(new SelectAllFilter(box));
}

void NoCloseBox(QDialog* dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

SkinLabel* Text(const QString& name, const QString& text, QWidget* parent, bool wrap) {
    auto* label = new SkinLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

QWidget* ParentFrom(const QVariant& parent) {
    return qobject_cast<QWidget*>(parent.value<QObject*>());
}

} // namespace EditorUi
