#pragma once
#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// The local time of the process follows the named zone while it lives (an empty name
// leaves it as it is); the zone it had (or none) comes back after.
class LocalTimeZone {
public:
    explicit LocalTimeZone(const QByteArray& zone)
        : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        if (!zone.isEmpty()) {
            qputenv("TZ", zone);
            tzset();
        }
    }
    ~LocalTimeZone() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalTimeZone(const LocalTimeZone&) = delete;
    LocalTimeZone& operator=(const LocalTimeZone&) = delete;

private:
    bool had_;
    QByteArray old_;
};
