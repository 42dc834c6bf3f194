// How a complete upload takes the file's name on the server, whatever the server allows.
//
// The file goes up under a hidden name of this run and is renamed to its own name once
// it is whole, so an earlier copy of that name is never missing nor part-written. Servers
// differ in what they let a rename do, and only their answers decide which way is taken:
// - The rename succeeds (most servers rename over an existing file): done.
// - RNTO is refused while a file holds the name, or while the server cannot tell whether
//   one does (a listing is no proof: many servers leave hidden files out of it): the
//   earlier copy is moved aside under a hidden name of this run, the new one takes the
//   name, and the aside copy is deleted. When the new one cannot take the name, the
//   earlier copy goes back. A server that refuses to delete the aside copy keeps it, and
//   from then on files whose name is held go up under their own names.
// - RNFR of the file just written is refused, RNTO is answered "not implemented" (500,
//   502, 504), RNTO is refused while the server says the name is free, or the earlier
//   copy cannot be moved aside: the server renames nothing (a missing right reads so,
//   never as an existing name). The hidden upload is deleted and the file goes up under
//   its own name, now and for the rest of the destination; an earlier copy of that name
//   is then replaced as the upload goes, which the log and the end of the run say.
// A session that breaks in between is no refusal: the step fails, and the clean-up
// session of the destination puts an earlier copy that was moved aside back under its
// name (or deletes it when the new one already holds that name) and deletes the hidden
// upload.
#include "core/BackupSet.h"
#include "core/Globals.h"
#include "core/VbError.h"
#include "core/modGeneralLog.h"
#include "engine/ftp/FtpNameCheck.h"
#include "engine/ftp/FtpServerHabits.h"
#include "engine/run/frmProcessingLogic.h"
#include "ftp/clsFtpError.h"

#include <QFileInfo>
#include <QRandomGenerator>

struct frmProcessingLogic::RenameReply {
    bool done = false;    // the file holds its new name
    bool refused = false; // the server answered with a refusal and the session goes on
    QString verb;         // the command it refused: RNFR or RNTO
    qint32 code = 0;
    QString text; // the server's reply, for the log
};

namespace {

VbError clientReleased() {
    return VbError(91, QStringLiteral("Object variable or With block variable not set"),
                   QStringLiteral("frmProcessing"));
}

QString inFolder(const QString& folder, const QString& leaf) {
    return folder.isEmpty() ? leaf : folder + QLatin1Char('/') + leaf;
}

// Replies that say the server has no rename at all.
bool notImplemented(qint32 code) {
    return code == 500 || code == 502 || code == 504;
}

QString shown(qint32 code, const QString& text) {
    return text.isEmpty() ? QString::number(code) : text;
}

} // namespace

frmProcessingLogic::RenameReply frmProcessingLogic::renameOnServer(const QString& from, const QString& to) {
    if (!m_ftpClient)
        throw clientReleased();
    RenameReply reply;
    qint32 status = -1;
    QString verb;
    QString refusal;
    const auto seen =
        connect(m_ftpClient, &clsFtpClient::OnRenameFile, this, [&status](qint32 s) { status = s; });
    const auto heard =
        connect(m_ftpClient, &clsFtpClient::SessionProtocolMessage, this,
                [&verb, &refusal](const QString& message, qint32 type) {
                    if (type == 0)
                        verb = message.section(QLatin1Char(' '), 0, 0);
                    else if (type == 2)
                        refusal = message.trimmed().section(QLatin1Char('\n'), -1).trimmed().left(200);
                });
    m_ftpClient->RenameFile(from, to);
    const bool idle = waitForClient();
    disconnect(seen);
    disconnect(heard);
    reply.done = status == clsFtpClient::ftpSucceeded;
    // A Cancel, or the end of the program, that comes once the server has renamed the
    // file still finds the rename done.
    if (!idle && !reply.done)
        throw clientReleased();
    if (!m_ftpClient)
        return reply;
    // Only the server's own answer says anything about the rename: the client's errors (a
    // reply it could not read, a busy client) and the socket's do not, and 421 ends the
    // session.
    reply.code = FtpErrors::ServerReplyCode(m_ftpClient->LastFtpError());
    reply.refused = !reply.done && status == clsFtpClient::ftpFailed && reply.code >= 400 &&
                    reply.code != 421 && m_ftpClient->FtpSessionState() != 1;
    reply.verb = verb;
    reply.text = refusal;
    return reply;
}

