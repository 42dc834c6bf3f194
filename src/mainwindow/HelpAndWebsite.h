#pragma once
#include <QString>

// What the web-site opener and the help window do when they load.
namespace frmWebsiteLogic {
// The address as it is handed to the desktop: "http://" in front unless "http://" or
// "https://" occurs in it (in any case).
QString AddressToOpen(const QString& address);
// The opener's load: the product identity afresh; when WebsiteMode is "Website" the web
// site opens in the user's browser and WebsiteMode is cleared; a page that no browser
// opens is said so in a message box. Answers whether it opened anything.
bool Form_Load();
} // namespace frmWebsiteLogic

namespace Form8Logic {
// The help file beside the program.
QString HelpFilePath();
// The help window's load: opens Help.chm with its desktop handler when it exists.
// Answers whether it was handed over. With tellWhenUnopened (the Help menu's View Help), a
// help file that the desktop has no handler for is said so in a message box.
bool Form_Load(bool tellWhenUnopened = false);
} // namespace Form8Logic

namespace DesktopOpen {
// The message box shown when the desktop has no program for a file the user asked to see.
void TellNoHandler(const QString& path);
// The message box shown when no browser opens the web page the user asked for.
void TellNoBrowser(const QString& address);
} // namespace DesktopOpen
