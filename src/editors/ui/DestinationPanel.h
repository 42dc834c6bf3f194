#pragma once
#include "core/modLanguageControls.h"
#include "editors/DestinationDialogsLogic.h"

#include <QWidget>

class QAction;
class QMenu;
class QPushButton;
class QTreeWidget;

// The destination list of the two set editors with "Add New Destination", "Details" and
// "Remove": the rows of a DestinationList. The add menu opens the folder, FTP and e-mail
// dialogs; Details (or a double-click) opens the row's dialog on its values.
class DestinationPanel : public QWidget {
    Q_OBJECT
public:
    DestinationPanel(DestinationList& list, DestinationCommands::Editor editor, QWidget* parent = nullptr);

    QTreeWidget* lvDestinations = nullptr;
    QPushButton* cmdAddNewDest = nullptr;
    QPushButton* cmdDestDetails = nullptr;
    QPushButton* cmdRemoveDest = nullptr;
    QMenu* mnuSelectDest = nullptr;
    QAction* mnuLocalLANFolder = nullptr;
    QAction* mnuFTPLocation = nullptr;
    QAction* mnuEmailAddress = nullptr;

    void Refresh();

    void cmdAddNewDest_Click();
    void mnuLocalLANFolder_Click();
    void mnuFTPLocation_Click();
    void mnuEmailAddress_Click();
    void cmdDestDetails_Click();
    void cmdRemoveDest_Click();

    void RegisterControls(TranslatableControlList& window);

private:
    // The version lines of the set being edited (none in the wizard).
    QStringList versionLines() const;
    QString editedSetName() const;

    DestinationList& list_;
    DestinationCommands::Editor editor_;
};