std::optional<bool> frmProcessingLogic::nameHeld(const QString& name, const QString& shown) {
    if (!m_ftpClient)
        throw clientReleased();
    switch (FtpNameCheck::check(m_ftpClient, name, shown, [this] { return waitForClient(); })) {
    case FtpNameCheck::State::Held:
        return true;
    case FtpNameCheck::State::Free:
        return false;
    case FtpNameCheck::State::Unknown:
        return std::nullopt;
    case FtpNameCheck::State::Lost:
        break;
    }
    throw clientReleased();
}

frmProcessingLogic::Answer frmProcessingLogic::deleteOnServer(const QString& name) {
    if (!m_ftpClient)
        throw clientReleased();
    qint32 status = -1;
    const auto seen =
        connect(m_ftpClient, &clsFtpClient::OnDeleteFile, this, [&status](qint32 s) { status = s; });
    m_ftpClient->DeleteFile(name);
    const bool idle = waitForClient();
    disconnect(seen);
    // As with a rename: a delete the server has done is done.
    if (status == clsFtpClient::ftpSucceeded)
        return Answer::Done;
    if (!idle)
        throw clientReleased();
    if (!m_ftpClient)
        return Answer::NoAnswer;
    // A refusal is a reply of the server with the session still open; a time-out, the
    // client's own errors and a dropped connection say nothing about the file.
    const qint32 code = FtpErrors::ServerReplyCode(m_ftpClient->LastFtpError());
    const bool refused = status == clsFtpClient::ftpFailed && code >= 400 && code != 421 &&
                         m_ftpClient->FtpSessionState() != 1;
    return refused ? Answer::Refused : Answer::NoAnswer;
}

