// The FTP folder browser without its widgets, against a real FTP server (pyftpdlib on
// 127.0.0.1): listing, moving between folders, creating a folder and the folder chosen.
#include "EditorTestSupport.h"
#include "PeerProcess.h"

#include "core/WaitUntil.h"
#include "editors/EditorGlobals.h"
#include "editors/frmFTPBrowseLogic.h"

#include <QTemporaryDir>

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
