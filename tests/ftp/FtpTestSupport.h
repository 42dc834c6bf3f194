#pragma once
// Shared pieces of the FTP tests: readable QString output, a recorder of what a client
// reports, and the scripted FTP peer.
#include "PeerProcess.h"
#include "TestFiles.h"
#include "core/WaitUntil.h"
#include "ftp/clsFtpClient.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << "bytes(" << b.size() << ") " << b.left(60).toHex().toStdString();
}

// Everything a client reports, in order: "OnConnect 0", "OnStateChange 5", ...
struct ClientEvents {
    QStringList events;
    QList<qint32> states;
    QList<qint64> progress;
    QStringList protocol; // SessionProtocolMessage as "<type> <text>"

    explicit ClientEvents(clsFtpClient& c) {
        const auto completion = [this](const char* name) {
            return [this, name](qint32 status) {
                events << QString::fromLatin1(name) + ' ' + QString::number(status);
            };
        };
        QObject::connect(&c, &clsFtpClient::OnConnect, completion("OnConnect"));
        QObject::connect(&c, &clsFtpClient::OnCreateDirectory, completion("OnCreateDirectory"));
        QObject::connect(&c, &clsFtpClient::OnDeleteFile, completion("OnDeleteFile"));
        QObject::connect(&c, &clsFtpClient::OnGetCurrentDirectory, completion("OnGetCurrentDirectory"));
        QObject::connect(&c, &clsFtpClient::OnSetCurrentDirectory, completion("OnSetCurrentDirectory"));
        QObject::connect(&c, &clsFtpClient::OnRemoveDirectory, completion("OnRemoveDirectory"));
        QObject::connect(&c, &clsFtpClient::OnRenameFile, completion("OnRenameFile"));
        QObject::connect(&c, &clsFtpClient::OnDownloadFile, completion("OnDownloadFile"));
        QObject::connect(&c, &clsFtpClient::OnUploadFile, completion("OnUploadFile"));
        QObject::connect(&c, &clsFtpClient::OnEnumFiles, completion("OnEnumFiles"));
        QObject::connect(&c, &clsFtpClient::OnQuitSession, completion("OnQuitSession"));
        QObject::connect(&c, &clsFtpClient::OnStateChange, [this](qint32 s) {
            states << s;
            events << QStringLiteral("OnStateChange ") + QString::number(s);
        });
        QObject::connect(&c, &clsFtpClient::OnDataTransferProgress, [this](qint64 n) { progress << n; });
        QObject::connect(&c, &clsFtpClient::SessionProtocolMessage, [this](const QString& text, qint32 type) {
            protocol << QString::number(type) + ' ' + text;
        });
    }

    int count(const QString& name) const {
        int n = 0;
        for (const QString& e : events)
            if (e.startsWith(name + ' '))
                ++n;
        return n;
    }
    // The status of the last event of that name, -1 when there is none.
    int last(const QString& name) const {
        for (qsizetype i = events.size() - 1; i >= 0; --i)
            if (events.at(i).startsWith(name + ' '))
                return events.at(i).mid(name.size() + 1).toInt();
        return -1;
    }
    // Starts an operation and waits for its completion event; answers its status (-1 when
    // none came in time).
    int run(const QString& name, const std::function<void()>& start, int timeoutMs = 30000) {
        const int before = count(name);
        start();
        if (!waitUntil([&] { return count(name) > before; }, timeoutMs))
            return -1;
        return last(name);
    }
};

// The scripted peer (tests/peers/ftp_scripted_peer.py) playing one script.
class ScriptedPeer {
public:
    explicit ScriptedPeer(const QJsonArray& script) {
        const QString path = dir_.path() + QStringLiteral("/script.json");
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QJsonDocument(script).toJson());
        f.close();
        peer_ = std::make_unique<PeerProcess>(QStringLiteral("ftp_scripted_peer.py"), QStringList{path});
    }
    bool started() const { return peer_->started(); }
    quint16 port() const { return peer_->port(); }
    QString errorText() const { return peer_->errorText(); }
    // All lines the peer printed so far.
    QStringList lines() {
        out_ += peer_->output();
        return out_.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool waitForLine(const QString& prefix, int timeoutMs = 10000) {
        return waitUntil(
            [&] {
                for (const QString& l : lines())
                    if (l.startsWith(prefix))
                        return true;
                return false;
            },
            timeoutMs);
    }
    QStringList received() { return lines().filter(QRegularExpression(QStringLiteral("^RECV "))); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<PeerProcess> peer_;
    QString out_;
};

inline QJsonObject step(const char* key, const QJsonValue& value) {
    return QJsonObject{{QString::fromLatin1(key), value}};
}

// The log-in every scripted session starts with; the server knows no FEAT and the start
// directory is "/".
inline QJsonArray loginSteps() {
    return QJsonArray{step("send", "220 Scripted\r\n"),
                      step("expect", "USER "),
                      step("send", "331 Password\r\n"),
                      step("expect", "PASS "),
                      step("send", "230 In\r\n"),
                      step("expect", "FEAT"),
                      step("send", "500 Unknown command\r\n"),
                      step("expect", "PWD"),
                      step("send", "257 \"/\" is cwd\r\n")};
}

inline QJsonArray operator+(QJsonArray a, const QJsonArray& b) {
    for (const QJsonValue& v : b)
        a.append(v);
    return a;
}

// A client set up for a peer on 127.0.0.1.
inline void setUp(clsFtpClient& c, quint16 port, const QString& user = QStringLiteral("tester"),
                  const QString& password = QStringLiteral("secret"), bool passive = true) {
    c.setFtpServer(QStringLiteral("127.0.0.1"));
    c.setRemotePort(port);
    c.setUsername(user);
    c.setPassword(password);
    c.setPassiveMode(passive);
}

using TestFiles::readFile;
using TestFiles::writeFile;
