#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

// One entry of a remote folder listing, as the server listed it.
struct clsFtpFile {
    QString Filename;
    QDateTime LastWriteTime; // as the server shows it, no time-zone conversion
    qint64 FileSize = 0;     // 0 for a DOS folder line
    bool IsDirectory = false;
    QString FilePath;    // target of a Unix symbolic link; empty otherwise
    QString Permissions; // Unix permission field; empty for DOS lines
    QString Owner;       // Unix owner field; empty for DOS lines
    QString Group;       // Unix group field when the line has one
    // The name's bytes as the server listed them: sent back as they are in commands that
    // name the entry, whatever encoding the server uses for its names.
    QByteArray RawFilename;
};
