#pragma once
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// How a window tells the translator and the language-file writer about its texts. Each
// window registers its translatable controls once, in a fixed order (the order in which
// keys are looked up and written), under the kind names the language file's keys are built
// for: "Label", "CommandButton", "SkinLabel", "Frame", "CheckBox", "OptionButton", "Menu",
// "TabStrip" and "ListView". Controls of any other kind may be registered; they are left
// alone. No widget type appears here: the widget layer supplies the accessors.
struct TranslatableControl {
    QString kind;
    QString name;
    // Position in a control array; -1 for a control outside any array.
    int index = -1;
    // Number of tabs (TabStrip) or column headers (ListView); unused for other kinds.
    std::function<int()> count;
    // The text shown: part 0 is the caption; tabs and columns are numbered from 1.
    // nullopt when the control (or that tab or column) no longer exists.
    std::function<std::optional<QString>(int part)> text;
    // Shows a text as plain text; answers false when the control is gone.
    std::function<bool(int part, const QString& text)> setText;
};

// A window as translation sees it: its name (for example "frmMain") and its controls in
// their fixed order.
// Every window counts as loaded from its construction to its destruction (see
// modLanguages::LoadedWindows).
class TranslatableWindow {
public:
    TranslatableWindow();
    TranslatableWindow(const TranslatableWindow&);
    TranslatableWindow& operator=(const TranslatableWindow&) = default;
    virtual ~TranslatableWindow();
    virtual QString formName() const = 0;
    virtual QList<TranslatableControl> translatableControls() const = 0;
};

// The usual implementation: a window adds its controls once, when it builds them.
class TranslatableControlList : public TranslatableWindow {
public:
    explicit TranslatableControlList(QString formName) : formName_(std::move(formName)) {}
    QString formName() const override { return formName_; }
    QList<TranslatableControl> translatableControls() const override { return controls_; }
    void addControl(TranslatableControl control) { controls_.append(std::move(control)); }

private:
    QString formName_;
    QList<TranslatableControl> controls_;
};

namespace modLanguages {

// One translatable text of a control: its key (window name "_" control name ..., in the
// letter case the names have) and the part of the control that shows it.
struct ControlTextKey {
    QString key;
    int part = 0;
};

// The keys of a control's texts, in order. Empty for kinds that are not translated and for
// an option button outside a control array (it has no key). A TabStrip or ListView whose
// count cannot be taken gives no keys.
QList<ControlTextKey> ControlTextKeys(const QString& formName, const TranslatableControl& control);

// The windows loaded now, in the order they were loaded (the main window first).
QList<TranslatableWindow*> LoadedWindows();

} // namespace modLanguages
