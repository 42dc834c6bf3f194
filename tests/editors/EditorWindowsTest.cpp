// The editor windows under the offscreen platform: each opens translated and closes; the
// wizard and the set editor run through their widgets; the registrations.
#include "EditorTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "core/WaitUntil.h"
#include "core/WindowRegistry.h"
#include "core/clsLanguages.h"
#include "core/modGeneralWriteProject.h"
#include "core/modLanguageForms.h"
#include "core/modSettings.h"
#include "editors/EditorGlobals.h"
#include "editors/ui/DestinationPanel.h"
#include "editors/ui/EditorPickers.h"
#include "editors/ui/EditorWindows.h"
#include "editors/ui/SchedulePanel.h"
#include "editors/ui/SourceTreePanel.h"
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
#include "platform/Clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

// A German group with one text for each window.
const char* kLanguageFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<XML_DIZ_INFO>
<LANGUAGE_GROUP xml:lang="de">
	<LANGUAGE_NAME>Deutsch</LANGUAGE_NAME>
	<TRANSLATION_ITEMS>
		<FRMWIZARD_CMDCANCEL>Abbrechen</FRMWIZARD_CMDCANCEL>
		<FRMWIZARD_OPTROTATION1>Immer alle Ziele</FRMWIZARD_OPTROTATION1>
		<FRMSETTINGS_TSMENU_TABS1>Dateien</FRMSETTINGS_TSMENU_TABS1>
		<FRMSETTINGS_LVDESTINATIONS_COL2>Einzelheiten</FRMSETTINGS_LVDESTINATIONS_COL2>
		<FRMPREFS2_CHKLOG>Protokoll schreiben</FRMPREFS2_CHKLOG>
		<FRMADDFTP_CHKFTPPASSIVE>Passiver Modus</FRMADDFTP_CHKFTPPASSIVE>
		<FRMLANADD_LBLFOLDER>&Ordner:</FRMLANADD_LBLFOLDER>
		<FRMEMAILADD_CMDSEND>Testnachricht senden</FRMEMAILADD_CMDSEND>
		<FRMFTPBROWSE_LISTVIEW1_COL1>Dateiname</FRMFTPBROWSE_LISTVIEW1_COL1>
		<FRMFTPNEWFOLDER_CMDCREATE>Anlegen</FRMFTPNEWFOLDER_CMDCREATE>
		<FRMTIMESTAMPSETTINGS_OPTREMOVEVERSIONS1>Nur die letzten</FRMTIMESTAMPSETTINGS_OPTREMOVEVERSIONS1>
		<FRMFILESANDDIRECTORIES_CMDSELECTFOLDER>Auswählen</FRMFILESANDDIRECTORIES_CMDSELECTFOLDER>
	</TRANSLATION_ITEMS>
</LANGUAGE_GROUP>
</XML_DIZ_INFO>
)";

// Runs `step` on the modal dialog that the next call opens.
template <class Dialog> void onNextModal(std::function<void(Dialog*)> step) {
    QTimer::singleShot(0, [step] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        step(dialog);
    });
}

class EditorWindowsUi : public ::testing::Test {
protected:
    void SetUp() override {
        EditorTest::identity();
        WindowRegistry::clear();
        // The language file's lines end in CR LF.
        EditorTest::writeBytes(AppPaths::inProgramFolder("Localization.txt"),
                               QByteArray(kLanguageFile).replace("\n", "\r\n"));
    }
    void TearDown() override {
        WindowRegistry::clear();
        MailHooks::clear();
        if (frmPrefs2* open = frmPrefs2::Instance())
            delete open;
    }
};

