// An FTP version line whose port a user emptied, or set to 0, in the set file: the run
// delivers such a destination to port 21, and the version list reads the line's port so
// too. Its row is listed, says no port of its own, and restores from the server on 21.
#include "../engine/RunTestSupport.h"
#include "FtpRestoreFixture.h"
#include "PeerProcess.h"
#include "RestoreTestSupport.h"
#include "RestoreThroughWindows.h"
#include "core/WindowRegistry.h"
#include "core/modGeneralSetText.h"
#include "engine/versions/VersionReader.h"
#include "restore/ui/RestoreWindows.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FtpVersionPort : public RestoreTest::FtpRestoreFixture {};

} // namespace

TEST_F(FtpVersionPort, ALineWithoutAPortIsListedAndRestoresFromPort21) {
    FtpPeer peer(ftpRoot, "tester", "secret", {"--port", "21"});
    if (!peer.started())
        GTEST_SKIP() << "no FTP server can listen on port 21 here: " << peer.errorText().toStdString();
    const QString src = dir.filePath("src");
    const QMap<QString, QByteArray> files = RunTest::makeTree(src);
    BackupSet set = RunTest::basicSet("Ported");
    RunTest::toFtp(set, 21);
    RunTest::writeSet(set, {src});
    RunTest::runByHand(main, *scheduler, "Ported");
    ASSERT_EQ(RunTest::statsValue("Ported", "Status"), "Success");
    const QStringList lines = RunTest::versionLines("Ported");
    ASSERT_EQ(lines.size(), 1);
    ASSERT_TRUE(lines[0].startsWith("FTP|tester|")) << lines[0].toStdString();
    ASSERT_TRUE(lines[0].contains("|127.0.0.1|21|/backups|")) << lines[0].toStdString();
    const QString written = RunTest::setText("Ported");

    for (const char* port : {"", "0"}) {
        SCOPED_TRACE(std::string("port \"") + port + "\"");
        // The set as a user edited it: the destination's port and the line's alike.
        QString edited = written;
        edited.replace("|127.0.0.1|21|/backups|", QStringLiteral("|127.0.0.1|%1|/backups|").arg(port));
        edited.replace("FTPPort=21\r\n", QStringLiteral("FTPPort=%1\r\n").arg(port));
        ASSERT_TRUE(modGeneral::SaveProject("Ported", edited));

        const QList<VersionReader::Row> rows = VersionReader::rowsOf("Ported");
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].details, "tester@127.0.0.1 /backups");
        EXPECT_TRUE(rows[0].tag.startsWith("127.0.0.1~!~21~!~tester~!~")) << rows[0].tag.toStdString();

        const QString target = dir.filePath(QStringLiteral("restored%1").arg(port));
        QString shown;
        RestoreTest::restoreThroughWindows(main, "Ported", 0, 1, target, &shown);
        EXPECT_EQ(shown, "Done!") << shown.toStdString();
        EXPECT_EQ(RunTest::readTree(target + src), files);
    }
}
