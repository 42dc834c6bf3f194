#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class clsFtpClient;

// The FTP folder browser without its widgets: it logs in with the FTP destination
// dialog's values, lists one server folder at a time, moves into folders and up to the
// parent, creates folders and answers the chosen folder. One clsFtpClient from load to
// close; every step waits (letting events run) until the client is idle again.
class frmFTPBrowseLogic : public QObject {
    Q_OBJECT
public:
    // The FTP destination dialog's boxes at the time the browser opens.
    struct Connection {
        QString host;
        QString port;
        QString user;
        QString password; // clear
        QString folder;
        bool passive = true;
        // The set's runs went to this place (its versions lie there, or its record says so):
        // no run makes its folder again, so one that is not there is gone, not yet to come.
        bool runsWentThere = false;
    };

    // One row of the list. Icons: 1 the parent row, 2 a folder, 3 a text-like file, 4 any
    // other file.
    struct Row {
        QString key;
        QString text;
        int icon = 0;
        QString size;
        QString modified;

        bool operator==(const Row&) const = default;
    };

    explicit frmFTPBrowseLogic(QObject* parent = nullptr);
    ~frmFTPBrowseLogic() override;

    // The load: connects to nothing and answers false unless FtpBrowseRequested is set
    // (the window is then closed again at once).
    bool Form_Load(const Connection& connection);
    // The start sequence: log-in, the stored folder, its listing. Returns when it is done
    // or the window was closed meanwhile.
    void Start();

    const QList<Row>& rows() const { return rows_; }
    QString status() const { return status_; }
    QString currentDirectory() const;
    QString startDirectory() const { return startDirectory_; }
    bool connected() const { return connected_; }
    bool busy() const;

    // A double-click on a row (0-based): into a folder or up to the parent.
    void ListView1_DblClick(int row);
    // "New" with the name the new-folder dialog gave ("" when it was cancelled).
    void cmdMKDIR_Click(const QString& folderName);
    // "Ok": the folder to write into the FTP dialog (the selected folder row, otherwise
    // the folder as typed until the browser has shown it or the user has moved, otherwise
    // the current directory); ends the session and clears FtpBrowseRequested. Empty when
    // the log-in never completed.
    QString cmdSelect_Click(int selectedRow);
    // "Cancel" and the close box: ends the session and clears FtpBrowseRequested.
    void cmdCancel_Click();

    // Helpers with the server's paths ("/" separated).
    static QString ParentPath(const QString& directory);
    static QString ChildPath(const QString& directory, const QString& name);
    static int IconForFile(const QString& fileName);
    // A size with the digit pattern "### ### ###" (blanks where the pattern has them,
    // nothing for leading zeros).
    static QString FormatSize(qint64 size);
    // The new-folder dialog's name check: none of < > \ / : * ? | " and no control
    // character.
    static bool ValidateFolderName(const QString& strText);

    // How long one step may take before the browser gives up waiting for it.
    static constexpr int kStepTimeoutMs = 120000;

signals:
    void rowsChanged();
    void statusChanged(const QString& text);

private:
    void setStatus(const QString& text);
    void clearRows();
    void waitWhileBusy();
    void closeSession();
    // Into a folder and its listing; false when the folder could not be entered.
    bool openFolder(const QString& folder);
    void showNearestFolder(const QString& wanted);
    // What the server answered to the last command that failed, in its own words where it
    // sent a reply; how the session ended, once it has.
    QString serverAnswer() const;
    void noteTimeOut(qint32 status);
    void OnConnect(qint32 status);
    void OnSetCurrentDirectory(qint32 status);
    void OnGetCurrentDirectory(qint32 status);
    void OnEnumFiles(qint32 status);
    void OnStateChange(qint32 state);

    std::unique_ptr<clsFtpClient> mFTP;
    Connection connection_;
    QString startDirectory_;
    QList<Row> rows_;
    QString status_;
    // The folder as typed in the FTP dialog until the browser has shown it: while it shows
    // another one, or none (the session dropped); "" once the user moves.
    QString keptFolder_;
    bool folderRefused_ = false;
    bool opening_ = false; // Start() enters a folder (it says itself what came of it)
    QString cwdAnswer_;    // what the server answered to the last folder it refused
    QString asked_;        // the folder the user asked for by a double-click
    QString refusal_;      // what the status says once the folder in hand is listed again
    bool listed_ = false;  // the last listing succeeded
    QString lost_;         // how the session ended, once it has (the server closed it, a time-out)
    bool connected_ = false;
    bool closed_ = false;
};
