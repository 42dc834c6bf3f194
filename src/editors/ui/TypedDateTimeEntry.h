#pragma once
#include <QObject>

class QDateTimeEdit;

// Typing a whole date or time into a date or time field, as one writes it ("23:45:00",
// "15/05/2024"), gives that date or time. Left to itself the field drops digits typed over
// its whole selected text, and a separator typed after a part that the digits had already
// completed skips the next part. Installed on a field, this puts the typing into the first
// part when the whole text is selected (a time's later parts start from zero, so "23:45"
// gives 23:45:00; a date's month from January, so a day of 31 fits), and lets a separator
// that follows a completed part only confirm the move the field has made, also when Shift
// is pressed on its own before it.
class TypedDateTimeEntry : public QObject {
    Q_OBJECT
public:
    static void install(QDateTimeEdit* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TypedDateTimeEntry(QDateTimeEdit* field);

    QDateTimeEdit* field_;
    bool forwarding_ = false;
    bool digitMovedOn_ = false; // the last key, a digit, completed its part and moved on
};
