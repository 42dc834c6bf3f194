#pragma once
#include <QString>

// The notification settings: values under the current user's
// Software\<company>\<product>\Settings key, read once at start-up. Nothing acts on them;
// the preferences window copies its SMTP server box into SMTP_Server.
struct NotificationSettingsValues {
    bool UseNotification = false;
    QString NotificationFrom;
    QString NotificationTo;
    QString NotificationSubject;
    QString NotificationBody;
    QString ClientMailID;
    QString SMTP_Server;
    QString SMTPPort;
    bool smtpAuthenticate = false;
    QString smtpUID;
    QString smtpPWD;
    qint16 smtpEncoding = 0;
    qint16 smtpPriority = 0;
};

extern NotificationSettingsValues NotificationSettings;

namespace modGeneral {
// Copies the stored values into NotificationSettings; absent or empty ones get the
// defaults (subject, body, port "25", encoding 0, priority 1) or stay as they are. A
// value that does not convert to its Boolean or number leaves its target unchanged.
void LoadNotificationSettings();
// The built-in body text, naming the product.
QString DefaultNotificationBody();
} // namespace modGeneral
