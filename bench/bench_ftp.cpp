// FTP transfers of clsFtpClient against curl on the test FTP server (pyftpdlib on
// 127.0.0.1), in passive and active mode, both directions, and the backup run's FTP
// delivery of one archive against `curl -T`. Every transfer is a whole process of its own
// (this program started again in a client role, or curl), timed for wall and processor
// time; the table shows medians. The bytes are checked after every transfer. Generates
// its own data in a fresh folder of its own and removes the folder at the end.
//
//   bench_ftp [--dir PARENT] [--mib N] [--rounds N] [--no-run]
//
// The defaults (64 MiB, 5 rounds) finish in about a minute; the full measure is --mib 256.
#include "BenchSupport.h"

#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/MainWindowPort.h"
#include "core/WaitUntil.h"
#include "engine/run/frmProcessingLogic.h"
#include "engine/schedule/RunScheduler.h"
#include "engine/schedule/SchedulerPort.h"
#include "ftp/clsFtpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace bench;

namespace {

// The one login the test server is started with and every transfer uses, for our client roles and
// for curl alike, so the server and each client always agree on it.
const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-secret");

// Printed after an argument error; the client-role options (--role, --port, --mode, --local,
// --remote) are accepted by main but not listed, since this program passes them to itself when it
// starts a client role.
const char* kUsage = "usage: bench_ftp [--dir PARENT] [--mib N] [--rounds N] [--no-run]\n";

// --- the client roles (run in a process of their own) ----------------------------------

bool waitIdle(clsFtpClient& c) {
    // Busy is tested again after every wait, so a client that turns busy again right after a wait
    // keeps being waited for; the first wait that gives false ends the loop with false.
    while (c.Busy())
        if (!waitUntil([&c] { return !c.Busy(); }, 600000))
            return false;
    return true;
}

// One transfer with clsFtpClient: log in, upload or download, quit. Exit code 0 when the
// transfer completed.
int clientRole(const QString& role, quint16 port, bool passive, const QString& local, const QString& remote) {
    clsFtpClient c;
    c.setFtpServer(QStringLiteral("127.0.0.1"));
    c.setRemotePort(port);
    c.setUsername(kUser);
    c.setPassword(kPassword);
    c.setPassiveMode(passive);
    // Starts at -1 so a step whose signal never fires counts as failed; each handler below stores
    // the result code of its step, which is compared with ftpSucceeded after each wait.
    qint32 status = -1;
    QObject::connect(&c, &clsFtpClient::OnConnect, [&status](qint32 s) { status = s; });
    QObject::connect(&c, &clsFtpClient::OnUploadFile, [&status](qint32 s) { status = s; });
    QObject::connect(&c, &clsFtpClient::OnDownloadFile, [&status](qint32 s) { status = s; });
    // Exit code 3 marks a failed connect and 4 a failed transfer; the measuring side only looks at
    // nonzero, which marks the round as failed.
    c.Connect();
    if (!waitIdle(c) || status != clsFtpClient::ftpSucceeded)
        return 3;
    // Reset so the connect's success is not taken for the transfer's.
    status = -1;
    // Any role other than "upload" is run as a download.
    if (role == QLatin1String("upload"))
        c.UploadFile(local, remote, 0);
    else
        c.DownloadFile(remote, local, true);
    if (!waitIdle(c) || status != clsFtpClient::ftpSucceeded) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(role), qPrintable(c.LastFtpError().Description));
        return 4;
    }
    // The quit's outcome is not checked: the transfer has already succeeded, and the exit code
    // stays 0.
    c.QuitSession();
    waitIdle(c);
    return 0;
}