TEST_F(EditorWindowsUi, EachWindowOpensTranslatedAndCloses) {
    CurrentLanguage = "Deutsch";
    ScriptedMessageBoxes boxes;
    DestinationList list;
    const auto smoke = [](QWidget& w) {
        w.show();
        EXPECT_TRUE(w.isVisible());
        w.close();
        EXPECT_FALSE(w.isVisible());
    };
    {
        frmWizard w;
        EXPECT_EQ(w.cmdCancel->text(), "Abbrechen");
        EXPECT_EQ(w.optRotation[1]->text(), "Immer alle Ziele");
        EXPECT_EQ(w.windowTitle(), "New Item Wizard - Step 1: Choose Item Type");
        smoke(w);
    }
    {
        frmPrefs2 w;
        EXPECT_EQ(w.chkLog->text(), "Protokoll schreiben");
        // Without a translation of its own the box shows the built-in text.
        EXPECT_EQ(w.chkRunAtStart->text(), "Run at startup (recommended)");
        smoke(w);
    }
    {
        frmAddFTP w(&list);
        EXPECT_EQ(w.chkFTPPassive->text(), "Passiver Modus");
        smoke(w);
    }
    {
        frmLanAdd w(&list);
        EXPECT_EQ(w.lblFolder->text(), "&Ordner:");
        smoke(w);
    }
    {
        frmEmailAdd w(&list);
        EXPECT_EQ(w.cmdSend->text(), "Testnachricht senden");
        smoke(w);
    }
    {
        frmFTPBrowse w(frmFTPBrowseLogic::Connection{});
        EXPECT_FALSE(w.loaded());
        EXPECT_EQ(w.ListView1->headerItem()->text(0), "Dateiname");
        EXPECT_EQ(w.windowTitle(), "Brevant Backup 1.0 - Browse for folder...");
        smoke(w);
    }
    {
        frmFTPNewFolder w;
        EXPECT_EQ(w.cmdCreate->text(), "Anlegen");
        smoke(w);
    }
    {
        frmTimeStampSettings w{TimeStampLabels{}};
        EXPECT_EQ(w.optRemoveVersions[1]->text(), "Nur die letzten");
        EXPECT_EQ(w.cmbAccurancy->currentText(), "minute");
        EXPECT_FALSE(w.txtVersions->isEnabled());
        smoke(w);
    }
    {
        QTemporaryDir dir;
        frmFilesAndDirectories w("frmWizard", nullptr, {dir.path()});
        EXPECT_EQ(w.cmdSelectFolder->text(), "Auswählen");
        smoke(w);
    }
    {
        EditorTest::writeBytes(EditorTest::setPath("Set"), "");
        BackupSet s;
        s.ItemName = "Set";
        s.DestCount = 1;
        s.Destinations[1].Type = 1;
        s.Destinations[1].LocalFolder = "/b";
        LoadedSet = s;
        LoadedSetText = modGeneral::BuildProjectText(s, {"/x"});
        frmSettings w;
        ASSERT_TRUE(w.loaded());
        EXPECT_EQ(w.TSMenu->tabText(0), "Dateien");
        EXPECT_EQ(w.destinations->lvDestinations->headerItem()->text(1), "Einzelheiten");
        smoke(w);
    }
    EXPECT_TRUE(boxes.asked.isEmpty());
}

TEST_F(EditorWindowsUi, RegistrationsAndTheLanguageFileWriter) {
    EditorWindows::registerAll();
    for (const char* name :
         {"frmWizard", "frmSettings", "frmPrefs2", "frmAddFTP", "frmLanAdd", "frmEmailAdd", "frmFTPBrowse",
          "frmFTPNewFolder", "frmTimeStampSettings", "frmFilesAndDirectories"}) {
        EXPECT_TRUE(WindowRegistry::has(name)) << name;
        EXPECT_TRUE(modLanguages::HasFormLoader(name)) << name;
    }
    // The writer loads every window without a box and without touching the settings.
    ScriptedMessageBoxes boxes;
    const auto windows = modLanguages::LoadAllForms();
    EXPECT_GE(windows.size(), 10u);
    EXPECT_TRUE(boxes.asked.isEmpty());
    EXPECT_EQ(EditorTest::setting("txtEmailTo", "absent"), "absent");
    EXPECT_EQ(EditorTest::setting("txtServer", "absent"), "absent");

    // The mail transport's hook opens the preferences window, once.
    MailHooks::showPreferences();
    ASSERT_NE(frmPrefs2::Instance(), nullptr);
    frmPrefs2* first = frmPrefs2::Instance();
    EXPECT_TRUE(first->isVisible());
    MailHooks::showPreferences();
    EXPECT_EQ(frmPrefs2::Instance(), first);
    // The example server and addresses are hints in empty fields; nothing is stored.
    EXPECT_EQ(EditorTest::setting("txtServer", "absent"), "absent");
    EXPECT_EQ(first->Combo3->currentText(), "");
    EXPECT_EQ(first->Combo3->lineEdit()->placeholderText(), frmPrefs2Logic::PlaceholderServer());
    EXPECT_EQ(first->txtEmailTo->text(), "");
    EXPECT_EQ(first->txtEmailTo->placeholderText(), frmPrefs2Logic::PlaceholderAddress());
    EXPECT_EQ(first->txtEmailFrom->placeholderText(), frmPrefs2Logic::PlaceholderAddress());

    // A modal window through the registry answers its outcome.
    onNextModal<frmTimeStampSettings>([](frmTimeStampSettings* d) {
        d->cmbAccurancy->setCurrentIndex(2);
        emit d->cmbAccurancy->activated(2);
        d->cmdOK->click();
    });
    const QVariantMap out = WindowRegistry::open("frmTimeStampSettings").toMap();
    EXPECT_EQ(out.value("lblTSAccurancy"), "2");
    EXPECT_EQ(out.value("lblTSFormat"), "-yyyy_mm_dd-#-hh-");
    onNextModal<frmLanAdd>([](frmLanAdd* d) { d->cmdCancel->click(); });
    EXPECT_FALSE(WindowRegistry::open("frmLanAdd", {{"tag", "/old"}}).isValid());
    onNextModal<frmLanAdd>([](frmLanAdd* d) {
        EXPECT_EQ(d->txtFolderBackup->text(), "/old");
        d->txtFolderBackup->setText("/new");
        d->cmdOK->click();
    });
    EXPECT_EQ(WindowRegistry::open("frmLanAdd", {{"tag", "/old"}}).toMap().value("tag"), "/new");
    // The editor without a loaded set says so and opens nothing.
    ScriptedMessageBoxes more;
    EXPECT_FALSE(WindowRegistry::open("frmSettings").toBool());
    EXPECT_EQ(more.asked.size(), 1);
}

