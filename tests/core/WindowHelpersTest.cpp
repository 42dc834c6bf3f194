/*
 * Exercises small helpers that the window code shares: splitting a 32-bit value into signed 16-bit
 * halves, the window procedure that turns one hot-key message into the tray-open command, the
 * cDirList collection of file entries, SetFormIcon on a dialog and its owner, and BrowseForFolder
 * driven through its modal QFileDialog. SetTrayOpenCommand and SetPreviousWindowProc install
 * process-wide hooks that WindowProc consults on each call, so the hook test clears the previous
 * procedure before it ends. The folder test points HOME at a folder it creates and restores the
 * old value at the end.
 */
#include "core/VbError.h"
#include "core/cDirList.h"
#include "core/modGeneralWindowProc.h"
#include "core/ui/modBrowseFolder.h"
#include "core/ui/modIcon.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace modGeneral;

TEST(WindowHelpers, WordHalves) {
    // 66 * 65536 + 6 puts 66 in the upper 16 bits and 6 in the lower 16, so each half comes back
    // unchanged.
    EXPECT_EQ(LoWord(66 * 65536 + 6), 6);
    EXPECT_EQ(HiWord(66 * 65536 + 6), 66);
    // The low half here is 0xFFFF, and reading it as -1 shows that LoWord sign-extends instead of
    // returning 65535.
    EXPECT_EQ(LoWord(0x0001FFFF), -1);
    // In the same way, an upper half of 0xFFFF reads as -1.
    EXPECT_EQ(HiWord(static_cast<qint32>(0xFFFF0001u)), -1);
    EXPECT_EQ(LoWord(0x7FFF), 32767);
}

TEST(WindowHelpers, HotKeyOpensTheTrayWindowAndEveryMessagePassesOn) {
    int opened = 0;
    QList<quint32> passed;
    SetTrayOpenCommand([&] { ++opened; });
    SetPreviousWindowProc([&](quintptr, quint32 msg, quintptr, qintptr) -> qintptr {
        passed.append(msg);
        return 7;
    });
    // Upper word 66 and lower word 6: in the calls below, only this pair with identifier 95 counts
    // as the tray hot key.
    const qintptr hotKey = 66 * 65536 + 6;
    // The 7 comes from the previous procedure, so even the matching hot key is passed on after the
    // tray opens.
    EXPECT_EQ(WindowProc(1, WM_HOTKEY, 95, hotKey), 7);
    EXPECT_EQ(opened, 1);
    WindowProc(1, WM_HOTKEY, 96, hotKey);         // another identifier
    WindowProc(1, WM_HOTKEY, 95, 66 * 65536 + 2); // other modifiers
    WindowProc(1, WM_HOTKEY, 95, 67 * 65536 + 6); // another key
    WindowProc(1, 0x10, 95, hotKey);              // another message
    EXPECT_EQ(opened, 1);
    // All five calls so far reached the previous procedure: the one that matched and the four that
    // did not.
    EXPECT_EQ(passed.size(), 5);

    SetPreviousWindowProc(nullptr);
    // With no previous procedure installed, WindowProc returns 0.
    EXPECT_EQ(WindowProc(1, 0x10, 0, 0), 0);
}

