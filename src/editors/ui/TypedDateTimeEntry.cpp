#include "editors/ui/TypedDateTimeEntry.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>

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
    if (line && line->hasSelectedText() && line->selectedText() == line->text())
        field_->setSelectedSection(field_->sectionAt(0));
    const QDateTimeEdit::Section before = field_->currentSection();
    forwarding_ = true;
    QCoreApplication::sendEvent(field_, event);
    forwarding_ = false;
    digitMovedOn_ = field_->currentSection() != before;
    return true;
}
