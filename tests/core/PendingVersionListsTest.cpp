// What the settling of a dead run's pending lists may touch: the lists of a note whose
// process has ended take the place's names when the set file holds the note's line, and
// go when it does not; files beside them that merely look like pending lists (another
// set's, a name not of the token's form, a list with no note) stay as they are.
#include "core/PendingVersionLists.h"
#include "core/VersionFileList.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

void putPendingFile(const QString& leaf, const QByteArray& data) {
    QDir().mkpath(AppPaths::dataFolder());
    QFile f(AppPaths::dataFolder() + "/" + leaf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << leaf.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

QByteArray readPendingFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray note(const QString& location, const QString& line) {
    return location.toUtf8().toPercentEncoding() + '\n' + line.toUtf8().toPercentEncoding() + '\n';
}

} // namespace

TEST(PendingVersionLists, ADeadRunsListsSettleAndLookAlikesBesideThemStay) {
    const QString set = "Pend";
    const QString place = VersionFileList::folderLocation("/backups/Pend");
    const QString saved = "/backups/Pend|/backups/Pend|Pend.zip|05/03/2024 10:00:00|1|1|0|";
    const QString lost = "/backups/Pend|/backups/Pend|Pend.zip|06/03/2024 10:00:00|1|1|0|";
    const QString kept = "0123456789abcdef", dropped = "fedcba9876543210";
    // The list of the version the set file holds before: replaced only by the whole new one.
    putPendingFile(QFileInfo(VersionFileList::path(set, place)).fileName(), "the earlier list\n");
    // A dead run whose line the set file holds, and one whose line it never saved.
    putPendingFile(set + "." + kept + ".vpending", note(place, saved));
    putPendingFile(set + "." + kept + ".vheld", "the new list\n");
    putPendingFile(set + "." + kept + ".vready", "H-\n");
    putPendingFile(set + "." + dropped + ".vpending", note(place, lost));
    putPendingFile(set + "." + dropped + ".vheld", "never a version's\n");
    putPendingFile(set + "." + dropped + ".vready", "H-\n");
    // Look-alikes: another set's pending lists, names not of the token's form, and lists of
    // a token with no note.
    const QStringList lookAlikes = {"Other." + dropped + ".vpending",
                                    "Other." + dropped + ".vheld",
                                    set + ".notatoken.vpending",
                                    set + ".0123.vpending",
                                    set + ".aaaaaaaaaaaaaaaa.vheld",
                                    set + ".aaaaaaaaaaaaaaaa.vset",
                                    set + ".vpending"};
    for (const QString& leaf : lookAlikes)
        putPendingFile(leaf, note(place, lost));

    PendingVersionLists::settle(set, {saved});

    EXPECT_EQ(readPendingFile(VersionFileList::path(set, place)), "the new list\n");
    for (const QString& token : {kept, dropped})
        for (const char* extension : {".vpending", ".vheld", ".vready"})
            EXPECT_FALSE(QFile::exists(AppPaths::dataFolder() + "/" + set + "." + token + extension))
                << token.toStdString() << extension;
    for (const QString& leaf : lookAlikes)
        EXPECT_EQ(readPendingFile(AppPaths::dataFolder() + "/" + leaf), note(place, lost))
            << leaf.toStdString();
}
