#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>

// Fetching the current language file from the maker's web server. The address is the base
// address, "Languages/", the product number and "/Localization.txt"; the base address is the
// machine setting "LanguageDownloadBase" when it is set, otherwise the product's web site.
// The old language file stays until a new one is known good: HTTP status 200, a complete
// body within the size cap that holds its closing tags; then it is replaced atomically.
namespace LanguageDownload {

struct Limits {
    qint64 maxBytes = 4 * 1024 * 1024;
    int timeoutMs = 30000; // also the longest pause between two pieces of the body
};

struct FetchResult {
    bool ok = false; // status 200 and the whole body, within the limits
    int status = 0;  // HTTP status, 0 when none came
    QByteArray body; // what arrived (only kept when ok)
    QString error;   // why it is not ok
};

// An HTTP GET that waits by pumping events. Only http and https addresses are fetched.
FetchResult Fetch(const QUrl& url, const Limits& limits = {});

QString SettingName(); // "LanguageDownloadBase"
QString DefaultBaseAddress();
QString BaseAddress();
QUrl DownloadAddress();

// Why a body is not a complete language file; empty when it is one.
QString CheckLanguageFileBody(const QByteArray& body);

struct Outcome {
    bool replaced = false;
    QString reason; // for the user when not replaced
};

// Fetches the file from DownloadAddress() and replaces the language file when the body is
// good; otherwise the old file stays and the outcome says why.
Outcome DownloadLanguageFile(const Limits& limits = {});

} // namespace LanguageDownload

namespace modSettings {
// The body of an HTTP resource as text; "" when it cannot be fetched whole with status 200.
QString HttpGetText(const QString& address);
} // namespace modSettings
