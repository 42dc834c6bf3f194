/*
 * Registers windows by name with the window registry and with the language-file writer. Each
 * registry lambda builds its window on the stack, with the parent taken from the argument map,
 * runs it modally and turns the outcome into a QVariant: a bool, a string, a map, or an empty
 * variant for Cancel. The three destination dialogs share one template that gives them a private
 * list to write into. The language loaders build the same windows with no parent and empty inputs.
 * registerAll also hands the mail side a way to open the preferences.
 */
#include "editors/ui/EditorWindows.h"

#include "core/WindowRegistry.h"
#include "core/modLanguageForms.h"
#include "editors/EditorGlobals.h"
#include "editors/ui/EditorUi.h"
#include "editors/ui/frmAddFTP.h"
#include "editors/ui/frmEmailAdd.h"
#include "editors/ui/frmFTPBrowse.h"
#include "editors/ui/frmFTPNewFolder.h"
#include "editors/ui/frmFilesAndDirectories.h"
#include "editors/ui/frmLanAdd.h"
#include "editors/ui/frmPrefs2.h"
#include "editors/ui/frmSettings.h"
#include "editors/ui/frmTimeStampSettings.h"
#include "editors/ui/frmWizard.h"
#include "mail/MailHooks.h"

#include <QCheckBox>

namespace {

// A missing "parent" gives an empty QVariant, which ParentFrom turns into nullptr, so the window
// opens without an owner.
QWidget* parentOf(const QVariantMap& args) {
    return EditorUi::ParentFrom(args.value(QStringLiteral("parent")));
}

// A destination dialog on a list of its own: the row it writes, or nothing.
template <class Dialog> QVariant openDestinationDialog(const QVariantMap& args) {
    // The list lives only for this call: the dialog writes into it, and the answer is copied out
    // of it before it goes out of scope.
    DestinationList list;
    const QString tag = args.value(QStringLiteral("tag")).toString();
    // The presence of the key, not its value, chooses edit mode, so a "tag" of "" still opens the
    // dialog on a row whose tag is empty.
    const bool details = args.contains(QStringLiteral("tag"));
    if (details) {
        // The row type is picked at compile time from the dialog class; any class other than the
        // LAN and FTP dialogs gets the e-mail word.
        const auto type = std::is_same_v<Dialog, frmLanAdd>   ? DestinationTag::kLanWord
                          : std::is_same_v<Dialog, frmAddFTP> ? DestinationTag::kFtpWord
                                                              : DestinationTag::kEmailWord;
        list.append(DestinationRow{type, {}, tag});
        // Row 0 is selected before the dialog is built on the list, so the dialog starts with a
        // selected row.
        list.select(0);
    }
    Dialog dialog(&list, parentOf(args));
    if (details) {
        dialog.LoadDetails();
        // chkNew is cleared only in edit mode, and only after LoadDetails has run.
        dialog.chkNew->setChecked(false);
    }
    // Cancel, or an accept that leaves the list empty, answers an empty QVariant. Otherwise the
    // last row counts as the one written; with the single edited row that is row 0.
    if (dialog.exec() != QDialog::Accepted || list.count() == 0)
        return {};
    const DestinationRow& row = list.row(list.count() - 1);
    return QVariantMap{{QStringLiteral("text"), row.text},
                       {QStringLiteral("details"), row.details},
                       {QStringLiteral("tag"), row.tag}};
}

TimeStampLabels labelsFrom(const QVariantMap& args) {
    TimeStampLabels l;
    // Only keys present in the map overwrite a field; absent keys leave the TimeStampLabels
    // default in place.
    const auto take = [&args](const char* key, QString& field) {
        if (args.contains(QLatin1String(key)))
            field = args.value(QLatin1String(key)).toString();
    };
    take("lblTSAccurancy", l.lblTSAccurancy);
    take("lblTSFormat", l.lblTSFormat);
    take("lblTSFormatIndex", l.lblTSFormatIndex);
    take("lblTSDelete", l.lblTSDelete);
    take("lblTSDeleteParam0", l.lblTSDeleteParam0);
    take("lblTSDeleteParam1", l.lblTSDeleteParam1);
    take("lblTSDeleteParam2", l.lblTSDeleteParam2);
    return l;
}

// The inverse of labelsFrom. All seven keys are always written, so the answer carries every key
// even when the caller passed fewer.
QVariantMap labelsMap(const TimeStampLabels& l) {
    return {{QStringLiteral("lblTSAccurancy"), l.lblTSAccurancy},
            {QStringLiteral("lblTSFormat"), l.lblTSFormat},
            {QStringLiteral("lblTSFormatIndex"), l.lblTSFormatIndex},
            {QStringLiteral("lblTSDelete"), l.lblTSDelete},
            {QStringLiteral("lblTSDeleteParam0"), l.lblTSDeleteParam0},
            {QStringLiteral("lblTSDeleteParam1"), l.lblTSDeleteParam1},
            {QStringLiteral("lblTSDeleteParam2"), l.lblTSDeleteParam2}};
}

// A loader for windows that can be default-constructed; the other windows below get lambdas that
// supply the arguments their constructors need.
template <class W> modLanguages::FormLoader loaderOf() {
    return [] { return std::make_unique<W>(); };
}

} // namespace

