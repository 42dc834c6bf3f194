/*
 * Opens URLs through a replaceable function kept in a function-local static, or through
 * QDesktopServices when none is set. openLocalFile and openWebAddress both end in openUrl, so an
 * opener set with setOpener sees every request. Typed web addresses are first turned into an http
 * or https URL, or refused.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace {
std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> f;
    return f;
}
} // namespace

namespace Shell {

bool openUrl(const QUrl& url) {
    if (!url.isValid())
        return false;
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

bool openLocalFile(const QString& path) {
    return openUrl(QUrl::fromLocalFile(path));
}

QUrl webAddressToUrl(const QString& address) {
    const QString a = address.trimmed();
    if (a.isEmpty())
        return {};
    // "host:8080/path" has no scheme; "ftp:..." or "javascript:..." has one (and is refused).
    static const QRegularExpression schemeRe(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?!\\d+(?:/|$))"));
    const bool hasScheme = schemeRe.match(a).hasMatch();
    // StrictMode makes malformed text give an invalid URL instead of a corrected one.
    const QUrl url(hasScheme ? a : QStringLiteral("http://") + a, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host check also refuses, for example, "http:foo", which has a scheme but no host.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

bool openWebAddress(const QString& address) {
    const QUrl url = webAddressToUrl(address);
    return url.isValid() && openUrl(url);
}

void setOpener(std::function<bool(const QUrl&)> f) {
    opener() = std::move(f);
}

} // namespace Shell
