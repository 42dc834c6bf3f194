// The control side of the FTP client: sending commands, assembling replies, and the
// state machine that moves the running operation on by the reply to the last command.
#include "ftp/clsFtpClient.h"

#include "core/Globals.h"
#include "core/VbError.h"
#include "ftp/clsFtpSocket.h"
#include "ftp/clsFtpTimeout.h"
#include "ftp/modFtpSocketSupport.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

const QString kSrcDataArrival = QStringLiteral("clsFtpClient.m_objControlSocket_OnDataArrival");

// The session state a command puts the client in.
qint32 stateForVerb(const QString& verb, qint32 operation) {
    if (verb == QLatin1String("USER") || verb == QLatin1String("PASS"))
        return 4;
    if (verb == QLatin1String("CWD"))
        return 6;
    if (verb == QLatin1String("DELE"))
        return 7;
    if (verb == QLatin1String("RMD"))
        return 8;
    if (verb == QLatin1String("MKD"))
        return 9;
    if (verb == QLatin1String("RNFR") || verb == QLatin1String("RNTO"))
        return 10;
    if (verb == QLatin1String("LIST") || verb == QLatin1String("PWD") || verb == QLatin1String("MDTM"))
        return 13;
    if (verb == QLatin1String("RETR"))
        return 15;
    if (verb == QLatin1String("STOR"))
        return 17;
    if (verb == QLatin1String("QUIT"))
        return 19;
    if (verb == QLatin1String("TYPE") || verb == QLatin1String("SIZE") || verb == QLatin1String("PASV") ||
        verb == QLatin1String("PORT") || verb == QLatin1String("REST")) {
        switch (operation) {
        case clsFtpClient::opDownloadFile:
            return 15;
        case clsFtpClient::opUploadFile:
            return 17;
        case clsFtpClient::opEnumFiles:
            return 13;
        default:
            return 0;
        }
    }
    return 0;
}

bool holdsLineBreakOrNul(const QString& text) {
    for (QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return true;
    return false;
}

bool holdsLineBreakOrNul(const QByteArray& bytes) {
    return bytes.contains('\r') || bytes.contains('\n') || bytes.contains('\0');
}

// The verbs whose argument is a remote path.
bool takesPath(const QString& verb) {
    static const QStringList verbs = {QStringLiteral("CWD"),  QStringLiteral("RETR"), QStringLiteral("DELE"),
                                      QStringLiteral("RMD"),  QStringLiteral("RNFR"), QStringLiteral("RNTO"),
                                      QStringLiteral("STOR"), QStringLiteral("MKD"),  QStringLiteral("SIZE"),
                                      QStringLiteral("LIST"), QStringLiteral("MDTM")};
    return verbs.contains(verb);
}

} // namespace

// The folder a path part lies in, one part further down (".." one up, "" and "." where it
// is). Folders are written "/a/b", the top "/".
QString clsFtpClient::ChildFolder(const QString& folder, const QString& part) {
    if (part.isEmpty() || part == QLatin1String("."))
        return folder;
    if (part == QLatin1String("..")) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
    }
    return folder.endsWith(QLatin1Char('/')) ? folder + part : folder + QLatin1Char('/') + part;
}

// The folder the first part of a remote path lies in: the top for a path from the top,
// otherwise the folder the session is in.
QString clsFtpClient::StartFolder(const QString& path) const {
    if (path.startsWith(QLatin1Char('/')) || m_strWorkingFolder.isEmpty())
        return QStringLiteral("/");
    return m_strWorkingFolder;
}

// The folder a remote path names, as far as the client can tell.
QString clsFtpClient::ResolveFolder(const QString& path) const {
    QString folder = StartFolder(path);
    for (const QString& part : path.split(QLatin1Char('/')))
        folder = ChildFolder(folder, part);
    return folder;
}

// The bytes of a command's argument: UTF-8, except that each part of a path that names an
// entry the server listed in that folder in bytes of its own goes back in those bytes.
// With ansi, the other parts that Windows-1252 can hold go in that code page.
QByteArray clsFtpClient::EncodeArgument(const QString& verb, const QString& argument, bool ansi) const {
    if ((m_rawNames.isEmpty() && !ansi) || !takesPath(verb))
        return argument.toUtf8();
    QByteArray out;
    QString folder = StartFolder(argument);
    const QStringList parts = argument.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        const QString& part = parts.at(i);
        const QHash<QString, QByteArray> names = m_rawNames.value(folder);
        const auto raw = names.constFind(part);
        if (raw != names.constEnd())
            out += raw.value();
        else if (ansi && TextCodec::fitsAnsi(part))
            out += TextCodec::toAnsi(part);
        else
            out += part.toUtf8();
        folder = ChildFolder(folder, part);
    }
    return out;
}

