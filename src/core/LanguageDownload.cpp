/*
 * Fetches the language file over HTTP and replaces the local copy only when the download passes
 * its checks. Fetch makes one GET request with no proxy and no cache, and enforces a byte cap and
 * a time limit. The address comes from a machine setting, or is built from the program's web-site
 * text, plus "Languages/<product number>/Localization.txt". DownloadLanguageFile chains address,
 * Fetch, CheckLanguageFileBody and an atomic write, and logs why whenever the file is left as it
 * was. HttpGetText reuses Fetch with its default limits for any text download.
 */
#include "core/LanguageDownload.h"

#include "core/Globals.h"
#include "core/VbError.h"
#include "core/WaitUntil.h"
#include "core/modGeneralLog.h"
#include "core/modLanguageFile.h"
#include "core/modSettings.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

// When the ProductNumber global is empty, falls back to the number fixed at build time.
QString productNumberText() {
    return ProductNumber.isEmpty() ? QStringLiteral(BREVANT_PRODUCT_NUMBER) : ProductNumber;
}

// When the product name has not been set, falls back to the product name fixed at build time.
QString productName() {
    return AppProductName.isEmpty() ? QStringLiteral(BREVANT_PRODUCT_NAME) : AppProductName;
}

} // namespace

namespace LanguageDownload {

// Only http and https addresses with a host are tried; anything else fails before a request is
// made.
FetchResult Fetch(const QUrl& url, const Limits& limits) {
    FetchResult result;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.error = QStringLiteral("\"%1\" is not a web address.").arg(url.toString());
        return result;
    }

    QNetworkAccessManager manager;
    // Cache and proxy are bypassed, so each call asks the server itself.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla"));
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(limits.timeoutMs);

    // The QPointer turns null if the reply object is deleted during the wait; that case is
    // reported as an interrupted download.
    QPointer<QNetworkReply> reply = manager.get(request);
    QByteArray body;
    bool tooLarge = false;
    // Sets tooLarge before aborting, so the cancel that the abort causes is reported as the size
    // limit rather than a time-out.
    const auto overCap = [&](qint64 size) {
        if (size <= limits.maxBytes)
            return false;
        tooLarge = true;
        reply->abort();
        return true;
    };
    // A declared Content-Length above the cap aborts the transfer before any of the body is read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            overCap(length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        if (tooLarge)
            return;
        // Reading at most maxBytes+1 minus what is held keeps body at most one byte over the cap.
        // For example, with a cap of 100 and 60 bytes held, it reads up to 41.
        const QByteArray piece = reply->read(limits.maxBytes + 1 - body.size());
        body += piece;
        overCap(body.size() + reply->bytesAvailable());
    });

    // The transfer time-out ends a stalled transfer; this bound only guards the wait.
    const bool finished =
        waitUntil([&] { return !reply || reply->isFinished(); }, limits.timeoutMs * 4 + 1000);
    if (!reply) {
        result.error = QStringLiteral("The download was interrupted.");
        return result;
    }
    if (!finished) {
        reply->abort();
        result.error = QStringLiteral("The server did not answer in time.");
        return result;
    }
    // Data that arrived after the last readyRead is still waiting and is taken here, under the
    // same bound.
    if (!tooLarge)
        body += reply->read(limits.maxBytes + 1 - body.size());
    // A body of maxBytes+1 bytes proves the file is larger than the cap.
    if (!tooLarge && body.size() > limits.maxBytes)
        tooLarge = true;

    // When the reply carries no HTTP status, toInt gives 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge) {
        result.error = QStringLiteral("The file is larger than %1 bytes.").arg(limits.maxBytes);
        return result;
    }
    // Canceled and time-out errors here cannot come from the size cap, which returned above, so
    // they are reported as no answer.
    if (reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::TimeoutError) {
        result.error = QStringLiteral("The server did not answer in time.");
        return result;
    }
    // Any status other than 200 is reported before the generic network error, so the user sees the
    // server's code.
    if (result.status != 0 && result.status != 200) {
        result.error = QStringLiteral("The server answered with status %1.").arg(result.status);
        return result;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // For example, 500 bytes received against a declared 800 is reported as "500 of 800 bytes".
    if (length.isValid() && length.toLongLong() != body.size()) {
        result.error = QStringLiteral("The file arrived incomplete (%1 of %2 bytes).")
                           .arg(body.size())
                           .arg(length.toLongLong());
        return result;
    }
    if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
        return result;
    }
    // Reached when there is no network error and the status is 0.
    if (result.status != 200) {
        result.error = QStringLiteral("The server gave no HTTP answer.");
        return result;
    }
    result.ok = true;
    result.body = body;
    return result;
}

