#pragma once
#include <QString>
#include <QStringList>

class TranslatableWindow;

// What the main window's logic asks of the window that shows it: the window itself, the
// set list's column widths, the tray icon, the event loop and the end of the process.
// The widget implements it; tests use a plain stand-in.
class MainWindowView {
public:
    virtual ~MainWindowView() = default;

    // The window's translatable controls (menus, buttons, labels, list headers).
    virtual TranslatableWindow& translatable() = 0;
    // The window (and the application) take the program's icon "AAA".
    virtual void applyFormIcon() = 0;

    virtual bool isWindowVisible() const = 0;
    virtual void setWindowVisible(bool visible) = 0;
    // 0 normal, 1 minimised, 2 maximised.
    virtual int windowState() const = 0;
    virtual void setWindowState(int state) = 0;
    // Brings the window to the front and gives it the focus.
    virtual void activateWindow() = 0;
    virtual void setCaption(const QString& caption) = 0;
    // The window's normal position: centred, raised 300 twips above the centre.
    virtual void centreRaised() = 0;
    virtual void focusSetList() = 0;
    // Mirrors the labels and applies the skin (only called while SkinEnabled is on).
    virtual void applySkin() = 0;
    // Whether a window of the program's own other than the main window is shown: a dialog,
    // the progress window, the restore. A tray's window for the icon is none of them.
    virtual bool otherWindowVisible() const = 0;

    // Width of set-list column 1..8 in twips.
    virtual int columnWidthTwips(int column) const = 0;
    virtual void setColumnWidthTwips(int column, int twips) = 0;

    // The tray icon. Modify refreshes the tip of an icon that is there and answers whether
    // it is; add puts the icon up and answers whether that worked.
    virtual bool trayModify(const QString& tip) = 0;
    virtual bool trayAdd(const QString& tip) = 0;
    virtual void trayRemove() = 0;
    // Whether the desktop has a system tray at all. Without one a hidden window could not
    // be reached again, so the window is minimised where it would be hidden.
    virtual bool systemTrayAvailable() const = 0;
    // Pops the tray menu up at the mouse, "&Open" as its default item.
    virtual void popupTrayMenu() = 0;

    // Lets pending events through once.
    virtual void pumpOnce() = 0;
    // Closes those of the named windows that are loaded, in the order given.
    virtual void unloadWindows(const QStringList& names) = 0;
    // Ends the process at once.
    virtual void endProcess() = 0;
};
