// The FTP client against a real FTP server (pyftpdlib on 127.0.0.1).
#include "FtpTestSupport.h"

#include "core/Globals.h"
#include "ftp/clsFtpSocket.h"
#include "platform/AppPaths.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = static_cast<char>(rng.generate() & 0xFF);
    return b;
}

class FtpClientPeer : public ::testing::Test {
protected:
    void start(const QStringList& extra = {}) {
        peer = std::make_unique<FtpPeer>(
            root.path(), QStringLiteral("tester"), QStringLiteral("secret"),
            QStringList{QStringLiteral("--auth-fail-delay"), QStringLiteral("0")} + extra);
        ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
        setUp(client, peer->port());
    }
    bool connectClient() {
        return events.run(QStringLiteral("OnConnect"), [&] { client.Connect(); }) == 0;
    }
    QString remote(const QString& name) const { return root.path() + QLatin1Char('/') + name; }
    QString local(const QString& name) const { return work.path() + QLatin1Char('/') + name; }

    // Uploads and downloads one file in the current mode and checks both copies.
    void roundTrip(qsizetype size) {
        SCOPED_TRACE(size);
        const QByteArray bytes = randomBytes(size, static_cast<quint32>(size) + 11);
        const QString name = QStringLiteral("file-%1.bin").arg(size);
        ASSERT_TRUE(writeFile(local(name), bytes));
        ASSERT_EQ(
            events.run(QStringLiteral("OnUploadFile"), [&] { client.UploadFile(local(name), name, 0); }), 0)
            << client.LastFtpError().Description.toStdString();
        EXPECT_FALSE(client.Busy());
        EXPECT_EQ(readFile(remote(name)), bytes);
        if (size > 0) {
            EXPECT_EQ(events.progress.last(), size);
        }

        const QString back = local(name + QStringLiteral(".back"));
        ASSERT_EQ(
            events.run(QStringLiteral("OnDownloadFile"), [&] { client.DownloadFile(name, back, true); }), 0)
            << client.LastFtpError().Description.toStdString();
        EXPECT_EQ(readFile(back), bytes);
        EXPECT_EQ(QFileInfo(back).size(), size);
    }

    QTemporaryDir root;
    QTemporaryDir work;
    std::unique_ptr<FtpPeer> peer;
    clsFtpClient client;
    ClientEvents events{client};
};

} // namespace

TEST_F(FtpClientPeer, LogsInWithTheSessionStatesAndStartDirectory) {
    start();
    EXPECT_FALSE(client.Busy());
    EXPECT_EQ(client.FtpSessionState(), 1);
    ASSERT_TRUE(connectClient()) << client.LastFtpError().Description.toStdString();
    EXPECT_EQ(events.states, (QList<qint32>{2, 3, 4, 4, 5, 13, 0}));
    EXPECT_EQ(client.CurrentDirectory(), QStringLiteral("/"));
    EXPECT_FALSE(client.Busy());
    EXPECT_EQ(client.LastFtpError().Number, 0);
    EXPECT_TRUE(events.protocol.contains(QStringLiteral("0 USER tester")));
    EXPECT_TRUE(events.protocol.contains(QStringLiteral("0 PASS")));
    EXPECT_FALSE(events.protocol.join('\n').contains(QStringLiteral("secret")));
    EXPECT_TRUE(events.protocol.filter(QRegularExpression(QStringLiteral("^1 230"))).size() == 1);
}

TEST_F(FtpClientPeer, WrongPasswordFailsTheLogInAndEndsTheSession) {
    start();
    client.setPassword(QStringLiteral("wrong"));
    EXPECT_EQ(events.run(QStringLiteral("OnConnect"), [&] { client.Connect(); }), 1);
    EXPECT_EQ(client.LastFtpError().Number, 16530);
    EXPECT_EQ(client.LastFtpError().Description, QStringLiteral("Not logged in."));
    EXPECT_EQ(client.LastFtpError().Source, QStringLiteral("ZurOvirirI.clsFtpClient"));
    EXPECT_FALSE(client.Busy());
    EXPECT_TRUE(events.protocol.filter(QRegularExpression(QStringLiteral("^2 530"))).size() == 1);
    EXPECT_TRUE(waitUntil([&] { return client.FtpSessionState() == 1; }, 30000));

    // The same client logs in once the password is right.
    client.setPassword(QStringLiteral("secret"));
    EXPECT_TRUE(connectClient());
}

