/*
 * Turns stored folder-name formats into sample texts and holds the logic of the timestamp settings
 * dialog. applyFormat reads a format from left to right and replaces each code with a part of the
 * date or time. Sample splits a stored format at "#" and joins the two results. SelectAccuracy
 * fills storedFormats and cmbTimestampFormat together, so formatIndex points at the same entry in
 * both. Form_Load selects accuracy 3 first and then applies the labels in a fixed order; Ok turns
 * the controls back into labels.
 */
#include "editors/TimeStampFormats.h"

#include "core/Globals.h"
#include "core/VbError.h"
#include "core/modErrHandler.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"

namespace {

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// Pads to at least two digits, so 7 gives "07"; a number of three or more digits is kept whole.
QString two(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Applies the codes to a date (inTime false) or a time (inTime true).
QString applyFormat(const QString& format, const QDate& date, const QTime& time, bool inTime) {
    QString out;
    qsizetype i = 0;
    // Codes match without case, so "YYYY" and "Hh" count as codes too.
    const auto at = [&](const char* code) {
        return format.mid(i).startsWith(QLatin1String(code), Qt::CaseInsensitive);
    };
    while (i < format.size()) {
        if (!inTime && at("yyyy")) {
            out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            i += 4;
        } else if (!inTime && at("mmmm")) {
            out += QLatin1String(kMonths[date.month() - 1]);
            i += 4;
        } else if (at("mm")) {
            out += inTime ? two(time.minute()) : two(date.month());
            i += 2;
        } else if (!inTime && at("dd")) {
            out += two(date.day());
            i += 2;
        } else if (inTime && at("hh")) {
            out += two(time.hour());
            i += 2;
        } else {
            // Any other character is copied as it stands, including a lone "y" or "d".
            out += format.at(i);
            ++i;
        }
    }
    return out;
}

// Surrounding blanks are trimmed first; text that is not a number throws type mismatch, which
// Form_Load catches.
int labelNumber(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw VbError(13, QStringLiteral("Type mismatch"));
    return v;
}

bool wholeNumberText(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    // The check on the first character refuses "+5", " 5" and "-0", all of which toInt takes;
    // "32768" fails the range check.
    return ok && v >= 0 && v <= 32767 && !text.isEmpty() && text.at(0).isDigit();
}

} // namespace

namespace TimeStampFormats {

QStringList AccuracyNames() {
    return {QStringLiteral("month"), QStringLiteral("day"), QStringLiteral("hour"), QStringLiteral("minute")};
}

QStringList StoredFormats(int accuracy) {
    switch (accuracy) {
    case 0:
        return {QStringLiteral("-yyyy_mm-"), QStringLiteral("yyyy mmmm"), QStringLiteral("mmmm yyyy")};
    case 1:
        return {QStringLiteral("-yyyy_mm_dd-"), QStringLiteral("yyyy mmmm dd"),
                QStringLiteral("dd mmmm yyyy"), QStringLiteral("mmmm dd, yyyy")};
    case 2:
        return {QStringLiteral("-yyyy_mm_dd-#-hh-")};
    case 3:
        return {QStringLiteral("-yyyy_mm_dd-#-hh_mm-"), QStringLiteral("yyyy mmmm dd# (hh.mm)"),
                QStringLiteral("dd mmmm yyyy# (hh.mm)"), QStringLiteral("mmmm dd, yyyy# (hh.mm)")};
    default:
        return {};
    }
}

int DefaultIndex(int accuracy) {
    // An unknown accuracy has no formats, so this gives -1; accuracy 1 gives 3, the entry "mmmm
    // dd, yyyy".
    return static_cast<int>(StoredFormats(accuracy).size()) - 1;
}

QString FormatDate(const QString& format, const QDate& date) {
    return applyFormat(format, date, {}, false);
}

QString FormatTime(const QString& format, const QTime& time) {
    return applyFormat(format, {}, time, true);
}

QString Sample(const QString& storedFormat, const QDate& date, const QTime& time) {
    // Without "#" the whole format is a date format; with it, the text after "#" is read only for
    // time codes.
    const qsizetype hash = storedFormat.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return FormatDate(storedFormat, date);
    return FormatDate(storedFormat.left(hash), date) + FormatTime(storedFormat.mid(hash + 1), time);
}

QDate StartupDate() {
    const QDate d = DateFormat::parseDate(StartupDateText);
    // When the start-up text does not parse, the current clock time stands in.
    return d.isValid() ? d : Clock::now().date();
}

QTime StartupTime() {
    const QTime t = DateFormat::parseTime(StartupTimeText);
    return t.isValid() ? t : Clock::now().time();
}

} // namespace TimeStampFormats

void frmTimeStampSettingsLogic::SelectAccuracy(int index) {
    using namespace TimeStampFormats;
    // The range is checked before the early return, so -1 is refused even while no accuracy is
    // selected yet.
    if (index < 0 || index >= kAccuracies)
        throw VbError(380, QStringLiteral("Invalid property value"));
    if (index == cmbAccurancy)
        return;
    cmbAccurancy = index;
    // Both lists are rebuilt in the same order, which keeps an index valid for either of them.
    storedFormats = StoredFormats(index);
    cmbTimestampFormat.clear();
    const QDate date = StartupDate();
    const QTime time = StartupTime();
    for (const QString& f : storedFormats)
        cmbTimestampFormat << Sample(f, date, time);
    formatIndex = DefaultIndex(index);
}

void frmTimeStampSettingsLogic::SelectFormat(int index) {
    if (index < 0 || index >= cmbTimestampFormat.size())
        throw VbError(380, QStringLiteral("Invalid property value"));
    formatIndex = index;
}

void frmTimeStampSettingsLogic::SelectDeleteOption(int index) {
    // An index out of range is ignored without an error, unlike SelectFormat.
    if (index < 0 || index > 2)
        return;
    optRemoveVersions = index;
    versionsEnabled = index == 1;
    periodEnabled = index == 2;
}

bool frmTimeStampSettingsLogic::SetVersions(const QString& text) {
    if (!wholeNumberText(text))
        return false;
    txtVersions = text;
    return true;
}

bool frmTimeStampSettingsLogic::SetPeriod(const QString& text) {
    if (!wholeNumberText(text))
        return false;
    txtPeriod = text;
    return true;
}

void frmTimeStampSettingsLogic::Form_Load(const TimeStampLabels& labels) {
    try {
        // The list starts empty, so accuracy 3 is selected first; a label of "3" then returns
        // early and leaves the default format selected.
        SelectAccuracy(3);
        cmbPeriod = 0;
        SelectAccuracy(labelNumber(labels.lblTSAccurancy));
        SelectFormat(labelNumber(labels.lblTSFormatIndex));
        const QString del = labels.lblTSDelete;
        // Only the exact texts "0", "1" and "2" are taken; any other text leaves the option
        // unchanged and raises no error.
        if (del == QLatin1String("0") || del == QLatin1String("1") || del == QLatin1String("2"))
            SelectDeleteOption(del.toInt());
        if (!SetVersions(labels.lblTSDeleteParam0))
            throw VbError(13, QStringLiteral("Type mismatch"));
        if (!SetPeriod(labels.lblTSDeleteParam1))
            throw VbError(13, QStringLiteral("Type mismatch"));
        const int unit = labelNumber(labels.lblTSDeleteParam2);
        if (unit < 0 || unit > 1)
            throw VbError(380, QStringLiteral("Invalid property value"));
        cmbPeriod = unit;
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmTimeStampSettings.Form_Load"));
    }
}

TimeStampLabels frmTimeStampSettingsLogic::Ok() const {
    TimeStampLabels l;
    l.lblTSAccurancy = QString::number(cmbAccurancy);
    // If formatIndex lies outside the list, such as -1, the format label becomes empty.
    l.lblTSFormat =
        formatIndex >= 0 && formatIndex < storedFormats.size() ? storedFormats.at(formatIndex) : QString();
    l.lblTSFormatIndex = QString::number(formatIndex);
    l.lblTSDelete = QString::number(optRemoveVersions);
    l.lblTSDeleteParam0 = txtVersions;
    l.lblTSDeleteParam1 = txtPeriod;
    l.lblTSDeleteParam2 = QString::number(cmbPeriod);
    return l;
}
