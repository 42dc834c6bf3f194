// The language download against a real local HTTP server, and a scripted one for the
// misbehaviours a static server cannot show.
#include "core/LanguageDownload.h"
#include "PeerProcess.h"
#include "ScriptedMessageBoxes.h"
#include "core/Globals.h"
#include "core/modLanguageChooser.h"
#include "core/modLanguageFile.h"
#include "core/modSettings.h"

#include "LanguageTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace LanguageTest;

// Answers every request with the same raw bytes, then closes (or stays silent).
class ScriptedHttpServer {
public:
    // Port 0 lets the system choose a free port, which base() then reports.
    explicit ScriptedHttpServer(QByteArray answer) : answer_(std::move(answer)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // The request can arrive in pieces, so bytes are collected until the blank
                    // line that ends the headers. An empty answer means the server never replies,
                    // which the timeout test depends on.
                    request_ += s->readAll();
                    if (!request_.contains("\r\n\r\n") || answer_.isEmpty())
                        return; // a silent server never answers
                    s->write(answer_);
                    s->flush();
                    // Closing right after the answer is written marks the end of the body. That
                    // lets a Content-Length larger than the bytes sent show up as an early close.
                    s->disconnectFromHost();
                });
            }
        });
    }
    // This base ends in "/", whereas serve() stores one without the slash.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()); }
    const QByteArray& request() const { return request_; }

private:
    QTcpServer server_;
    QByteArray answer_;
    QByteArray request_;
};

// SetUp plants "old file" at the language path, so every failing download can check that the file
// is left byte for byte.
class LanguageDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppProductName = "Brevant Backup";
        AppCompanyName = "Brevant Software";
        AppTitle = "Brevant Backup 1.0";
        ProductNumber = "23";
        writeFile(modLanguages::LanguageFilePath(), "old file");
    }
    void setBase(const QString& base) {
        modSettings::SaveMachineSetting(AppProductName, "Settings", LanguageDownload::SettingName(), base);
    }
    // Starts the static server over a fresh root; `served` is the file at the download path.
    void serve(const std::optional<QByteArray>& served) {
        // A fresh root for each call, so a case in a loop never sees the file served by the case
        // before it. With nullopt, nothing exists at the download path.
        root_ = std::make_unique<QTemporaryDir>();
        if (served)
            writeFile(root_->path() + "/Languages/23/Localization.txt", *served);
        // Replacing the pointer destroys the previous server before the next one starts.
        peer_ = std::make_unique<HttpPeer>(root_->path());
        ASSERT_TRUE(peer_->started()) << peer_->errorText().toStdString();
        setBase(QStringLiteral("http://127.0.0.1:%1").arg(peer_->port())); // no final "/"
    }
    QByteArray languageFile() const { return readAll(modLanguages::LanguageFilePath()); }

    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<HttpPeer> peer_;
};

} // namespace

TEST_F(LanguageDownloadTest, GoodBodyReplacesTheFileFromItsFirstTag) {
    // The body starts with a byte-order mark and two blank lines, and the fixture carries its own
    // mark. The saved file is expected to start at the first tag, so both leading runs are gone,
    // and to end with an added CR LF.
    serve("\xEF\xBB\xBF\r\n\r\n" + fixture());
    ScriptedMessageBoxes boxes;
    const auto outcome = modLanguageChooser::CheckForUpdates();
    ASSERT_TRUE(outcome.replaced) << outcome.reason.toStdString();
    QByteArray expected = fixture();
    expected.remove(0, 3); // the fixture's own byte-order mark
    EXPECT_EQ(languageFile(), expected + "\r\n");
    // The group names are read back from the replaced file.
    EXPECT_EQ(modLanguageChooser::LanguageNames(),
              QStringList({"English", "Deutsch", "DEUTSCH", QString::fromUtf8("Русский"), "Unix"}));
    modLanguageChooser::ReportDownload(outcome);
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text, ""); // no message table loaded in this test
    // A successful report shows an OK button only.
    EXPECT_EQ(boxes.asked[0].buttons(), MsgBox::vbOKOnly);
    EXPECT_EQ(boxes.asked[0].title, "Brevant Backup 1.0");
}

