#pragma once
#include "platform/MessageBox.h"

#include <QList>

// Answers message boxes from a script and records what was asked. Unscripted boxes
// get their default answer.
class ScriptedMessageBoxes {
public:
    ScriptedMessageBoxes() {
        MsgBox::setHandler([this](const MsgBox::Request& r) {
            asked.append(r);
            return answers.isEmpty() ? MsgBox::defaultAnswer(r) : answers.takeFirst();
        });
    }
    ~ScriptedMessageBoxes() { MsgBox::setHandler({}); }
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    QList<int> answers;
    QList<MsgBox::Request> asked;
};
