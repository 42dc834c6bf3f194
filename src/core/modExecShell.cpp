#include "core/modExecShell.h"

#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace modExecShell {

qint32 ExecShell(const QString& file, const QString& folder, const QString& /*extra*/) {
    const QString text = file.trimmed();
    if (text.isEmpty())
        return SE_ERR_FNF;
    static const QRegularExpression webRe(QStringLiteral("^(https?://|www\\.)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (webRe.match(text).hasMatch())
        return Shell::openWebAddress(text) ? kOpened : SE_ERR_NOASSOC;
    // Another scheme ("file:", "javascript:", ...) is refused; a local path never holds one
    // here, since local paths begin with "/" or are relative names.
    static const QRegularExpression schemeRe(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (schemeRe.match(text).hasMatch())
        return SE_ERR_ACCESSDENIED;

    QString path = file;
    if (QDir::isRelativePath(path) && !folder.isEmpty())
        path = QDir(folder).filePath(path);
    const QFileInfo fi(path);
    // For a missing "/tmp/a.txt" the existing folder "/tmp" gives SE_ERR_FNF; for "/none/a.txt"
    // with no "/none" folder it gives SE_ERR_PNF.
    if (!fi.exists())
        return QFileInfo(fi.absolutePath()).isDir() ? SE_ERR_FNF : SE_ERR_PNF;
    return Shell::openLocalFile(fi.absoluteFilePath()) ? kOpened : SE_ERR_NOASSOC;
}

QString ShellErrorText(qint32 code, bool show) {
    // Codes of 33 and above count as success: no text and no box.
    if (code >= 33)
        return {};
    QString text;
    switch (code) {
    case 2:
        text = QStringLiteral("File not found");
        break;
    case 3:
        text = QStringLiteral("Path not found");
        break;
    case 5:
        text = QStringLiteral("Access denied");
        break;
    case 8:
        text = QStringLiteral("Out of memory");
        break;
    case 11:
        text = QStringLiteral("Invalid EXE file or error in EXE image");
        break;
    case 26:
        text = QStringLiteral("A sharing violation occurred");
        break;
    case 27:
        text = QStringLiteral("Incomplete or invalid file association");
        break;
    case 28:
        text = QStringLiteral("DDE Time out");
        break;
    case 29:
        text = QStringLiteral("DDE transaction failed");
        break;
    case 30:
        text = QStringLiteral("DDE busy");
        break;
    case 31:
        text = QStringLiteral("No association for file extension");
        break;
    case 32:
        text = QStringLiteral("DLL not found");
        break;
    // Any other code below 33, including 0 and negative ones, reads "Unknown error".
    default:
        text = QStringLiteral("Unknown error");
        break;
    }
    if (show)
        MsgBox::show(text, MsgBox::vbCritical, QStringLiteral("Error:"));
    return text;
}

} // namespace modExecShell