// A folder that is no whole path (relative, or with a leading blank) is refused where it
// is typed: the preferences keep the last whole default and say so, a default kept by an
// older version does not fill the folder dialog, and the dialog refuses the folder as
// typed and stays open.
TEST_F(EditorWindowsUi, FoldersThatAreNoWholePathAreRefusedWhereTyped) {
    EditorWindows::registerAll();
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(WindowRegistry::open("frmPrefs2").toBool());
    frmPrefs2* prefs = frmPrefs2::Instance();
    ASSERT_NE(prefs, nullptr);
    struct Typed {
        const char* text;
        const char* stored;
        bool refused;
    } typed[] = {{"/mnt/backup", "/mnt/backup", false},
                 {"relbackup", "/mnt/backup", true},
                 {" /srv/x", "/mnt/backup", true},
                 {"", "", false}};
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        prefs->txtLanFolder->setText(t.text);
        EXPECT_EQ(EditorTest::setting("txtLanFolder", "absent"), t.stored);
        EXPECT_EQ(prefs->lblLanFolderRefused->isVisibleTo(prefs), t.refused);
    }
    delete prefs;

    EditorTest::saveSetting("txtLanFolder", "relbackup");
    bool checked = false;
    onNextModal<frmLanAdd>([&](frmLanAdd* d) {
        EXPECT_EQ(d->txtFolderBackup->text(), "");
        d->txtFolderBackup->setText(" /srv/x");
        d->cmdOK->click();
        EXPECT_TRUE(d->isVisible());
        ASSERT_EQ(boxes.asked.size(), 1);
        EXPECT_EQ(boxes.asked[0].text, "Please enter the whole path of the folder, beginning with \"/\".");
        d->txtFolderBackup->setText("/srv/x");
        d->cmdOK->click();
        checked = true;
    });
    EXPECT_EQ(WindowRegistry::open("frmLanAdd").toMap().value("tag"), "/srv/x");
    EXPECT_TRUE(checked);
}

// A stored password the preferences cannot read shows as the set editor's and the FTP
// dialog's do: an empty box that says so; the stored text stays until another is typed.
TEST_F(EditorWindowsUi, APasswordThePreferencesCannotReadSaysSoAndStaysUntilAnotherIsTyped) {
    EditorWindows::registerAll();
    const QString locked = "enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    EditorTest::saveSetting("txtPassword2", locked);
    ASSERT_TRUE(WindowRegistry::open("frmPrefs2").toBool());
    frmPrefs2* prefs = frmPrefs2::Instance();
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(prefs->txtPassword2->text(), "");
    EXPECT_EQ(prefs->txtPassword2->placeholderText(),
              "The stored password cannot be read on this computer: enter it again");
    EXPECT_EQ(prefs->txtFTPPassword->placeholderText(), "");
    // A provider's preset empties the box, which keeps the stored password.
    emit prefs->Combo3->activated(prefs->Combo3->findText("Gmail"));
    EXPECT_EQ(EditorTest::setting("txtServer"), "smtp.gmail.com");
    EXPECT_EQ(EditorTest::setting("txtPassword2"), locked);
    EXPECT_EQ(prefs->txtPassword2->placeholderText(),
              "The stored password cannot be read on this computer: enter it again");
    prefs->txtPassword2->setText("fresh");
    EXPECT_EQ(prefs->txtPassword2->placeholderText(), "");
    EXPECT_EQ(modSettings::GetMachinePassword(AppProductName, "Settings", "txtPassword2"), "fresh");
    delete prefs;
}