TEST_F(FtpClientPeer, LogsInAnonymouslyWithoutAUserName) {
    start({QStringLiteral("--anonymous")});
    client.setUsername(QString());
    client.setPassword(QString());
    ASSERT_TRUE(connectClient()) << client.LastFtpError().Description.toStdString();
    EXPECT_EQ(client.Username(), QStringLiteral("anonymous"));
    EXPECT_EQ(client.Password(), clsFtpClient::AnonymousPassword());
    EXPECT_TRUE(events.protocol.contains(QStringLiteral("0 USER anonymous")));
    EXPECT_EQ(events.run("OnEnumFiles", [&] { client.EnumFiles(); }), 0);
}

TEST_F(FtpClientPeer, WorksWithFoldersAndFiles) {
    start();
    ASSERT_TRUE(writeFile(remote(QStringLiteral("old name.txt")), "x"));
    ASSERT_TRUE(connectClient());

    EXPECT_EQ(events.run("OnCreateDirectory", [&] { client.CreateDirectory(QStringLiteral("new dir")); }), 0);
    EXPECT_TRUE(QFileInfo(remote(QStringLiteral("new dir"))).isDir());
    EXPECT_EQ(
        events.run("OnSetCurrentDirectory", [&] { client.SetCurrentDirectory(QStringLiteral("new dir")); }),
        0);
    EXPECT_EQ(events.run("OnGetCurrentDirectory", [&] { client.GetCurrentDirectory(); }), 0);
    EXPECT_EQ(client.CurrentDirectory(), QStringLiteral("/new dir"));

    // A refused step fails with the reply's number and leaves the session usable.
    EXPECT_EQ(
        events.run("OnSetCurrentDirectory", [&] { client.SetCurrentDirectory(QStringLiteral("missing")); }),
        1);
    EXPECT_EQ(client.LastFtpError().Number, 16550);
    EXPECT_EQ(client.LastFtpError().Description, QStringLiteral("Requested action not taken."));
    EXPECT_FALSE(client.Busy());
    EXPECT_EQ(events.run("OnSetCurrentDirectory", [&] { client.SetCurrentDirectory(QStringLiteral("..")); }),
              0);
    EXPECT_EQ(client.LastFtpError().Number, 0);
    EXPECT_EQ(client.LastFtpError().Description, QString());

    EXPECT_EQ(events.run(
                  "OnRenameFile",
                  [&] { client.RenameFile(QStringLiteral("old name.txt"), QStringLiteral("new name.txt")); }),
              0);
    EXPECT_TRUE(QFileInfo::exists(remote(QStringLiteral("new name.txt"))));
    EXPECT_EQ(events.run("OnDeleteFile", [&] { client.DeleteFile(QStringLiteral("new name.txt")); }), 0);
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("new name.txt"))));
    EXPECT_EQ(events.run("OnDeleteFile", [&] { client.DeleteFile(QStringLiteral("new name.txt")); }), 1);
    EXPECT_EQ(events.run("OnRemoveDirectory", [&] { client.RemoveDirectory(QStringLiteral("new dir")); }), 0);
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("new dir"))));

    // TransferMode 0 transfers as text, any other value as binary; listings always as text.
    ASSERT_TRUE(writeFile(remote(QStringLiteral("t.txt")), "text"));
    client.setTransferMode(0);
    EXPECT_EQ(events.run("OnDownloadFile", [&] { client.DownloadFile("t.txt", local("t0"), true); }), 0);
    EXPECT_EQ(events.protocol.filter(QRegularExpression("^0 TYPE")).last(), QStringLiteral("0 TYPE A"));
    client.setTransferMode(2);
    EXPECT_EQ(events.run("OnDownloadFile", [&] { client.DownloadFile("t.txt", local("t2"), true); }), 0);
    EXPECT_EQ(events.protocol.filter(QRegularExpression("^0 TYPE")).last(), QStringLiteral("0 TYPE I"));
    EXPECT_EQ(events.run("OnEnumFiles", [&] { client.EnumFiles(); }), 0);
    EXPECT_EQ(events.protocol.filter(QRegularExpression("^0 TYPE")).last(), QStringLiteral("0 TYPE A"));
}

