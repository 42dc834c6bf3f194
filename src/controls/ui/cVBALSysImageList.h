#pragma once
#include "controls/ColorTranslation.h"
#include "controls/StdPicture.h"

#include <QIcon>
#include <QImage>
#include <QVariant>
#include <QVariantList>

class QPainter;

// One of the shared icon lists (small or large) of the program's icon registry. An image
// list object only holds a pointer to one; nothing creates or destroys them.
class SystemImageList {
public:
    explicit SystemImageList(int size) : size_(size) {}
    int iconSize() const { return size_; }
    // The icon at an index in this list's size; null when the index is not in the list.
    QImage image(int index) const;
    int count() const;

    static const SystemImageList& smallIcons();
    static const SystemImageList& largeIcons();

private:
    int size_;
};

// The system image list: answers the index of a file's icon in the shared list, draws an
// icon in a normal, selected, cut or disabled look, hands out icons and pictures, builds a
// row of icons in one picture and reports the display's colour depth.
class cVBALSysImageList {
public:
    // Bits per pixel of the display (0 without a display).
    int SystemColourDepth() const;

    // Takes the shared list of the size IconSizeX chooses (below 32 the small one). False
    // when no list can be had (no application to draw icons with).
    bool Create();
    void Destroy() { list_ = nullptr; }
    void Clear() { Create(); }
    // The held list; nullptr when none.
    const SystemImageList* hIml() const { return list_; }

    int IconSizeX() const { return sizeX_; }
    void setIconSizeX(int lSizeX) { sizeX_ = lSizeX; }
    int IconSizeY() const { return sizeY_; }
    void setIconSizeY(int lSizeY) { sizeY_ = lSizeY; }

    // A number (or a text that reads as one) is the index itself; otherwise the index of the
    // icon for the key as a path: by its name alone, or with `bForceLoadFromDisk` by what
    // the file, folder or drive really is.
    qint64 ItemIndex(const QVariant& vKey, bool bForceLoadFromDisk = false) const;
    // A copy of the key's icon as a picture (none when the index is not in the list).
    StdPicture ItemPicture(const QVariant& vKey) const;
    // A copy of the key's icon (a null icon when there is none).
    QIcon ItemCopyOfIcon(const QVariant& vKey) const;

    // Draws the key's icon at (xPixels, yPixels). Selected and cut icons are blended with a
    // colour (the selection colour, or for a cut icon `oCutDitherColour`, the window colour
    // when that does not translate); a disabled icon is drawn greyed at IconSizeX by
    // IconSizeY from the held list. `hExternalIml` draws from another list.
    void
    DrawImage(const QVariant& vKey, QPainter* hdc, int xPixels, int yPixels, bool bSelected = false,
              bool bCut = false, bool bDisabled = false,
              OleColor oCutDitherColour = ColorTranslation::systemColorRef(ColorTranslation::COLOR_WINDOW),
              const SystemImageList* hExternalIml = nullptr) const;

    // One picture, (number of keys) x IconSizeX wide and IconSizeY high, filled with
    // `oBackColor` and holding each key's icon in turn. None without a held list or keys.
    StdPicture ImagePictureStrip(const QVariantList& vKeys, OleColor oBackColor,
                                 bool bForceLoadFromDisk = false) const;

    static StdPicture IconToPicture(const QIcon& hIcon);
    static StdPicture BitmapToPicture(const QImage& hBmp);
    // The colour as RGB, or -1 when it does not translate.
    static qint64 TranslateColor(OleColor clr, int hPal = 0);

private:
    const SystemImageList* list_ = nullptr;
    int sizeX_ = 16;
    int sizeY_ = 16;
};
