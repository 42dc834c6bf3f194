/*
 * Runs the replace prompt. Form_Load stops the restore window's on-top timer, fills the labels
 * from the Replace* globals, starts a one-second countdown from 30 and requests a beep. Each tick
 * lowers lblTime and rebuilds the captions; at zero it answers No and sets
 * ReplaceAnsweredByDefault. The answered_ flag makes the first answer or withdrawal final, so
 * later clicks, ticks or withdrawals do nothing. The changed signal asks for a redraw, and
 * closeRequested asks for the window to close.
 */
#include "restore/frmWarningLogic.h"

#include "core/clsLanguages.h"
#include "core/modErrHandler.h"
#include "core/modGeneralLog.h"
#include "restore/RestoreGlobals.h"
#include "restore/RestorePorts.h"
#include "restore/frmRestoringLogic.h"

namespace {
QString msg(const char* key) {
    return Languages.getMessages(QString::fromLatin1(key));
}
} // namespace

frmWarningLogic::frmWarningLogic(QObject* parent) : QObject(parent) {
    tmr30.setInterval(1000);
    connect(&tmr30, &QTimer::timeout, this, &frmWarningLogic::tmr30_Timer);
    // A withdrawn question closes the prompt without writing ReplaceAnswer.
    connect(&RestorePorts::question(), &RestorePorts::ReplaceQuestion::withdrawn, this,
            &frmWarningLogic::withdraw);
}

void frmWarningLogic::withdraw() {
    if (answered_)
        return;
    answered_ = true;
    tmr30.stop();
    emit closeRequested();
}

// This logs only when no answer was given, then closes the prompt through withdraw.
void frmWarningLogic::programEnding() {
    if (answered_)
        return;
    modGeneral::LogEvent(
        QStringLiteral("REPLACE? No answer: the program is ending. The existing file is kept."));
    withdraw();
}

void frmWarningLogic::Form_Load() {
    try {
        if (frmRestoringLogic* restoring = frmRestoringLogic::current())
            restoring->turnOffOnTopTimer();
        lblFile = ReplaceTargetPath;
        lblSize1 = msg("MSG_SIZE") + ReplaceExistingSize + msg("MSG_BYTES");
        lblDate1 = msg("MSG_MODIFIED") + ReplaceExistingDate;
        lblSize2 = msg("MSG_SIZE") + ReplaceNewSize + QStringLiteral(" bytes");
        // Where the copy's own time is not known, none is shown (never the restore's).
        lblDate2 = ReplaceNewDate.isEmpty() ? QString() : msg("MSG_MODIFIED") + ReplaceNewDate;
        caption = messageText() + msg("MSG_CLOSING1") + QStringLiteral(" 30 ") + msg("MSG_CLOSING2");
        tmr30.start();
        emit beepRequested();
        emit changed();
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmWarning.Form_Load"));
    }
}

void frmWarningLogic::tmr30_Timer() {
    // Returning before the decrement makes a held countdown resume from the same number.
    if (held_)
        return;
    --lblTime;
    // Counting from 30, the 29th tick leaves 1 and uses MSG_CLOSING3; the 30th tick reaches 0 and
    // answers No.
    if (lblTime <= 0) {
        // The default flag is set only when no answer came first; cmdNo_Click then does nothing if
        // the prompt was already answered.
        if (!answered_)
            ReplaceAnsweredByDefault = true;
        cmdNo_Click();
        return;
    }
    cmdNoCaption = QStringLiteral("&No (%1)").arg(lblTime);
    caption = messageText() + msg("MSG_CLOSING1") + QString::number(lblTime) +
              msg(lblTime > 1 ? "MSG_CLOSING2" : "MSG_CLOSING3");
    emit changed();
}

void frmWarningLogic::Form_Click() {
    // A click on the form stops the countdown for good and removes the count from both captions.
    tmr30.stop();
    caption = messageText();
    cmdNoCaption = QStringLiteral("&No");
    emit changed();
}

void frmWarningLogic::answer(const QString& logLine, int value) {
    // Only the first answer is logged and stored.
    if (answered_)
        return;
    answered_ = true;
    tmr30.stop();
    modGeneral::LogEvent(logLine);
    ReplaceAnswer = value;
    emit closeRequested();
}

void frmWarningLogic::cmdYes_Click() {
    answer(QStringLiteral("REPLACE? Yes Clicked"), ReplaceAnswers::kYes);
}

void frmWarningLogic::cmdYesAll_Click() {
    answer(QStringLiteral("REPLACE? YES TO ALL Clicked"), ReplaceAnswers::kYesToAll);
}

void frmWarningLogic::cmdNo_Click() {
    answer(QStringLiteral("REPLACE? No Clicked"), ReplaceAnswers::kNo);
}

void frmWarningLogic::Command1_Click() {
    answer(QStringLiteral("REPLACE? NO TO ALL Clicked"), ReplaceAnswers::kNoToAll);
}

void frmWarningLogic::cmdCancel_Click() {
    answer(QStringLiteral("REPLACE? CANCEL Clicked"), ReplaceAnswers::kCancel);
}