TEST_F(FtpClientPeer, PassiveTransfersAreByteForByte) {
    start();
    client.setPassiveMode(true);
    ASSERT_TRUE(connectClient());
    for (qsizetype size : {0, 1, 1460, 1461, 5 * 1024 * 1024 + 3})
        roundTrip(size);
    EXPECT_TRUE(events.protocol.contains(QStringLiteral("0 PASV ")));
}

TEST_F(FtpClientPeer, ActiveTransfersAreByteForByte) {
    start({QStringLiteral("--active-ok")});
    client.setPassiveMode(false);
    ASSERT_TRUE(connectClient());
    for (qsizetype size : {0, 1, 1460, 1461, 5 * 1024 * 1024 + 3})
        roundTrip(size);
    EXPECT_FALSE(
        events.protocol.filter(QRegularExpression(QStringLiteral("^0 PORT 127,0,0,1,\\d+,\\d+$"))).isEmpty());
}

TEST_F(FtpClientPeer, ResumesADownloadAtTheLocalLength) {
    start();
    const QByteArray whole = randomBytes(300000, 5);
    ASSERT_TRUE(writeFile(remote(QStringLiteral("big.bin")), whole));
    ASSERT_TRUE(writeFile(local(QStringLiteral("big.bin")), whole.left(1000)));
    ASSERT_TRUE(connectClient());
    events.progress.clear();
    ASSERT_EQ(events.run("OnDownloadFile",
                         [&] {
                             client.DownloadFile(QStringLiteral("big.bin"), local(QStringLiteral("big.bin")),
                                                 false);
                         }),
              0);
    EXPECT_TRUE(events.protocol.contains(QStringLiteral("0 REST 1000")));
    EXPECT_EQ(readFile(local(QStringLiteral("big.bin"))), whole);
    ASSERT_FALSE(events.progress.isEmpty());
    EXPECT_GT(events.progress.first(), 1000);
    EXPECT_EQ(events.progress.last(), whole.size());
}

TEST_F(FtpClientPeer, UploadsFromAnOffset) {
    start();
    const QByteArray whole = randomBytes(10000, 6);
    ASSERT_TRUE(writeFile(local(QStringLiteral("part.bin")), whole));
    ASSERT_TRUE(writeFile(remote(QStringLiteral("part.bin")), whole.left(3000)));
    ASSERT_TRUE(connectClient());
    ASSERT_EQ(events.run("OnUploadFile",
                         [&] {
                             client.UploadFile(local(QStringLiteral("part.bin")), QStringLiteral("part.bin"),
                                               3000);
                         }),
              0);
    EXPECT_TRUE(events.protocol.contains(QStringLiteral("0 REST 3000")));
    EXPECT_EQ(readFile(remote(QStringLiteral("part.bin"))), whole);
}

// An upload reads and sends the local file in large blocks: one progress event per block,
// and the server gets every byte from the start offset on. In active mode the data waits
// for the server's answer to STOR, which comes after REST, even when the server connected
// already (a server that finds data it does not read yet drops the connection).
TEST_F(FtpClientPeer, UploadsGoInLargeBlocks) {
    start({QStringLiteral("--active-ok")}); // in either data connection mode
    const qint64 block = clsFtpClient::kUploadBlock;
    const QByteArray whole = randomBytes(2 * block + 5, 7);
    ASSERT_TRUE(writeFile(local(QStringLiteral("blocks.bin")), whole));
    ASSERT_TRUE(writeFile(remote(QStringLiteral("blocks.bin")), whole.left(7)));
    for (const bool passive : {false, true}) {
        SCOPED_TRACE(passive);
        client.setPassiveMode(passive);
        ASSERT_TRUE(connectClient());
        events.progress.clear();
        ASSERT_EQ(events.run("OnUploadFile",
                             [&] {
                                 client.UploadFile(local(QStringLiteral("blocks.bin")),
                                                   QStringLiteral("blocks.bin"), 7);
                             }),
                  0)
            << client.LastFtpError().Description.toStdString();
        EXPECT_EQ(events.progress, (QList<qint64>{7 + block, 2 * block + 5}));
        EXPECT_EQ(readFile(remote(QStringLiteral("blocks.bin"))), whole);
        client.CloseControlConnection();
    }
}

