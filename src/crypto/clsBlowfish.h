#pragma once
#include "crypto/BlowfishContext.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// A keyed Blowfish object over the .bf container, with its own context and a Progress
// event. It reads and writes the same containers as modHEX (keyed form only). An empty
// Key argument leaves the object's current key in force; a new object starts with the
// cipher's initial values and no key. Failures are raised as VbError.
class clsBlowfish : public QObject {
    Q_OBJECT

public:
    explicit clsBlowfish(QObject* parent = nullptr);

    void EncryptByte(QByteArray& ByteArray, const QString& Key = {});
    QString EncryptString(const QString& Text, const QString& Key = {});
    QString DecryptString(const QString& Text, const QString& Key = {});
    void EncryptFile(const QString& SourceFile, const QString& DestFile, const QString& Key = {});
    void DecryptFile(const QString& SourceFile, const QString& DestFile, const QString& Key = {});
    void DecryptByte(QByteArray& ByteArray, const QString& Key = {});

    // The write-only Key property. Setting the current key again changes nothing; any
    // other text keys the context afresh from the initial values, and an empty text
    // leaves the initial values without a key schedule.
    void setKey(const QString& Key);

signals:
    // 0 after the first block, then at most once per percent in rising order, and 100 at
    // the end. The handler may change Percent; leaving it at 100 ends the reports.
    void Progress(int& Percent);

private:
    qint64 percentCheckpoint(qint64 processed, qint64 total);
    void finishProgress();

    BlowfishContext context_;
    QString key_;
    int lastPercent_ = -1;
};
