/*
 * Drives two dialog actions: unpacking a ZIP archive into a folder, and decrypting a container
 * into the file beside it. Each Command2_Click refuses to start while busy or when a path is not
 * absolute or not present. It then sets busy_, clears cancelRequested_ and runs the work through
 * RestoreWork::runAside with a stop flag. It ends with one status line; setStatus stores that line
 * in lblStatus and emits changed() so the view can refresh.
 */
#include "restore/FileToolsLogic.h"

#include "core/VbError.h"
#include "core/clsLanguages.h"
#include "core/modGeneralPaths.h"
#include "core/modGeneralSetText.h"
#include "core/xfileExists.h"
#include "crypto/modHEX.h"
#include "restore/RestoreWork.h"
#include "restore/cUnzip.h"

#include <QFileInfo>
#include <QRegularExpression>

void frmExtractLogic::setStatus(const QString& text) {
    lblStatus = text;
    emit changed();
}

// Every ".zip" in the pick is removed for the folder, in any letter case and wherever it stands:
// "/b/Data.ZIP" gives "/b/Data".
void frmExtractLogic::Command1_Click(const QString& picked) {
    if (picked.isEmpty())
        return;
    static const QRegularExpression zip(QStringLiteral("\\.zip"), QRegularExpression::CaseInsensitiveOption);
    Text1 = picked;
    Text2 = picked;
    Text2.remove(zip);
    emit changed();
}

void frmExtractLogic::Command2_Click() {
    if (busy_)
        return;
    // Only absolute paths: a bare or relative name would land wherever the program runs.
    if (!Text1.startsWith(QLatin1Char('/')) || !Text2.startsWith(QLatin1Char('/')))
        return;
    if (!xfileExists::FileExists(Text1)) {
        setStatus(QStringLiteral("Status: Zip file does not exists"));
        RestoreWork::pumpEvents();
        return;
    }
    busy_ = true;
    cancelRequested_ = false;
    const QString archive = Text1;
    const QString folder = Text2;
    modGeneral::MakeFolderChain(folder);
    cUnzip unzip;
    unzip.setZipFile(archive);
    unzip.setUnzipFolder(folder);
    unzip.setUseFolderNames(true);
    // cUnzip numbers its entries from 1 to FileCount(); all of them are selected.
    for (qint32 i = 1; i <= unzip.FileCount(); ++i)
        unzip.setFileSelected(i, true);
    setStatus(Languages.getMessages(QStringLiteral("MSG_STATUS1")));
    RestoreWork::pumpEvents();
    QString failure;
    try {
        RestoreWork::runAside(
            [&](const std::atomic<bool>& stop) {
                // The unzip reads, through StopRequested, the stop flag that runAside passes in;
                // cancelRequested_ goes to runAside as its second function.
                unzip.StopRequested = [&stop] { return stop.load(); };
                unzip.Unzip();
            },
            [this] { return cancelRequested_; });
        // Only the first line of the error is kept, so the status stays on one line.
        if (unzip.LastResult() != 0)
            failure = unzip.LastError().section(QLatin1Char('\n'), 0, 0);
    } catch (...) {
        failure = SetText::currentExceptionText();
    }
    busy_ = false;
    // "Cancelled" is shown only when a cancel was asked and the work failed; a cancel that came
    // after the work succeeded still reports success.
    if (cancelRequested_ && !failure.isEmpty())
        setStatus(QStringLiteral("Status: Extracting cancelled"));
    else if (failure.isEmpty())
        setStatus(Languages.getMessages(QStringLiteral("MSG_STATUS2")) + modGeneral::GetPathLeaf(archive));
    else
        setStatus(QStringLiteral("Status: Extracting failed: ") + failure);
}

void frmDecryptLogic::setStatus(const QString& text) {
    lblStatus = text;
    emit changed();
}

void frmDecryptLogic::Command1_Click(const QString& picked) {
    if (picked.isEmpty())
        return;
    Text1 = picked;
    emit changed();
}

void frmDecryptLogic::Command2_Click() {
    if (busy_)
        return;
    if (!Text1.startsWith(QLatin1Char('/')))
        return;
    if (!xfileExists::FileExists(Text1)) {
        setStatus(QStringLiteral("Status: Zip file does not exist"));
        return;
    }
    const QString container = Text1;
    QString target = container;
    // The name less its last three characters: "/b/notes.txt.bf" gives "/b/notes.txt". "/b/.bf"
    // gives "/b/", which the check just below refuses for having no file name.
    target.chop(3);
    const QFileInfo targetInfo(target);
    if (targetInfo.fileName().isEmpty() || targetInfo.isDir()) {
        setStatus(QStringLiteral("Status: Decrypting failed: no file name to write ") + target);
        return;
    }
    busy_ = true;
    cancelRequested_ = false;
    // Copied before the work starts, so edits to Text3 during the run do not reach it.
    const QString key = Text3;
    setStatus(Languages.getMessages(QStringLiteral("MSG_STATUS3")));
    RestoreWork::pumpEvents();
    QString failure;
    try {
        RestoreWork::runAside(
            [&](const std::atomic<bool>& stop) {
                // The plain data is for the user who decrypts it alone, whatever the
                // container's folder lets others read.
                modHEX::DecryptFile(
                    container, target, key,
                    [&stop](qint64, qint64) {
                        // Throwing ends DecryptFile at its next progress report. The VbError is
                        // caught below and shown as cancelled, because cancelRequested_ is set.
                        if (stop)
                            throw VbError(18, QStringLiteral("User interrupt occurred"));
                    },
                    nullptr, 0600);
            },
            [this] { return cancelRequested_; });
    } catch (...) {
        failure = SetText::currentExceptionText();
    }
    busy_ = false;
    if (cancelRequested_ && !failure.isEmpty())
        setStatus(QStringLiteral("Status: Decrypting cancelled"));
    else if (failure.isEmpty())
        setStatus(Languages.getMessages(QStringLiteral("MSG_STATUS4")) + modGeneral::GetPathLeaf(container) +
                  QStringLiteral(" into ") + target);
    else
        setStatus(QStringLiteral("Status: Decrypting failed: ") + failure);
    RestoreWork::pumpEvents();
}
