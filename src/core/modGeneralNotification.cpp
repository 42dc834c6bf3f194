/*
 * Loads the notification settings from the current user's registry key into the global
 * NotificationSettings, converting each stored value to its field's type. Small converters treat
 * absent or empty values as missing and leave a target untouched when a value does not convert. A
 * reset function registered through RegisterProcessStateReset by a namespace-scope object puts the
 * global back to its defaults.
 */
#include "core/modGeneralNotification.h"

#include "core/Globals.h"
#include "core/modRegistry.h"

#include <QVariant>

NotificationSettingsValues NotificationSettings;

namespace {

// An invalid QVariant (nothing stored) and an empty string both count as missing; a stored zero
// does not.
bool isEmpty(const QVariant& v) {
    return !v.isValid() || (v.metaType().id() == QMetaType::QString && v.toString().isEmpty());
}

// "True"/"False" in any case, or a number (not zero is true).
void toBool(const QVariant& v, bool& target) {
    // Trimmed first, so " TRUE " counts; text that is neither word nor a number, such as "yes",
    // leaves target as it was.
    const QString t = v.toString().trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        target = true;
        return;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        target = false;
        return;
    }
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok)
        target = d != 0;
}

// A number outside the 16-bit range, such as 40000, or a non-integer such as "1.5" is rejected
// rather than truncated, leaving target unchanged.
void toInt16(const QVariant& v, qint16& target) {
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    if (ok && n >= -32768 && n <= 32767)
        target = static_cast<qint16>(n);
}

void resetNotification() {
    NotificationSettings = NotificationSettingsValues{};
}
// Constructed as a namespace-scope object, so the hook is registered at program start without any
// explicit call.
struct RegisterReset {
    RegisterReset() { RegisterProcessStateReset(&resetNotification); }
} registerReset;

} // namespace

namespace modGeneral {

QString DefaultNotificationBody() {
    return QStringLiteral("This message was sent automatically by ") + AppProductName +
           QStringLiteral(" because an operation on the backup set $ITEMNAME$, started at $RUNTIME$, "
                          "finished with status $LASTRESULT$.");
}

void LoadNotificationSettings() {
    const QString key =
        QStringLiteral("Software\\") + AppCompanyName + '\\' + AppProductName + QStringLiteral("\\Settings");
    auto read = [&](const char* name) {
        return modRegistry::RegGetKey(modRegistry::HKEY_CURRENT_USER, key, QLatin1String(name));
    };
    NotificationSettingsValues& n = NotificationSettings;
    // hasFallback decides whether a missing value overwrites the field with fallback or leaves its
    // current content in place.
    auto text = [&](const char* name, QString& target, const QString& fallback, bool hasFallback) {
        const QVariant v = read(name);
        if (!isEmpty(v))
            target = v.toString();
        else if (hasFallback)
            target = fallback;
    };

    if (const QVariant v = read("UseNotification"); !isEmpty(v))
        toBool(v, n.UseNotification);
    text("NotificationFrom", n.NotificationFrom, {}, false);
    text("NotificationTo", n.NotificationTo, {}, false);
    text("NotificationSubject", n.NotificationSubject, AppProductName + QStringLiteral(" Notification"),
         true);
    text("NotificationBody", n.NotificationBody, DefaultNotificationBody(), true);
    text("ClientMailID", n.ClientMailID, {}, false);
    text("SMTP_Server", n.SMTP_Server, {}, false);
    text("SMTPPort", n.SMTPPort, QStringLiteral("25"), true);
    if (const QVariant v = read("smtpAuthenticate"); !isEmpty(v))
        toBool(v, n.smtpAuthenticate);
    text("smtpUID", n.smtpUID, {}, false);
    text("smtpPWD", n.smtpPWD, {}, false);
    // Unlike the Boolean fields, encoding and priority are set to 0 and 1 when absent, while a
    // value that does not convert keeps the previous number.
    if (const QVariant v = read("smtpEncoding"); !isEmpty(v))
        toInt16(v, n.smtpEncoding);
    else
        n.smtpEncoding = 0;
    if (const QVariant v = read("smtpPriority"); !isEmpty(v))
        toInt16(v, n.smtpPriority);
    else
        n.smtpPriority = 1;
}

} // namespace modGeneral