TEST(DirList, AddItemAndWalk) {
    cDirList list;
    // The first argument is a bit mask; here it holds the two bits that the checks below read as
    // Directory and Archive.
    list.Add(16 + 32, 1.5, 2.5, 3.5, 4096, "docs");
    list.Add(1 + 2 + 4 + 128 + 256 + 2048 + 4096, 0, 0, 0, -1, "all");
    // This name differs from "docs" only in case and is accepted, so names are compared
    // case-sensitively.
    list.Add(0, 0, 0, 0, 0, "Docs"); // another file here
    EXPECT_EQ(list.Count(), 3);

    // Item takes 1-based positions in the order the entries were added.
    const cDirItem& docs = list.Item(1);
    EXPECT_TRUE(docs.Directory && docs.Archive);
    EXPECT_FALSE(docs.ReadOnly || docs.Hidden || docs.System || docs.Normal || docs.Temporary ||
                 docs.Compressed || docs.Offline);
    EXPECT_EQ(docs.CreationTime, 1.5);
    EXPECT_EQ(docs.LastAccessTime, 2.5);
    EXPECT_EQ(docs.LastWriteTime, 3.5);
    EXPECT_EQ(docs.FileSize, 4096);

    const cDirItem& all = list.Item(QStringLiteral("all"));
    EXPECT_TRUE(all.ReadOnly && all.Hidden && all.System && all.Normal && all.Temporary && all.Compressed &&
                all.Offline);
    EXPECT_FALSE(all.Directory || all.Archive);

    QStringList names;
    for (const cDirItem& i : list)
        names.append(i.Filename);
    EXPECT_EQ(names, (QStringList{"docs", "all", "Docs"}));

    try {
        // An exact duplicate name raises VbError 457 instead of replacing the entry.
        list.Add(0, 0, 0, 0, 0, "docs");
        ADD_FAILURE() << "duplicate accepted";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 457);
    }
    EXPECT_THROW(list.Item(0), VbError);
    // Position 4 is one past Count(), and position 0 is below the first one.
    EXPECT_THROW(list.Item(4), VbError);
    EXPECT_THROW(list.Item(QStringLiteral("missing")), VbError);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(WindowHelpers, SetFormIconWithAndWithoutOwner) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    const QIcon sentinel(pixmap);
    QWidget owner;
    QWidget child(&owner, Qt::Dialog);
    owner.setWindowIcon(sentinel);
    child.setWindowIcon(sentinel);
    QApplication::setWindowIcon(sentinel);

    // The program carries no "NONE" icon: the empty icon is passed on as it is.
    modIcon::SetFormIcon(&child, QStringLiteral("NONE"), false);
    // With the last argument false, only the form itself gets the empty icon.
    EXPECT_TRUE(child.windowIcon().isNull());
    EXPECT_FALSE(owner.windowIcon().isNull());
    EXPECT_FALSE(QApplication::windowIcon().isNull());

    // With true, the owner's icon and the application icon are replaced as well.
    modIcon::SetFormIcon(&child, QStringLiteral("NONE"), true);
    EXPECT_TRUE(owner.windowIcon().isNull());
    EXPECT_TRUE(QApplication::windowIcon().isNull());
    modIcon::SetFormIcon(nullptr, QStringLiteral("NONE"), true); // nothing happens
}

TEST(BrowseForFolder, ChoiceCancelAndUnknownRoot) {
    const QString home = AppPaths::programFolder() + "/user";
    QDir().mkpath(home + "/Pictures");
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());

    QString folder = QStringLiteral("unchanged");
    // Root 5 is not recognised, so the call returns kRootNotFound before any dialog opens and
    // leaves folder as it was; no timer is queued here to close a dialog.
    EXPECT_EQ(modBrowseFolder::BrowseForFolder(5, 1, folder, nullptr, "Pick"),
              modBrowseFolder::kRootNotFound);
    EXPECT_EQ(folder, "unchanged");

    QString title;
    // A zero-delay timer fires once the modal dialog's event loop runs, so the lambda finds the
    // open dialog and cancels it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        dialog->reject();
    });
    // Cancelling returns 0 and leaves folder untouched, and the captured title shows that the
    // prompt becomes the window title.
    EXPECT_EQ(modBrowseFolder::BrowseForFolder(0, 1, folder, nullptr, "Pick a folder"), 0);
    EXPECT_EQ(folder, "unchanged");
    EXPECT_EQ(title, "Pick a folder");

    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // With root 0, the dialog starts in the HOME set above.
        EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(home).absolutePath());
        dialog->selectFile(home + "/Pictures");
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(modBrowseFolder::BrowseForFolder(0, 64, folder, nullptr, "Pick"), 0);
    EXPECT_EQ(folder, home + "/Pictures");
    qputenv("HOME", savedHome);
}
