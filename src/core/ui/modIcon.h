#pragma once
#include <QString>

class QWidget;

namespace modIcon {
// Gives the window its icon from the program's icon resource `resourceName` (":/icons/<name>
// .png" or ".ico"); with `ownerFlag` the application (its taskbar entry) and the window's top
// owner get it first. A missing resource gives an empty icon, passed on unchanged.
void SetFormIcon(QWidget* window, const QString& resourceName, bool ownerFlag);
} // namespace modIcon