namespace EditorWindows {

void registerAll() {
    WindowRegistry::add(QStringLiteral("frmWizard"), [](const QVariantMap& args) -> QVariant {
        frmWizard wizard(parentOf(args));
        // Accepting the wizard is not enough: the answer is true only if its logic also reports a
        // written set file.
        return wizard.exec() == QDialog::Accepted && wizard.logic.written();
    });
    WindowRegistry::add(QStringLiteral("frmSettings"), [](const QVariantMap& args) -> QVariant {
        frmSettings editor(parentOf(args));
        // When ShowLoadError returns true, the editor is never shown and the answer is false.
        if (editor.ShowLoadError())
            return false;
        return editor.exec() == QDialog::Accepted;
    });
    WindowRegistry::add(QStringLiteral("frmPrefs2"), [](const QVariantMap& args) -> QVariant {
        frmPrefs2::ShowPreferences(args.value(QStringLiteral("modal")).toBool(), parentOf(args));
        // The answer is true whatever "modal" is and whatever the user does.
        return true;
    });
    WindowRegistry::add(QStringLiteral("frmLanAdd"), &openDestinationDialog<frmLanAdd>);
    WindowRegistry::add(QStringLiteral("frmAddFTP"), &openDestinationDialog<frmAddFTP>);
    WindowRegistry::add(QStringLiteral("frmEmailAdd"), &openDestinationDialog<frmEmailAdd>);
    WindowRegistry::add(QStringLiteral("frmFTPBrowse"), [](const QVariantMap& args) -> QVariant {
        frmFTPBrowseLogic::Connection c;
        c.host = args.value(QStringLiteral("host")).toString();
        // Defaults: port "21", folder "/", passive true. A missing user or password reads as "",
        // and a missing runsWentThere reads as false.
        c.port = args.value(QStringLiteral("port"), QStringLiteral("21")).toString();
        c.user = args.value(QStringLiteral("user")).toString();
        c.password = args.value(QStringLiteral("password")).toString();
        c.folder = args.value(QStringLiteral("folder"), QStringLiteral("/")).toString();
        c.passive = args.value(QStringLiteral("passive"), true).toBool();
        c.runsWentThere = args.value(QStringLiteral("runsWentThere")).toBool();
        // The global flag is set only for the call to Browse and is cleared when it returns, so
        // windows built at other times see it clear.
        FtpBrowseRequested = true;
        const auto folder = frmFTPBrowse::Browse(c, parentOf(args));
        FtpBrowseRequested = false;
        // An empty optional (Cancel) becomes an invalid QVariant; a chosen folder becomes its
        // string.
        return folder ? QVariant(*folder) : QVariant();
    });
    WindowRegistry::add(QStringLiteral("frmFTPNewFolder"), [](const QVariantMap& args) -> QVariant {
        return frmFTPNewFolder::Ask(parentOf(args));
    });
    WindowRegistry::add(QStringLiteral("frmTimeStampSettings"), [](const QVariantMap& args) -> QVariant {
        // The current values go in as a struct built from the map. An accepted edit comes back as
        // a full map, and Cancel as an empty QVariant.
        const auto labels = frmTimeStampSettings::Edit(labelsFrom(args), parentOf(args));
        return labels ? QVariant(labelsMap(*labels)) : QVariant();
    });
    WindowRegistry::add(QStringLiteral("frmFilesAndDirectories"), [](const QVariantMap& args) -> QVariant {
        // A missing "CalledBy" is passed on as an empty string.
        const auto folder =
            frmFilesAndDirectories::Pick(args.value(QStringLiteral("CalledBy")).toString(), parentOf(args));
        return folder ? QVariant(*folder) : QVariant();
    });

    // The language-file writer loads each window without showing it. The FTP browser finds
    // FtpBrowseRequested clear and connects to nothing; the set editor may find no set.
    modLanguages::RegisterFormLoader(QStringLiteral("frmWizard"), loaderOf<frmWizard>());
    modLanguages::RegisterFormLoader(QStringLiteral("frmSettings"), loaderOf<frmSettings>());
    modLanguages::RegisterFormLoader(QStringLiteral("frmPrefs2"),
                                     [] { return std::make_unique<frmPrefs2>(nullptr, false); });
    modLanguages::RegisterFormLoader(QStringLiteral("frmTimeStampSettings"), [] {
        return std::make_unique<frmTimeStampSettings>(TimeStampLabels{});
    });
    modLanguages::RegisterFormLoader(QStringLiteral("frmLanAdd"),
                                     [] { return std::make_unique<frmLanAdd>(nullptr); });
    modLanguages::RegisterFormLoader(QStringLiteral("frmAddFTP"),
                                     [] { return std::make_unique<frmAddFTP>(nullptr); });
    modLanguages::RegisterFormLoader(QStringLiteral("frmEmailAdd"),
                                     [] { return std::make_unique<frmEmailAdd>(nullptr, nullptr, false); });
    modLanguages::RegisterFormLoader(QStringLiteral("frmFTPBrowse"), [] {
        return std::make_unique<frmFTPBrowse>(frmFTPBrowseLogic::Connection{});
    });
    modLanguages::RegisterFormLoader(QStringLiteral("frmFTPNewFolder"), loaderOf<frmFTPNewFolder>());
    modLanguages::RegisterFormLoader(QStringLiteral("frmFilesAndDirectories"),
                                     [] { return std::make_unique<frmFilesAndDirectories>(); });

    // The mail hook always opens the preferences with modal false and the defaults for the
    // remaining arguments.
    MailHooks::setShowPreferences([] { frmPrefs2::ShowPreferences(false); });
}

} // namespace EditorWindows
