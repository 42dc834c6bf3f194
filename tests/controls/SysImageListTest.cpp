// The system image list over the shared icon registry: indexes by key, numeric keys,
// lookups by name and from disk, sizes, drawing and picture strips.
#include "ButtonTestSupport.h"
#include "controls/ui/SystemIconRegistry.h"
#include "controls/ui/cVBALSysImageList.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ColorTranslation;

namespace {

// A 16 by 16 icon: red on the left half, transparent on the right.
QIcon halfRedIcon(int size = 16) {
    // Format_ARGB32 with a transparent fill keeps the right half at alpha zero, so later checks
    // can see the background or fill colour there.
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size / 2; ++x)
            img.setPixel(x, y, qRgba(255, 0, 0, 255));
    return QIcon(QPixmap::fromImage(img));
}

TEST(SysImageList, SizeChoosesTheList) {
    // Sizes 16 and 31 must pick the shared small list and 32 the large one, so the switch lies
    // between 31 and 32. Each pass uses a fresh object so that one size's choice cannot carry into
    // the next.
    for (const auto& [size, large] : {std::pair{16, false}, std::pair{31, false}, std::pair{32, true}}) {
        cVBALSysImageList list;
        list.setIconSizeX(size);
        ASSERT_TRUE(list.Create());
        EXPECT_EQ(list.hIml(), large ? &SystemImageList::largeIcons() : &SystemImageList::smallIcons())
            << size;
        EXPECT_EQ(list.hIml()->iconSize(), large ? 32 : 16);
    }
    cVBALSysImageList list;
    EXPECT_EQ(list.IconSizeX(), 16);
    EXPECT_EQ(list.IconSizeY(), 16);
    // A new object has the default size of 16 by 16 and no shared list until Create is called.
    EXPECT_EQ(list.hIml(), nullptr);
    ASSERT_TRUE(list.Create());
    const SystemImageList* first = list.hIml();
    // A second Create keeps the same shared list rather than failing or picking again. Destroy
    // then drops the pointer back to null.
    ASSERT_TRUE(list.Create());
    EXPECT_EQ(list.hIml(), first);
    list.Destroy();
    EXPECT_EQ(list.hIml(), nullptr);
}

TEST(SysImageList, NumericKeysAreIndexes) {
    cVBALSysImageList list;
    // Keys that read as whole numbers, even with spaces around them, are used directly as indexes,
    // with or without the disk flag. A negative number passes through unchanged.
    EXPECT_EQ(list.ItemIndex(QStringLiteral("12")), 12);
    EXPECT_EQ(list.ItemIndex(QStringLiteral("12"), true), 12);
    EXPECT_EQ(list.ItemIndex(7), 7);
    EXPECT_EQ(list.ItemIndex(QStringLiteral(" 3 ")), 3);
    EXPECT_EQ(list.ItemIndex(-1), -1);
}

TEST(SysImageList, IndexesAreStableByKind) {
    cVBALSysImageList list;
    // Indexes follow the extension, whatever the folder or letter case, so notes.txt anywhere and
    // README.TXT share one slot. The registry names that slot "ext:pdf" for a pdf, and its own
    // indexOfPath gives the same index as the list.
    const qint64 txt = list.ItemIndex(QStringLiteral("/home/x/notes.txt"));
    EXPECT_EQ(list.ItemIndex(QStringLiteral("other/README.TXT")), txt);
    EXPECT_EQ(list.ItemIndex(QStringLiteral("notes.txt")), txt);
    const qint64 pdf = list.ItemIndex(QStringLiteral("manual.pdf"));
    EXPECT_NE(pdf, txt);
    EXPECT_EQ(list.ItemIndex(QStringLiteral("manual.pdf")), pdf);
    EXPECT_EQ(SystemIconRegistry::instance().keyAt(static_cast<int>(pdf)), QStringLiteral("ext:pdf"));
    EXPECT_EQ(SystemIconRegistry::instance().indexOfPath(QStringLiteral("b.txt")), txt);
}

