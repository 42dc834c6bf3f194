// The FTP folder browser without its widgets, against a real FTP server (pyftpdlib on
// 127.0.0.1): listing, moving between folders, creating a folder and the folder chosen.
#include "EditorTestSupport.h"
#include "PeerProcess.h"

#include "core/SetFileParser.h"
#include "core/VersionFileList.h"
#include "core/VersionRecord.h"
#include "core/WaitUntil.h"
#include "core/WindowRegistry.h"
#include "core/modGeneralWriteProject.h"
#include "editors/EditorGlobals.h"
#include "editors/frmFTPBrowseLogic.h"
#include "editors/ui/DestinationPanel.h"
#include "editors/ui/EditorWindows.h"
#include "editors/ui/frmAddFTP.h"
#include "editors/ui/frmFTPBrowse.h"
#include "editors/ui/frmFTPNewFolder.h"
#include "editors/ui/frmSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

using Row = frmFTPBrowseLogic::Row;

QStringList texts(const QList<Row>& rows) {
    QStringList t;
    for (const Row& r : rows)
        t << QString::number(r.icon) + ":" + r.text;
    return t;
}

int rowOf(const frmFTPBrowseLogic& b, const QString& text) {
    for (qsizetype i = 0; i < b.rows().size(); ++i)
        if (b.rows().at(i).text == text)
            return static_cast<int>(i);
    return -1;
}

// Runs `step` on the modal dialog that the next call opens, once it is the active modal
// window: looked for a tick at a time, as the call may let events through before the
// dialog shows (bounded: a dialog that never opens fails the test rather than hang it).
template <class Dialog> void stepInNextModal(std::function<void(Dialog*)> step, int ticksLeft = 1500) {
    QTimer::singleShot(20, [step, ticksLeft] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog && ticksLeft > 0)
            return stepInNextModal<Dialog>(step, ticksLeft - 1);
        ASSERT_NE(dialog, nullptr);
        step(dialog);
    });
}

QStringList shownRows(const QTreeWidget* list) {
    QStringList t;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        t << list->topLevelItem(i)->text(0);
    return t;
}

class FtpBrowse : public ::testing::Test {
protected:
    void SetUp() override {
        EditorTest::identity();
        QDir(root.path()).mkpath("backup/daily");
        QDir(root.path()).mkpath("archive");
        EditorTest::writeBytes(root.filePath("notes.TXT"), "n");
        EditorTest::writeBytes(root.filePath("data.zip"), QByteArray(1234567, 'z'));
        EditorTest::writeBytes(root.filePath("README"), "r");
        peer =
            std::make_unique<FtpPeer>(root.path(), "tester", "secret", QStringList{"--auth-fail-delay", "0"});
        ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
    }

    frmFTPBrowseLogic::Connection connection(const QString& folder) const {
        frmFTPBrowseLogic::Connection c;
        c.host = "127.0.0.1";
        c.port = QString::number(peer->port());
        c.user = "tester";
        c.password = "secret";
        c.folder = folder;
        c.passive = true;
        return c;
    }

    QTemporaryDir root;
    std::unique_ptr<FtpPeer> peer;
};

