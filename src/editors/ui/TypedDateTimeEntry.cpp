#include "editors/ui/TypedDateTimeEntry.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}
} // namespace

void TypedDateTimeEntry::install(QDateTimeEdit* field) {
    field->installEventFilter(new TypedDateTimeEntry(field));
}

TypedDateTimeEntry::TypedDateTimeEntry(QDateTimeEdit* field) : QObject(field), field_(field) {}

bool TypedDateTimeEntry::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_ || forwarding_)
        return false;
    if (event->type() == QEvent::FocusOut || event->type() == QEvent::MouseButtonPress) {
        digitMovedOn_ = false;
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A modifier pressed on its own (Shift before ":" on most layouts) types nothing: the
    // digits before it still count.
    if (isModifierKey(key->key()))
        return false;
    const QString text = key->text();
    const bool digit = text.size() == 1 && text.at(0).isDigit();
    const bool separator = text.size() == 1 && text.at(0).isPunct();
    if (separator && digitMovedOn_) {
        digitMovedOn_ = false;
        return true; // the field has moved on already
    }
    digitMovedOn_ = false;
    if (!digit)
        return false;
    const QLineEdit* line = field_->findChild<QLineEdit*>();
    if (line && line->hasSelectedText() && line->selectedText() == line->text()) {
        // Typed over the whole text: the time parts not typed are zero, not what the field
        // held ("23:45" gives 23:45:00); a date starts from January of its year, so that
        // the day typed first fits whatever month follows ("31/12" over a date in February).
        if (field_->sectionAt(0) == QDateTimeEdit::HourSection)
            field_->setTime(QTime(field_->time().hour(), 0, 0));
        else if (field_->sectionAt(0) == QDateTimeEdit::DaySection)
            field_->setDate(QDate(field_->date().year(), 1, 1));
        field_->setSelectedSection(field_->sectionAt(0));
    }
    const QDateTimeEdit::Section before = field_->currentSection();
    forwarding_ = true;
    QCoreApplication::sendEvent(field_, event);
    forwarding_ = false;
    digitMovedOn_ = field_->currentSection() != before;
    return true;
}
