#pragma once
#include <QObject>
#include <QString>

// The logic of the file extractor "frmExtract": unpacks a ZIP archive into a folder,
// entries keeping their folders. Existing files in the folder are kept.
class frmExtractLogic : public QObject {
    Q_OBJECT
public:
    QString Text1; // the archive
    QString Text2; // the folder to extract into
    QString lblStatus;

    // A file picked in the file dialog ("" when it was cancelled: the boxes stay).
    void Command1_Click(const QString& picked);
    void Command2_Click(); // Extract
    bool busy() const { return busy_; }
    // Asks a running extraction to stop; it ends within a piece of data.
    void cancel() { cancelRequested_ = true; }

    static QString fileFilter() { return QStringLiteral("Zip Files (*.zip)"); }

signals:
    void changed();

private:
    void setStatus(const QString& text);
    bool busy_ = false;
    bool cancelRequested_ = false;
};

// The logic of the file decryptor "frmDecrypt": turns a .bf container back into the file
// it holds, beside it under its name less the last three characters, readable by its
// owner alone (0600); the status line names the file written.
class frmDecryptLogic : public QObject {
    Q_OBJECT
public:
    QString Text1; // the container
    QString Text3; // the password
    QString lblStatus;

    void Command1_Click(const QString& picked);
    void Command2_Click(); // Decrypt
    bool busy() const { return busy_; }
    // Asks a running decryption to stop; it ends within a piece of data.
    void cancel() { cancelRequested_ = true; }

    static QString fileFilter() { return QStringLiteral("Blowfish Files (*.bf)"); }

signals:
    void changed();

private:
    void setStatus(const QString& text);
    bool busy_ = false;
    bool cancelRequested_ = false;
};
