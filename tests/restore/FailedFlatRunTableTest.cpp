// A run that fails part-way into a place without timestamp folders, after a change of form.
// Each row is one layout without timestamp folders: copies, one archive or one archive per
// file; full or incremental; one destination per run in turn or every destination in each
// run; encrypted or not; on folders or on an FTP server. Each row switches the encryption
// on or off, or the packing (copies and one archive per file to each other, one archive to
// copies), and has the next run fail part-way: on folders the disk is full for the file
// the run takes last, on the server the connection drops at its upload. The places then
// hold versions of both forms side by side, and a failed run writes over the copies of
// one of them: of the version of its own form, newest in its place or kept beside a newer
// one of the other form. After every run, each version the set lists, restored through the
// windows the main window opens, gives the bytes its run saw or names the file and does
// not end "Done!"; it never gives another run's bytes. Only a version of the form a failed
// run wrote in may name a file: the copies of the other form lie under other names and
// stay as they were.
// The shared fixture brings the every-layout table's own rows and events, unused here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "EveryLayoutTable.h"
#pragma GCC diagnostic pop
#include "FileSizeLimit.h"

#include <set>

namespace {

// The rows: each packing on folders full and incremental, the destinations and the
// encryption spread over them so that each pair of choices meets; on the FTP server each
// packing, and copies both full and incremental.
std::vector<Layout> flatLayouts() {
    return {
        {Copies, false, true, false, false, false, 1},
        {Copies, false, false, true, true, false, 1},
        {OneArchive, false, true, true, false, false, 1},
        {OneArchive, false, false, false, true, false, 1},
        {ArchivePerFile, false, true, true, true, false, 1},
        {ArchivePerFile, false, false, false, false, false, 1},
        {Copies, false, true, true, false, true, 1},
        {Copies, false, false, false, true, true, 1},
        {OneArchive, false, false, true, false, true, 1},
        {ArchivePerFile, false, true, false, true, true, 1},
    };
}

enum class Step { First, Changed, FormSwitchedAndFails, Fails };

// Runs 0, 2, 4, ... go to the first destination of a row with one destination per run, the
// others to the second. The run after the first switch meets a place whose newest version
// has the other form; the one after the second switch (to the second destination) one
// where the version of its form lies beside a newer one of the other form; the last
// failing run one of its own form.
const Step kSteps[] = {Step::First,   Step::Changed, Step::FormSwitchedAndFails,
                       Step::Changed, Step::Changed, Step::FormSwitchedAndFails,
                       Step::Changed, Step::Fails,   Step::Changed};

// The room a file may take while a run on folders fails: the source file the run takes
// last is larger.
constexpr rlim_t kRoom = 1024 * 1024;

class FailedFlatRun : public LayoutTable {
protected:
    void SetUp() override {
        LayoutTable::SetUp();
        if (HasFatalFailure() || !layout().ftp)
            return;
        // While the flag is there the connection drops at the upload of the file the run
        // takes last (the one archive holds it).
        dropFlag = dir.filePath("drop-now");
        peer = std::make_unique<FtpPeer>(destRoot, "tester", "secret",
                                         QStringList{"--drop-while", "STOR", kSet + ".zip", dropFlag,
                                                     "--drop-while", "STOR", "b1.bin", dropFlag});
        ASSERT_TRUE(peer->started()) << peer->errorText().toStdString();
    }

    // A version's form: its packing, and encrypted or not as its line names its archive.
    static QString formOf(const QString& line) {
        const VersionRecord v = VersionRecord::parse(line);
        return v.packing() + (v.archive().endsWith(".bf") ? "+bf" : "");
    }
    // The form the set's runs write in now.
    QString formNow() const { return QString::number(packing) + (encrypted ? "+bf" : ""); }

    // Runs every step, each switch of form by `switchForm`.
    void runTheSteps(const std::function<void()>& switchForm);

    // Runs the set by hand; a failing run meets a full disk or a dropped connection. A run
    // in a form no listed version has replaced no listed copy, and does not say so.
    void runOnce(size_t run, bool fails, bool newForm) {
        const QStringList linesBefore = RunTest::versionLines(kSet);
        RunTest::SummaryWatch summary;
        {
            std::unique_ptr<FileSizeLimit> full;
            if (fails && layout().ftp) {
                ASSERT_TRUE(RestoreTest::writeFile(dropFlag, "drop\n"));
            } else if (fails) {
                full = std::make_unique<FileSizeLimit>(kRoom);
            }
            RunTest::runByHand(*main, *scheduler, kSet);
        }
        if (fails && layout().ftp) {
            ASSERT_TRUE(QFile::remove(dropFlag));
        }
        const QString status = RunTest::statsValue(kSet, "Status");
        if (fails)
            EXPECT_TRUE(status.startsWith("FAILURE ")) << status.toStdString();
        else
            EXPECT_EQ(status, "Success");
        if (newForm) {
            EXPECT_FALSE(summary.text().contains("replaced their earlier copies"))
                << summary.text().toStdString();
        }

        QStringList before;
        for (const QString& line : linesBefore)
            before << keyOf(line);
        for (const QString& line : RunTest::versionLines(kSet))
            if (!before.contains(keyOf(line))) {
                EXPECT_FALSE(fails) << "a failed run listed " << line.toStdString();
                made[keyOf(line)] = Made{run, now, {}, false, false};
            }
        // What the run was to deliver may have gone over the copies of its own form.
        if (fails)
            for (const auto& [path, bytes] : now)
                mayBeGone[formNow()].insert(path);
    }