// A slow server is no stalled one. At this rate one block takes longer than the time-out,
// and the last blocks drain from the system's buffers long after they were handed over;
// the upload goes through as long as the server keeps taking data.
TEST_F(FtpClientPeer, AnUploadSlowerThanABlockPerTimeOutGoesThrough) {
    start({QStringLiteral("--throttle"), QStringLiteral("131072"), // 128 KiB a second
           QStringLiteral("--active-ok")});                        // in either data connection mode
    client.setTimeOut(4);
    const QByteArray whole = randomBytes(clsFtpClient::kUploadBlock + 64 * 1024, 12);
    ASSERT_TRUE(writeFile(local(QStringLiteral("slow.bin")), whole));
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive);
        client.setPassiveMode(passive);
        ASSERT_TRUE(connectClient());
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(
            events.run(
                "OnUploadFile",
                [&] { client.UploadFile(local(QStringLiteral("slow.bin")), QStringLiteral("slow.bin"), 0); },
                120000),
            0)
            << client.LastFtpError().Description.toStdString();
        EXPECT_GT(clock.elapsed(), 4000) << "the server took the file faster than the time-out";
        EXPECT_EQ(readFile(remote(QStringLiteral("slow.bin"))), whole);
        client.CloseControlConnection();
    }
}

// Downloads larger than the step at which the disk is asked to catch up arrive whole,
// afresh and resumed.
TEST_F(FtpClientPeer, LargeDownloadsArriveWhole) {
    start();
    client.setPassiveMode(true);
    const QByteArray whole = randomBytes(17 * 1024 * 1024 + 3, 8);
    ASSERT_TRUE(writeFile(remote(QStringLiteral("large.bin")), whole));
    ASSERT_TRUE(connectClient());
    const QString fresh = local(QStringLiteral("fresh.bin"));
    ASSERT_EQ(
        events.run("OnDownloadFile", [&] { client.DownloadFile(QStringLiteral("large.bin"), fresh, true); }),
        0)
        << client.LastFtpError().Description.toStdString();
    EXPECT_EQ(readFile(fresh), whole);

    const QString resumed = local(QStringLiteral("resumed.bin"));
    ASSERT_TRUE(writeFile(resumed, whole.left(5 * 1024 * 1024 + 1)));
    ASSERT_EQ(events.run("OnDownloadFile",
                         [&] { client.DownloadFile(QStringLiteral("large.bin"), resumed, false); }),
              0)
        << client.LastFtpError().Description.toStdString();
    EXPECT_TRUE(events.protocol.contains(QStringLiteral("0 REST 5242881")));
    EXPECT_EQ(readFile(resumed), whole);
}

TEST_F(FtpClientPeer, FailedDownloadLeavesNothingBehind) {
    start();
    ASSERT_TRUE(connectClient());
    const QString target = local(QStringLiteral("target.bin"));
    EXPECT_EQ(events.run("OnDownloadFile",
                         [&] { client.DownloadFile(QStringLiteral("missing.bin"), target, true); }),
              1);
    EXPECT_EQ(client.LastFtpError().Number, 16550);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files).size(), 0) << "a temporary file stayed";

    // A file that would have been replaced stays as it was.
    ASSERT_TRUE(writeFile(target, "keep me"));
    EXPECT_EQ(events.run("OnDownloadFile",
                         [&] { client.DownloadFile(QStringLiteral("missing.bin"), target, true); }),
              1);
    EXPECT_EQ(readFile(target), QByteArray("keep me"));
}

TEST_F(FtpClientPeer, LocalFileProblemsEndTheTransfer) {
    start();
    ASSERT_TRUE(writeFile(remote(QStringLiteral("here.bin")), "data"));
    ASSERT_TRUE(connectClient());
    EXPECT_EQ(events.run("OnDownloadFile",
                         [&] {
                             client.DownloadFile(QStringLiteral("here.bin"),
                                                 local(QStringLiteral("no/such/dir/x")), true);
                         }),
              1);
    EXPECT_TRUE(
        client.LastFtpError().Description.startsWith(QStringLiteral("clsFtpClient.OpenLocalFile failed: ")));
    EXPECT_EQ(events.run("OnUploadFile",
                         [&] {
                             client.UploadFile(local(QStringLiteral("absent.bin")), QStringLiteral("a.bin"),
                                               0);
                         }),
              1);
    EXPECT_TRUE(client.LastFtpError().Description.startsWith(
        QStringLiteral("clsFtpClient.OpenLocalFileForUpload failed: ")));
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("a.bin"))));
    // The session goes on.
    EXPECT_EQ(events.run("OnGetCurrentDirectory", [&] { client.GetCurrentDirectory(); }), 0);
}