// The main window as the progress window needs it to exist; the delivery steps never ask.
class QuietMainWindow : public MainWindowPort, public SchedulerPort {
public:
    // Each member answers with an empty value, -1, zero or no action, except toolButtonEnabled and
    // mainWindowVisible, which give true, and mainWindow, which gives this same object.
    int setListRowCount() const override { return 0; }
    int selectedSetRow() const override { return -1; }
    QString setListRowText(int) const override { return {}; }
    void selectSetRow(int) override {}
    void SelectBackupSetByName(const QString&) override {}
    int findSetRow(const QString&) const override { return -1; }
    void setSetListCell(int, int, const QString&) override {}
    void setSetListRowRed(int, bool) override {}
    void setSetListCellRed(int, int, bool) override {}
    void clearFilePane() override {}
    void resetFilePaneFilterAndImages() override {}
    void StickIconOntoListView(QString&) override {}
    void refreshFilePane() override {}
    void showFilePane() override {}
    void SaveFileListCache() override {}
    void setToolButtonEnabled(const QString&, bool) override {}
    bool toolButtonEnabled(const QString&) const override { return true; }
    void SyncButtons() override {}
    QString CalculateDate(QString&) override { return {}; }
    void SyncVersions(QStringList&, int&, int&, QString&) override {}

    // The scheduler's main window is this stub itself, so every call it makes through either port
    // lands here.
    MainWindowPort& mainWindow() override { return *this; }
    QString setListCell(int, int) const override { return {}; }
    void LoadBackupSets(int) override {}
    int CurrentSetRow() const override { return -1; }
    bool mainWindowVisible() const override { return true; }
    bool mainWindowMinimized() const override { return false; }
    void restoreMainWindowLastState() override {}
    void minimizeAndHideMainWindow() override {}
    bool restoreRunning() const override { return false; }
};

// The backup run's delivery of one archive to an FTP destination: the progress window's
// connect, upload and disconnect steps on the run's client, set up as the run sets it up.
int deliveryRole(quint16 port, bool passive, const QString& archive) {
    QuietMainWindow main;
    SchedulerTimings schedulerTimings;
    RunScheduler scheduler(main, schedulerTimings);
    // The scheduler's timer is stopped so that no scheduled work starts while the delivery is
    // measured.
    scheduler.tmrScheduler.stop();
    frmProcessingLogic window(scheduler, ProcessingTimings{});
    // LoadedSet is global state the progress window reads; it is reset to a fresh set whose single
    // destination, at index 1, carries the FTP settings from the command line.
    LoadedSet = BackupSet{};
    LoadedSet.DestCount = 1;
    LoadedSet.CurrentDestination = 1;
    DestinationSlot& d = LoadedSet.Destinations[1];
    d.Type = 2;
    d.FTPHost = QStringLiteral("127.0.0.1");
    d.FTPPort = QString::number(port);
    d.FTPUser = kUser;
    d.FTPPass = kPassword;
    d.FTPPassive = passive;
    // After the client is made, its server, port, login and timeout are set from the destination
    // slot, as the run sets them.
    window.createFtpClient();
    clsFtpClient* client = window.m_ftpClient.data();
    client->setFtpServer(d.FTPHost);
    client->setRemotePort(port);
    client->setUsername(d.FTPUser);
    client->setPassword(d.FTPPass);
    client->setTimeOut(60);
    // The archive's size is given before the upload, and DestinationSucceeded starts true so that
    // only a failing step below can clear it.
    window.lngFileSize = QFileInfo(archive).size();
    window.DestinationSucceeded = true;
    // The three steps run one after another with no waits in between; success needs
    // DestinationSucceeded still true and ftpUploadCompleted set.
    window.ConnectFTP();
    window.UploadFile(archive, QString());
    window.DisconnectFTP();
    const bool ok = window.DestinationSucceeded && window.ftpUploadCompleted;
    // The client is released before the outcome is reported; FailureReason is global state read
    // after it.
    window.releaseFtpClient();
    if (!ok)
        std::fprintf(stderr, "delivery failed: %s\n", qPrintable(FailureReason));
    return ok ? 0 : 4;
}

// --- the measuring side ----------------------------------------------------------------