QString SettingName() {
    return QStringLiteral("LanguageDownloadBase");
}

QString DefaultBaseAddress() {
    QString site = AppComments.trimmed();
    if (site.isEmpty())
        site = QStringLiteral(BREVANT_COMMENTS);
    if (!site.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !site.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        site.prepend(QStringLiteral("http://"));
    if (!site.endsWith(QLatin1Char('/')))
        site += QLatin1Char('/');
    return site;
}

// A setting that cannot be read (VbError) or is blank falls back to the default; a non-empty
// setting is used as given, with a "/" added at its end.
QString BaseAddress() {
    QString base;
    try {
        base = modSettings::GetMachineSetting(productName(), QStringLiteral("Settings"), SettingName(), {})
                   .trimmed();
    } catch (const VbError&) {
        base.clear();
    }
    if (base.isEmpty())
        return DefaultBaseAddress();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QUrl DownloadAddress() {
    return QUrl(BaseAddress() + QStringLiteral("Languages/") + productNumberText() +
                QStringLiteral("/Localization.txt"));
}

// Returns "" when the body looks whole. lastIndexOf gives -1 for a tag that is missing, so a
// missing closing TRANSLATION_ITEMS tag, or a closing XML_DIZ_INFO tag before the last group end,
// marks the file as incomplete.
QString CheckLanguageFileBody(const QByteArray& body) {
    const QString text = TextCodec::decode(body);
    if (!text.contains(QLatin1String("<TRANSLATION_ITEMS>"), Qt::CaseInsensitive))
        return QStringLiteral("The file holds no translations.");
    const modLanguages::GroupNames groups = modLanguages::ReadGroupNames(text);
    if (!groups.complete || groups.names.isEmpty())
        return QStringLiteral("The file arrived incomplete.");
    const qsizetype lastGroupEnd =
        text.lastIndexOf(QLatin1String("</LANGUAGE_GROUP>"), -1, Qt::CaseInsensitive);
    const qsizetype lastItemsOpen =
        text.lastIndexOf(QLatin1String("<TRANSLATION_ITEMS>"), -1, Qt::CaseInsensitive);
    const qsizetype lastItemsClose =
        text.lastIndexOf(QLatin1String("</TRANSLATION_ITEMS>"), -1, Qt::CaseInsensitive);
    const qsizetype outerEnd = text.lastIndexOf(QLatin1String("</XML_DIZ_INFO>"), -1, Qt::CaseInsensitive);
    if (lastItemsClose < lastItemsOpen || outerEnd < lastGroupEnd)
        return QStringLiteral("The file arrived incomplete.");
    return {};
}

// Only a body that arrived whole and passed the checks replaces the file, through an atomic write,
// so a failed download leaves the previous file in place.
Outcome DownloadLanguageFile(const Limits& limits) {
    Outcome outcome;
    const QUrl address = DownloadAddress();
    const FetchResult fetched = Fetch(address, limits);
    QString why = fetched.ok ? CheckLanguageFileBody(fetched.body) : fetched.error;
    if (why.isEmpty()) {
        // Whatever comes before the first "<" (a byte-order mark, blank lines) is dropped;
        // the rest is stored byte for byte.
        QByteArray bytes = fetched.body;
        const qsizetype lt = bytes.indexOf('<');
        if (lt > 0)
            bytes.remove(0, lt);
        // A line break is added after the file's last line.
        bytes += "\r\n";
        const AtomicFile::Result written =
            AtomicFile::write(modLanguages::LanguageFilePath(), bytes, AtomicFile::kPublicMode);
        if (written.ok) {
            outcome.replaced = true;
            return outcome;
        }
        why = QStringLiteral("The language file could not be saved: %1").arg(written.error);
    }
    // The address is shown without user info, and the reason is both logged and returned.
    outcome.reason = QStringLiteral("The language file was not updated from %1. %2")
                         .arg(address.toString(QUrl::RemoveUserInfo), why);
    modGeneral::LogEvent(outcome.reason);
    return outcome;
}

} // namespace LanguageDownload

namespace modSettings {

// Uses Fetch's default limits; any failure gives an empty string, which the caller cannot tell
// apart from an empty file.
QString HttpGetText(const QString& address) {
    const LanguageDownload::FetchResult fetched = LanguageDownload::Fetch(QUrl(address));
    return fetched.ok ? TextCodec::decode(fetched.body) : QString();
}

} // namespace modSettings
