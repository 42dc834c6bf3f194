#pragma once
#include <QObject>
#include <QString>

#include <functional>

// What the restore windows need of the main window. The main window fills it at start-up
// (RestorePorts::setMainWindow); without it the loaded set's name stands for the selected
// set and the restore window follows no main window.
class RestoreMainWindowPort {
public:
    virtual ~RestoreMainWindowPort() = default;
    // The text of the set list's selected row (the selected set's name); "" when none.
    virtual QString selectedSetName() const = 0;
    virtual bool mainWindowMinimized() const = 0;
    // Puts the main window back into MainWindowLastState (normal or maximised); a hidden
    // one stays as it is.
    virtual void restoreMainWindowLastState() = 0;
    // The restore window's Minimize: minimises the main window and hides it.
    virtual void minimizeAndHideMainWindow() = 0;
};

// The question the restore run asks before it replaces an existing file.
struct ReplaceQuery {
    QString targetPath;
    QString existingSize; // bytes, decimal
    QString existingDate; // general date form
    QString newSize;
    QString newDate; // the backed-up copy's own modified time; "" where it is not known
};

namespace RestorePorts {

void setMainWindow(RestoreMainWindowPort* port);
RestoreMainWindowPort* mainWindow();
// The selected set's name: the main window's selected row, else LoadedSet.ItemName.
QString selectedSetName();

// How the replace question reaches the user. The handler gets the question (its five
// values are also in ReplaceTargetPath .. ReplaceNewDate) and must lead to ReplaceAnswer
// being set, at once or later (the prompt window sets it when a button is pressed). Tests
// install a handler that answers from a script. Without a handler the window
// "frmWarning" is opened when it is registered; otherwise the answer is No.
using ReplaceHandler = std::function<void(const ReplaceQuery&)>;
void setReplaceHandler(ReplaceHandler handler);

// Asks the question: fills the five Replace* values, clears ReplaceAnswer, opens the
// prompt and waits, letting events through, until ReplaceAnswer is not 0; answers it.
// A cancel (Cancel in the restore window, the end of the program) ends the wait at once:
// the open prompt is withdrawn and the answer is 0 (none), and nothing may be replaced.
int askReplace(const ReplaceQuery& query);

// Tells an open prompt that its question no longer stands: the restore that asked was
// cancelled. The prompt closes without an answer of its own.
class ReplaceQuestion : public QObject {
    Q_OBJECT
signals:
    void withdrawn();
};
ReplaceQuestion& question();

} // namespace RestorePorts
