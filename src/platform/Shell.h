#pragma once
#include <QString>
#include <QUrl>
#include <functional>

// Opens files, folders and web pages with the desktop's own handler. Never builds a
// command line from text. Tests replace the opener to see what would have been opened.
namespace Shell {
bool openUrl(const QUrl& url);
bool openLocalFile(const QString& path);
// A web address as the user typed it: "http://" is added only when it has no scheme;
// only http and https are opened.
bool openWebAddress(const QString& address);
QUrl webAddressToUrl(const QString& address);            // invalid when not http(s)
void setOpener(std::function<bool(const QUrl&)> opener); // empty: the desktop's
} // namespace Shell
