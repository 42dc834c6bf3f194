#pragma once
#include <QIcon>
#include <QString>
#include <QStyle>

class QWidget;

// The pictures of the main window's buttons and panes: the program's own from its
// resources (":/icons/<name>.png"), or the style's picture of the same meaning.
namespace MainWindowPictures {
QIcon picture(const QString& name, QStyle::StandardPixmap fallback);
// Window lengths laid out in twips, in pixels of the widget's screen.
int twipsToPixels(const QWidget* widget, int twips);
int pixelsToTwips(const QWidget* widget, int pixels);
} // namespace MainWindowPictures