// The names of a listing of the folder the session is in.
void clsFtpClient::RememberRawNames(const clsFtpFiles& files) {
    QHash<QString, QByteArray>& names = m_rawNames[StartFolder(QString())];
    for (const clsFtpFile& f : files) {
        if (f.Filename.isEmpty())
            continue;
        if (!f.RawFilename.isEmpty() && f.RawFilename != f.Filename.toUtf8())
            names.insert(f.Filename, f.RawFilename);
        else
            names.remove(f.Filename);
    }
    if (names.isEmpty())
        m_rawNames.remove(StartFolder(QString()));
}

// The parts of a path the server took in Windows-1252 (or named so), each in its folder.
void clsFtpClient::RememberAnsiParts(const QString& path, bool onlyUnknown) {
    QString folder = StartFolder(path);
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (!part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") &&
            TextCodec::fitsAnsi(part) && TextCodec::toAnsi(part) != part.toUtf8()) {
            QHash<QString, QByteArray>& names = m_rawNames[folder];
            if (!onlyUnknown || !names.contains(part))
                names.insert(part, TextCodec::toAnsi(part));
        }
        folder = ChildFolder(folder, part);
    }
}

// Sends one command. False when nothing was sent: the operation has then ended with
// status 1 (an argument that would smuggle in a second command, or no connection).
bool clsFtpClient::SendFtpCommand(const QString& verb, const QString& argument, bool ansi) {
    try {
        const QByteArray argumentBytes = EncodeArgument(verb, argument, ansi);
        if (holdsLineBreakOrNul(argument) || holdsLineBreakOrNul(argumentBytes)) {
            FailOperation(5, QStringLiteral("Invalid procedure call or argument"),
                          QStringLiteral("clsFtpClient.SendFtpCommand"));
            return false;
        }
        const qint32 socketState = m_objControlSocket->State();
        if (socketState != clsFtpSocket::sckConnected) {
            FailureReason = QStringLiteral("The connection is not established.  Socket State: ") +
                            QString::number(socketState);
            if (!m_strConnectionLost.isEmpty())
                FailureReason += QStringLiteral(" (") + m_strConnectionLost + QLatin1Char(')');
            const QString reason = FailureReason;
            FailOperation(10057, modFtpSocketSupport::GetErrorDescription(10057),
                          QStringLiteral("clsFtpClient.SendFtpCommand"));
            FailureReason = reason; // a listener must not change what the caller reads
            return false;
        }
        m_strReplyBuffer.clear();
        // The feature query and the options of the log-in leave the session state as it is.
        if (verb != QLatin1String("FEAT") && verb != QLatin1String("OPTS"))
            SetSessionState(stateForVerb(verb, m_lngOperation));
        m_strLastCommand = verb;
        m_strLastArgument = argument;
        m_blnAnsiArgument = ansi;
        QByteArray line = verb.toLatin1();
        if (!argument.isEmpty())
            line += ' ' + argumentBytes;
        m_objControlSocket->SendData(line + "\r\n");
        emit SessionProtocolMessage(
            verb == QLatin1String("PASS") ? QStringLiteral("PASS") : verb + QLatin1Char(' ') + argument, 0);
        return true;
    } catch (...) {
        return true;
    }
}