// The FTP dialog comes filled with the defaults the first FTP destination left. What is typed
// into it replaces what it came filled with, from the box the dialog opens in and from the
// box a Tab leads to.
TEST_F(EditorWindowsUi, WhatIsTypedIntoTheFtpDialogReplacesWhatItCameFilledWith) {
    EditorWindows::registerAll();
    const auto type = [](const QString& text) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, c.unicode(), Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(target, &release);
        }
    };
    const auto tab = [] {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
    };
    // The box the dialog opens in, once the dialog is the active window.
    const auto opensIn = [](frmAddFTP* d, QWidget* box) {
        const bool active = waitUntil([&] { return QApplication::focusWidget() != nullptr; }, 30000);
        EXPECT_EQ(QApplication::focusWidget(), box);
        if (!active || QApplication::focusWidget() != box)
            d->reject();
        return active && QApplication::focusWidget() == box;
    };
    onNextModal<frmAddFTP>([&](frmAddFTP* d) {
        if (!opensIn(d, d->txtFTPHost))
            return;
        type("127.0.0.1");
        tab();
        ASSERT_EQ(QApplication::focusWidget(), d->txtFTPUsername);
        type("tester");
        d->txtFTPPassword->setText("secret");
        d->cmdOK->click();
    });
    EXPECT_EQ(WindowRegistry::open("frmAddFTP").toMap().value("details"), "127.0.0.1");
    EXPECT_EQ(EditorTest::setting("txtFTPHost"), "127.0.0.1");

    onNextModal<frmAddFTP>([&](frmAddFTP* d) {
        EXPECT_EQ(d->txtFTPHost->text(), "127.0.0.1");
        EXPECT_EQ(d->txtFTPUsername->text(), "tester");
        if (!opensIn(d, d->txtFTPHost))
            return;
        type("10.0.0.5");
        tab();
        type("backup");
        d->cmdOK->click();
    });
    const QString tag = WindowRegistry::open("frmAddFTP").toMap().value("tag").toString();
    EXPECT_TRUE(tag.startsWith("10.0.0.5~!~21~!~backup~!~")) << tag.toStdString();
}

// The FTP browser's size and date columns show a listed folder's values whole.
TEST_F(EditorWindowsUi, FtpBrowserColumnsHoldSizeAndDateWhole) {
    frmFTPBrowse w(frmFTPBrowseLogic::Connection{});
    const QFontMetrics metrics(w.ListView1->font());
    const int margin = 2 * w.ListView1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
    QHeaderView* header = w.ListView1->header();
    EXPECT_GE(header->sectionSize(1), metrics.horizontalAdvance("999 999 999") + margin);
    EXPECT_GE(header->sectionSize(2), metrics.horizontalAdvance("30/12/2026 23:59:59") + margin);
    // The size and date columns stay half as wide as the name column.
    EXPECT_EQ(header->sectionSize(1) * 2, header->sectionSize(0));
    EXPECT_EQ(header->sectionSize(2) * 2, header->sectionSize(0));
}