// The test FTP server with one user whose home is root; stopped when the object goes.
class Server {
public:
    explicit Server(const QString& root) {
        // stderr goes to the null device; only stdout is read, for the port.
        process_.setStandardErrorFile(QProcess::nullDevice()); // its log of every command
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(BREVANT_PEERS_DIR "/ftp_peer.py"), root, kUser, kPassword});
        // If the process does not start, port_ stays 0, which main takes as a server that did not
        // start.
        if (!process_.waitForStarted(10000))
            return;
        // Only the first whole line on stdout counts: if it reads "PORT 2121", port_ becomes 2121;
        // any other first line ends the loop with port_ 0, as does a wait with nothing to read.
        while (process_.waitForReadyRead(20000)) {
            if (!process_.canReadLine())
                continue;
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("PORT "))
                port_ = quint16(line.mid(5).toUInt());
            break;
        }
    }
    ~Server() {
        // Killed, then waited for, so the process has ended when the object is gone.
        process_.kill();
        process_.waitForFinished(5000);
    }
    quint16 port() const { return port_; }

private:
    QProcess process_;
    quint16 port_ = 0;
};

bool sameFile(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    // A file that cannot be opened, or a size difference, gives false before any bytes are read.
    if (!fa.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ||
        !fb.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || fa.size() != fb.size())
        return false;
    std::vector<char> pa(1 << 20), pb(1 << 20); // one pair of buffers for the whole check
    // Reads 1 MiB from each file per pass: a different count or a read error gives false, both at
    // end (0) gives true, otherwise the chunks must match byte for byte.
    for (;;) {
        const qint64 na = fa.read(pa.data(), qint64(pa.size()));
        const qint64 nb = fb.read(pb.data(), qint64(pb.size()));
        if (na != nb || na < 0)
            return false;
        if (na == 0)
            return true;
        if (std::memcmp(pa.data(), pb.data(), size_t(na)) != 0)
            return false;
    }
}

// Puts what a transfer wrote on the disk (not timed).
void settle(const QString& path) {
    QFile f(path);
    // A file that cannot be opened is skipped; otherwise fsync flushes its data before the next
    // timing starts.
    if (f.open(QIODevice::ReadOnly))
        ::fsync(f.handle());
}

void inTurn(bool oursFirst, const std::function<void()>& ours, const std::function<void()>& tool) {
    if (oursFirst) {
        ours();
        tool();
    } else {
        tool();
        ours();
    }
}

// Taken by value so sorting leaves the caller's samples alone; {3,1,2,4} sorts to 1 2 3 4 and
// gives (2+3)/2 = 2.5, three values give the middle one, none give 0.
double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One entry per transfer process: times appended, peak memory as the largest seen, and failed
// stays set once any process exits nonzero.
struct Samples {
    std::vector<double> wall, cpu;
    long peakKiB = 0;
    bool failed = false;
    void add(const Timed& t) {
        wall.push_back(t.seconds);
        cpu.push_back(t.cpuSeconds);
        peakKiB = std::max(peakKiB, t.maxRssKiB);
        failed = failed || t.exitCode != 0;
    }
};