TEST_F(FtpClientPeer, ListsAFixtureTree) {
    ASSERT_TRUE(writeFile(remote(QStringLiteral("a file.txt")), "12345"));
    ASSERT_EQ(::symlink("a file.txt", QFile::encodeName(remote(QStringLiteral("link"))).constData()), 0);
    ASSERT_TRUE(writeFile(remote(QStringLiteral("old.txt")), "old"));
    const utimbuf old{978350400, 992606400}; // 15 June 2001, 12:00 UTC
    ASSERT_EQ(::utime(QFile::encodeName(remote(QStringLiteral("old.txt"))).constData(), &old), 0);
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("empty dir")));
    ASSERT_TRUE(writeFile(remote(QStringLiteral("Grüße.txt")), "gruss"));
    start({QStringLiteral("--active-ok")}); // the empty folder is listed over an active connection too
    ASSERT_TRUE(connectClient());

    ASSERT_EQ(events.run("OnEnumFiles", [&] { client.EnumFiles(); }), 0)
        << client.LastFtpError().Description.toStdString() << client.CurrentDirectoryListing().toStdString();
    const auto files = client.CurrentDirectoryFiles();
    ASSERT_TRUE(files);
    QMap<QString, clsFtpFile> byName;
    for (const clsFtpFile& f : *files)
        byName.insert(f.Filename, f);
    EXPECT_EQ(byName.keys(), (QStringList{"Grüße.txt", "a file.txt", "empty dir", "link", "old.txt"}));
    EXPECT_EQ(byName.value("a file.txt").FileSize, 5);
    EXPECT_FALSE(byName.value("a file.txt").IsDirectory);
    EXPECT_TRUE(byName.value("empty dir").IsDirectory);
    EXPECT_EQ(byName.value("link").FilePath, QStringLiteral("a file.txt"));
    EXPECT_FALSE(byName.value("link").IsDirectory);
    EXPECT_EQ(byName.value("old.txt").LastWriteTime.date(), QDate(2001, 6, 15));
    EXPECT_EQ(byName.value("Grüße.txt").FileSize, 5);
    EXPECT_TRUE(client.CurrentDirectoryListing().contains(QStringLiteral("a file.txt")));

    // An empty folder, listed over an active connection, is an empty list.
    client.setPassiveMode(false);
    ASSERT_EQ(
        events.run("OnSetCurrentDirectory", [&] { client.SetCurrentDirectory(QStringLiteral("empty dir")); }),
        0);
    ASSERT_EQ(events.run("OnEnumFiles", [&] { client.EnumFiles(); }), 0);
    ASSERT_TRUE(client.CurrentDirectoryFiles());
    EXPECT_EQ(client.CurrentDirectoryFiles()->Count(), 0);
}

