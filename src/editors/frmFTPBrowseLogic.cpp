#include "editors/frmFTPBrowseLogic.h"

#include "core/WaitUntil.h"
#include "core/modErrHandler.h"
#include "editors/EditorGlobals.h"
#include "ftp/clsFtpClient.h"
#include "ftp/clsFtpError.h"
#include "platform/DateFormat.h"

#include <utility>

namespace {
// A reason (a server's own words, say) followed by a further sentence, with one full stop
// between them whether or not the reason ends with one.
QString thenSentence(const QString& reason, const QString& sentence) {
    return reason + (reason.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) +
           sentence;
}
} // namespace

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
    // Ok keeps the folder as typed until the browser has shown it.
    keptFolder_ = connection_.folder;
    if (openFolder(wanted)) {
        keptFolder_.clear();
        return;
    }
    if (!closed_ && mFTP)
        showNearestFolder(wanted);
}

bool frmFTPBrowseLogic::openFolder(const QString& folder) {
    // Only a folder the server said it entered counts: a session that dropped reports
    // nothing of it.
    folderRefused_ = true;
    opening_ = true;
    mFTP->SetCurrentDirectory(folder);
    clearRows();
    waitWhileBusy();
    opening_ = false;
    return !folderRefused_;
}

QString frmFTPBrowseLogic::serverAnswer() const {
    if (!mFTP)
        return {};
    // Every command after the end of the session fails the same way: its end is the answer.
    if (!lost_.isEmpty())
        return lost_;
    const clsFtpError& e = mFTP->LastFtpError();
    const qint32 code = FtpErrors::ServerReplyCode(e);
    if (code != 0) {
        const QString reply =
            mFTP->LastServerResponse().trimmed().section(QLatin1Char('\n'), -1).trimmed().left(200);
        if (reply.startsWith(QString::number(code)))
            return reply;
    }
    return e.Description.trimmed();
}

void frmFTPBrowseLogic::noteTimeOut(qint32 status) {
    // A step that heard nothing for the client's time-out ends the session.
    if (status == clsFtpClient::ftpTimedOut && lost_.isEmpty() && mFTP)
        lost_ = mFTP->LastFtpError().Description.trimmed();
}

// The folder typed in the FTP dialog is not on the server: the browser lists the nearest
// folder above it that is, says what the next run does about it (the first run into a
// destination makes its folder; one the set's runs went to is gone, and only the user makes
// it again), and keeps the folder as typed for "Ok" unless the user picks another.
void frmFTPBrowseLogic::showNearestFolder(const QString& wanted) {
    const QString refusal = cwdAnswer_;
    if (!lost_.isEmpty()) {
        // The session is gone: nothing more can be shown, and the folder stays as typed.
        setStatus(thenSentence(QStringLiteral("Could not open the folder ") + wanted + QStringLiteral(": ") +
                                   refusal,
                               QStringLiteral("Ok keeps the folder as typed.")));
        return;
    }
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
            setStatus(thenSentence(QStringLiteral("Could not open the folder ") + wanted +
                                       QStringLiteral(": ") + refusal,
                                   QStringLiteral("Ok keeps the folder as typed.")));
        return;
    }
    if (closed_ || !mFTP)
        return;
    // Not there is what the listing of the folder shown says: a folder it lists (or one it
    // could not list) was refused for another reason, a permission say, and the server's
    // answer is what the user learns.
    const QString shownAt = mFTP->CurrentDirectory();
    const QString whole = wanted.startsWith(QLatin1Char('/')) ? wanted : ChildPath(startDirectory_, wanted);
    const QString below = shownAt == QLatin1String("/") ? QStringLiteral("/") : shownAt + QLatin1Char('/');
    const QString next =
        whole.startsWith(below)
            ? whole.mid(below.size()).section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty)
            : QString();
    bool listedThere = !listed_ || next.isEmpty();
    for (const Row& r : std::as_const(rows_))
        if (r.icon != 1 && r.text == next)
            listedThere = true;
    if (listedThere) {
        setStatus(thenSentence(
            QStringLiteral("Could not open the folder ") + wanted + QStringLiteral(": ") + refusal,
            QStringLiteral("Shown is ") + shownAt + QStringLiteral(". Ok keeps the folder as typed.")));
        return;
    }
    if (connection_.runsWentThere) {
        setStatus(
            QStringLiteral("The folder ") + wanted +
            QStringLiteral(" is gone: this set's backups went there, and a backup does not make it "
                           "again (it fails until the folder is there). New makes it again: shown is ") +
            shownAt + QStringLiteral(", the nearest folder that is there. Ok keeps the folder as typed."));
        return;
    }
    setStatus(QStringLiteral("The folder ") + wanted +
              QStringLiteral(" is not there yet; the first backup makes it. Shown is ") + shownAt +
              QStringLiteral(", the nearest folder that is there. Ok keeps the folder as typed."));
}

void frmFTPBrowseLogic::OnConnect(qint32 status) {
    connected_ = status == clsFtpClient::ftpSucceeded;
    startDirectory_ = mFTP->CurrentDirectory();
    if (connected_)
        mFTP->EnumFiles();
}

void frmFTPBrowseLogic::OnSetCurrentDirectory(qint32 status) {
    if (status == clsFtpClient::ftpSucceeded) {
        folderRefused_ = false;
        mFTP->GetCurrentDirectory();
        return;
    }
    folderRefused_ = true;
    noteTimeOut(status);
    cwdAnswer_ = serverAnswer();
    if (!opening_ && !asked_.isEmpty() && lost_.isEmpty()) {
        // A folder the user asked for that the server refused: the one the browser is in is
        // listed again, with the way up, and the status says what the server answered.
        refusal_ = QStringLiteral("Could not open the folder ") + asked_ + QStringLiteral(": ") + cwdAnswer_;
        asked_.clear();
        mFTP->EnumFiles();
    }
}

void frmFTPBrowseLogic::OnGetCurrentDirectory(qint32) {
    mFTP->EnumFiles();
}

void frmFTPBrowseLogic::OnStateChange(qint32 state) {
    if (state == 1 && lost_.isEmpty() && !closed_)
        lost_ = QStringLiteral("the server closed the connection");
    setStatus(state == 13 ? QStringLiteral("Retrieving directory information...") : QString());
}

void frmFTPBrowseLogic::OnEnumFiles(qint32 status) {
    listed_ = status == clsFtpClient::ftpSucceeded;
    noteTimeOut(status);
    // The way up is offered also where the folder could not be listed.
    if (mFTP->CurrentDirectory() != startDirectory_)
        rows_.append(Row{QStringLiteral("GoToParent"), QStringLiteral("Go to parent directory"), 1, {}, {}});
    asked_.clear();
    const QString refused = std::exchange(refusal_, QString());
    if (!listed_) {
        setStatus(QStringLiteral("Could not list the folder ") + mFTP->CurrentDirectory() +
                  QStringLiteral(": ") + serverAnswer());
        emit rowsChanged();
        return;
    }
    if (!refused.isEmpty())
        setStatus(refused);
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
    asked_ = r.icon == 1 ? target : ChildPath(mFTP->CurrentDirectory(), target);
    refusal_.clear();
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
