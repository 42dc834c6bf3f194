#include "core/modLanguageFile.h"

#include "platform/AppPaths.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kGroupCloseLength = 17; // "</LANGUAGE_GROUP>"

// The text between the first `open` and the first `close` tag of `text`; nullopt when
// either is missing or the closing tag comes first.
std::optional<QString> between(const QString& text, const QString& open, const QString& close) {
    const qsizetype a = text.indexOf(open, 0, Qt::CaseInsensitive);
    const qsizetype b = text.indexOf(close, 0, Qt::CaseInsensitive);
    if (a < 0 || b < 0 || b < a + open.size())
        return std::nullopt;
    return text.mid(a + open.size(), b - a - open.size());
}

// Walks the groups in file order: calls `visit(name, groupText)` until it answers true.
// Answers false when a group lacks its closing tag or its name tags.
template <class Visit> bool walkGroups(const QString& text, Visit visit) {
    static const QString open = QStringLiteral("<LANGUAGE_GROUP");
    static const QString close = QStringLiteral("</LANGUAGE_GROUP>");
    qsizetype start = 0;
    for (;;) {
        const qsizetype a = text.indexOf(open, start, Qt::CaseInsensitive);
        if (a < 0)
            return true;
        // The closing tag is searched from the same start as the opening one.
        const qsizetype b = text.indexOf(close, start, Qt::CaseInsensitive);
        if (b < a)
            return false;
        const QString group = text.mid(a, b - a);
        start = b + kGroupCloseLength;
        const auto name =
            between(group, QStringLiteral("<LANGUAGE_NAME>"), QStringLiteral("</LANGUAGE_NAME>"));
        if (!name)
            return false;
        if (visit(*name, group))
            return true;
    }
}

} // namespace

namespace modLanguages {

QString LanguageFilePath() {
    return AppPaths::inProgramFolder(QStringLiteral("Localization.txt"));
}

std::optional<QString> ReadLanguageFileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QString text = TextCodec::decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

std::optional<QString> FindGroupItems(const QString& fileText, const QString& language) {
    std::optional<QString> items;
    bool malformed = false;
    const bool walked = walkGroups(fileText, [&](const QString& name, const QString& group) {
        if (name.compare(language, Qt::CaseInsensitive) != 0)
            return false;
        items = between(group, QStringLiteral("<TRANSLATION_ITEMS>"), QStringLiteral("</TRANSLATION_ITEMS>"));
        malformed = !items;
        return true;
    });
    if (!walked || malformed)
        return std::nullopt;
    return items;
}

GroupNames ReadGroupNames(const QString& fileText) {
    GroupNames result;
    result.complete = walkGroups(fileText, [&](const QString& name, const QString&) {
        result.names.append(name);
        return false;
    });
    return result;
}

QStringList SplitItemLines(const QString& items) {
    if (items.isEmpty())
        return {};
    return items.split(kCrLf);
}

QString WriterHeaderText() {
    const QStringList lines = {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
        QStringLiteral("<XML_DIZ_INFO>"),
        QStringLiteral("\t<LOCALIZATION_FILE_INFO>"),
        QStringLiteral("\t\t<LOCALIZATION_FILE_VERSION>1.0</LOCALIZATION_FILE_VERSION>"),
        QStringLiteral("\t</LOCALIZATION_FILE_INFO>"),
        QStringLiteral("<LANGUAGE_GROUP xml:lang=\"en\">"),
        QStringLiteral("\t<LANGUAGE_NAME>English</LANGUAGE_NAME>"),
        QStringLiteral(
            "\t<DESCRIPTION>This file contains various translations of program buttons, messages and "
            "menus in XML format.  "
            "The original document was created using translation software, and may sound strange when "
            "read by people.  "
            "We invite you to make modifications to existing languages and translate new languages.  "
            "Please send them to us so that we can update this file and make your translation available "
            "to all users.  "
            "Our current email address is located on our homepage which can be visited through the "
            "software or our program folder on your Start Menu.  "
            "Before making changes to a localization file please use the program to download the most "
            "recent localization file using the 'Check for Language Updates' button in the Languages "
            "window.</DESCRIPTION>"),
        QStringLiteral("\t<TRANSLATION_ITEMS>"),
    };
    return lines.join(kCrLf);
}

QString WriterItemLine(const QString& key, const QString& text) {
    return QStringLiteral("\t\t<") + key + QLatin1Char('>') + text + QStringLiteral("</") + key +
           QLatin1Char('>') + kCrLf;
}

QString WriterFooterText() {
    return QStringLiteral("\t</TRANSLATION_ITEMS>") + kCrLf + QStringLiteral("</LANGUAGE_GROUP>") + kCrLf +
           QStringLiteral("</XML_DIZ_INFO>") + kCrLf;
}

bool LangFileExists(const QString& asPath) {
    if (asPath.isEmpty())
        return false;
    const QFileInfo info(asPath);
    if (!info.exists() || info.isDir())
        return false;
    return info.fileName().toUpper() == LangTrimPath(asPath).toUpper();
}

QString LangTrimPath(const QString& asPath) {
    const qsizetype slash = asPath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? asPath : asPath.mid(slash + 1);
}

} // namespace modLanguages