// The wizard through its widgets: a folder from the folder picker, a folder destination
// through its dialog, the steps, "Finish".
TEST_F(EditorWindowsUi, WizardThroughItsWidgets) {
    ScriptedMessageBoxes boxes;
    QTemporaryDir source;
    QString chosen = source.path();
    EditorPickers::setFolderChooser([&](QWidget*) { return chosen; });
    frmWizard w;
    w.show();
    w.txtItemName->setText("Photos");
    w.cmdNext->click();
    ASSERT_EQ(w.steps->currentIndex(), 1);
    EXPECT_EQ(w.windowTitle(), "New Backup Set Wizard - Step 2: Choose Backup Files");
    EXPECT_TRUE(w.cmdBack->isEnabled());
    w.sources->mnuFolder_Click();
    ASSERT_EQ(w.sources->tvBackupList->topLevelItemCount(), 1);
    EXPECT_EQ(w.sources->tvBackupList->topLevelItem(0)->text(0), source.path());
    w.sources->mnuFolder_Click(); // the same folder again: refused with the box
    EXPECT_EQ(w.sources->tvBackupList->topLevelItemCount(), 1);
    ASSERT_EQ(boxes.asked.size(), 1);
    // Unticking greys the entry and keeps it out of the file list.
    w.sources->tvBackupList->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(w.logic.sources.CheckedPaths().isEmpty());
    w.sources->tvBackupList->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // A folder whose name begins with the listed one's lies beside it, not inside: taken.
    QTemporaryDir beside(source.path() + "-XXXXXX");
    chosen = beside.path();
    w.sources->mnuFolder_Click();
    EXPECT_EQ(w.sources->tvBackupList->topLevelItemCount(), 2);
    EXPECT_EQ(boxes.asked.size(), 1);
    w.cmdNext->click();
    ASSERT_EQ(w.steps->currentIndex(), 2);

    onNextModal<frmLanAdd>([](frmLanAdd* d) {
        d->txtFolderBackup->setText("/mnt/photos");
        d->cmdOK->click();
    });
    w.destinations->mnuLocalLANFolder_Click();
    ASSERT_EQ(w.destinations->lvDestinations->topLevelItemCount(), 1);
    EXPECT_EQ(w.destinations->lvDestinations->topLevelItem(0)->text(1), "/mnt/photos");
    w.cmdNext->click();
    ASSERT_EQ(w.steps->currentIndex(), 3);
    w.chkTimestamps->setChecked(true);
    w.chkTimestamps->setChecked(false);
    EXPECT_FALSE(w.cmdTimestampsSettings->isEnabled());
    w.cmdNext->click();
    ASSERT_EQ(w.steps->currentIndex(), 4);
    EXPECT_EQ(w.zip->txtZIPName->text(), "Photos.zip");
    EXPECT_FALSE(w.zip->txtZIPName->isEnabled());
    w.zip->optCompressionType[1]->setChecked(true);
    EXPECT_TRUE(w.zip->txtZIPName->isEnabled());
    w.cmdNext->click();
    ASSERT_EQ(w.steps->currentIndex(), 5);
    // The schedule rules.
    SchedulePanel* s = w.schedule;
    EXPECT_FALSE(s->optRepeat[1]->isEnabled());
    s->chkScheduler->setChecked(true);
    s->chkRepeat->setChecked(true);
    EXPECT_TRUE(s->optRepeat[1]->isEnabled());
    s->optRepeat[1]->setChecked(true);
    EXPECT_TRUE(s->tvScheduleWeek->isVisible());
    s->tvScheduleWeek->item(2)->setCheckState(Qt::Checked);
    s->optRepeat[0]->setChecked(true);
    EXPECT_FALSE(s->tvScheduleWeek->isVisible());
    s->optRepeat[1]->setChecked(true);
    s->chkScheduler->setChecked(false);
    EXPECT_FALSE(s->optRepeat[1]->isEnabled());
    EXPECT_FALSE(s->tvScheduleWeek->isVisible());
    s->chkScheduler->setChecked(true);
    w.cmdNext->click();
    ASSERT_EQ(w.steps->currentIndex(), 6);
    EXPECT_EQ(w.cmdNext->text(), "Finish");
    EXPECT_TRUE(w.txtReport->toPlainText().contains("Local/LAN (/mnt/photos)"));
    w.cmdBack->click();
    EXPECT_EQ(w.cmdNext->text(), "Next >");
    w.cmdNext->click();
    w.cmdNext->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    const ParsedSet p = EditorTest::parseSet("Photos");
    EXPECT_EQ(p.set.Compression, 1);
    EXPECT_EQ(p.set.Schedule.Period, "wed");
    EXPECT_EQ(p.set.Destinations[1].LocalFolder, "/mnt/photos");
    EXPECT_EQ(p.files, (QStringList{"", source.path(), beside.path(), ""}));
    EXPECT_EQ(boxes.asked.size(), 1);
}

