#include "editors/frmFTPBrowseLogic.h"

#include "core/WaitUntil.h"
#include "core/modErrHandler.h"
#include "editors/EditorGlobals.h"
#include "ftp/clsFtpClient.h"
#include "platform/DateFormat.h"

frmFTPBrowseLogic::frmFTPBrowseLogic(QObject* parent) : QObject(parent) {}

frmFTPBrowseLogic::~frmFTPBrowseLogic() = default;

QString frmFTPBrowseLogic::currentDirectory() const {
    return mFTP ? mFTP->CurrentDirectory() : QString();
}

bool frmFTPBrowseLogic::busy() const {
    return mFTP && mFTP->Busy();
}

void frmFTPBrowseLogic::setStatus(const QString& text) {
    status_ = text;
    emit statusChanged(text);
}

void frmFTPBrowseLogic::clearRows() {
    rows_.clear();
    emit rowsChanged();
}

void frmFTPBrowseLogic::waitWhileBusy() {
    waitUntil([this] { return !mFTP || !mFTP->Busy(); }, kStepTimeoutMs);
}

bool frmFTPBrowseLogic::Form_Load(const Connection& connection) {
    if (!FtpBrowseRequested)
        return false;
    connection_ = connection;
    mFTP = std::make_unique<clsFtpClient>();
    connect(mFTP.get(), &clsFtpClient::OnConnect, this, &frmFTPBrowseLogic::OnConnect);
    connect(mFTP.get(), &clsFtpClient::OnSetCurrentDirectory, this,
            &frmFTPBrowseLogic::OnSetCurrentDirectory);
    connect(mFTP.get(), &clsFtpClient::OnGetCurrentDirectory, this,
            &frmFTPBrowseLogic::OnGetCurrentDirectory);
    connect(mFTP.get(), &clsFtpClient::OnEnumFiles, this, &frmFTPBrowseLogic::OnEnumFiles);
    connect(mFTP.get(), &clsFtpClient::OnStateChange, this, &frmFTPBrowseLogic::OnStateChange);
    clearRows();
    return true;
}

void frmFTPBrowseLogic::Start() {
    if (!mFTP || closed_)
        return;
    mFTP->setFtpServer(connection_.host);
    bool ok = false;
    const int port = connection_.port.trimmed().toInt(&ok);
    // Any TCP port a server may listen on; other texts leave the client's 21.
    if (ok && port >= 1 && port <= 65535)
        mFTP->setRemotePort(port);
    if (!connection_.user.isEmpty()) {
        mFTP->setUsername(connection_.user);
        mFTP->setPassword(connection_.password);
    }
    // The data-connection mode holds from the first listing on.
    mFTP->setPassiveMode(connection_.passive);

    setStatus(QStringLiteral("Connecting..."));
    mFTP->Connect();
    waitWhileBusy();
    if (closed_ || !mFTP)
        return;
    if (!connected_) {
        setStatus(QStringLiteral("Could not connect: ") + mFTP->LastFtpError().Description);
        return;
    }
    setStatus(QStringLiteral("Connected!"));

    const QString folder = connection_.folder.trimmed();
    const QString wanted = folder.isEmpty() || folder == QLatin1String("/") ? QStringLiteral("/") : folder;
    if (!openFolder(wanted) && !closed_ && mFTP)
        showNearestFolder(wanted);
}

bool frmFTPBrowseLogic::openFolder(const QString& folder) {
    folderRefused_ = false;
    mFTP->SetCurrentDirectory(folder);
    clearRows();
    waitWhileBusy();
    return !folderRefused_;
}

// The folder typed in the FTP dialog is not on the server yet (the first run makes it):
// the browser lists the nearest folder above it that is, says so, and keeps the folder as
// typed for "Ok" unless the user picks another.
void frmFTPBrowseLogic::showNearestFolder(const QString& wanted) {
    const QString refusal = mFTP->LastFtpError().Description;
    QString place = wanted;
    while (place.size() > 1 && place.endsWith(QLatin1Char('/')))
        place.chop(1);
    bool shown = false;
    while (!shown) {
        // Up to the root for a whole path; a relative one lies below the log-in folder.
        const bool whole = place.startsWith(QLatin1Char('/'));
        if (place == QLatin1String("/") || place == startDirectory_ ||
            (!whole && !place.contains(QLatin1Char('/'))))
            break;
        place = ParentPath(place);
        shown = openFolder(place);
        if (closed_ || !mFTP)
            return;
    }
    if (!shown && !openFolder(startDirectory_.isEmpty() ? QStringLiteral("/") : startDirectory_)) {
        if (!closed_ && mFTP)
            setStatus(QStringLiteral("Could not open the folder ") + wanted + QStringLiteral(": ") + refusal);
        return;
    }
    if (closed_ || !mFTP)
        return;
    keptFolder_ = connection_.folder;
    setStatus(QStringLiteral("The folder ") + wanted +
              QStringLiteral(" is not there yet; the first backup makes it. Shown is ") +
              mFTP->CurrentDirectory() +
              QStringLiteral(", the nearest folder that is there. Ok keeps the folder as typed."));
}

void frmFTPBrowseLogic::OnConnect(qint32 status) {
    connected_ = status == clsFtpClient::ftpSucceeded;
    startDirectory_ = mFTP->CurrentDirectory();
    if (connected_)
        mFTP->EnumFiles();
}

void frmFTPBrowseLogic::OnSetCurrentDirectory(qint32 status) {
    if (status == clsFtpClient::ftpSucceeded)
        mFTP->GetCurrentDirectory();
    else
        folderRefused_ = true;
}

