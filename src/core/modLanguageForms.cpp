/*
 * Keeps a process-wide table of window loaders, keyed by window name, and builds the windows that
 * the language-file writer collects. Registration accepts only names in the fixed WriterFormNames
 * list. LoadAllForms walks that list in order, calls each registered loader and keeps the windows
 * it returns. The table is a function-local static, so it exists before any static registrar first
 * uses it.
 */
#include "core/modLanguageForms.h"

#include <QHash>

namespace {
QHash<QString, modLanguages::FormLoader>& loaders() {
    static QHash<QString, modLanguages::FormLoader> map;
    return map;
}
} // namespace

namespace modLanguages {

const QStringList& WriterFormNames() {
    static const QStringList names = {
        QStringLiteral("Form8"),
        QStringLiteral("frmAbout"),
        QStringLiteral("frmAddFTP"),
        QStringLiteral("frmDecrypt"),
        QStringLiteral("frmEmailAdd"),
        QStringLiteral("frmExtract"),
        QStringLiteral("frmFilesAndDirectories"),
        QStringLiteral("frmFTPBrowse"),
        QStringLiteral("frmFTPNewFolder"),
        QStringLiteral("frmLanAdd"),
        QStringLiteral("frmPrefs2"),
        QStringLiteral("frmProcessing"),
        QStringLiteral("frmRestoreToNew"),
        QStringLiteral("frmRestoring"),
        QStringLiteral("frmSck"),
        QStringLiteral("frmSettings"),
        QStringLiteral("frmTimeStampSettings"),
        QStringLiteral("frmWarning"),
        QStringLiteral("frmWebsite"),
        QStringLiteral("frmWizard"),
    };
    return names;
}

bool RegisterFormLoader(const QString& formName, FormLoader loader) {
    // A name outside the list and an empty function are refused; registering a name again replaces
    // its earlier loader.
    if (!WriterFormNames().contains(formName) || !loader)
        return false;
    loaders().insert(formName, std::move(loader));
    return true;
}

void UnregisterFormLoader(const QString& formName) {
    loaders().remove(formName);
}

bool HasFormLoader(const QString& formName) {
    return loaders().contains(formName);
}

std::vector<std::unique_ptr<TranslatableWindow>> LoadAllForms() {
    std::vector<std::unique_ptr<TranslatableWindow>> forms;
    for (const QString& name : WriterFormNames()) {
        // The lookup is done afresh for each name, so a loader that an earlier window's load added
        // or removed is seen here.
        const auto it = loaders().constFind(name);
        if (it == loaders().constEnd())
            continue;
        try {
            // A copy: a window's load may register or drop loaders.
            const FormLoader load = it.value();
            // A loader that returns null adds nothing, and an exception skips only that window;
            // the loop goes on with the next name.
            if (auto form = load())
                forms.push_back(std::move(form));
        } catch (...) {
            // A window that fails to load is left out of the file.
        }
    }
    return forms;
}

} // namespace modLanguages
