#pragma once
#include "core/VbError.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

// The error-report framework. A trapping procedure catches the error, fills Err() from
// it, and hands its location and argument values to ErrorIn, which leaves a multi-line
// report as the description of the current error (source "DuziZUZ.ErrorIn"). The report
// is neither shown nor logged; the procedure then returns its default.
//
//     try { ... }
//     catch (...) { modErrHandler::ErrorInCaught("modGeneral.Basename(FullName)", {FullName}); }
//
// No secret ever reaches a report: an argument whose name holds "pass" or "pwd" (any
// case), or whose value is wrapped in modErrHandler::Secret, shows only its length.
namespace modErrHandler {

constexpr qint32 ERRMAP_APP_FIRST = static_cast<qint32>(0x8004144E);
constexpr qint32 ERR_GENERAL = ERRMAP_APP_FIRST;
// Errors in the mapped range get no report.
constexpr qint32 ERRMAP_FIRST = static_cast<qint32>(0x80041065);
constexpr qint32 ERRMAP_LAST = static_cast<qint32>(0x8004144D);

inline const QString kReportSource = QStringLiteral("DuziZUZ.ErrorIn");

// Flag bits of ErrorIn. Every trap passes 35 (1 + 2 + 32).
enum Flags : int {
    ErrFlagNone = 1,
    ErrFlagReport = 2,
    ErrFlagAbortTransaction = 4,
    ErrFlagDisableCommit = 8,
    ErrFlagRollback = 16,
    ErrFlagWebInfo = 32,
    ErrFlagCloseConnection = 64,
};

// An argument value that must not be shown (a password, a whole set text): the report
// carries "{Hidden: <n> characters}" in its place.
struct Secret {
    QString text;
};

// The "Empty" and "Null" values of the report's value texts. An invalid QVariant is a
// missing argument (shows as nothing).
struct EmptyValue {};
struct NullValue {};

// Builds the report into the current error and returns it (empty when no report is built).
QString ErrorIn(const QString& signature, const QVariantList& arguments = {}, int flags = 35);

// For use inside a catch block: fills Err() from the exception being handled (VbError as
// it stands; std::bad_alloc as 7 "Out of memory"; any other exception as 5 with its text)
// and calls ErrorIn.
QString ErrorInCaught(const QString& signature, const QVariantList& arguments = {}, int flags = 35);

// Fills Err() from the exception being handled (see ErrorInCaught).
void ErrFromCurrentException();

// Saves the current error, once per error.
void ErrPreserve();
// Puts the saved error back into the current error.
void ErrRestore();
// Asks whether the failed statement should run again: preserves the error, answers false.
bool ErrMustStop();

// The last report built (stays until the next report replaces it).
QString LastReport();

// The value text of one argument as the call line shows it ('text', {Array}, True, ...).
QString ValueText(const QVariant& value);

} // namespace modErrHandler

Q_DECLARE_METATYPE(modErrHandler::Secret)
Q_DECLARE_METATYPE(modErrHandler::EmptyValue)
Q_DECLARE_METATYPE(modErrHandler::NullValue)