TEST_F(FtpBrowse, ListsMovesCreatesAndSelects) {
    FtpBrowseRequested = true;
    frmFTPBrowseLogic b;
    ASSERT_TRUE(b.Form_Load(connection("  ")));
    b.Start();
    ASSERT_TRUE(b.connected()) << b.status().toStdString();
    EXPECT_EQ(b.currentDirectory(), "/");
    // Folders first, then files, each group in the server's order; no parent row at the
    // start directory.
    const QStringList rows = texts(b.rows());
    ASSERT_EQ(rows.size(), 5) << rows.join(" | ").toStdString();
    EXPECT_TRUE(rows.mid(0, 2).contains("2:backup"));
    EXPECT_TRUE(rows.mid(0, 2).contains("2:archive"));
    EXPECT_TRUE(rows.mid(2).contains("3:notes.TXT"));
    EXPECT_TRUE(rows.mid(2).contains("4:data.zip"));
    EXPECT_TRUE(rows.mid(2).contains("4:README"));
    EXPECT_EQ(b.rows().at(rowOf(b, "data.zip")).size, "1 234 567");

    // Into "backup": the parent row comes first.
    b.ListView1_DblClick(rowOf(b, "backup"));
    ASSERT_TRUE(waitUntil([&] { return !b.busy() && !b.rows().isEmpty(); }, 10000));
    EXPECT_EQ(b.currentDirectory(), "/backup");
    EXPECT_EQ(texts(b.rows()), (QStringList{"1:Go to parent directory", "2:daily"}));
    b.cmdMKDIR_Click("new folder");
    EXPECT_TRUE(QFileInfo(root.filePath("backup/new folder")).isDir());
    EXPECT_EQ(b.currentDirectory(), "/backup"); // the browser does not move into it
    EXPECT_TRUE(texts(b.rows()).contains("2:new folder"));
    b.cmdMKDIR_Click(""); // cancelled dialog
    EXPECT_EQ(QDir(root.filePath("backup")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);

    // Up again.
    b.ListView1_DblClick(0);
    ASSERT_TRUE(waitUntil([&] { return !b.busy() && b.rows().size() == 5; }, 10000));
    EXPECT_EQ(b.currentDirectory(), "/");
    b.ListView1_DblClick(rowOf(b, "README")); // a file: nothing happens
    EXPECT_FALSE(b.busy());
    EXPECT_EQ(b.rows().size(), 5);

    // "Ok" with a folder selected writes its path; the session ends.
    EXPECT_EQ(b.cmdSelect_Click(rowOf(b, "archive")), "/archive");
    EXPECT_FALSE(FtpBrowseRequested);
    EXPECT_FALSE(b.busy());
}

TEST_F(FtpBrowse, OpensAtTheStoredFolderAndSelectsTheCurrentOne) {
    FtpBrowseRequested = true;
    frmFTPBrowseLogic b;
    ASSERT_TRUE(b.Form_Load(connection("/backup/daily")));
    b.Start();
    EXPECT_EQ(b.currentDirectory(), "/backup/daily");
    // An empty folder below the start directory: only the way up.
    EXPECT_EQ(texts(b.rows()), QStringList{"1:Go to parent directory"});
    EXPECT_EQ(b.cmdSelect_Click(0), "/backup/daily"); // the parent row selected: the current folder
}

// A folder typed in the FTP dialog that the server does not have yet (the first run makes
// it): the browser says so and lists the nearest folder above it that is there; Ok leaves
// the folder as typed, unless the user picks or moves to another. Opened as the wizard's
// Add FTP Destination opens it: "..." in the FTP dialog.
TEST_F(FtpBrowse, AFolderNotThereYetStaysAsTypedUnlessAnotherIsPicked) {
    EditorWindows::registerAll();
    const auto cleanup = qScopeGuard([] { WindowRegistry::clear(); });
    const QString typed = "/backup/pc1/new";
    const auto browse = [&](frmAddFTP* d, std::function<void(frmFTPBrowse*)> step) {
        stepInNextModal<frmFTPBrowse>([step](frmFTPBrowse* b) {
            const bool said = waitUntil([b] { return b->stBar->text().startsWith("The folder "); }, 30000);
            if (!said)
                b->cmdCancel->click(); // the dialog's step goes on
            ASSERT_TRUE(said) << b->stBar->text().toStdString();
            step(b);
        });
        d->cmdBrowse->click();
    };
    bool stepped = false;
    stepInNextModal<frmAddFTP>([&](frmAddFTP* d) {
        d->txtFTPHost->setText("127.0.0.1");
        d->txtFTPPort->setText(QString::number(peer->port()));
        d->txtFTPUsername->setText("tester");
        d->txtFTPPassword->setText("secret");
        d->txtFTPFolder->setText(typed);
        d->chkFTPPassive->setChecked(true);

        browse(d, [&](frmFTPBrowse* b) {
            EXPECT_EQ(b->stBar->text(),
                      "The folder " + typed +
                          " is not there yet; the first backup makes it. Shown is /backup, the "
                          "nearest folder that is there. Ok keeps the folder as typed.");
            EXPECT_EQ(shownRows(b->ListView1), (QStringList{"Go to parent directory", "daily"}));
            b->cmdSelect->click();
        });
        EXPECT_EQ(d->txtFTPFolder->text(), typed);

        // A folder row picked: that folder.
        browse(d, [&](frmFTPBrowse* b) {
            b->ListView1->setCurrentItem(b->ListView1->topLevelItem(1));
            b->cmdSelect->click();
        });
        EXPECT_EQ(d->txtFTPFolder->text(), "/backup/daily");

        d->txtFTPFolder->setText(typed);
        // Moved up to the parent: where the browser is.
        browse(d, [&](frmFTPBrowse* b) {
            emit b->ListView1->itemDoubleClicked(b->ListView1->topLevelItem(0), 0);
            EXPECT_TRUE(waitUntil([b] { return b->ListView1->topLevelItemCount() == 5; }, 30000));
            b->cmdSelect->click();
        });
        EXPECT_EQ(d->txtFTPFolder->text(), "/");

        d->txtFTPFolder->setText(typed);
        d->cmdOK->click();
        stepped = true;
    });
    const QVariantMap row = WindowRegistry::open("frmAddFTP").toMap();
    EXPECT_TRUE(stepped);
    EXPECT_TRUE(row.value("tag").toString().contains(typed)) << row.value("tag").toString().toStdString();
}

// Where the browser opens for a folder the server does not have: the nearest folder above
// it that is there, up to the log-in folder for a relative one.
TEST_F(FtpBrowse, AFolderNotThereOpensAtTheNearestFolderThatIs) {
    struct Case {
        QString typed;
        QString shown;
    };
    for (const Case& c : {Case{"/backup/pc1/new/", "/backup"}, Case{"/nothere", "/"},
                          Case{"backup/pc1", "/backup"}, Case{"nothere", "/"}}) {
        SCOPED_TRACE(c.typed.toStdString());
        FtpBrowseRequested = true;
        frmFTPBrowseLogic b;
        ASSERT_TRUE(b.Form_Load(connection(c.typed)));
        b.Start();
        EXPECT_EQ(b.currentDirectory(), c.shown);
        EXPECT_TRUE(b.status().startsWith("The folder " + c.typed + " is not there yet"))
            << b.status().toStdString();
        EXPECT_FALSE(b.rows().isEmpty());
        EXPECT_EQ(b.cmdSelect_Click(-1), c.typed);
    }
}

// The session drops at the browser's first listing: Ok leaves the folder as typed, and the
// status says what came of it. Opened as the FTP dialog opens it.
TEST_F(FtpBrowse, TheTypedFolderStaysWhenTheSessionDropsAtTheFirstListing) {
    EditorWindows::registerAll();
    const auto cleanup = qScopeGuard([] { WindowRegistry::clear(); });
    FtpPeer dropping(root.path(), "tester", "secret", {"--drop-first", "LIST", ""});
    ASSERT_TRUE(dropping.started()) << dropping.errorText().toStdString();
    const QString typed = "/backup/daily";
    QString said;
    bool stepped = false;
    stepInNextModal<frmAddFTP>([&](frmAddFTP* d) {
        d->txtFTPHost->setText("127.0.0.1");
        d->txtFTPPort->setText(QString::number(dropping.port()));
        d->txtFTPUsername->setText("tester");
        d->txtFTPPassword->setText("secret");
        d->txtFTPFolder->setText(typed);
        d->chkFTPPassive->setChecked(true);
        stepInNextModal<frmFTPBrowse>([&](frmFTPBrowse* b) {
            const bool ended =
                waitUntil([b] { return b->stBar->text().startsWith("Could not open the folder "); }, 30000);
            said = b->stBar->text();
            b->cmdSelect->click();
            EXPECT_TRUE(ended) << said.toStdString();
        });
        d->cmdBrowse->click();
        EXPECT_EQ(d->txtFTPFolder->text(), typed);
        d->cmdOK->click();
        stepped = true;
    });
    const QVariantMap row = WindowRegistry::open("frmAddFTP").toMap();
    EXPECT_TRUE(stepped);
    EXPECT_EQ(said, "Could not open the folder " + typed +
                        ": the server closed the connection. Ok keeps the folder as typed.");
    EXPECT_TRUE(row.value("tag").toString().contains(typed)) << row.value("tag").toString().toStdString();
}

// Folders the server refuses otherwise than as not there: the status says what the server
// answered, the way up stays, and Ok keeps the folder as typed.
TEST_F(FtpBrowse, AFolderTheServerRefusesSaysWhatItAnsweredAndKeepsTheWayUp) {
    QDir(root.path()).mkpath("backup/locked");
    QDir(root.path()).mkpath("backup/shut");
    const QString denied = "550 Permission denied.";
    FtpPeer refusing(root.path(), "tester", "secret",
                     {"--answer", "CWD", "locked", denied, "--answer", "LIST", "shut", denied});
    ASSERT_TRUE(refusing.started()) << refusing.errorText().toStdString();
    const auto open = [&](frmFTPBrowseLogic& b, const QString& folder) {
        FtpBrowseRequested = true;
        frmFTPBrowseLogic::Connection c = connection(folder);
        c.port = QString::number(refusing.port());
        ASSERT_TRUE(b.Form_Load(c));
        b.Start();
    };
    {
        SCOPED_TRACE("a folder it may not enter");
        frmFTPBrowseLogic b;
        open(b, "/backup/locked");
        EXPECT_EQ(b.currentDirectory(), "/backup");
        EXPECT_EQ(b.status(), "Could not open the folder /backup/locked: " + denied +
                                  " Shown is /backup. Ok keeps the folder as typed.");
        EXPECT_TRUE(texts(b.rows()).contains("1:Go to parent directory"));
        EXPECT_EQ(b.cmdSelect_Click(-1), "/backup/locked");
    }
    {
        SCOPED_TRACE("a folder it may enter but not list");
        frmFTPBrowseLogic b;
        open(b, "/backup/shut");
        EXPECT_EQ(b.currentDirectory(), "/backup/shut");
        EXPECT_EQ(b.status(), "Could not list the folder /backup/shut: " + denied);
        EXPECT_EQ(texts(b.rows()), QStringList{"1:Go to parent directory"});
        EXPECT_EQ(b.cmdSelect_Click(-1), "/backup/shut");
    }
    {
        SCOPED_TRACE("a folder it may not enter, double-clicked");
        frmFTPBrowseLogic b;
        open(b, "/backup");
        ASSERT_GE(rowOf(b, "locked"), 0) << texts(b.rows()).join(" | ").toStdString();
        b.ListView1_DblClick(rowOf(b, "locked"));
        EXPECT_TRUE(waitUntil([&] { return !b.busy() && b.status().startsWith("Could not open"); }, 30000))
            << b.status().toStdString();
        EXPECT_EQ(b.status(), "Could not open the folder /backup/locked: " + denied);
        EXPECT_EQ(b.currentDirectory(), "/backup");
        EXPECT_TRUE(waitUntil([&] { return b.rows().size() == 4; }, 30000));
        EXPECT_EQ(texts(b.rows()).value(0), "1:Go to parent directory");
        EXPECT_TRUE(texts(b.rows()).contains("2:locked"));
        EXPECT_EQ(b.cmdSelect_Click(-1), "/backup");
    }
}

// The browser as the set's editor opens it (the FTP destination's Details, then "...") for
// a folder that is not on the server. One the set's runs went to (its record says so, or a
// version line of the set lies there, as for a set of the previous release) is gone: no
// backup makes it again, and the browser says so and that New makes it, which it does. One
// no run went to yet the first backup makes.
TEST_F(FtpBrowse, AFolderTheSetsRunsWentToIsSaidToBeGoneAndNewMakesIt) {
    EditorWindows::registerAll();
    const auto cleanup = qScopeGuard([] { WindowRegistry::clear(); });
    struct Case {
        const char* name;
        bool recorded;    // the set's record says a run went there
        bool versionLine; // a version line of the set lies there
    };
    const Case cases[] = {
        {"a run of the set went there", true, false},
        {"a version line of the set lies there", false, true},
        {"no run went there yet", false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString set = QString("Pc%1").arg(++n);
        const QString folder = "/backup/" + set.toLower();
        BackupSet s;
        s.ItemName = set;
        s.ZIPName = set + ".zip";
        s.UseTimeStamp = true;
        s.DestCount = 1;
        DestinationSlot& d = s.Destinations[1];
        d.Type = 2;
        d.FTPHost = "127.0.0.1";
        d.FTPPort = QString::number(peer->port());
        d.FTPUser = "tester";
        d.FTPPass = "secret";
        d.FTPFolder = folder;
        d.FTPPassive = true;
        ASSERT_TRUE(modGeneral::WriteProject(s, {"/data"}));
        const QString path = SetFileIO::setFilePath(set);
        if (c.versionLine) {
            const QString line = VersionRecord::ftpLine(
                d.FTPUser, d.FTPPass, d.FTPHost, d.FTPPort, folder + "/-2024_03_05- " + set, s.ZIPName,
                QDateTime(QDate(2024, 3, 5), QTime(9, 0)), 1024, 1, 0, QString());
            QByteArray bytes = EditorTest::readBytes(path);
            ASSERT_TRUE(bytes.contains("<VERSIONS>\r\n</VERSIONS>"));
            bytes.replace("<VERSIONS>\r\n</VERSIONS>",
                          ("<VERSIONS>\r\n" + line + "\r\n</VERSIONS>").toUtf8());
            EditorTest::writeBytes(path, bytes);
        }
        if (c.recorded) {
            ASSERT_TRUE(VersionFileList::noteRunAt(set, VersionFileList::destinationLocation(d), nullptr));
        }
        const SetFileIO::ReadResult r = SetFileIO::readText(path);
        ASSERT_TRUE(r.ok);
        LoadedSetText = r.text;
        LoadedSet = ParseSetText(r.text).set;
        const bool gone = c.recorded || c.versionLine;

        QString said;
        bool browsed = false;
        stepInNextModal<frmSettings>([&](frmSettings* editor) {
            QTreeWidget* list = editor->destinations->lvDestinations;
            ASSERT_EQ(list->topLevelItemCount(), 1);
            list->setCurrentItem(list->topLevelItem(0));
            stepInNextModal<frmAddFTP>([&](frmAddFTP* dialog) {
                EXPECT_EQ(dialog->txtFTPFolder->text(), folder);
                stepInNextModal<frmFTPBrowse>([&](frmFTPBrowse* b) {
                    const bool shown =
                        waitUntil([b] { return b->stBar->text().startsWith("The folder "); }, 30000);
                    said = b->stBar->text();
                    if (shown && gone) {
                        // New, with the folder's name: the folder is there again.
                        stepInNextModal<frmFTPNewFolder>([&](frmFTPNewFolder* f) {
                            f->txtFolderName->setText(set.toLower());
                            f->cmdCreate->click();
                        });
                        b->cmdMKDIR->click();
                    }
                    b->cmdSelect->click();
                    browsed = true;
                });
                dialog->cmdBrowse->click();
                EXPECT_EQ(dialog->txtFTPFolder->text(), folder);
                dialog->cmdCancel->click();
            });
            editor->destinations->cmdDestDetails->click();
            editor->cmdCancel->click();
        });
        WindowRegistry::open("frmSettings", {{"modal", true}});
        ASSERT_TRUE(browsed);
        if (gone) {
            EXPECT_EQ(said,
                      "The folder " + folder +
                          " is gone: this set's backups went there, and a backup does not make it again "
                          "(it fails until the folder is there). New makes it again: shown is /backup, "
                          "the nearest folder that is there. Ok keeps the folder as typed.");
            EXPECT_TRUE(QFileInfo(root.filePath(folder.mid(1))).isDir());
        } else {
            EXPECT_EQ(said, "The folder " + folder +
                                " is not there yet; the first backup makes it. Shown is /backup, the nearest "
                                "folder that is there. Ok keeps the folder as typed.");
        }
    }
}

TEST_F(FtpBrowse, PortTextsOutsideTheRangeUseTwentyOne) {
    // Port 21 on 127.0.0.1 is not our server: the log-in fails and nothing is chosen.
    for (const QString& port : {QString("abc"), QString("0"), QString("70000")}) {
        FtpBrowseRequested = true;
        frmFTPBrowseLogic b;
        frmFTPBrowseLogic::Connection c = connection("/");
        c.port = port;
        ASSERT_TRUE(b.Form_Load(c));
        b.Start();
        EXPECT_FALSE(b.connected());
        EXPECT_TRUE(b.status().startsWith("Could not connect: ")) << b.status().toStdString();
        EXPECT_EQ(b.cmdSelect_Click(-1), "");
    }
}

TEST_F(FtpBrowse, LoadedWithoutARequestConnectsToNothing) {
    FtpBrowseRequested = false;
    frmFTPBrowseLogic b;
    EXPECT_FALSE(b.Form_Load(connection("/")));
    b.Start();
    EXPECT_FALSE(b.connected());
    EXPECT_TRUE(b.rows().isEmpty());
}

TEST(FtpBrowseHelpers, PathsIconsSizesAndNames) {
    EXPECT_EQ(frmFTPBrowseLogic::ParentPath("/a/b"), "/a");
    EXPECT_EQ(frmFTPBrowseLogic::ParentPath("/a"), "/");
    EXPECT_EQ(frmFTPBrowseLogic::ParentPath("/"), "/");
    EXPECT_EQ(frmFTPBrowseLogic::ParentPath("x"), "/");
    EXPECT_EQ(frmFTPBrowseLogic::ChildPath("/", "a"), "/a");
    EXPECT_EQ(frmFTPBrowseLogic::ChildPath("/x", "a"), "/x/a");

    const std::pair<QString, int> icons[] = {{"notes.TXT", 3}, {"archive.zip", 4}, {"txt", 3},
                                             {"README", 4},    {"name.", 3},       {"a.shtml", 3}};
    for (const auto& [name, icon] : icons)
        EXPECT_EQ(frmFTPBrowseLogic::IconForFile(name), icon) << name.toStdString();

    EXPECT_EQ(frmFTPBrowseLogic::FormatSize(5), "  5");
    EXPECT_EQ(frmFTPBrowseLogic::FormatSize(1234), " 1 234");
    EXPECT_EQ(frmFTPBrowseLogic::FormatSize(1234567890), "1234 567 890");
    EXPECT_EQ(frmFTPBrowseLogic::FormatSize(0), "  ");

    EXPECT_TRUE(frmFTPBrowseLogic::ValidateFolderName("new folder"));
    for (const char* bad : {"a/b", "a\\b", "a<b", "a>b", "a:b", "a*b", "a?b", "a|b", "a\"b", "a\r\nDELE x"})
        EXPECT_FALSE(frmFTPBrowseLogic::ValidateFolderName(QString::fromUtf8(bad))) << bad;
}

} // namespace