void frmFTPBrowseLogic::OnGetCurrentDirectory(qint32) {
    mFTP->EnumFiles();
}

void frmFTPBrowseLogic::OnStateChange(qint32 state) {
    setStatus(state == 13 ? QStringLiteral("Retrieving directory information...") : QString());
}

void frmFTPBrowseLogic::OnEnumFiles(qint32 status) {
    if (status != clsFtpClient::ftpSucceeded)
        return;
    if (mFTP->CurrentDirectory() != startDirectory_)
        rows_.append(Row{QStringLiteral("GoToParent"), QStringLiteral("Go to parent directory"), 1, {}, {}});
    const auto files = mFTP->CurrentDirectoryFiles();
    if (files && files->Count() > 0) {
        for (const clsFtpFile& f : *files)
            if (f.IsDirectory)
                rows_.append(Row{QStringLiteral("D:") + f.Filename, f.Filename, 2, FormatSize(f.FileSize),
                                 DateFormat::generalDate(f.LastWriteTime)});
        for (const clsFtpFile& f : *files)
            if (!f.IsDirectory)
                rows_.append(Row{QStringLiteral("F:") + f.Filename, f.Filename, IconForFile(f.Filename),
                                 FormatSize(f.FileSize), DateFormat::generalDate(f.LastWriteTime)});
    }
    emit rowsChanged();
}

void frmFTPBrowseLogic::ListView1_DblClick(int row) {
    if (!mFTP || row < 0 || row >= rows_.size())
        return;
    const Row& r = rows_.at(row);
    if (r.icon > 2 || mFTP->Busy())
        return;
    const QString target = r.icon == 1 ? ParentPath(mFTP->CurrentDirectory()) : r.text;
    // The user moves on: "Ok" now answers where the browser is.
    keptFolder_.clear();
    mFTP->SetCurrentDirectory(target);
    clearRows();
}

void frmFTPBrowseLogic::cmdMKDIR_Click(const QString& folderName) {
    try {
        if (folderName.isEmpty() || !mFTP || !connected_ || closed_)
            return;
        waitWhileBusy();
        mFTP->CreateDirectory(ChildPath(mFTP->CurrentDirectory(), folderName));
        waitWhileBusy();
        if (closed_)
            return;
        clearRows();
        mFTP->EnumFiles();
        waitWhileBusy();
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmFTPBrowse.cmdMKDIR_Click"));
    }
}

QString frmFTPBrowseLogic::cmdSelect_Click(int selectedRow) {
    QString chosen;
    if (mFTP && connected_) {
        if (selectedRow >= 0 && selectedRow < rows_.size() && rows_.at(selectedRow).icon == 2)
            chosen = ChildPath(mFTP->CurrentDirectory(), rows_.at(selectedRow).text);
        else if (!keptFolder_.isEmpty())
            chosen = keptFolder_; // the typed folder, not yet on the server
        else
            chosen = mFTP->CurrentDirectory();
    }
    closeSession();
    FtpBrowseRequested = false;
    return chosen;
}

void frmFTPBrowseLogic::cmdCancel_Click() {
    FtpBrowseRequested = false;
    closeSession();
}

void frmFTPBrowseLogic::closeSession() {
    closed_ = true;
    if (!mFTP)
        return;
    try {
        mFTP->CloseControlConnection();
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("frmFTPBrowse.Form_QueryUnload"));
    }
    waitWhileBusy();
}

QString frmFTPBrowseLogic::ParentPath(const QString& directory) {
    const qsizetype slash = directory.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QStringLiteral("/");
    return directory.left(slash);
}

QString frmFTPBrowseLogic::ChildPath(const QString& directory, const QString& name) {
    if (directory.isEmpty() || directory == QLatin1String("/"))
        return QLatin1Char('/') + name;
    return directory + QLatin1Char('/') + name;
}

int frmFTPBrowseLogic::IconForFile(const QString& fileName) {
    static const QStringList textLike{QStringLiteral("asp"),
                                      QStringLiteral("asa"),
                                      QStringLiteral("inc"),
                                      QStringLiteral("css"),
                                      QStringLiteral("shtml"),
                                      QStringLiteral("txt"),
                                      QStringLiteral("htm"),
                                      QStringLiteral("html"),
                                      QStringLiteral("lst"),
                                      QStringLiteral("log"),
                                      QStringLiteral("ini"),
                                      QStringLiteral("inf"),
                                      QString()};
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? fileName.mid(dot + 1) : fileName;
    for (const QString& t : textLike)
        if (ext.compare(t, Qt::CaseInsensitive) == 0)
            return 3;
    return 4;
}

QString frmFTPBrowseLogic::FormatSize(qint64 size) {
    static const QString pattern = QStringLiteral("### ### ###");
    const QString digits = size > 0 ? QString::number(size) : QString();
    QString out;
    qsizetype next = digits.size() - 1;
    for (qsizetype i = pattern.size() - 1; i >= 0; --i) {
        if (pattern.at(i) == QLatin1Char('#')) {
            if (next >= 0)
                out.prepend(digits.at(next--));
        } else {
            out.prepend(pattern.at(i));
        }
    }
    if (next >= 0)
        out.prepend(digits.left(next + 1));
    return out;
}

bool frmFTPBrowseLogic::ValidateFolderName(const QString& strText) {
    static const QString forbidden = QStringLiteral("<>\\/:*?|\"");
    for (const QChar c : strText)
        if (forbidden.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}
