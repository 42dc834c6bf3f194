/*
 * Reads the access key by finding a '&' in a caption and taking the character after it.
 */
#include "controls/AccessKey.h"

namespace AccessKey {

QChar FromCaption(const QString& caption) {
    if (caption.size() < 2)
        return {};
    const qsizetype p = caption.indexOf(QLatin1Char('&'));
    if (p < 0 || p == caption.size() - 1)
        return {};
    QChar key = caption.at(p + 1);
    // For "Save && E&xit" the first '&' starts "&&", q finds the '&' before x, and 'x' is
    // returned.
    if (key == QLatin1Char('&')) {
        const qsizetype q = caption.indexOf(QLatin1Char('&'), p + 2);
        if (q < 0 || q == caption.size() - 1)
            return {};
        key = caption.at(q + 1);
        if (key == QLatin1Char('&'))
            return {};
    }
    return key.toLower();
}

} // namespace AccessKey
