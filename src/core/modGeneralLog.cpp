#include "core/modGeneralLog.h"

#include "core/Globals.h"
#include "core/VbError.h"
#include "core/modErrHandler.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/TextCodec.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Bad file name or number / Path/File access error: what the trap sees when the file
// cannot be opened or written.
constexpr qint32 kErrFileAccess = 75;

void appendLine(const QByteArray& line) {
    const QByteArray path = QFile::encodeName(AppPaths::inProgramFolder(QStringLiteral("status.log")));
    // O_NONBLOCK: a FIFO or device put in the log's place makes the open fail instead of
    // waiting; regular files are not affected by it.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int code = errno;
        ErrInfo info{kErrFileAccess,
                     QStringLiteral("Path/File access error"),
                     QStringLiteral("modGeneral"),
                     {},
                     0,
                     0,
                     code};
        throw VbError(info);
    }
    // One write per line: appended lines of several writers never interleave.
    qsizetype done = 0;
    int code = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, static_cast<size_t>(line.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            code = errno;
            break;
        }
        done += n;
    }
    if (::close(fd) != 0 && code == 0 && errno != EINTR)
        code = errno;
    if (code != 0) {
        ErrInfo info{kErrFileAccess,
                     QStringLiteral("Path/File access error"),
                     QStringLiteral("modGeneral"),
                     {},
                     0,
                     0,
                     code};
        throw VbError(info);
    }
}

// A path on drive A: ("A:\" or "a:\", not the end of a longer word such as "data:\").
// Only such lines are kept out of the log; a colon after an "a" anywhere else (a path's
// last letter before ": Permission denied", a server's "data:") is no drive.
bool namesDriveA(const QString& text) {
    for (qsizetype at = text.indexOf(QLatin1String("A:\\"), 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(QLatin1String("A:\\"), at + 1, Qt::CaseInsensitive)) {
        if (at == 0 || !text.at(at - 1).isLetterOrNumber())
            return true;
    }
    return false;
}

} // namespace

namespace modGeneral {

QString RemoveChars(const QString& strText) {
    try {
        QString text = strText;
        text.remove(QChar(0));
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        return text;
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("modGeneral.RemoveChars(strText)"), {strText});
        return {};
    }
}

void LogEvent(const QString& strData) {
    try {
        if (!LogEnabled)
            return;
        if (strData.left(4).compare(QLatin1String("FTP:"), Qt::CaseInsensitive) == 0 && !FtpLogEnabled)
            return;
        if (namesDriveA(strData))
            return;
        const QString line = DateFormat::logStamp(Clock::now()) + ' ' + RemoveChars(strData);
        appendLine(TextCodec::encode(line + QStringLiteral("\r\n")));
    } catch (...) {
        modErrHandler::ErrorInCaught(QStringLiteral("modGeneral.LogEvent(strData)"), {strData});
    }
}

} // namespace modGeneral