TEST_F(EditorWindowsUi, SetEditorThroughItsWidgets) {
    ScriptedMessageBoxes boxes;
    BackupSet s;
    s.ItemName = "Docs";
    s.ZIPName = "Docs.zip";
    s.DestCount = 2;
    s.Destinations[1].Type = 1;
    s.Destinations[1].LocalFolder = "/b1";
    s.Destinations[2].Type = 1;
    s.Destinations[2].LocalFolder = "/b2";
    ASSERT_TRUE(modGeneral::WriteProject(s, {"/docs"}));
    const SetFileIO::ReadResult r = SetFileIO::readText(SetFileIO::setFilePath("Docs"));
    LoadedSetText = r.text;
    LoadedSet = ParseSetText(r.text).set;

    frmSettings w;
    ASSERT_TRUE(w.loaded());
    w.show();
    EXPECT_EQ(w.sources->tvBackupList->topLevelItemCount(), 1);
    // The files page cannot be left empty.
    w.sources->tvBackupList->setCurrentItem(w.sources->tvBackupList->topLevelItem(0));
    w.sources->cmdRemove->click();
    EXPECT_FALSE(w.sources->cmdRemove->isEnabled());
    w.TSMenu->setCurrentIndex(1);
    EXPECT_EQ(w.TSMenu->currentIndex(), 0);
    EXPECT_EQ(w.pages->currentIndex(), 0);
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text, "Please specify the files to be processed.");
    EditorPickers::setFolderChooser([](QWidget*) { return QString("/photos"); });
    w.sources->mnuFolder_Click();
    EXPECT_TRUE(w.sources->cmdRemove->isEnabled());
    w.TSMenu->setCurrentIndex(1);
    EXPECT_EQ(w.pages->currentIndex(), 1);

    // Remove the first destination, then "Ok".
    w.destinations->lvDestinations->topLevelItem(0)->setSelected(true);
    w.destinations->cmdRemoveDest->click();
    EXPECT_EQ(w.destinations->lvDestinations->topLevelItemCount(), 1);
    w.cmdOK->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(QFile::exists(EditorTest::setPath("Docs") + ".bak"));
    const ParsedSet p = EditorTest::parseSet("Docs");
    EXPECT_EQ(p.set.DestCount, 1);
    EXPECT_EQ(p.set.Destinations[1].LocalFolder, "/b2");
    EXPECT_TRUE(p.files.contains("/photos"));
    EXPECT_FALSE(p.files.contains("/docs"));
}

// The set editor's source tree after adds and removes: each row still shows its own entry,
// tick and colour, in the list's order, with the path's icon or the question mark of a
// path that is not there. The column holds each row whole, a long path too: one of the
// letter whose width in whole pixels falls furthest short of its real width.
TEST_F(EditorWindowsUi, TheSourceTreeFollowsEachAddAndRemove) {
    ScriptedMessageBoxes boxes;
    QTemporaryDir here;
    QChar letter = 'a';
    qreal shortfall = -1;
    for (char l = 'a'; l <= 'z'; ++l) {
        const qreal by = QFontMetricsF(QApplication::font()).horizontalAdvance(QChar(l)) -
                         QFontMetrics(QApplication::font()).horizontalAdvance(QChar(l));
        if (by > shortfall) {
            shortfall = by;
            letter = QChar(l);
        }
    }
    const QString a = here.filePath("a"), b = here.filePath("b"),
                  c = here.filePath("c" + QString(200, letter));
    for (const QString& folder : {a, b, c})
        QDir().mkpath(folder);
    const QString gone = here.filePath("gone.txt");
    BackupSet s;
    s.ItemName = "Docs";
    s.ZIPName = "Docs.zip";
    s.DestCount = 1;
    s.Destinations[1].Type = 1;
    s.Destinations[1].LocalFolder = "/b1";
    ASSERT_TRUE(modGeneral::WriteProject(s, {a, gone, b}));
    const SetFileIO::ReadResult r = SetFileIO::readText(SetFileIO::setFilePath("Docs"));
    LoadedSetText = r.text;
    LoadedSet = ParseSetText(r.text).set;
    EditorWindows::registerAll();

    onNextModal<frmSettings>([&](frmSettings* w) {
        QTreeWidget* tree = w->sources->tvBackupList;
        const SourceFileList& list = w->logic.sources;
        const QColor grey = w->sources->palette().color(QPalette::Disabled, QPalette::Text);
        ASSERT_NE(grey, w->sources->palette().color(QPalette::Active, QPalette::Text));
        // The rows as shown: path, tick, colour; and as the list holds them.
        const auto shown = [&] {
            QStringList rows;
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* item = tree->topLevelItem(i);
                rows << item->text(0) + (item->checkState(0) == Qt::Checked ? " ticked" : " unticked") +
                            (item->foreground(0).color() == grey ? " grey" : "");
            }
            return rows;
        };
        const auto held = [&] {
            QStringList rows;
            for (const SourceEntry& e : list.entries())
                rows << e.path + (e.checked ? " ticked" : " unticked grey");
            return rows;
        };
        const auto picture = [](const QIcon& icon) { return icon.pixmap(16).toImage(); };
        const QImage question = picture(w->style()->standardIcon(QStyle::SP_MessageBoxQuestion));
        EXPECT_EQ(picture(tree->topLevelItem(1)->icon(0)), question);
        EXPECT_NE(picture(tree->topLevelItem(0)->icon(0)), question);
        EXPECT_EQ(shown(), held());

        tree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        EditorPickers::setFolderChooser([&](QWidget*) { return c; });
        w->sources->mnuFolder_Click();
        EXPECT_EQ(shown(), held());
        EXPECT_EQ(shown(),
                  (QStringList{a + " unticked grey", gone + " ticked", b + " ticked", c + " ticked"}));
        EXPECT_EQ(tree->currentItem(), tree->topLevelItem(3));

        tree->setCurrentItem(tree->topLevelItem(1));
        w->sources->cmdRemove->click();
        EXPECT_EQ(shown(), held());
        EXPECT_EQ(shown(), (QStringList{a + " unticked grey", b + " ticked", c + " ticked"}));
        EXPECT_EQ(tree->currentItem(), nullptr);
        // Nothing selected: Remove does nothing.
        w->sources->cmdRemove->click();
        EXPECT_EQ(tree->topLevelItemCount(), 3);
        // The column holds each row whole: tick box, icon and path.
        QStyleOptionViewItem option;
        option.initFrom(tree->viewport());
        option.font = tree->font();
        option.decorationSize = tree->iconSize();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            EXPECT_GE(tree->header()->sectionSize(0),
                      tree->itemDelegate()->sizeHint(option, tree->model()->index(i, 0)).width());
        w->cmdCancel->click();
    });
    WindowRegistry::open("frmSettings");
    EXPECT_TRUE(boxes.asked.isEmpty());
}