TEST(SysImageList, FolderByNameOrFromDisk) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkpath(folder));
    cVBALSysImageList list;
    // The name alone gives slot 0 for an extensionless folder. With the disk flag the folder is
    // found and gives slot 1, and the home folder gets its own "folder-home" key.
    EXPECT_EQ(list.ItemIndex(folder), 0); // by name alone: a plain file
    EXPECT_EQ(list.ItemIndex(folder, true), 1);
    EXPECT_EQ(SystemIconRegistry::instance().keyAt(static_cast<int>(list.ItemIndex(QDir::homePath(), true))),
              QStringLiteral("folder-home"));
    // A real file is looked at for what it holds.
    const QString script = dir.filePath(QStringLiteral("run"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho hi\n");
    f.close();
    // The script has no extension, so by name it falls in slot 0, while the disk lookup reads its
    // content and yields a "mime:" key.
    EXPECT_EQ(list.ItemIndex(script), 0);
    EXPECT_TRUE(SystemIconRegistry::instance()
                    .keyAt(static_cast<int>(list.ItemIndex(script, true)))
                    .startsWith(QStringLiteral("mime:")));
    // A missing path falls back to its name.
    EXPECT_EQ(list.ItemIndex(dir.filePath(QStringLiteral("gone.pdf")), true),
              list.ItemIndex(QStringLiteral("x.pdf")));
}

TEST(SysImageList, IconsComeInTheListsSizes) {
    cVBALSysImageList list;
    ASSERT_TRUE(list.Create());
    // Icons come out at the list's size: 16 by 16 from the small list and 32 by 32 from the large
    // one. A negative or far out-of-range index gives an empty icon or a None picture rather than
    // an error.
    EXPECT_FALSE(list.ItemCopyOfIcon(QStringLiteral("a.txt")).isNull());
    EXPECT_EQ(SystemImageList::smallIcons().image(0).size(), QSize(16, 16));
    EXPECT_EQ(SystemImageList::largeIcons().image(1).size(), QSize(32, 32));
    const StdPicture pic = list.ItemPicture(QStringLiteral("a.txt"));
    EXPECT_EQ(pic.kind(), StdPicture::Icon);
    EXPECT_EQ(pic.size(), QSize(16, 16));
    EXPECT_TRUE(list.ItemPicture(-1).isNone());
    EXPECT_TRUE(list.ItemCopyOfIcon(-1).isNull());
    EXPECT_TRUE(list.ItemPicture(100000).isNone());
    EXPECT_GT(list.SystemColourDepth(), 0);
}

TEST(SysImageList, PictureStripWithAnInjectedIcon) {
    // The registry is one shared instance, so this override of the zzq icon stays for later tests;
    // DrawImageLooks sets it again itself so it does not depend on test order.
    SystemIconRegistry::instance().setIcon(QStringLiteral("ext:zzq"), halfRedIcon());
    cVBALSysImageList list;
    // A strip needs Create first. Without a list, or with no keys, the result is a None picture.
    EXPECT_TRUE(list.ImagePictureStrip({QStringLiteral("a.zzq")}, rgb(0, 0, 255)).isNone()); // no list yet
    ASSERT_TRUE(list.Create());
    EXPECT_TRUE(list.ImagePictureStrip({}, rgb(0, 0, 255)).isNone());
    // Three 16-pixel icons give a 48 by 16 bitmap, one icon per 16 columns in key order, and "ZZQ"
    // matches "zzq". Column i*16+2 falls in an icon's red half, and i*16+12 in its transparent
    // half, where the blue background shows.
    const StdPicture strip = list.ImagePictureStrip(
        {QStringLiteral("a.zzq"), QStringLiteral("b.ZZQ"), QStringLiteral("c.zzq")}, rgb(0, 0, 255));
    ASSERT_EQ(strip.kind(), StdPicture::Bitmap);
    ASSERT_EQ(strip.size(), QSize(48, 16));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(strip.image().pixel(i * 16 + 2, 8), qRgb(255, 0, 0)) << i;
        EXPECT_EQ(strip.image().pixel(i * 16 + 12, 8), qRgb(0, 0, 255)) << i; // background shows through
    }
}

TEST(SysImageList, DrawImageLooks) {
    // Pinning the system colours fixes the window colour ButtonTest::kWindow, so the blended cut
    // pixel below can be predicted.
    ButtonTest::pinSystemColors();
    SystemIconRegistry::instance().setIcon(QStringLiteral("ext:zzq"), halfRedIcon());
    cVBALSysImageList list;
    ASSERT_TRUE(list.Create());
    // Each draw goes to a fresh green 20 by 20 target at offset 2,2. Pixel (1,1) therefore lies
    // outside the icon, and pixel (14,3) is icon column 12, in its transparent half.
    auto draw = [&](bool selected, bool cut, bool disabled, OleColor cutColor) {
        QImage target(20, 20, QImage::Format_RGB32);
        target.fill(qRgb(0, 255, 0));
        QPainter p(&target);
        list.DrawImage(QStringLiteral("x.zzq"), &p, 2, 2, selected, cut, disabled, cutColor);
        p.end();
        return target;
    };
    const QImage normal = draw(false, false, false, 0);
    EXPECT_EQ(normal.pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(normal.pixel(14, 3), qRgb(0, 255, 0)); // transparent half
    EXPECT_EQ(normal.pixel(1, 1), qRgb(0, 255, 0));
    // Cut with a colour that does not translate: blended with the window colour.
    const QImage cut = draw(false, true, false, 0x01000009u);
    const OleColor w = ButtonTest::kWindow;
    EXPECT_EQ(cut.pixel(3, 3), qRgb((255 + red(w)) / 2, green(w) / 2, blue(w) / 2));
    const QImage cutBlue = draw(false, true, false, rgb(0, 0, 255));
    // A cut icon averages each channel of the icon with the cut colour: red 255 with blue gives
    // (255+0)/2 = 127 red, 0 green and (0+255)/2 = 127 blue.
    EXPECT_EQ(cutBlue.pixel(3, 3), qRgb(127, 0, 127));
    const QImage selected = draw(true, false, false, 0);
    // Selected and disabled drawing are only checked to change the red pixel; the exact tint is
    // not fixed here.
    EXPECT_NE(selected.pixel(3, 3), qRgb(255, 0, 0));
    const QImage disabled = draw(false, false, true, 0);
    EXPECT_NE(disabled.pixel(3, 3), qRgb(255, 0, 0));
    // A negative index draws nothing.
    QImage none(20, 20, QImage::Format_RGB32);
    none.fill(qRgb(0, 255, 0));
    QPainter p(&none);
    // The index overload with -1 must leave every pixel of the green target untouched.
    list.DrawImage(-1, &p, 0, 0);
    p.end();
    EXPECT_EQ(none.pixel(3, 3), qRgb(0, 255, 0));
}

} // namespace