// A folder written by two programs: one names its entries in Windows-1252, the other in
// UTF-8. Each name lists as its text and goes back to the server in its own bytes.
TEST_F(FtpClientPeer, NamesInTheServersOwnEncodingsListEnterDownloadAndDelete) {
    const QByteArray mixed = QFile::encodeName(remote(QStringLiteral("mixed")));
    const QByteArray latinFolder = mixed + "/R\xE9seau"; // Windows-1252
    const QByteArray utf8Folder = mixed + "/\xC3\x89"
                                          "crit"; // UTF-8
    const auto rawWrite = [](const QByteArray& path, const QByteArray& bytes) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const bool ok = ::write(fd, bytes.constData(), bytes.size()) == bytes.size();
        return ::close(fd) == 0 && ok;
    };
    ASSERT_EQ(::mkdir(mixed.constData(), 0700), 0);
    ASSERT_EQ(::mkdir(latinFolder.constData(), 0700), 0);
    ASSERT_EQ(::mkdir(utf8Folder.constData(), 0700), 0);
    ASSERT_TRUE(rawWrite(latinFolder + "/D\xE9"
                                       "c.txt",
                         "latin inside"));
    ASSERT_TRUE(rawWrite(utf8Folder + "/\xC3\x9C"
                                      "bersicht.txt",
                         "utf-8 inside"));
    ASSERT_TRUE(rawWrite(mixed + "/caf\xE9.txt", "latin"));
    ASSERT_TRUE(rawWrite(mixed + "/na\xC3\xAFve.txt", "utf-8"));
    start({QStringLiteral("--raw-names")});
    ASSERT_TRUE(connectClient());
    // The server lists UTF8 among its features, so it is told the client speaks it.
    EXPECT_TRUE(events.protocol.contains(QStringLiteral("0 OPTS UTF8 ON")));

    const auto listing = [&] {
        QMap<QString, bool> names; // name, is a folder
        if (events.run("OnEnumFiles", [&] { client.EnumFiles(); }) == 0 && client.CurrentDirectoryFiles())
            for (const clsFtpFile& f : *client.CurrentDirectoryFiles())
                names.insert(f.Filename, f.IsDirectory);
        return names;
    };
    ASSERT_EQ(events.run("OnSetCurrentDirectory", [&] { client.SetCurrentDirectory("mixed"); }), 0);
    EXPECT_EQ(listing(), (QMap<QString, bool>{{QStringLiteral("café.txt"), false},
                                              {QStringLiteral("naïve.txt"), false},
                                              {QStringLiteral("Réseau"), true},
                                              {QStringLiteral("Écrit"), true}}));
    EXPECT_TRUE(client.CurrentDirectoryListing().contains(QStringLiteral("Réseau")));
    EXPECT_TRUE(client.CurrentDirectoryListing().contains(QStringLiteral("Écrit")));

    // Files of both kinds download and delete.
    const QList<std::pair<QString, QByteArray>> files = {{QStringLiteral("café.txt"), "latin"},
                                                         {QStringLiteral("naïve.txt"), "utf-8"}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(events.run("OnDownloadFile", [&] { client.DownloadFile(name, local(name), true); }), 0)
            << client.LastFtpError().Description.toStdString();
        EXPECT_EQ(readFile(local(name)), bytes);
        EXPECT_EQ(events.run("OnDeleteFile", [&] { client.DeleteFile(name); }), 0);
    }
    EXPECT_NE(::access((mixed + "/caf\xE9.txt").constData(), F_OK), 0);
    EXPECT_NE(::access((mixed + "/na\xC3\xAFve.txt").constData(), F_OK), 0);

    // Folders of both kinds are entered (the server's reply names them in their own
    // bytes), their files are fetched by a full path, and they are removed.
    const QList<std::tuple<QString, QString, QByteArray>> folders = {
        {QStringLiteral("Réseau"), QStringLiteral("Déc.txt"), "latin inside"},
        {QStringLiteral("Écrit"), QStringLiteral("Übersicht.txt"), "utf-8 inside"}};
    for (const auto& [folder, name, bytes] : folders) {
        SCOPED_TRACE(folder.toStdString());
        ASSERT_EQ(events.run("OnSetCurrentDirectory", [&] { client.SetCurrentDirectory(folder); }), 0)
            << client.LastFtpError().Description.toStdString();
        ASSERT_EQ(events.run("OnGetCurrentDirectory", [&] { client.GetCurrentDirectory(); }), 0);
        EXPECT_EQ(client.CurrentDirectory(), QStringLiteral("/mixed/") + folder);
        EXPECT_EQ(listing(), (QMap<QString, bool>{{name, false}}));
        const QString full = client.CurrentDirectory() + QLatin1Char('/') + name;
        ASSERT_EQ(events.run("OnDownloadFile", [&] { client.DownloadFile(full, local(name), true); }), 0)
            << client.LastFtpError().Description.toStdString();
        EXPECT_EQ(readFile(local(name)), bytes);
        EXPECT_EQ(events.run("OnDeleteFile", [&] { client.DeleteFile(full); }), 0);
        ASSERT_EQ(events.run("OnSetCurrentDirectory", [&] { client.SetCurrentDirectory("/mixed"); }), 0);
        EXPECT_EQ(events.run("OnRemoveDirectory", [&] { client.RemoveDirectory(folder); }), 0)
            << client.LastFtpError().Description.toStdString();
    }
    EXPECT_NE(::access(latinFolder.constData(), F_OK), 0);
    EXPECT_NE(::access(utf8Folder.constData(), F_OK), 0);
    EXPECT_TRUE(listing().isEmpty());

    // A Windows-1252 name nobody has listed in this session: refused in UTF-8, it is
    // sent again in Windows-1252, and the session goes on in those bytes.
    const QByteArray unlisted = mixed + "/D\xE9"
                                        "cembre";
    ASSERT_EQ(::mkdir(unlisted.constData(), 0700), 0);
    ASSERT_TRUE(rawWrite(unlisted + "/a.txt", "unlisted"));
    ASSERT_TRUE(connectClient()); // a new session knows no names
    ASSERT_EQ(events.run("OnSetCurrentDirectory", [&] { client.SetCurrentDirectory("/mixed/Décembre"); }), 0)
        << client.LastFtpError().Description.toStdString();
    ASSERT_EQ(events.run("OnDownloadFile",
                         [&] { client.DownloadFile("/mixed/Décembre/a.txt", local("a.txt"), true); }),
              0)
        << client.LastFtpError().Description.toStdString();
    EXPECT_EQ(readFile(local("a.txt")), "unlisted");
    EXPECT_EQ(events.run("OnDeleteFile", [&] { client.DeleteFile("a.txt"); }), 0);
    EXPECT_EQ(events.run("OnRemoveDirectory", [&] { client.RemoveDirectory("/mixed/Décembre"); }), 0);
    EXPECT_NE(::access(unlisted.constData(), F_OK), 0);
    // A name that is not there in either form still fails.
    EXPECT_EQ(events.run("OnSetCurrentDirectory", [&] { client.SetCurrentDirectory("/mixed/Noël"); }), 1);
    EXPECT_EQ(client.LastFtpError().Number, 16550);
}