// CurrentDirectory from the quoted path of a 257 reply ("" inside the path is one "). The
// parts of a path that came in Windows-1252 go back to the server in those bytes.
bool clsFtpClient::GetDirFromResponse(const QString& reply, bool utf8) {
    m_strCurrentDirectory.clear();
    if (reply.size() + 2 < 7)
        return false;
    const qsizetype open = reply.indexOf(QLatin1Char('"'));
    if (open < 0)
        return false;
    QString path;
    for (qsizetype i = open + 1; i < reply.size(); ++i) {
        const QChar c = reply.at(i);
        if (c == QLatin1Char('"')) {
            if (i + 1 < reply.size() && reply.at(i + 1) == QLatin1Char('"')) {
                path += c;
                ++i;
                continue;
            }
            path.replace(QLatin1Char('\\'), QLatin1Char('/'));
            m_strCurrentDirectory = path;
            if (!utf8)
                RememberAnsiParts(path, false);
            m_strWorkingFolder = ResolveFolder(path);
            return true;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return false;
        path += c;
    }
    return false;
}

void clsFtpClient::m_objControlSocket_OnConnect() {
    if (m_lngOperation != opConnect)
        return;
    m_objTimeOut->Reset();
    SetSessionState(3);
}

void clsFtpClient::m_objControlSocket_OnDataArrival(qint64) {
    QPointer<clsFtpClient> self(this);
    try {
        if (m_lngOperation != opNone)
            m_objTimeOut->Reset();
        QVariant data;
        m_objControlSocket->GetData(data, clsFtpSocket::vbByteArray);
        const QByteArray bytes = data.toByteArray();
        m_strLastServerResponse = TextCodec::decode(bytes);
        m_strReplyBuffer.append(bytes);
        while (self) {
            const std::optional<FtpReplyReader::Reply> reply = m_strReplyBuffer.next();
            if (!reply)
                break;
            emit SessionProtocolMessage(reply->text, reply->code <= 399 ? 1 : 2);
            if (!self)
                return;
            // The feature list answers the client's own query: no message for the user.
            if (reply->message.size() > 2 && m_strLastCommand != QLatin1String("FEAT"))
                m_strFtpServerMessage = reply->message;
            m_blnReplyUtf8 = reply->utf8;
            HandleReply(reply->code, reply->text);
        }
    } catch (const VbError& e) {
        if (!self)
            return;
        if (e.number() == FtpErrors::ftpErrBadReply) {
            // Whatever this server sends is no FTP: the session ends.
            m_strReplyBuffer.clear();
            const qint32 operation = m_lngOperation;
            AbortTransfer();
            if (operation != opNone)
                EndOperation();
            ResetControlSocket();
            m_objLastError = clsFtpError{e.number(), e.description(), kSrcDataArrival};
            RaiseOperationFailed(operation);
            return;
        }
        FailOperation(e.number(), e.description(), kSrcDataArrival);
    } catch (const std::exception& e) {
        if (self)
            FailOperation(5, QString::fromLocal8Bit(e.what()), kSrcDataArrival);
    }
}

void clsFtpClient::m_objControlSocket_OnClose() {
    const qint32 operation = m_lngOperation;
    if (operation != opNone)
        m_strConnectionLost = QStringLiteral("the server closed the connection after ") +
                              (m_strLastCommand.isEmpty() ? QStringLiteral("connecting") : m_strLastCommand);
    else if (m_strLastCommand != QLatin1String("QUIT"))
        m_strConnectionLost = QStringLiteral("the server closed the connection");
    try {
        if (operation != opNone) {
            AbortTransfer();
            EndOperation();
        }
        SetSessionState(1);
        if (operation != opNone) {
            // The server went away in the middle of the operation: it failed, as at a 421,
            // and the text says what happened (the server sent no reply of its own).
            m_objLastError = clsFtpError{FtpErrors::ftpErrReplyBase + 421, m_strConnectionLost,
                                         QStringLiteral("clsFtpClient.m_objControlSocket_OnClose")};
            RaiseOperationFailed(operation);
        }
    } catch (...) {
    }
}

void clsFtpClient::m_objControlSocket_OnError(qint32 Number, const QString& Description) {
    const qint32 operation = m_lngOperation;
    m_strConnectionLost = Description;
    try {
        CloseControlConnection();
        m_objLastError =
            clsFtpError{Number, Description, QStringLiteral("clsFtpClient.m_objControlSocket_OnError")};
        if (operation >= opConnect && operation <= opEnumFiles)
            RaiseOperationFailed(operation);
    } catch (const VbError& e) {
        throw VbError(e.number(),
                      QStringLiteral("clsFtpClient.m_objControlSocket_OnError failed: ") + e.description(),
                      e.source());
    }
}

void clsFtpClient::RaiseFtpError(qint32 code) {
    try {
        const qint32 operation = m_lngOperation;
        AbortTransfer();
        EndOperation();
        m_objLastError = clsFtpError{FtpErrors::ftpErrReplyBase + code, FtpErrors::ReplyText(code),
                                     FtpErrors::kReplySource};
        RaiseOperationFailed(operation);
    } catch (const VbError& e) {
        MsgBox::show(QStringLiteral("Error ") + QString::number(e.number()) +
                         QStringLiteral(": FTP RaiseFTP Error failed"),
                     MsgBox::vbOKOnly, AppProductName);
    }
}

// A refused log-in step: the connection is closed before OnConnect(1) is raised, so a
// listener may connect again from inside the event.
void clsFtpClient::FailLogIn(qint32 code) {
    AbortTransfer();
    EndOperation();
    m_objLastError =
        clsFtpError{FtpErrors::ftpErrReplyBase + code, FtpErrors::ReplyText(code), FtpErrors::kReplySource};
    if (m_objControlSocket->State() != 0)
        m_objControlSocket->CloseSocket();
    RaiseOperationFailed(opConnect);
}

// A name the server does not know in UTF-8 may be one the Windows program wrote in
// Windows-1252 and nobody has listed yet: CWD, DELE, RMD and RNFR refused with 550 are
// sent once more in that code page. When that is taken, its parts are remembered so.
bool clsFtpClient::RetryInAnsi(qint32 code) {
    if (code != 550 || m_blnAnsiArgument ||
        EncodeArgument(m_strLastCommand, m_strLastArgument, true) ==
            EncodeArgument(m_strLastCommand, m_strLastArgument))
        return false;
    SendFtpCommand(m_strLastCommand, m_strLastArgument, true);
    return true;
}

void clsFtpClient::HandleReply(qint32 code, const QString& reply) {
    // A command taken in Windows-1252: its parts go out that way from now on.
    if (m_blnAnsiArgument && code < 400) {
        RememberAnsiParts(m_strLastArgument, true);
        m_blnAnsiArgument = false;
    }
    switch (m_lngOperation) {
    case opNone:
        if (code == 421)
            CloseControlConnection();
        return;
    case opConnect:
        HandleConnectReply(code, reply);
        return;
    case opGetCurrentDirectory:
        if (code == 257) {
            EndOperation();
            if (GetDirFromResponse(reply, m_blnReplyUtf8)) {
                emit OnGetCurrentDirectory(ftpSucceeded);
            } else {
                m_objLastError =
                    clsFtpError{FtpErrors::ftpErrNoDirectory, FtpErrors::kNoDirectoryText, QString()};
                emit OnGetCurrentDirectory(ftpFailed);
            }
        } else {
            RaiseFtpError(code);
        }
        return;
    case opSetCurrentDirectory:
    case opRemoveDirectory:
    case opDeleteFile:
        if (code == 250) {
            const qint32 operation = m_lngOperation;
            if (operation == opSetCurrentDirectory)
                m_strWorkingFolder = ResolveFolder(m_strLastArgument);
            EndOperation();
            RaiseCompletion(operation, ftpSucceeded);
        } else if (!RetryInAnsi(code)) {
            RaiseFtpError(code);
        }
        return;
    case opCreateDirectory:
        if (code == 257) {
            EndOperation();
            emit OnCreateDirectory(ftpSucceeded);
        } else {
            RaiseFtpError(code);
        }
        return;
    case opRenameFile:
        if (m_strLastCommand == QLatin1String("RNFR")) {
            if (code == 350)
                SendFtpCommand(QStringLiteral("RNTO"), m_strNewFileName);
            else if (!RetryInAnsi(code))
                RaiseFtpError(code);
        } else if (m_strLastCommand == QLatin1String("RNTO")) {
            if (code == 250) {
                EndOperation();
                emit OnRenameFile(ftpSucceeded);
            } else {
                RaiseFtpError(code);
            }
        }
        return;
    case opGetFileTime:
        if (code == 213) {
            EndOperation();
            emit OnGetFileTime(ftpSucceeded);
        } else if (!RetryInAnsi(code)) {
            RaiseFtpError(code);
        }
        return;
    case opQuitSession:
        if (m_strLastCommand != QLatin1String("QUIT"))
            return;
        if (code == 221) {
            EndOperation();
            m_objControlSocket->CloseSocket();
            emit OnQuitSession(ftpSucceeded);
        } else {
            RaiseFtpError(code);
        }
        return;
    case opDownloadFile:
    case opUploadFile:
    case opEnumFiles:
        HandleTransferReply(code, reply);
        return;
    default:
        return;
    }
}

void clsFtpClient::HandleConnectReply(qint32 code, const QString& reply) {
    // Once logged in, the server is asked for its features: one that names its files in
    // UTF-8 is told so with OPTS UTF8 ON. Whatever it answers, PWD follows.
    const auto loggedIn = [this] {
        SetSessionState(5);
        SendFtpCommand(QStringLiteral("FEAT"));
    };
    if (m_strLastCommand.isEmpty()) { // the greeting
        if (code == 220)
            SendFtpCommand(QStringLiteral("USER"), m_strUsername);
        else
            FailLogIn(code);
    } else if (m_strLastCommand == QLatin1String("USER")) {
        if (code == 230)
            loggedIn();
        else if (code == 331)
            SendFtpCommand(QStringLiteral("PASS"), m_strPassword);
        else
            FailLogIn(code);
    } else if (m_strLastCommand == QLatin1String("PASS")) {
        if (code == 202 || code == 230)
            loggedIn();
        else
            FailLogIn(code);
    } else if (m_strLastCommand == QLatin1String("FEAT")) {
        m_blnServerUtf8 = false;
        if (code == 211) {
            const QStringList lines = reply.split(QStringLiteral("\r\n"));
            for (qsizetype i = 1; i + 1 < lines.size(); ++i) // the feature lines between the first and last
                if (lines.at(i).trimmed().compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0)
                    m_blnServerUtf8 = true;
        }
        if (m_blnServerUtf8)
            SendFtpCommand(QStringLiteral("OPTS"), QStringLiteral("UTF8 ON"));
        else
            SendFtpCommand(QStringLiteral("PWD"));
    } else if (m_strLastCommand == QLatin1String("OPTS")) {
        SendFtpCommand(QStringLiteral("PWD"));
    } else if (m_strLastCommand == QLatin1String("PWD")) {
        if (code != 257) {
            FailLogIn(code);
        } else if (GetDirFromResponse(reply, m_blnReplyUtf8)) {
            EndOperation();
            emit OnConnect(ftpSucceeded);
        } else {
            AbortTransfer();
            EndOperation();
            m_objLastError =
                clsFtpError{FtpErrors::ftpErrNoDirectory, FtpErrors::kNoDirectoryText, QString()};
            if (m_objControlSocket->State() != 0)
                m_objControlSocket->CloseSocket();
            emit OnConnect(ftpFailed);
        }
    }
}

// The size of a file as a reply states it: the number of a 213 reply to SIZE, or the
// "(N bytes)" of a reply to RETR. -1 when the reply states none.
qint64 clsFtpClient::StatedSize(const QString& reply, bool inParentheses) {
    QString text = reply.trimmed();
    const qsizetype lastLine = text.lastIndexOf(QLatin1Char('\n'));
    if (lastLine >= 0)
        text = text.mid(lastLine + 1).trimmed();
    QString number;
    if (inParentheses) {
        static const QRegularExpression bytes(QStringLiteral("\\((\\d{1,18}) bytes\\)"),
                                              QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = bytes.match(text);
        if (!m.hasMatch())
            return -1;
        number = m.captured(1);
    } else {
        number = text.mid(4).trimmed();
        if (number.isEmpty() || number.size() > 18)
            return -1;
        for (QChar c : number)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return -1;
    }
    bool ok = false;
    const qint64 size = number.toLongLong(&ok);
    return ok ? size : -1;
}

void clsFtpClient::HandleTransferReply(qint32 code, const QString& reply) {
    const qint32 operation = m_lngOperation;
    const QString& last = m_strLastCommand;
    const auto openDataConnection = [this] {
        if (m_blnPassiveMode)
            SendFtpCommand(QStringLiteral("PASV"));
        else
            SendPORTCommand();
    };
    if (last == QLatin1String("TYPE")) {
        if (code != 200)
            RaiseFtpError(code);
        else if (operation == opDownloadFile && m_lngTransferMode != 0)
            SendFtpCommand(QStringLiteral("SIZE"), m_strRemoteFile); // what must arrive (binary)
        else
            openDataConnection();
    } else if (last == QLatin1String("SIZE") && operation == opDownloadFile) {
        // A server that does not tell leaves the length unchecked here; the reply to RETR
        // may still state it.
        m_lngExpectedSize = code == 213 ? StatedSize(reply, false) : -1;
        openDataConnection();
    } else if (last == QLatin1String("PASV")) {
        if (code == 227)
            EstablishPasvDataConnection(reply);
        else if (!SizeListingRefused(code))
            RaiseFtpError(code);
    } else if (last == QLatin1String("PORT")) {
        if (code != 200) {
            if (!SizeListingRefused(code))
                RaiseFtpError(code);
        } else if (operation == opDownloadFile && m_blnSizeListing) {
            SendSizeListing();
        } else if (operation == opDownloadFile) {
            OpenLocalFile();
            if (m_lngOperation == operation && m_strLastCommand != QLatin1String("REST"))
                SendFtpCommand(QStringLiteral("RETR"), m_strRemoteFile);
        } else if (operation == opUploadFile) {
            OpenLocalFileForUpload();
            if (m_lngOperation == operation && m_strLastCommand != QLatin1String("REST"))
                SendFtpCommand(QStringLiteral("STOR"), m_strRemoteFile);
        } else {
            SendFtpCommand(QStringLiteral("LIST"));
        }
    } else if (last == QLatin1String("REST")) {
        if (operation == opEnumFiles)
            return;
        if (code != 350)
            RaiseFtpError(code);
        else
            SendFtpCommand(operation == opDownloadFile ? QStringLiteral("RETR") : QStringLiteral("STOR"),
                           m_strRemoteFile);
    } else if (last == QLatin1String("RETR") && operation == opDownloadFile) {
        if (code == 110 || code == 125 || code == 150) {
            // In text mode line ends change on the way: no length to hold the data against.
            if (m_lngExpectedSize < 0 && m_lngTransferMode != 0)
                m_lngStatedSize = StatedSize(reply, true);
            return;
        }
        if (code == 226 || code == 250) {
            m_blnTransferReplied = true;
            if (m_blnDataClosed)
                CompleteDownload();
            return;
        }
        RaiseFtpError(code);
    } else if (last == QLatin1String("LIST") && operation == opDownloadFile && m_blnSizeListing) {
        if (code == 125 || code == 150)
            return;
        if (code == 226 || code == 250) {
            m_blnTransferReplied = true;
            if (m_blnDataClosed)
                FinishSizeListing();
            return;
        }
        if (!SizeListingRefused(code))
            RaiseFtpError(code);
    } else if (last == QLatin1String("LIST") && operation == opEnumFiles) {
        if (code == 125 || code == 150)
            return;
        if (code == 226 || code == 250) {
            m_blnTransferReplied = true;
            if (m_blnDataClosed)
                CompleteListing();
            return;
        }
        RaiseFtpError(code);
    } else if (last == QLatin1String("STOR") && operation == opUploadFile) {
        if (code == 110 || code == 125 || code == 150) {
            // Passive: the data connection is up, sending starts now. Active: sending starts
            // when the server has connected, which some servers do before PORT is answered,
            // and never before this reply.
            m_blnUploadReplied = true;
            const bool dataUp = m_blnPassiveMode ||
                                (m_blnDataActive && m_objDataSocket->State() == clsFtpSocket::sckConnected);
            if (dataUp && !m_blnUploadStarted) {
                m_blnUploadStarted = true;
                m_lngUploadPosition = m_lngStartPosition;
                UploadData();
            }
            return;
        }
        if ((code == 226 || code == 250) && m_blnUploadSent) {
            CompleteUpload();
            return;
        }
        if (code == 226 || code == 250) {
            // "Complete" before all of the file was sent: the server cut the upload short.
            const qint64 unsent = std::max<qint64>(0, m_objDataSocket->UnsentBytes());
            const qint64 sent = std::max<qint64>(0, m_lngUploadPosition - m_lngStartPosition - unsent);
            const QString description =
                QStringLiteral("The server ended the upload before the whole file was sent: %1 of %2 bytes "
                               "had gone out (%3)")
                    .arg(sent)
                    .arg(m_lngFileLength - m_lngStartPosition)
                    .arg(reply.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed().left(200));
            AbortTransfer();
            EndOperation();
            m_objLastError =
                clsFtpError{FtpErrors::ftpErrReplyBase + code, description, FtpErrors::kReplySource};
            RaiseOperationFailed(operation);
            return;
        }
        // Refused.
        RaiseFtpError(code);
    }
}
