/*
 * Turns the schedule page's values into the text fields a set keeps, and back. Period and
 * TickPeriod convert ticked days to and from a comma list, and StoreWizardSchedule writes every
 * scheduler field from the page at once.
 */
#include "editors/ScheduleForm.h"

#include "platform/DateFormat.h"

namespace ScheduleText {

const QStringList& WeekKeys() {
    static const QStringList keys{QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"),
                                  QStringLiteral("thu"), QStringLiteral("fri"), QStringLiteral("sat"),
                                  QStringLiteral("sun")};
    return keys;
}

const QStringList& WeekMessageKeys() {
    static const QStringList keys{QStringLiteral("MSG_MONDAY"),    QStringLiteral("MSG_TUESDAY"),
                                  QStringLiteral("MSG_WEDNESDAY"), QStringLiteral("MSG_THURSDAY"),
                                  QStringLiteral("MSG_FRIDAY"),    QStringLiteral("MSG_SATURDAY"),
                                  QStringLiteral("MSG_SUNDAY")};
    return keys;
}

QString Period(const ScheduleForm& form) {
    QStringList parts;
    if (form.repeatOption == 1) {
        for (int i = 0; i < 7; ++i)
            if (form.week[static_cast<size_t>(i)])
                parts << WeekKeys().at(i);
    } else if (form.repeatOption == 2) {
        for (int i = 0; i < 31; ++i)
            if (form.month[static_cast<size_t>(i)])
                parts << QString::number(i + 1);
    }
    // Ticking Monday and Wednesday weekly gives "mon,wed"; ticking days 1 and 15 monthly gives
    // "1,15".
    return parts.join(QLatin1Char(','));
}

void TickPeriod(ScheduleForm& form, int sAccurancy, const QString& period) {
    const QStringList parts = period.split(QLatin1Char(','));
    // Ticks are only set, never cleared, so the days add to what the form already held. An empty
    // period splits into one empty part that matches nothing.
    for (const QString& part : parts) {
        if (sAccurancy == 1) {
            // Week keys are matched exactly, without trimming: " mon" is passed over, while a
            // month part " 5" still ticks day 5.
            const qsizetype day = WeekKeys().indexOf(part);
            if (day >= 0)
                form.week[static_cast<size_t>(day)] = true;
        } else if (sAccurancy == 2) {
            bool ok = false;
            const int n = part.trimmed().toInt(&ok);
            if (ok && n >= 1 && n <= 31)
                form.month[static_cast<size_t>(n - 1)] = true;
        }
    }
}

QString StartDateText(const QDate& date) {
    return DateFormat::shortDate(date);
}

QString StartTimeText(const QTime& time) {
    return time.toString(QStringLiteral("HH:mm:ss"));
}

void StoreWizardSchedule(const ScheduleForm& form, SchedulerSettings& out) {
    out.Scheduler = form.scheduler;
    // A set from the wizard never runs on start or on end, whatever the form holds.
    out.RunOnStart = false;
    out.RunOnEnd = false;
    if (!form.scheduler) {
        out.StartDate.clear();
        out.StartTime.clear();
        out.Repeat = false;
        out.SAccurancy = 0;
        out.Period.clear();
        return;
    }
    out.StartDate = StartDateText(form.date);
    out.StartTime = StartTimeText(form.time);
    out.Repeat = form.repeat;
    if (form.repeat) {
        out.SAccurancy = form.repeatOption;
        out.Period = Period(form);
    } else {
        out.SAccurancy = 0;
        out.Period.clear();
    }
}

} // namespace ScheduleText
