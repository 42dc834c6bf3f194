/*
 * Builds the error reports of trapping procedures and keeps the current error intact while they
 * are built. A handler fills Err(), directly or through ErrFromCurrentException, then ErrorIn
 * saves that error with ErrPreserve and turns it into a report: a filled template plus a call line
 * listing the procedure's argument values. ErrorIn writes the report back as the error's
 * description and source through ErrRestore, then clears the saved flag. The saved error and the
 * last report are process-wide statics that resetErrHandler empties.
 */
#include "core/modErrHandler.h"

#include "core/Globals.h"

#include "platform/Clock.h"
#include "platform/DateFormat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMetaType>
#include <QObject>
#include <QSequentialIterable>
#include <QSysInfo>

#include <new>

namespace {

// The copy of the current error that ErrorIn works on; preserved marks that a copy is held, so
// later saves during the same handling keep the first error.
struct SavedError {
    ErrInfo info;
    QString helpContext; // held as text: empty means "none"
    bool preserved = false;
};

SavedError& saved() {
    static SavedError s;
    return s;
}

QString& reportText() {
    static QString r;
    return r;
}

const QString kCrLf = QStringLiteral("\r\n");
const QString kLostDescription =
    QStringLiteral("ErrorIn: Error information was lost. "
                   "To fix: call ErrPreserve before doing anything in error handler.");

// The report template; "%name%" are the placeholders.
const QString kTemplate = QStringLiteral(
    "%Descr% %nl%  Time='%Time%' App='%App%:%Ver%' ADO-version='%ADOVersion%' Computer='%Comp%' %nl%  "
    "Method: %MethodName% %nl%  Number: %ErrNum% = &H%ErrHex% = vbObjectError %ErrNumRel1% = "
    "ERRMAP_APP_FIRST %ErrNumRel2% %ErrStd%%nl%  Source: %Source% %nl%  Description: %Descr%%nl%");

bool inMappedRange(qint32 n) {
    return n >= modErrHandler::ERRMAP_FIRST && n <= modErrHandler::ERRMAP_LAST;
}

// A number 3 above the base gives "+ 3"; with the number at the qint32 maximum and the base at its
// minimum the difference is 4294967295, which only a 64-bit value holds.
QString relative(qint32 number, qint32 base) {
    // Computed wide: a number far from the base is written as its true difference.
    const qint64 d = static_cast<qint64>(number) - static_cast<qint64>(base);
    return d >= 0 ? QStringLiteral("+ ") + QString::number(d) : QStringLiteral("- ") + QString::number(-d);
}

// "backup.exe" gives "backup"; a name whose only dot is its first character, such as ".app", stays
// whole. Without an application object a fixed name is used.
QString programFileBaseName() {
    if (QCoreApplication::instance()) {
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const int dot = name.lastIndexOf('.');
        return dot > 0 ? name.left(dot) : name;
    }
    return QStringLiteral("brevant-backup");
}

QString computerName() {
    QString name = QSysInfo::machineHostName();
    return name.left(255);
}

// Fills the template in one pass: a placeholder inside a value is never taken for one.
QString fillTemplate(const QString& method, const ErrInfo& e) {
    const QString values[][2] = {
        {QStringLiteral("nl"), kCrLf},
        {QStringLiteral("MethodName"), method},
        {QStringLiteral("Comp"), computerName()},
        {QStringLiteral("Time"), Clock::now().toString(QStringLiteral("MM/dd/yy HH:mm:ss"))},
        {QStringLiteral("App"), programFileBaseName()},
        {QStringLiteral("Ver"), QStringLiteral("%1.%2.%3")
                                    .arg(BREVANT_VERSION_MAJOR)
                                    .arg(BREVANT_VERSION_MINOR)
                                    .arg(BREVANT_VERSION_REVISION)},
        {QStringLiteral("ADOVersion"), QStringLiteral("?")}, // no data-access component here
        {QStringLiteral("ErrNum"), QString::number(e.number)},
        {QStringLiteral("ErrHex"), QString::number(static_cast<quint32>(e.number), 16).toUpper()},
        {QStringLiteral("ErrNumRel1"), relative(e.number, vbObjectError)},
        {QStringLiteral("ErrNumRel2"), relative(e.number, modErrHandler::ERRMAP_APP_FIRST)},
        {QStringLiteral("ErrStd"),
         e.number == modErrHandler::ERR_GENERAL ? QStringLiteral("= ERR_GENERAL") : QString()},
        {QStringLiteral("Source"), e.source},
        {QStringLiteral("Descr"), e.description},
    };
    QString out;
    int pos = 0;
    // One left-to-right scan over the template; values are appended and never rescanned. Between
    // two "%" signs a known name is replaced, e.g. "%ErrNum%" by "5"; otherwise only the first "%"
    // is copied and the scan resumes right after it.
    while (pos < kTemplate.size()) {
        const int open = kTemplate.indexOf('%', pos);
        if (open < 0) {
            out += kTemplate.mid(pos);
            break;
        }
        out += kTemplate.mid(pos, open - pos);
        const int close = kTemplate.indexOf('%', open + 1);
        bool replaced = false;
        if (close > open) {
            const QString name = kTemplate.mid(open + 1, close - open - 1);
            for (const auto& v : values) {
                if (v[0] == name) {
                    out += v[1];
                    pos = close + 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += '%';
            pos = open + 1;
        }
    }
    return out;
}

QString systemErrorLine(qint32 code) {
    if (code == 0 || code == 203)
        return {};
    // Capped at 512 characters, with CR LF pairs and NUL characters removed so the system text
    // stays on the report's line.
    QString text = qt_error_string(code).left(512);
    text.remove(kCrLf);
    text.remove(QChar(0));
    return QStringLiteral("  API Error: (") + QString::number(code) + QStringLiteral(") ") + text;
}

bool isSecretName(const QString& name) {
    return name.contains(QLatin1String("pass"), Qt::CaseInsensitive) ||
           name.contains(QLatin1String("pwd"), Qt::CaseInsensitive);
}

// "secret" gives "{Hidden: 6 characters}"; a byte array counts bytes and an invalid value counts
// 0.
QString hiddenText(const QVariant& value) {
    qsizetype length = 0;
    if (value.metaType() == QMetaType::fromType<modErrHandler::Secret>())
        length = value.value<modErrHandler::Secret>().text.size();
    else if (value.metaType().id() == QMetaType::QByteArray)
        length = value.toByteArray().size();
    else if (value.isValid())
        length = value.toString().size();
    return QStringLiteral("{Hidden: %1 characters}").arg(length);
}

// The argument list of the call line; long values go to longValues.
QString argumentList(const QString& argNames, const QVariantList& arguments, QString& longValues) {
    // Names pair with values by position; a value without a name is shown alone, and names beyond
    // the last value are dropped.
    const QStringList names = argNames.split(',');
    QStringList items;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString name = i < names.size() ? names[i] : QString();
        const QVariant& value = arguments[i];
        QString text =
            (isSecretName(name) || value.metaType() == QMetaType::fromType<modErrHandler::Secret>())
                ? hiddenText(value)
                : modErrHandler::ValueText(value);
        // A value longer than 40 characters or spanning lines moves below the call line under
        // "Value Of <name>:", each of its lines indented six spaces, and the call line shows
        // "{Text}" instead.
        if (text.contains(kCrLf) || text.size() > 40) {
            if (!longValues.isEmpty())
                longValues += kCrLf;
            longValues += QStringLiteral("    Value Of ") + name + QStringLiteral(":") + kCrLf +
                          QStringLiteral("      ") + text.replace(kCrLf, kCrLf + QStringLiteral("      "));
            text = QStringLiteral("{Text}");
        }
        items.append(name.isEmpty() ? text : name + '=' + text);
    }
    return items.join(QStringLiteral(", "));
}

QString doubleText(double d) {
    // Fifteen significant digits with an upper-case exponent, so 1e20 shows as "1E+20" and 0.5 as
    // "0.5".
    QString t = QString::number(d, 'g', 15);
    return t.replace('e', 'E');
}

} // namespace

namespace modErrHandler {

QString ValueText(const QVariant& value) {
    if (!value.isValid())
        return {}; // a missing argument
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<EmptyValue>())
        return QStringLiteral("{Empty}");
    if (type == QMetaType::fromType<NullValue>() || type == QMetaType::fromType<std::nullptr_t>())
        return QStringLiteral("{Null}");
    if (type == QMetaType::fromType<Secret>())
        return hiddenText(value);
    switch (type.id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return value.toString();
    // A plain char prints as its code, e.g. 'A' as "65", not as a letter.
    case QMetaType::Char:
        return QString::number(value.toInt());
    case QMetaType::Double:
    case QMetaType::Float:
        return doubleText(value.toDouble());
    case QMetaType::QDateTime:
        return '\'' + DateFormat::generalDate(value.toDateTime()) + '\'';
    case QMetaType::QDate:
        return '\'' + DateFormat::shortDate(value.toDate()) + '\'';
    case QMetaType::QTime:
        return '\'' + DateFormat::longTime(value.toTime()) + '\'';
    case QMetaType::QString:
    case QMetaType::QChar:
        return '\'' + value.toString() + '\'';
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QByteArray:
    case QMetaType::QByteArrayList:
        return QStringLiteral("{Array}");
    default:
        break;
    }
    // A QObject pointer shows its class name in braces, or {Nothing} when null; any other
    // sequential container counts as {Array}, and everything else is "{?}".
    if (type.flags() & QMetaType::PointerToQObject) {
        const QObject* object = value.value<QObject*>();
        return object ? '{' + QString::fromLatin1(object->metaObject()->className()) + '}'
                      : QStringLiteral("{Nothing}");
    }
    if (value.canConvert<QSequentialIterable>())
        return QStringLiteral("{Array}");
    return QStringLiteral("{?}");
}

void ErrPreserve() {
    SavedError& s = saved();
    // Nothing is saved when no error is set, and a saved error is never overwritten, so the first
    // error of a handling survives code that changes Err() afterwards.
    if (Err().number == 0 || s.preserved)
        return;
    s.info = Err();
    s.helpContext = QString::number(Err().helpContext);
    s.preserved = true;
}

void ErrRestore() {
    const SavedError& s = saved();
    if (!s.preserved)
        return;
    ErrInfo& e = Err();
    // Cleared first; then only number, source, description, help context and help file are taken
    // from the saved copy.
    e.clear();
    e.number = s.info.number;
    e.source = s.info.source;
    e.description = s.info.description;
    if (!s.helpContext.isEmpty())
        e.helpContext = s.helpContext.toInt();
    e.helpFile = s.info.helpFile;
}

bool ErrMustStop() {
    // Always answers false, so a failed statement is never retried; the error is still saved for
    // the handler.
    ErrPreserve();
    return false;
}

QString ErrorIn(const QString& signature, const QVariantList& arguments, int flags) {
    SavedError& s = saved();
    // A call with no current error and nothing saved still yields a report: the error becomes
    // ERR_GENERAL with a text telling the caller to preserve earlier.
    if (Err().number == 0 && !s.preserved) {
        Err().number = ERR_GENERAL;
        Err().description = kLostDescription;
    }
    ErrPreserve();

    QString result;
    // Errors in the mapped range get no report and also clear the last report; Err() is put back
    // unchanged.
    if (inMappedRange(s.info.number)) {
        reportText().clear();
    } else if (flags & ErrFlagReport) {
        // For "modGeneral.Basename(FullName)" the method is "modGeneral.Basename" and the names
        // "FullName": the text after the first "(" up to the end, or up to a second "(", minus its
        // last character.
        const int open = signature.indexOf('(');
        QString method = signature;
        QString argNames;
        if (open >= 0) {
            method = signature.left(open);
            const int next = signature.indexOf('(', open + 1);
            argNames = next < 0 ? signature.mid(open + 1) : signature.mid(open + 1, next - open - 1);
            argNames.chop(1);
        }

        QString report;
        // An error that already carries a report from a called procedure keeps that report and
        // only gains this level's call line, so nested traps build a stack from the innermost call
        // outward.
        if (s.info.source == kReportSource) {
            report = s.info.description; // a report from a procedure further down
        } else {
            report = fillTemplate(method, s.info);
            const QString apiLine = systemErrorLine(s.info.lastDllError);
            if (!apiLine.isEmpty())
                report += apiLine + kCrLf;
            // The web block (flag 32) describes a web request; none is ever served here.
        }

        QString longValues;
        QString callLine = QStringLiteral("  Call Stack: ") + method + '(' +
                           argumentList(argNames, arguments, longValues) + ')';
        if (s.info.line != 0)
            callLine += QStringLiteral("  at Line ") + QString::number(s.info.line);
        callLine += ' ';
        // Padded with "-" to 100 characters; a longer line is left as it is.
        if (callLine.size() < 100)
            callLine += QString(100 - callLine.size(), '-');
        report += callLine + kCrLf;
        if (!longValues.isEmpty())
            report += longValues + kCrLf;

        // Transactions and connections (flags 4, 8, 16, 64): there are none in this program.
        s.info.source = kReportSource;
        s.info.description = report;
        reportText() = report;
        result = report;
    }

    ErrRestore();
    // Cleared after restoring so the next error handled is saved afresh by ErrPreserve.
    s.preserved = false;
    return result;
}

void ErrFromCurrentException() {
    ErrInfo& e = Err();
    try {
        // Rethrows the exception being handled; only valid inside a catch block, since "throw;"
        // with no active exception ends the program.
        throw;
    } catch (const VbError& error) {
        e = error.info();
    } catch (const std::bad_alloc&) {
        e.clear();
        e.number = 7;
        e.description = QStringLiteral("Out of memory");
    } catch (const std::exception& error) {
        e.clear();
        e.number = 5;
        e.description = QString::fromUtf8(error.what());
        // An exception with an empty message falls back to the standard text of error 5.
        if (e.description.isEmpty())
            e.description = QStringLiteral("Invalid procedure call or argument");
    } catch (...) {
        e.clear();
        e.number = 5;
        e.description = QStringLiteral("Invalid procedure call or argument");
    }
}

QString ErrorInCaught(const QString& signature, const QVariantList& arguments, int flags) {
    ErrFromCurrentException();
    return ErrorIn(signature, arguments, flags);
}

QString LastReport() {
    return reportText();
}

} // namespace modErrHandler

namespace {
// Returns the handler to its start state: no saved error, no last report and a cleared Err().
void resetErrHandler() {
    saved() = SavedError{};
    reportText().clear();
    Err().clear();
}
// Constructed during this file's static initialization, which registers resetErrHandler with
// RegisterProcessStateReset.
struct RegisterReset {
    RegisterReset() { RegisterProcessStateReset(&resetErrHandler); }
} registerReset;
} // namespace
