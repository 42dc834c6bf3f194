#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

// The names of timestamped folders: a date format and, for the hour and minute accuracies,
// "#" and a time format. Codes: "yyyy" four-digit year, "mmmm" the month's full English
// name, "mm" two-digit month (in a time format: minutes), "dd" two-digit day, "hh"
// two-digit hour 00..23; every other character stands for itself.
namespace TimeStampFormats {

// Accuracies: 0 month, 1 day, 2 hour, 3 minute.
constexpr int kAccuracies = 4;
QStringList AccuracyNames(); // "month", "day", "hour", "minute"

// The stored formats of an accuracy, in list order; empty for an unknown accuracy.
QStringList StoredFormats(int accuracy);
// The list entry an accuracy starts with (its last one); -1 for an unknown accuracy.
int DefaultIndex(int accuracy);

QString FormatDate(const QString& format, const QDate& date);
QString FormatTime(const QString& format, const QTime& time);
// A stored format applied: the date part to the date, the time part (after "#") to the
// time, joined directly.
QString Sample(const QString& storedFormat, const QDate& date, const QTime& time);

// The date and time the program kept at start-up (StartupDateText, StartupTimeText), on
// which the samples are shown; the clock's when they are not set.
QDate StartupDate();
QTime StartupTime();

} // namespace TimeStampFormats

// The seven values the timestamp dialog takes from and hands back to the window that
// opened it, as texts. The defaults are those of a new set.
struct TimeStampLabels {
    QString lblTSAccurancy = QStringLiteral("3");
    QString lblTSFormat = QStringLiteral("mmmm dd, yyyy# (hh.mm)");
    QString lblTSFormatIndex = QStringLiteral("3");
    QString lblTSDelete = QStringLiteral("0");
    QString lblTSDeleteParam0 = QStringLiteral("7");
    QString lblTSDeleteParam1 = QStringLiteral("30");
    QString lblTSDeleteParam2 = QStringLiteral("0");

    bool operator==(const TimeStampLabels&) const = default;
};

// The timestamp settings dialog without its widgets.
class frmTimeStampSettingsLogic {
public:
    // The dialog's controls.
    int cmbAccurancy = -1;          // selected accuracy
    QStringList cmbTimestampFormat; // samples of the selected accuracy
    QStringList storedFormats;      // the stored format of each sample
    int formatIndex = -1;           // selected sample
    int optRemoveVersions = 0;      // 0 keep all, 1 keep the last n, 2 keep for a period
    QString txtVersions = QStringLiteral("7");
    QString txtPeriod = QStringLiteral("30");
    int cmbPeriod = -1; // 0 days, 1 hours
    bool versionsEnabled = false;
    bool periodEnabled = false;

    // Starts from the design values, then from the caller's labels. A label that does not
    // fit (an index the list lacks, a text that is no number) ends the loading there with
    // an error report; the controls not reached keep their design values.
    void Form_Load(const TimeStampLabels& labels);
    // A change of accuracy refills the format list and selects the accuracy's default;
    // choosing the accuracy already shown changes nothing.
    void SelectAccuracy(int index);
    void SelectFormat(int index);
    void SelectDeleteOption(int index);
    // The version count and the period length take whole numbers only (0 to 32767); any
    // other text is refused and the box keeps its value. Answers whether it was taken.
    bool SetVersions(const QString& text);
    bool SetPeriod(const QString& text);

    // "Ok": the values the labels take.
    TimeStampLabels Ok() const;
};