// The set editor opened as the main window opens it keeps every entry of the set's file
// list through Ok: paths whose texts lie inside one another, one that lies inside another
// and one listed twice, each with the fields its line had.
TEST_F(EditorWindowsUi, OkKeepsEveryEntryOfTheSetsFileList) {
    ScriptedMessageBoxes boxes;
    BackupSet s;
    s.ItemName = "Data";
    s.ZIPName = "Data.zip";
    s.DestCount = 1;
    s.Destinations[1].Type = 1;
    s.Destinations[1].LocalFolder = "/b1";
    ASSERT_TRUE(modGeneral::WriteProject(s, {"/data"}));
    const QString path = SetFileIO::setFilePath("Data");
    const QStringList entries{"/data",       "/srv/data\t45123.5\t2048", "/home/u/Music", "/home/u/music",
                              "/data/a.txt", "/srv/data\t45124.5\t4096"};
    QByteArray bytes = EditorTest::readBytes(path);
    ASSERT_TRUE(bytes.contains("<FILES>\r\n/data\r\n</FILES>"));
    bytes.replace("<FILES>\r\n/data\r\n</FILES>",
                  ("<FILES>\r\n" + entries.join("\r\n") + "\r\n</FILES>").toUtf8());
    EditorTest::writeBytes(path, bytes);
    const SetFileIO::ReadResult r = SetFileIO::readText(path);
    LoadedSetText = r.text;
    LoadedSet = ParseSetText(r.text).set;
    EditorWindows::registerAll();

    onNextModal<frmSettings>([](frmSettings* w) {
        EXPECT_EQ(w->sources->tvBackupList->topLevelItemCount(), 6);
        w->cmdOK->click();
    });
    EXPECT_TRUE(WindowRegistry::open("frmSettings", {{"modal", true}}).toBool());
    EXPECT_TRUE(boxes.asked.isEmpty());
    EXPECT_EQ(EditorTest::parseSet("Data").files, QStringList{""} + entries + QStringList{""});
}