// A name listed in Windows-1252 in one folder says nothing of the same name in another:
// there it goes to the server in UTF-8, which this server announced.
TEST_F(FtpClientPeer, ANameListedInOneFolderKeepsItsBytesThereOnly) {
    const QByteArray top = QFile::encodeName(root.path());
    ASSERT_EQ(::mkdir((top + "/a").constData(), 0700), 0);
    ASSERT_EQ(::mkdir((top + "/a/R\xE9seau").constData(), 0700), 0); // Windows-1252
    ASSERT_EQ(::mkdir((top + "/b").constData(), 0700), 0);
    start({QStringLiteral("--raw-names")});
    ASSERT_TRUE(connectClient());
    ASSERT_EQ(events.run("OnSetCurrentDirectory", [&] { client.SetCurrentDirectory("a"); }), 0);
    ASSERT_EQ(events.run("OnEnumFiles", [&] { client.EnumFiles(); }), 0);
    ASSERT_TRUE(client.CurrentDirectoryFiles());
    EXPECT_EQ(client.CurrentDirectoryFiles()->Item(1).Filename, QStringLiteral("Réseau"));

    ASSERT_EQ(events.run("OnSetCurrentDirectory", [&] { client.SetCurrentDirectory("/b"); }), 0);
    EXPECT_EQ(events.run("OnCreateDirectory", [&] { client.CreateDirectory(QStringLiteral("Réseau")); }), 0)
        << client.LastFtpError().Description.toStdString();
    EXPECT_EQ(::access((top + "/b/R\xC3\xA9seau").constData(), F_OK), 0);
    EXPECT_NE(::access((top + "/b/R\xE9seau").constData(), F_OK), 0);
    // By a path from the top, or up and over, each part goes in the bytes of its own folder.
    EXPECT_EQ(events.run("OnCreateDirectory", [&] { client.CreateDirectory(QStringLiteral("/a/Réseau/x")); }),
              0)
        << client.LastFtpError().Description.toStdString();
    EXPECT_EQ(::access((top + "/a/R\xE9seau/x").constData(), F_OK), 0);
    EXPECT_EQ(
        events.run("OnCreateDirectory", [&] { client.CreateDirectory(QStringLiteral("../a/Réseau/y")); }), 0)
        << client.LastFtpError().Description.toStdString();
    EXPECT_EQ(::access((top + "/a/R\xE9seau/y").constData(), F_OK), 0);
    EXPECT_EQ(events.run("OnCreateDirectory", [&] { client.CreateDirectory(QStringLiteral("Réseau/z")); }), 0)
        << client.LastFtpError().Description.toStdString();
    EXPECT_EQ(::access((top + "/b/R\xC3\xA9seau/z").constData(), F_OK), 0);
}