// For each bad answer the outcome must not replace the file, and its reason must name both the
// fault and the download path.
TEST_F(LanguageDownloadTest, BadAnswersKeepTheOldFileAndSayWhy) {
    QByteArray truncated = fixture();
    // "<LANGUAGE_NAME>" is 15 bytes, so cutting 10 bytes past its start ends the body inside the
    // tag itself.
    truncated.truncate(truncated.indexOf("<LANGUAGE_NAME>Русский") + 10);
    QByteArray noOuterEnd = fixture();
    // Every group is whole but the outer closing element is gone, and that alone is expected to
    // count as incomplete.
    noOuterEnd.truncate(noOuterEnd.lastIndexOf("</XML_DIZ_INFO>"));
    struct Case {
        const char* what;
        std::optional<QByteArray> served;
        const char* reason;
    } cases[] = {
        {"missing file", std::nullopt, "status 404"},
        {"cut inside a group", truncated, "incomplete"},
        {"cut after the last group", noOuterEnd, "incomplete"},
        {"an error page", QByteArray("<html><body>Moved</body></html>"), "no translations"},
        {"oversized", fixture() + QByteArray(5 * 1024 * 1024, ' '), "larger than 4194304 bytes"},
    };
    for (const Case& c : cases) {
        serve(c.served);
        const auto outcome = LanguageDownload::DownloadLanguageFile();
        EXPECT_FALSE(outcome.replaced) << c.what;
        EXPECT_TRUE(outcome.reason.contains(c.reason)) << c.what << ": " << outcome.reason.toStdString();
        EXPECT_TRUE(outcome.reason.contains("/Languages/23/Localization.txt")) << c.what;
        EXPECT_EQ(languageFile(), "old file") << c.what;
    }

    ScriptedMessageBoxes boxes;
    // A failed report shows the reason verbatim, with the exclamation icon.
    modLanguageChooser::ReportDownload({false, "why"});
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text, "why");
    EXPECT_EQ(boxes.asked[0].icon(), MsgBox::vbExclamation);
}

TEST_F(LanguageDownloadTest, ShortBodyIsReturnedExactly) {
    // The two bytes after "<a>" form one UTF-8 letter, and HttpGetText is expected to decode them
    // into é.
    serve(QByteArray("<a>\xC3\xA9</a>"));
    const QString text = modSettings::HttpGetText(LanguageDownload::DownloadAddress().toString());
    EXPECT_EQ(text, QString::fromUtf8("<a>é</a>"));
}

TEST_F(LanguageDownloadTest, BodyShorterThanAnnouncedIsRefused) {
    // The body is a whole language file, but the connection ends before the announced size.
    const QByteArray body = fixture();
    // The header announces 100 more bytes than are sent before the close, so the download counts
    // as incomplete even though what arrived is a whole language file.
    ScriptedHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size() + 100) +
                              "\r\nConnection: close\r\n\r\n" + body);
    setBase(server.base());
    const auto outcome = LanguageDownload::DownloadLanguageFile();
    EXPECT_FALSE(outcome.replaced);
    EXPECT_TRUE(outcome.reason.contains("incomplete")) << outcome.reason.toStdString();
    EXPECT_EQ(languageFile(), "old file");
    // The recorded request shows the GET path, the User-Agent value and a no-cache header.
    EXPECT_TRUE(server.request().startsWith("GET /Languages/23/Localization.txt HTTP/1.1\r\n"));
    EXPECT_TRUE(server.request().contains("User-Agent: Mozilla\r\n"));
    EXPECT_TRUE(server.request().contains("no-cache"));
}

TEST_F(LanguageDownloadTest, SilentServerTimesOut) {
    ScriptedHttpServer server{QByteArray()};
    setBase(server.base());
    LanguageDownload::Limits limits;
    // A short limit, so the silent server produces the "in time" failure quickly.
    limits.timeoutMs = 300;
    const auto outcome = LanguageDownload::DownloadLanguageFile(limits);
    EXPECT_FALSE(outcome.replaced);
    EXPECT_TRUE(outcome.reason.contains("in time")) << outcome.reason.toStdString();
    EXPECT_EQ(languageFile(), "old file");
}

TEST_F(LanguageDownloadTest, AddressComesFromTheProductUnlessTheSettingSaysOtherwise) {
    // With no setting stored, the host comes from AppComments over plain http. A stored base then
    // replaces the whole prefix.
    AppComments = "www.brevant.example.com";
    EXPECT_EQ(LanguageDownload::DownloadAddress().toString(),
              "http://www.brevant.example.com/Languages/23/Localization.txt");
    setBase("https://mirror.example.org/brevant/");
    EXPECT_EQ(LanguageDownload::DownloadAddress().toString(),
              "https://mirror.example.org/brevant/Languages/23/Localization.txt");
    // A file: base is refused before any download with "not a web address".
    setBase("file:///etc/");
    const auto outcome = LanguageDownload::DownloadLanguageFile();
    EXPECT_FALSE(outcome.replaced);
    EXPECT_TRUE(outcome.reason.contains("not a web address")) << outcome.reason.toStdString();
}