// Any failed round makes the whole cell FAILED; otherwise the median, and a wall cell adds the
// rate, e.g. 64 MiB in a median of 0.5 s shows "(128 MiB/s)".
QString cell(const Samples& s, bool cpu, double mib) {
    if (s.failed)
        return QStringLiteral("FAILED");
    const double v = median(cpu ? s.cpu : s.wall);
    QString text = human(v, "s");
    if (!cpu && v > 0)
        text += QStringLiteral(" (") + QString::number(mib / v, 'f', 0) + QStringLiteral(" MiB/s)");
    return text;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Args args(app.arguments(),
                    {"--dir", "--mib", "--rounds", "--role", "--port", "--mode", "--local", "--remote"},
                    {"--no-run"});
    if (!args.ok()) {
        std::fprintf(stderr, "%s\n%s", qPrintable(args.error()), kUsage);
        return 2;
    }
    // The client roles: one transfer in this process.
    const QString role = args.text("--role");
    // A --role means the measuring side below started this process for one transfer: it returns
    // that transfer's exit code at once and makes no work folder or server.
    if (!role.isEmpty()) {
        const quint16 port = quint16(args.number("--port", 0));
        // Any --mode but "active", including none, is passive.
        const bool passive = args.text("--mode") != QLatin1String("active");
        // The delivery role ignores --remote.
        if (role == QLatin1String("delivery"))
            return deliveryRole(port, passive, args.text("--local"));
        return clientRole(role, port, passive, args.text("--local"), args.text("--remote"));
    }

    // At least 1 MiB; rounds kept between 1 and 50.
    const qint64 mib = std::max<qint64>(1, args.number("--mib", 64));
    const int rounds = int(std::clamp<qint64>(args.number("--rounds", 5), 1, 50));
    const WorkFolder work(QStringLiteral("ftp"), args.text("--dir"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    const QString root = work.filePath(QStringLiteral("server"));
    QDir().mkpath(root);
    Table table;
    const QString src = work.filePath(QStringLiteral("data"));
    table.line(QStringLiteral("Generating %1 MiB in %2 ...").arg(mib).arg(work.path()));
    DataGenerator gen;
    // mib << 20 is the size in bytes, e.g. 64 gives 67108864.
    if (!gen.writeFile(src, mib << 20, false)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(src));
        return 1;
    }
    const Server server(root);
    if (server.port() == 0) {
        std::fprintf(stderr, "the test FTP server did not start (python3-pyftpdlib)\n");
        return 1;
    }
    const QString port = QString::number(server.port());
    // This program's own path, started again for each of our transfers in a client role.
    const QString self = QCoreApplication::applicationFilePath();
    const QString url = QStringLiteral("ftp://127.0.0.1:") + port + QLatin1Char('/');
    const QString userArg = kUser + QLatin1Char(':') + kPassword;
    // Downloads fetch this copy in the server root under the name "source".
    QFile::copy(src, root + QStringLiteral("/source")); // what the downloads fetch
    table.line(QStringLiteral("%1 MiB each way, %2 round(s), medians; processors usable: %3")
                   .arg(mib)
                   .arg(rounds)
                   .arg(usableCpus()));
    table.header();

    bool bytesOk = true;
    for (const bool passive : {true, false}) {
        const QString mode = passive ? QStringLiteral("passive") : QStringLiteral("active");
        QStringList curlMode{QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("-u"), userArg};
        curlMode << (passive ? QStringList{QStringLiteral("--ftp-pasv")}
                             : QStringList{QStringLiteral("-P"), QStringLiteral("127.0.0.1")});
        Samples oursUp, curlUp, oursDown, curlDown;
        for (int round = 0; round < rounds; ++round) {
            // Who goes first changes from round to round, and what a transfer wrote is on
            // the disk before the next one starts: neither pays for the other's writes.
            const bool oursFirst = round % 2 == 1;
            const QString upOurs = root + QStringLiteral("/up-ours"),
                          upCurl = root + QStringLiteral("/up-curl");
            // Upload targets are removed each round so every upload writes a new file.
            QFile::remove(upOurs);
            QFile::remove(upCurl);
            const auto curlUpload = [&] {
                curlUp.add(runProcess(curlMode + QStringList{QStringLiteral("-T"), src, url + "up-curl"}));
                settle(upCurl);
            };
            const auto oursUpload = [&] {
                oursUp.add(runProcess({self, "--role", "upload", "--port", port, "--mode", mode, "--local",
                                       src, "--remote", "up-ours"}));
                settle(upOurs);
            };
            inTurn(oursFirst, oursUpload, curlUpload);
            // bytesOk, once false, stays false; both uploads are checked against the generated
            // data.
            bytesOk = bytesOk && sameFile(src, upOurs) && sameFile(src, upCurl);

            // Downloads land in the work folder, outside the server root.
            const QString downOurs = work.filePath(QStringLiteral("down-ours"));
            const QString downCurl = work.filePath(QStringLiteral("down-curl"));
            QFile::remove(downOurs);
            QFile::remove(downCurl);
            const auto curlDownload = [&] {
                curlDown.add(
                    runProcess(curlMode + QStringList{QStringLiteral("-o"), downCurl, url + "source"}));
                settle(downCurl);
            };
            const auto oursDownload = [&] {
                oursDown.add(runProcess({self, "--role", "download", "--port", port, "--mode", mode,
                                         "--local", downOurs, "--remote", "source"}));
                settle(downOurs);
            };
            inTurn(oursFirst, oursDownload, curlDownload);
            bytesOk = bytesOk && sameFile(src, downOurs) && sameFile(src, downCurl);
        }
        const double size = double(mib);
        // Two rows per direction: wall time against a target of 1.20 and processor time against
        // 2.00, each ratio from the medians.
        const auto rows = [&](const QString& what, const Samples& ours, const Samples& curl) {
            table.row(what + QStringLiteral(", wall"), cell(ours, false, size),
                      QStringLiteral("curl: ") + cell(curl, false, size),
                      ratio(median(ours.wall), median(curl.wall)), QStringLiteral("<= 1.20"));
            table.row(what + QStringLiteral(", processor"), cell(ours, true, size),
                      QStringLiteral("curl: ") + cell(curl, true, size),
                      ratio(median(ours.cpu), median(curl.cpu)), QStringLiteral("<= 2.00"));
        };
        rows(QStringLiteral("upload, ") + mode, oursUp, curlUp);
        rows(QStringLiteral("download, ") + mode, oursDown, curlDown);
        // The larger peak of the two directions, for ours and for curl.
        table.row(QStringLiteral("peak memory, ") + mode,
                  human(double(std::max(oursUp.peakKiB, oursDown.peakKiB)) / 1024.0, "MiB"),
                  QStringLiteral("curl: ") +
                      human(double(std::max(curlUp.peakKiB, curlDown.peakKiB)) / 1024.0, "MiB"),
                  QString(), QStringLiteral("< 64 MiB"));
    }

    if (!args.flag("--no-run")) {
        // The run's delivery of an archive, passive, against curl -T of the same file.
        const QString archive = work.filePath(QStringLiteral("Set.zip"));
        // From here the generated data is named Set.zip; the check below expects the delivery to
        // arrive as Set.zip in the server root.
        QFile::rename(src, archive);
        Samples run, curl;
        const QStringList curlUpload{QStringLiteral("curl"),
                                     QStringLiteral("-s"),
                                     QStringLiteral("-u"),
                                     userArg,
                                     QStringLiteral("--ftp-pasv"),
                                     QStringLiteral("-T"),
                                     archive,
                                     url + QStringLiteral("curl.zip")};
        for (int round = 0; round < rounds; ++round) {
            // Both remote copies are removed each round so each upload writes a new file.
            QFile::remove(root + QStringLiteral("/Set.zip"));
            QFile::remove(root + QStringLiteral("/curl.zip"));
            inTurn(
                round % 2 == 1,
                [&] {
                    run.add(runProcess({self, "--role", "delivery", "--port", port, "--mode", "passive",
                                        "--local", archive}));
                    settle(root + QStringLiteral("/Set.zip"));
                },
                [&] {
                    curl.add(runProcess(curlUpload));
                    settle(root + QStringLiteral("/curl.zip"));
                });
            // Only the delivery's copy is compared with the archive here.
            bytesOk = bytesOk && sameFile(archive, root + QStringLiteral("/Set.zip"));
        }
        table.row(QStringLiteral("run's FTP delivery, wall"), cell(run, false, double(mib)),
                  QStringLiteral("curl -T: ") + cell(curl, false, double(mib)),
                  ratio(median(run.wall), median(curl.wall)), QStringLiteral("<= 1.30"));
    }
    // The exit code follows the byte checks alone; ratios above their targets do not change it.
    table.row(QStringLiteral("bytes as the original"), bytesOk ? QStringLiteral("yes") : QStringLiteral("NO"),
              QStringLiteral("-"), QString(), QStringLiteral("yes"));
    table.line(QStringLiteral("ratio = our time / curl's time on the same server and file (below 1.00: ours "
                              "is faster); each transfer is a whole process"));
    return bytesOk ? 0 : 1;
}
