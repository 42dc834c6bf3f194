/*
 * Opens the product's web site in the browser and the help file with its desktop handler, and
 * holds the message boxes shown when the desktop can open neither.
 */
#include "mainwindow/HelpAndWebsite.h"

#include "core/Globals.h"
#include "core/modQuillet.h"
#include "core/xfileExists.h"
#include "mainwindow/MainWindowGlobals.h"
#include "platform/AppPaths.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

namespace frmWebsiteLogic {

QString AddressToOpen(const QString& address) {
    if (address.contains(QLatin1String("https://"), Qt::CaseInsensitive) ||
        address.contains(QLatin1String("http://"), Qt::CaseInsensitive))
        return address;
    return QStringLiteral("http://") + address;
}

bool Form_Load() {
    modQuillet::LoadProductIdentity();
    // Any other mode returns without opening anything and leaves WebsiteMode as it was.
    if (WebsiteMode != QLatin1String("Website"))
        return false;
    // Only web pages are opened: an address that does not make an http or https page
    // opens nothing.
    const QString address = AddressToOpen(AppComments);
    const bool opened = Shell::openWebAddress(address);
    // The mode is cleared whether or not a browser opened the page, so a later load opens nothing
    // until it is set again.
    WebsiteMode.clear();
    if (!opened)
        DesktopOpen::TellNoBrowser(address);
    return opened;
}

} // namespace frmWebsiteLogic

namespace Form8Logic {

QString HelpFilePath() {
    return AppPaths::inProgramFolder(QStringLiteral("Help.chm"));
}

bool Form_Load(bool tellWhenUnopened) {
    const QString help = HelpFilePath();
    // A missing help file answers false with no message, even with tellWhenUnopened.
    if (!xfileExists::FileExists(help))
        return false;
    if (!Shell::openLocalFile(help)) {
        if (tellWhenUnopened)
            DesktopOpen::TellNoHandler(help);
        return false;
    }
    return true;
}

} // namespace Form8Logic

namespace DesktopOpen {

void TellNoHandler(const QString& path) {
    MsgBox::show(QStringLiteral("No program on this desktop opens ") + path +
                     QStringLiteral(".\r\n\r\nOpen the file with a program of your choice."),
                 MsgBox::vbOKOnly | MsgBox::vbExclamation, AppProductName);
}

void TellNoBrowser(const QString& address) {
    MsgBox::show(QStringLiteral("No web browser on this desktop opens ") + address +
                     QStringLiteral(".\r\n\r\nVisit the address with a browser of your choice."),
                 MsgBox::vbOKOnly | MsgBox::vbExclamation, AppProductName);
}

} // namespace DesktopOpen