    // Every version the set lists gives the bytes its run saw, or names the file: only a
    // version of a form a failed run wrote in may do so.
    void expectEveryVersionRestores(size_t run) {
        const QStringList lines = RunTest::versionLines(kSet);
        ASSERT_FALSE(lines.isEmpty());
        for (qsizetype row = 0; row < lines.size(); ++row) {
            const auto found = made.find(keyOf(lines[row]));
            ASSERT_NE(found, made.end()) << "a version no run made: " << lines[row].toStdString();
            const Made& m = found->second;
            const QString form = formOf(lines[row]);
            SCOPED_TRACE(testing::Message() << "version of run " << m.run << " in "
                                            << VersionFileList::locationOfLine(lines[row]).toStdString()
                                            << ", form " << form.toStdString());
            const QString target = dir.filePath(QString("restored-%1-%2").arg(run).arg(row));
            QString shown;
            const QStringList offered =
                RestoreTest::restoreThroughWindows(*main, kSet, int(row), int(lines.size()), target, &shown);
            bool missing = false;
            for (const auto& [path, bytes] : m.saw) {
                EXPECT_TRUE(offered.contains(path)) << path.toStdString();
                if (!QFileInfo::exists(target + path)) {
                    missing = true;
                    EXPECT_TRUE(mayBeGone[form].count(path))
                        << path.toStdString()
                        << " named, though no run wrote over its copy: " << shown.toStdString();
                    EXPECT_TRUE(shown.contains(path))
                        << path.toStdString() << " not named: " << shown.toStdString();
                    continue;
                }
                const QByteArray back = RestoreTest::readFile(target + path);
                if (back != bytes)
                    ADD_FAILURE() << path.toStdString() << " restored with another run's copy ("
                                  << back.left(40).toStdString() << ") under: " << shown.toStdString();
            }
            if (missing)
                EXPECT_NE(shown, "Done!");
            else
                EXPECT_EQ(shown, "Done!") << shown.toStdString();
        }
    }

    QString dropFlag;
    bool encrypted = false; // the set's encryption now
    // By form (formNow): the files whose copies a failed run of that form may have replaced.
    std::map<QString, std::set<QString>> mayBeGone;
};

void FailedFlatRun::runTheSteps(const std::function<void()>& switchForm) {
    ScriptedMessageBoxes boxes;
    const QDateTime first = firstRunTime();
    startTheSet(first);
    encrypted = layout().encrypted;

    for (size_t run = 0; run < std::size(kSteps); ++run) {
        const Step step = kSteps[run];
        const bool fails = step == Step::FormSwitchedAndFails || step == Step::Fails;
        SCOPED_TRACE(testing::Message()
                     << "run " << run
                     << (step == Step::FormSwitchedAndFails ? ", form switched, failing part-way"
                         : step == Step::Fails              ? ", failing part-way"
                                                            : ""));
        const QDateTime at = first.addSecs(60 * qint64(run));
        const QDateTime changed = at.addSecs(-5);
        Clock::setFixed(at);
        if (step != Step::First)
            put(folderA + "/a1.txt",
                QByteArray("changed before run ") + QByteArray::number(qint64(run)) + "\n", changed);
        if (fails)
            // The file the run takes last: too large for the disk, or its upload drops.
            put(folderB + "/b1.bin", RestoreTest::randomBytes(3 * int(kRoom), quint32(run + 10)), changed);
        if (step == Step::FormSwitchedAndFails)
            switchForm();
        if (HasFatalFailure())
            return;
        bool newForm = true; // no listed version has the form the set has now
        for (const QString& line : RunTest::versionLines(kSet))
            newForm = newForm && formOf(line) != formNow();
        runOnce(run, fails, newForm);
        if (HasFatalFailure())
            return;
        expectEveryVersionRestores(run);
        if (HasFatalFailure())
            return;
    }
}

TEST_P(FailedFlatRun, AVersionNeverGivesTheBytesOfAFailedRunThatWroteOverIt) {
    runTheSteps([this] {
        encrypted = !encrypted;
        edit([this](SettingsForm& f) {
            f.cmbProtection = encrypted ? 1 : 0;
            if (encrypted)
                f.txtBFPassword = f.txtBFConfirmation = "key two";
        });
    });
}

INSTANTIATE_TEST_SUITE_P(FlatLayouts, FailedFlatRun, ::testing::ValuesIn(flatLayouts()), rowName);

// The same with the packing switched: copies and one archive per file name their archives
// alike in their version lines, and so may one archive.
class FailedFlatRunAfterAPackingChange : public FailedFlatRun {};

TEST_P(FailedFlatRunAfterAPackingChange, AVersionOfTheOtherPackingIsNotNamedAsWrittenOver) {
    const int first = layout().packing;
    const int other = first == Copies ? ArchivePerFile : Copies;
    runTheSteps([this, first, other] {
        const int next = packing == first ? other : first;
        edit([next](SettingsForm& f) { f.optCompressionType = next; });
    });
}

INSTANTIATE_TEST_SUITE_P(FlatLayouts, FailedFlatRunAfterAPackingChange,
                         ::testing::Values(Layout{Copies, false, true, false, false, false, 1},
                                           Layout{ArchivePerFile, false, false, true, false, false, 1},
                                           Layout{OneArchive, false, true, false, false, true, 1},
                                           Layout{Copies, false, false, true, false, true, 1},
                                           Layout{ArchivePerFile, false, true, false, true, true, 1}),
                         rowName);

} // namespace