TEST_F(FtpClientPeer, SilentServerTimesOut) {
    start({QStringLiteral("--stall"), QStringLiteral("RETR"), QStringLiteral("--stall"),
           QStringLiteral("CWD")});
    ASSERT_TRUE(writeFile(remote(QStringLiteral("slow.bin")), "data"));
    client.setTimeOut(1);
    ASSERT_TRUE(connectClient());

    QElapsedTimer clock;
    clock.start();
    const QString target = local(QStringLiteral("slow.bin"));
    EXPECT_EQ(
        events.run("OnDownloadFile", [&] { client.DownloadFile(QStringLiteral("slow.bin"), target, true); }),
        2);
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(client.Busy());
    EXPECT_FALSE(client.DataTransferInProgress());
    EXPECT_EQ(client.LastFtpError().Number, 10060);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files).size(), 0);
    // The step that stalled is told, and so is it to a command that finds no session.
    const QString stalled = QStringLiteral("nothing heard for 1 second after RETR");
    EXPECT_EQ(client.LastFtpError().Description, QStringLiteral("Connection timed out. (") + stalled + ')');
    FailureReason.clear();
    EXPECT_EQ(events.run(
                  "OnSetCurrentDirectory", [&] { client.SetCurrentDirectory(QStringLiteral("x")); }, 0),
              1);
    EXPECT_EQ(FailureReason,
              QStringLiteral("The connection is not established.  Socket State: 0 (") + stalled + ')');

    ASSERT_TRUE(connectClient());
    EXPECT_EQ(events.run("OnSetCurrentDirectory", [&] { client.SetCurrentDirectory(QStringLiteral("x")); }),
              2);
    EXPECT_FALSE(client.Busy());
}

TEST_F(FtpClientPeer, CommandsAfterTheSessionEndedFail) {
    start();
    ASSERT_TRUE(connectClient());
    EXPECT_EQ(events.run("OnQuitSession", [&] { client.QuitSession(); }), 0);
    ASSERT_TRUE(waitUntil([&] { return client.FtpSessionState() == 1; }, 30000));
    EXPECT_EQ(events.run(
                  "OnSetCurrentDirectory", [&] { client.SetCurrentDirectory(QStringLiteral("x")); }, 0),
              1);
    EXPECT_EQ(FailureReason, QStringLiteral("The connection is not established.  Socket State: 0"));
    EXPECT_FALSE(client.Busy());
}

TEST_F(FtpClientPeer, ArgumentsWithLineBreaksAreNeverSent) {
    start();
    ASSERT_TRUE(writeFile(remote(QStringLiteral("victim")), "v"));
    ASSERT_TRUE(connectClient());
    for (const QString& bad : {QStringLiteral("x\r\nDELE victim"), QStringLiteral("x\nDELE victim"),
                               QStringLiteral("x") + QChar(0) + QStringLiteral("y")}) {
        EXPECT_EQ(events.run(
                      "OnSetCurrentDirectory", [&] { client.SetCurrentDirectory(bad); }, 0),
                  1);
        EXPECT_FALSE(client.Busy());
    }
    EXPECT_EQ(events.run(
                  "OnDeleteFile", [&] { client.DeleteFile(QStringLiteral("victim\r\nQUIT")); }, 0),
              1);
    EXPECT_EQ(events.run("OnGetCurrentDirectory", [&] { client.GetCurrentDirectory(); }), 0);
    EXPECT_TRUE(QFileInfo::exists(remote(QStringLiteral("victim"))));
    EXPECT_TRUE(events.protocol.filter(QStringLiteral("DELE")).isEmpty());
}

TEST_F(FtpClientPeer, StatusLogShowsNoPasswordAndNoFileContents) {
    LogEnabled = true;
    FtpLogEnabled = true;
    start();
    ASSERT_TRUE(writeFile(local(QStringLiteral("note.txt")), "payload-marker"));
    ASSERT_TRUE(connectClient());
    ASSERT_EQ(events.run("OnUploadFile",
                         [&] {
                             client.UploadFile(local(QStringLiteral("note.txt")), QStringLiteral("note.txt"),
                                               0);
                         }),
              0);
    ASSERT_EQ(events.run("OnDownloadFile",
                         [&] {
                             client.DownloadFile(QStringLiteral("note.txt"), local(QStringLiteral("n2")),
                                                 true);
                         }),
              0);
    const QString log = QString::fromUtf8(readFile(AppPaths::inProgramFolder(QStringLiteral("status.log"))));
    EXPECT_TRUE(log.contains(QStringLiteral("FTP Send: USER tester")));
    EXPECT_TRUE(log.contains(QStringLiteral("FTP Send: PASS\r\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("FTP Recv: 226")));
    EXPECT_FALSE(log.contains(QStringLiteral("secret")));
    EXPECT_FALSE(log.contains(QStringLiteral("payload-marker")));
}