QString frmProcessingLogic::hiddenNameFor(const QString& name, FtpLeftovers::Kind kind) const {
    const QString hidden = FtpLeftovers::hiddenName(
        name, kind,
        QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
    // A server that refuses names beginning with "." takes the same name without it: still
    // one that only the program makes, listed in the journal before it is used.
    return ftpPlainHidden && hidden.startsWith(QLatin1Char('.')) ? hidden.mid(1) : hidden;
}

void frmProcessingLogic::passOver(const QString& FileName, const QString& namePath, const QString& reply) {
    // The user's file, not the form the run made of it in its own folder.
    const QString file = ftpSourceFile.isEmpty() ? FileName : ftpSourceFile;
    const QString passed = QStringLiteral("Not backed up: ") + file +
                           QStringLiteral(" (the FTP server refuses the name ") + namePath +
                           QStringLiteral(": ") + reply + QLatin1Char(')');
    modGeneral::LogEvent(passed);
    ftpNotes << passed;
    ftpLeft << passed;
    if (!ftpSourceFile.isEmpty() && !ftpRefusedSources.contains(ftpSourceFile))
        ftpRefusedSources << ftpSourceFile;
}

void frmProcessingLogic::probeHabits() {
    const QList<HabitProbe> probes = ftpProbes;
    ftpProbes.clear();
    const FtpLeftovers::Place place = ftpPlace();
    for (const HabitProbe& p : probes) {
        // The copy kept aside, or the hidden upload the server kept.
        const FtpLeftovers::Kind kind = p.habit == FtpServerHabits::Habit::KeepsAside
                                            ? FtpLeftovers::Kind::Aside
                                            : FtpLeftovers::Kind::Upload;
        Answer deleted = Answer::Refused;
        if (!FtpLeftovers::isOwnHidden(p.kept, kind)) {
            // A line edited by hand, or damaged: what it names is no file of the program's,
            // and nothing of it is deleted. The server is tried the ordinary way.
            modGeneral::LogEvent(
                QStringLiteral("FTP: Not deleted, as it is no hidden file this program made in "
                               "the destination's folder: ") +
                p.kept);
            FtpServerHabits::keptGone(place, p.habit);
        } else if ((deleted = deleteOnServer(p.kept)) == Answer::NoAnswer) {
            continue; // tried again by a later run
        } else if (deleted == Answer::Refused) {
            const FtpNameCheck::State state =
                FtpNameCheck::checkPath(m_ftpClient, p.kept, [this] { return waitForClient(); });
            if (state == FtpNameCheck::State::Lost)
                throw clientReleased();
            if (state == FtpNameCheck::State::Held) {
                modGeneral::LogEvent(QStringLiteral("The FTP server still refuses to delete ") + p.kept +
                                     QStringLiteral(", which it kept in an earlier run"));
                continue;
            }
            if (state == FtpNameCheck::State::Unknown) {
                modGeneral::LogEvent(QStringLiteral("The FTP server did not delete ") + p.kept +
                                     QStringLiteral(", which it kept in an earlier run, and does not show "
                                                    "whether it is still there"));
                continue;
            }
            // Gone by other means (with its folder, too): the server is tried the ordinary way.
            FtpServerHabits::keptGone(place, p.habit);
        } else {
            modGeneral::LogEvent(
                QStringLiteral("The FTP server deleted ") + p.kept +
                QStringLiteral(", which it kept in an earlier run: it is tried the ordinary way "
                               "again"));
        }
        switch (p.habit) {
        case FtpServerHabits::Habit::KeepsAside:
            if (deleted == Answer::Done)
                FtpServerHabits::cleared(place, p.habit);
            ftpKeepsAside = false;
            ftpKeepsHidden = false;
            break;
        case FtpServerHabits::Habit::KeepsHidden:
            if (deleted == Answer::Done)
                FtpServerHabits::cleared(place, p.habit);
            ftpKeepsHidden = false;
            break;
        case FtpServerHabits::Habit::RenamesNothing:
            // Deleting says nothing about renaming: the note goes once a rename is done.
            FtpServerHabits::keptGone(place, p.habit);
            ftpNoRename = false;
            break;
        }
    }
}

FtpLeftovers::Place frmProcessingLogic::ftpPlace() const {
    const int slot = LoadedSet.CurrentDestination;
    if (slot < 0 || slot > kMaxDestinations)
        return {};
    const DestinationSlot& d = LoadedSet.Destinations[size_t(slot)];
    return FtpLeftovers::Place{d.FTPHost, d.FTPPort, d.FTPUser, d.FTPFolder};
}

// The outermost of the folders this run made that holds `path`: a run that does not end
// leaves it to the next one to remove once it is empty.
static QString outermostMade(const QStringList& made, const QString& path) {
    QString outermost;
    for (const QString& folder : made)
        if (path.startsWith(folder + QLatin1Char('/')) &&
            (outermost.isEmpty() || folder.size() < outermost.size()))
            outermost = folder;
    return outermost;
}

void frmProcessingLogic::hiddenMade(FtpLeftovers::Kind kind, const QString& hidden, const QString& name) {
    FtpLeftovers::made(ftpPlace(), kind, hidden, name,
                       kind == FtpLeftovers::Kind::Upload ? outermostMade(ftpFoldersMade, hidden)
                                                          : QString());
}

void frmProcessingLogic::hiddenGone(const QString& hidden) {
    FtpLeftovers::gone(ftpPlace(), hidden);
}

void frmProcessingLogic::partGone(const QString& stranded) {
    strandedParts.removeAll(stranded);
    hiddenGone(stranded);
}

void frmProcessingLogic::forgetAside(const QString& aside) {
    asideCopies.removeIf([&aside](const AsideCopy& a) { return a.aside == aside; });
}

void frmProcessingLogic::giveUploadItsName(const QString& FileName, const QString& partial,
                                           const QString& name, const QString& folder) {
    ftpNameTouched = true;
    const QString stranded = inFolder(folder, partial);
    const QString namePath = inFolder(folder, name);
    const QString noName =
        QStringLiteral("FTP upload of ") + FileName + QStringLiteral(" could not take its name");
    const RenameReply first = renameOnServer(partial, name);
    if (first.done) {
        partGone(stranded);
        noteNameWhole(namePath);
        if (ftpRenameNoted) {
            // The server renames after all.
            FtpServerHabits::cleared(ftpPlace(), FtpServerHabits::Habit::RenamesNothing);
            ftpRenameNoted = false;
        }
        return;
    }
    if (!first.refused) {
        failStep(noName); // the clean-up session deletes the hidden upload
        return;
    }
    modGeneral::LogEvent(QStringLiteral("The FTP server refused to rename ") + partial +
                         QStringLiteral(" to ") + name + QStringLiteral(": ") +
                         shown(first.code, first.text));
    if (first.verb == QLatin1String("RNTO") && first.code == 553) {
        // The server allows no such name: this file is passed over and named, the rest of
        // the set goes up.
        passOver(FileName, namePath, shown(first.code, first.text));
        ftpFilesWritten.removeIf([&stranded](const QString& written) {
            return written.section(QLatin1Char('\n'), -1) == stranded;
        });
        if (deleteOnServer(partial) == Answer::Done)
            partGone(stranded);
        return;
    }

    std::optional<bool> earlier;
    bool listed = false;
    bool onceMore = false; // a server known to keep what is moved aside left no other way
    RenameReply refusal = first;
    if (first.verb == QLatin1String("RNTO") && !notImplemented(first.code)) {
        earlier = nameHeld(name, partial);
        listed = true;
        if (earlier != false && ftpKeepsAside) {
            // This server keeps what is moved aside: the file goes up under its own name. One
            // that refuses that too (an account that may write each name only once) takes
            // the way aside below, and keeps one more earlier copy, which the run names.
            const OwnName own = uploadUnderOwnName(
                FileName, name, folder, earlier,
                QStringLiteral("The FTP server keeps the earlier copies moved aside"), true, stranded);
            if (own == OwnName::Failed)
                return; // the whole copy stays until the name holds one (the clean-up)
            if (own == OwnName::Done) {
                const Answer deleted = deleteOnServer(partial);
                if (deleted == Answer::Done) {
                    partGone(stranded);
                    FtpServerHabits::cleared(ftpPlace(), FtpServerHabits::Habit::KeepsHidden);
                } else if (deleted == Answer::Refused) {
                    // The server keeps this whole copy too: it is named for what it is, and no
                    // further file of this run leaves one. Refused in an earlier run too, it is
                    // kept for good and the server's habits name it; otherwise it stays listed
                    // for a later run, which tries its delete once more.
                    strandedParts.removeAll(stranded);
                    const QString kept = QStringLiteral("A whole copy of ") + namePath +
                                         QStringLiteral(" is kept on the FTP server as ") + stranded +
                                         QStringLiteral(": the server refuses to delete it");
                    modGeneral::LogEvent(kept);
                    ftpNotes << kept;
                    ftpLeft << kept;
                    ftpKeepsHidden = true;
                    QString why;
                    const bool keeps =
                        FtpServerHabits::refused(ftpPlace(), FtpServerHabits::Habit::KeepsHidden,
                                                 FtpLeftovers::runToken(), stranded, false, &why);
                    if (!why.isEmpty())
                        modGeneral::LogEvent(QStringLiteral("Could not note what the FTP server keeps: ") +
                                             why);
                    else if (keeps)
                        hiddenGone(stranded);
                } else {
                    modGeneral::LogEvent(QStringLiteral("Could not delete the hidden upload ") + stranded);
                }
                return;
            }
            modGeneral::LogEvent(QStringLiteral("The FTP server refused to replace ") + namePath +
                                 QStringLiteral(": its earlier copy is moved aside once more"));
            onceMore = true;
        }
        // When the server cannot tell whether the name is free, it holds an earlier copy:
        // the move aside tells.
        if (earlier != false) {
            const QString aside = hiddenNameFor(name, FtpLeftovers::Kind::Aside);
            const QString asidePath = inFolder(folder, aside);
            hiddenMade(FtpLeftovers::Kind::Aside, asidePath, namePath);
            asideCopies << AsideCopy{asidePath, namePath, false}; // put back by the clean-up when
                                                                  // the session breaks from here on
            modGeneral::LogEvent(QStringLiteral("Moving the earlier copy of ") + namePath +
                                 QStringLiteral(" aside as ") + asidePath +
                                 QStringLiteral(" until the new one holds its name"));
            const RenameReply moved = renameOnServer(name, aside);
            if (moved.done) {
                for (AsideCopy& a : asideCopies)
                    if (a.aside == asidePath)
                        a.moved = true;
                const RenameReply named = renameOnServer(partial, name);
                if (named.done) {
                    partGone(stranded);
                    noteNameWhole(namePath);
                    if (ftpRenameNoted) {
                        FtpServerHabits::cleared(ftpPlace(), FtpServerHabits::Habit::RenamesNothing);
                        ftpRenameNoted = false;
                    }
                    // Until its delete is answered, the clean-up deletes it when the session
                    // breaks (a Cancel, the end of the program).
                    for (AsideCopy& a : asideCopies)
                        if (a.aside == asidePath)
                            a.replaced = true;
                    const Answer deleted = deleteOnServer(aside);
                    if (deleted == Answer::NoAnswer) {
                        // No answer is no refusal: the copy stays listed, and the clean-up
                        // session of the destination (or a later run) deletes it.
                        modGeneral::LogEvent(QStringLiteral("The FTP server did not answer the delete of ") +
                                             asidePath);
                        return;
                    }
                    forgetAside(asidePath);
                    const FtpLeftovers::Place place = ftpPlace();
                    if (deleted == Answer::Done) {
                        FtpServerHabits::cleared(place, FtpServerHabits::Habit::KeepsAside);
                        hiddenGone(asidePath);
                        return;
                    }
                    // Refused. Once may pass (a file in use, a busy server): only a refusal that
                    // comes again in a later run shows that the server keeps these copies.
                    QString why;
                    const bool keeps =
                        FtpServerHabits::refused(place, FtpServerHabits::Habit::KeepsAside,
                                                 FtpLeftovers::runToken(), asidePath, false, &why);
                    if (!why.isEmpty())
                        modGeneral::LogEvent(QStringLiteral("Could not note what the FTP server keeps: ") +
                                             why);
                    const QString note = QStringLiteral("The earlier copy of ") + namePath +
                                         QStringLiteral(" is kept on the FTP server as ") + asidePath;
                    modGeneral::LogEvent(note);
                    ftpNotes << note;
                    ftpLeft << note;
                    if (onceMore && !ftpPileNoted) {
                        // Neither replaced, nor renamed onto, nor deleted: nothing but a
                        // copy kept aside lets the new one take the name, run after run.
                        ftpPileNoted = true;
                        const QString piles = QStringLiteral(
                            "The FTP server neither replaces nor deletes these files: every run "
                            "keeps one more whole earlier copy of each file it backs up again "
                            "there, until they are removed on the server");
                        modGeneral::LogEvent(piles);
                        ftpNotes << piles;
                        ftpLeft << piles;
                    }
                    // Each file would leave one more whole copy: no more moves aside on this
                    // destination in this run.
                    if (!ftpKeepsAside) {
                        ftpKeepsAside = true;
                        const QString stop =
                            QStringLiteral("The FTP server refuses to delete the earlier copies moved "
                                           "aside: from here on files replace them as they go up");
                        modGeneral::LogEvent(stop);
                        ftpNotes << stop;
                    }
                    // A server that keeps them keeps this one for good; otherwise it stays
                    // listed, and a later run deletes it once more.
                    if (keeps && why.isEmpty())
                        hiddenGone(asidePath);
                    return;
                }
                if (!named.refused) {
                    failStep(noName);
                    return;
                }
                // The new one cannot take the name: the earlier copy goes back.
                const RenameReply back = renameOnServer(aside, name);
                if (back.done) {
                    forgetAside(asidePath);
                    hiddenGone(asidePath);
                } else
                    modGeneral::LogEvent(QStringLiteral("The earlier copy of ") + namePath +
                                         QStringLiteral(" could not be put back from ") + asidePath);
                failStep(noName + QStringLiteral(" (") + shown(named.code, named.text) + QLatin1Char(')'));
                if (back.done && deleteOnServer(partial) == Answer::Done)
                    partGone(stranded);
                return;
            }
            if (!moved.refused) {
                failStep(noName); // the clean-up puts it back when the move went through
                return;
            }
            forgetAside(asidePath);
            hiddenGone(asidePath); // never made
            // Renamed neither way: the server renames nothing.
            refusal = moved;
            if (moved.verb == QLatin1String("RNTO"))
                earlier = true; // RNFR took the name: the file is there
        }
    }

    ftpNoRename = true;
    if (!listed)
        earlier = nameHeld(name, partial);
    modGeneral::LogEvent(QStringLiteral("The FTP server allows no rename (") +
                         shown(refusal.code, refusal.text) +
                         QStringLiteral("): files go up under their own names"));
    const Answer deleted = deleteOnServer(partial);
    if (deleted == Answer::Done)
        partGone(stranded);
    else
        modGeneral::LogEvent(QStringLiteral("Could not delete the hidden upload ") + stranded);
    // Remembered for the runs to come once a later run finds it too; at once where the
    // hidden upload cannot be deleted either: every run would leave one more.
    const bool keptForGood = deleted == Answer::Refused;
    QString why;
    const bool noted =
        FtpServerHabits::refused(ftpPlace(), FtpServerHabits::Habit::RenamesNothing, FtpLeftovers::runToken(),
                                 keptForGood ? stranded : QString(), keptForGood, &why);
    if (!why.isEmpty())
        modGeneral::LogEvent(QStringLiteral("Could not note what the FTP server allows: ") + why);
    ftpRenameNoted = noted;
    if (keptForGood) {
        const QString kept = QStringLiteral("A whole copy of ") + namePath +
                             QStringLiteral(" is kept on the FTP server as ") + stranded +
                             QStringLiteral(": the server allows no rename and refuses to delete it; files "
                                            "go up under their own names from here on");
        modGeneral::LogEvent(kept);
        ftpNotes << kept;
        ftpLeft << kept;
        if (noted && why.isEmpty()) {
            // The server's habits name it, and a later run tries its delete again.
            strandedParts.removeAll(stranded);
            hiddenGone(stranded);
        }
    }
    uploadUnderOwnName(FileName, name, folder, earlier);
}

frmProcessingLogic::OwnName frmProcessingLogic::uploadUnderOwnName(const QString& FileName,
                                                                   const QString& name, const QString& folder,
                                                                   std::optional<bool> earlierCopy,
                                                                   const QString& why, bool mayDecline,
                                                                   const QString& wholeCopy) {
    ftpNameTouched = true;
    const QString namePath = inFolder(folder, name);
    QString note;
    if (earlierCopy != false) {
        note = why +
               (earlierCopy.has_value() ? QStringLiteral(", so the earlier copy of ")
                                        : QStringLiteral(", so an earlier copy of ")) +
               namePath + QStringLiteral(" is replaced as the upload goes");
        modGeneral::LogEvent(note);
        ftpNotes << note;
        // The run's stored status names it too where the earlier copy was the only whole one
        // until the new one was (a whole copy kept under a hidden name leaves nothing at risk).
        if (wholeCopy.isEmpty())
            ftpLeft << note;
    } else if (!strandedParts.contains(namePath)) {
        strandedParts << namePath; // no file had the name: what breaks off is the run's own
    }
    if (!m_ftpClient)
        throw clientReleased();
    ftpUploadCompleted = false;
    // Whether the server took the STOR: one it refused wrote nothing under the name.
    StorReply stor(m_ftpClient, this);
    // Until the upload is over, the journal says that the name may hold a part: a run that
    // does not end leaves it known to the next run and to the restore.
    FtpLeftovers::inFlight(ftpPlace(), namePath, wholeCopy, outermostMade(ftpFoldersMade, namePath),
                           QFileInfo(FileName).size());
    m_ftpClient->UploadFile(FileName, name, 0);
    FtpUploaded = true;
    const bool idle = waitForClient();
    stor.stop();
    const bool taken = stor.taken();
    const bool refused = stor.refused();
    // What breaks off over a whole copy is put right by the clean-up, which puts the whole
    // copy under the name; the hidden file is no broken upload any more.
    const auto keepWhole = [&] {
        strandedParts.removeAll(wholeCopy);
        wholeCopies << WholeCopy{wholeCopy, namePath};
    };
    const auto noteIncomplete = [&] {
        const QString incomplete =
            QStringLiteral("The copy of ") + namePath +
            QStringLiteral(" on the FTP server may be incomplete: the upload over it failed");
        modGeneral::LogEvent(incomplete);
        ftpNotes << incomplete;
        ftpLeft << incomplete;
        partNotes.insert(namePath, incomplete);
    };
    if (!idle) {
        // A Cancel or the end of the program cut the upload short.
        if (!wholeCopy.isEmpty())
            keepWhole();
        else if (earlierCopy != false && !(refused && !taken))
            noteIncomplete();
        throw clientReleased();
    }
    if (ftpUploadCompleted) {
        strandedParts.removeAll(namePath);
        noteNameWhole(namePath);
        return OwnName::Done;
    }
    if (!taken && refused) {
        // Nothing was replaced: the earlier copy stands as it was.
        strandedParts.removeAll(namePath);
        FtpLeftovers::nameSettled(ftpPlace(), namePath);
        if (!note.isEmpty()) {
            ftpNotes.removeAll(note);
            ftpLeft.removeAll(note);
        }
        const bool open = m_ftpClient && m_ftpClient->FtpSessionState() != 1;
        if (open && !mayDecline && FtpErrors::ServerReplyCode(m_ftpClient->LastFtpError()) == 553) {
            // The server allows no such name: this file is passed over and named, the rest of
            // the set goes up.
            passOver(FileName, namePath,
                     m_ftpClient->LastServerResponse().trimmed().section(QLatin1Char('\n'), -1).left(200));
            return OwnName::Declined;
        }
        if (mayDecline && open) {
            modGeneral::LogEvent(QStringLiteral("The FTP server refused the upload of ") + FileName +
                                 QStringLiteral(" under its own name: ") +
                                 m_ftpClient->LastServerResponse().trimmed());
            return OwnName::Declined;
        }
    }
    failStep(QStringLiteral("FTP upload of ") + FileName + QStringLiteral(" failed"));
    if (!taken && refused)
        return OwnName::Failed;
    if (!taken && wholeCopy.isEmpty()) {
        // The server never began the upload: nothing was written under the name.
        strandedParts.removeAll(namePath);
        FtpLeftovers::nameSettled(ftpPlace(), namePath);
        return OwnName::Failed;
    }
    if (!wholeCopy.isEmpty()) {
        keepWhole();
        return OwnName::Failed;
    }
    if (earlierCopy != false) {
        noteIncomplete();
        return OwnName::Failed;
    }
    const QString reason = FailureReason;
    if (m_ftpClient && m_ftpClient->FtpSessionState() != 1 && deleteOnServer(name) == Answer::Done) {
        strandedParts.removeAll(namePath);
        FtpLeftovers::nameSettled(ftpPlace(), namePath);
    }
    FailureReason = reason;
    return OwnName::Failed;
}

void frmProcessingLogic::noteNameWhole(const QString& name) {
    FtpLeftovers::nameSettled(ftpPlace(), name);
    const auto it = partNotes.find(name);
    if (it == partNotes.end())
        return;
    ftpNotes.removeAll(it.value());
    ftpLeft.removeAll(it.value());
    partNotes.erase(it);
}