// A set "Docs" keeps one archive, backup.zip, right in /mnt/usb. The wizard opened as the
// main window opens it refuses a set "Photos" of the same archive name in the same folder
// on its archive page, names Docs, and takes it with timestamp folders, where each version
// has a folder of its own.
TEST_F(EditorWindowsUi, TheWizardRefusesAnotherSetsArchive) {
    ScriptedMessageBoxes boxes;
    BackupSet docs;
    docs.ItemName = "Docs";
    docs.ZIPName = "backup.zip";
    docs.Compression = 1;
    docs.DestCount = 1;
    docs.Destinations[1].Type = 1;
    docs.Destinations[1].LocalFolder = "/mnt/usb";
    ASSERT_TRUE(modGeneral::WriteProject(docs, {"/docs"}));
    QTemporaryDir source;
    EditorPickers::setFolderChooser([&](QWidget*) { return source.path(); });
    EditorWindows::registerAll();
    NewSet = BackupSet{};

    QStringList refused;
    onNextModal<frmWizard>([&](frmWizard* w) {
        w->txtItemName->setText("Photos");
        w->cmdNext->click();
        w->sources->mnuFolder_Click();
        w->cmdNext->click();
        onNextModal<frmLanAdd>([](frmLanAdd* d) {
            d->txtFolderBackup->setText("/mnt/usb");
            d->cmdOK->click();
        });
        w->destinations->mnuLocalLANFolder_Click();
        w->cmdNext->click();
        w->chkTimestamps->setChecked(false);
        w->cmdNext->click();
        ASSERT_EQ(w->steps->currentIndex(), 4);
        w->zip->optCompressionType[1]->setChecked(true);
        w->zip->txtZIPName->setText("backup.zip");
        w->cmdNext->click();
        EXPECT_EQ(w->steps->currentIndex(), 4) << "the archive page was left";
        for (const MsgBox::Request& r : boxes.asked)
            refused << r.text;
        // With timestamp folders the archive lies in a version folder of its own.
        w->cmdBack->click();
        w->chkTimestamps->setChecked(true);
        w->cmdNext->click();
        w->cmdNext->click();
        EXPECT_EQ(w->steps->currentIndex(), 5);
        w->cmdNext->click();
        w->cmdNext->click();
    });
    EXPECT_TRUE(WindowRegistry::open("frmWizard", {{"modal", true}}).toBool());
    EXPECT_EQ(refused,
              QStringList{"The backup set \"Docs\" keeps its backup in /mnt/usb/backup.zip: this set "
                          "would write over it. Please choose another archive name, another "
                          "destination, or timestamp folders."});
    EXPECT_EQ(boxes.asked.size(), 1);
    const ParsedSet p = EditorTest::parseSet("Photos");
    EXPECT_EQ(p.set.ZIPName, "backup.zip");
    EXPECT_TRUE(p.set.UseTimeStamp);
}

// The set editor opened as the main window opens it: "Ok" with the archive name of another
// set in the same folder is refused, whatever page is on view, and nothing is saved; with
// a name of its own the set is saved.
TEST_F(EditorWindowsUi, TheSetEditorRefusesAnotherSetsArchive) {
    ScriptedMessageBoxes boxes;
    BackupSet s;
    s.Compression = 1;
    s.DestCount = 1;
    s.Destinations[1].Type = 1;
    s.Destinations[1].LocalFolder = "/mnt/usb";
    s.ItemName = "Docs";
    s.ZIPName = "backup.zip";
    ASSERT_TRUE(modGeneral::WriteProject(s, {"/docs"}));
    s.ItemName = "Photos";
    s.ZIPName = "Photos.zip";
    ASSERT_TRUE(modGeneral::WriteProject(s, {"/photos"}));
    const QByteArray before = EditorTest::readBytes(EditorTest::setPath("Photos"));
    const SetFileIO::ReadResult r = SetFileIO::readText(SetFileIO::setFilePath("Photos"));
    LoadedSetText = r.text;
    LoadedSet = ParseSetText(r.text).set;
    EditorWindows::registerAll();

    onNextModal<frmSettings>([&](frmSettings* w) {
        w->zip->txtZIPName->setText("BACKUP.zip");
        w->TSMenu->setCurrentIndex(1);
        w->cmdOK->click();
        EXPECT_TRUE(w->isVisible());
        ASSERT_EQ(boxes.asked.size(), 1);
        EXPECT_EQ(boxes.asked[0].text,
                  "The backup set \"Docs\" keeps its backup in /mnt/usb/BACKUP.zip: this "
                  "set would write over it. Please choose another archive name, another "
                  "destination, or timestamp folders.");
        EXPECT_EQ(EditorTest::readBytes(EditorTest::setPath("Photos")), before);
        w->zip->txtZIPName->setText("pictures.zip");
        w->cmdOK->click();
    });
    EXPECT_TRUE(WindowRegistry::open("frmSettings", {{"modal", true}}).toBool());
    EXPECT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(EditorTest::parseSet("Photos").set.ZIPName, "pictures.zip");
}

} // namespace
