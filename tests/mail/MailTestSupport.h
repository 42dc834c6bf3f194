#pragma once
// Helpers the mail tests share: files of known bytes and the independent decoder.
#include "PeerProcess.h"
#include "TestFiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace MailTest {

// Bytes 0, 1, 2, ... (mod 256) mixed so no two files of the suite look alike.
inline QByteArray patternBytes(qint64 size, int seed = 7) {
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = 2463534242u + seed;
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = static_cast<char>(x & 0xFF);
    }
    return b;
}

using TestFiles::readFile;
using TestFiles::writeFile;

struct Decoded {
    QString name;
    QString contentType;
    QByteArray bytes;
};

// Runs tests/peers/smtp_decode.py (Python's own MIME and uu decoding) over a message.
inline QList<Decoded> decodeAttachments(const QString& mode, const QString& messagePath,
                                        const QString& outDir) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {PeerProcess::peersDir() + QStringLiteral("/smtp_decode.py"), mode, messagePath, outDir});
    p.waitForFinished(30000);
    const QByteArray errors = p.readAllStandardError();
    if (!errors.isEmpty())
        qWarning("smtp_decode.py: %s", errors.constData());
    QList<Decoded> result;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QString n = line.section(' ', 0, 0);
        Decoded d;
        d.contentType = line.section(' ', -1);
        d.name = line.section(' ', 1, -2);
        d.bytes = readFile(outDir + "/" + n + ".bin");
        result << d;
    }
    return result;
}

// A MIME message as today's mail readers take it (Python's email parser with its default
// policy): the report lines ("SUBJECT ...", "FROM ...", "TEXT <charset> <line>",
// "DEFECTS <n>", "RAW8BIT <n>", "EIGHTBIT <n>", "DATE <epoch> <offset>", "MESSAGEID ..."),
// the leaf parts ("<content-type> <charset or -> <filename or ->"), the text part's decoded
// text (lines ended by LF) and the attachments, from MIME parts and from UUEncode blocks.
struct StrictReading {
    QMap<QString, QString> report;
    QStringList parts;
    QString body;
    QList<Decoded> attachments;
};
inline StrictReading readStrictly(const QString& messagePath, const QString& outDir) {
    StrictReading r;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {PeerProcess::peersDir() + QStringLiteral("/smtp_decode.py"),
                                                 QStringLiteral("strict"), messagePath, outDir});
    p.waitForFinished(30000);
    const QByteArray errors = p.readAllStandardError();
    if (!errors.isEmpty())
        qWarning("smtp_decode.py: %s", errors.constData());
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("PART "))) {
            r.parts << line.mid(5);
            continue;
        }
        if (line.at(0).isUpper()) {
            r.report.insert(line.section(' ', 0, 0), line.section(' ', 1));
            continue;
        }
        Decoded d;
        d.contentType = line.section(' ', -1);
        d.name = line.section(' ', 1, -2);
        d.bytes = readFile(outDir + "/" + line.section(' ', 0, 0) + ".bin");
        r.attachments << d;
    }
    r.body = QString::fromUtf8(readFile(outDir + QStringLiteral("/body.txt")));
    return r;
}

// Checks what every message must carry for a strict reader (no defects, no raw 8-bit
// bytes, the Date of `now`, a Message-ID of the sender's domain example.org) and answers
// the Message-ID.
inline QString expectCleanHeaders(const StrictReading& read, const QDateTime& now) {
    EXPECT_EQ(read.report.value("DEFECTS"), "0");
    EXPECT_EQ(read.report.value("EIGHTBIT"), "0");
    EXPECT_EQ(read.report.value("DATE"),
              QStringLiteral("%1 %2").arg(now.toSecsSinceEpoch()).arg(now.offsetFromUtc()));
    const QString id = read.report.value("MESSAGEID");
    EXPECT_TRUE(QRegularExpression("^<[0-9]{17}\\.[A-Za-z0-8]{20}@example\\.org>$").match(id).hasMatch())
        << id.toStdString();
    return id;
}

// A test CA and a server certificate made with the openssl command: certDir gets ca.crt,
// server.crt and server.key. altNames: the server's subjectAltName entries.
inline bool makeCertificates(const QString& certDir, const QString& altNames = "IP:127.0.0.1,DNS:localhost") {
    QDir().mkpath(certDir);
    const auto run = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(certDir);
        p.start("openssl", args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    if (!writeFile(certDir + "/ext.cnf", ("subjectAltName=" + altNames +
                                          "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
                                             .toUtf8()))
        return false;
    return run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt",
                "-days", "2", "-subj", "/CN=Brevant Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
           run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
                "-subj", "/CN=mail test server"}) &&
           run({"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", "server.crt", "-days", "2", "-extfile", "ext.cnf"});
}

} // namespace MailTest
