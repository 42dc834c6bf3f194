// Skin application: nothing happens while the skin is off; with it on, controls are
// coloured by type, labels mirrored and the window handed to the skin object.
#include "ButtonTestSupport.h"
#include "controls/ui/SkinLabel.h"
#include "controls/ui/modSkin.h"
#include "core/modLanguageControls.h"
#include "core/modQuillet.h"
#include "core/ui/LanguageBinding.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

using namespace ColorTranslation;

namespace {

class RecordingSkin : public SkinObjectInterface {
public:
    OleColor back = rgb(10, 20, 30);
    OleColor fore = rgb(200, 210, 220);
    OleColor picBack = rgb(1, 99, 1);
    QList<QWidget*> windows;
    // This is mutable because the colour getters are const overrides but must still count their
    // reads.
    mutable int colourReads = 0;
    OleColor BackColor() const override {
        ++colourReads;
        return back;
    }
    OleColor ForeColor() const override {
        ++colourReads;
        return fore;
    }
    OleColor PictureBackColor() const override {
        ++colourReads;
        return picBack;
    }
    void Window(QWidget* w) override { windows.append(w); }
};

// A window with a button, a text box, a list view, a picture box, a check box and labels.
struct SkinWindow {
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("OK"), &window);
    QLineEdit* text = new QLineEdit(&window);
    QTreeWidget* list = new QTreeWidget(&window);
    QWidget* picture = new QWidget(&window);
    QCheckBox* check = new QCheckBox(QStringLiteral("Log"), &window);
    QWidget* panel = new QWidget(&window);
    QLabel* label = new QLabel(QStringLiteral("Name:"), &window);
    QLabel* hidden = new QLabel(QStringLiteral("Hidden"), &window);
    QLabel* inPanel = new QLabel(QStringLiteral("In panel"), panel);

    // The dynamic controlType property makes this plain widget count as a picture box. The hidden
    // label is there to check that mirrors keep the hidden state.
    SkinWindow() {
        picture->setProperty("controlType", QStringLiteral("PictureBox"));
        window.resize(300, 200);
        label->setGeometry(5, 6, 70, 18);
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        hidden->setGeometry(5, 30, 60, 18);
        hidden->hide();
    }
    // Returns one palette role of a widget so the tests can compare before and after colours.
    QColor role(QWidget* w, QPalette::ColorRole r) const { return w->palette().color(r); }
};

// Turns the skin on with a recording object for one scope. The destructor puts both globals back
// so later tests start with the skin off and no pointer to the destroyed object.
struct SkinOn {
    RecordingSkin skin;
    SkinOn() {
        SkinEnabled = true;
        SkinObject = &skin;
    }
    ~SkinOn() {
        SkinObject = nullptr;
        SkinEnabled = false;
    }
};

// Loading the product identity switches the skin off even after it was set on.
TEST(Skin, ProductIdentityLeavesItOff) {
    SkinEnabled = true;
    modQuillet::LoadProductIdentity();
    EXPECT_FALSE(SkinEnabled);
}

// With the skin off, none of the four entry points may touch the widgets, read a colour or receive
// the window, even though a skin object is installed.
TEST(Skin, OffChangesNothing) {
    RecordingSkin skin;
    SkinObject = &skin;
    SkinWindow w;
    const QPalette before = w.button->palette();
    SkinLabelArray labels;
    modSkin::SkinBlock(&w.window, &labels);
    modSkin::ApplySkin(&w.window);
    modSkin::ColorControls(&w.window, rgb(1, 2, 3), rgb(4, 5, 6), rgb(7, 8, 9));
    modSkin::SetWindowRectRegion(&w.window);
    // The global is cleared before the assertions because skin is a local that is about to be
    // destroyed.
    SkinObject = nullptr;
    EXPECT_EQ(labels.UBound(), 0);
    EXPECT_EQ(w.window.findChildren<SkinLabel*>().size(), 0);
    EXPECT_EQ(w.button->palette(), before);
    EXPECT_TRUE(w.window.mask().isEmpty());
    EXPECT_EQ(skin.colourReads, 0);
    EXPECT_TRUE(skin.windows.isEmpty());
}

TEST(Skin, ControlsColouredByType) {
    SkinOn on;
    SkinWindow w;
    // The check box's colour is captured first to show that ApplySkin leaves check boxes
    // uncoloured.
    const QColor checkBase = w.role(w.check, QPalette::Button);
    modSkin::ApplySkin(&w.window);
    const QColor back = toQColor(on.skin.back);
    const QColor fore = toQColor(on.skin.fore);
    EXPECT_EQ(w.role(w.button, QPalette::Button), back);
    EXPECT_EQ(w.role(w.text, QPalette::Base), back);
    EXPECT_EQ(w.role(w.text, QPalette::Text), fore);
    EXPECT_EQ(w.role(w.list, QPalette::Base), back);
    EXPECT_EQ(w.role(w.list, QPalette::Text), fore);
    // Picture boxes take the picture background colour in their Window role rather than the
    // general back colour.
    EXPECT_EQ(w.role(w.picture, QPalette::Window), toQColor(on.skin.picBack));
    EXPECT_EQ(w.role(w.check, QPalette::Button), checkBase);
    // The window is handed to the skin object exactly once.
    EXPECT_EQ(on.skin.windows, QList<QWidget*>{&w.window});
    // No window outline before the systems that need one.
    EXPECT_TRUE(w.window.mask().isEmpty());
}

// The coloured controls follow the order button, text box, list view. A foreground that cannot be
// translated stops the colouring at the text box, so the list keeps its old base colour.
TEST(Skin, AColourThatDoesNotTranslateEndsTheColouring) {
    SkinOn on;
    SkinWindow w;
    on.skin.fore = 0x01000003u; // a palette index: no colour here
    const QColor listBase = w.role(w.list, QPalette::Base);
    modSkin::ApplySkin(&w.window);
    EXPECT_EQ(w.role(w.button, QPalette::Button), toQColor(on.skin.back)); // before the text box
    EXPECT_EQ(w.role(w.list, QPalette::Base), listBase);                   // after it
    EXPECT_EQ(on.skin.windows.size(), 1);                                  // ApplySkin goes on
}

TEST(Skin, WithoutASkinObjectNothingIsColoured) {
    // SkinEnabled is on but SkinObject is null, so ApplySkin has no colours to use.
    SkinEnabled = true;
    SkinWindow w;
    const QPalette before = w.button->palette();
    modSkin::ApplySkin(&w.window);
    EXPECT_EQ(w.button->palette(), before);
}

TEST(Skin, RectangularOutline) {
    SkinOn on;
    SkinWindow w;
    modSkin::SetWindowRectRegion(&w.window);
    // The outline covers the whole 300x200 window.
    EXPECT_EQ(w.window.mask(), QRegion(0, 0, 300, 200));
}

TEST(Skin, LabelsMirroredBySkinLabels) {
    SkinOn on;
    SkinWindow w;
    SkinLabelArray labels;
    modSkin::SkinBlock(&w.window, &labels);
    // There are three mirrors, one per label including the hidden one and the one nested in the
    // panel; UBound here counts them.
    ASSERT_EQ(labels.UBound(), 3);
    // Finds a mirror by its text and skips empty slots in loaded.
    auto mirrorOf = [&](const QString& text) -> const SkinLabel* {
        for (const auto& l : labels.loaded)
            if (l && l->text() == text)
                return l;
        return nullptr;
    };
    const SkinLabel* first = mirrorOf(QStringLiteral("Name:"));
    ASSERT_NE(first, nullptr);
    // Each mirror copies its label's geometry, font, visibility and parent, so the panel label's
    // mirror sits in the panel.
    EXPECT_EQ(first->geometry(), w.label->geometry());
    EXPECT_TRUE(first->font().bold());
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(first->parentWidget(), &w.window);
    const SkinLabel* second = mirrorOf(QStringLiteral("Hidden"));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isHidden());
    ASSERT_NE(mirrorOf(QStringLiteral("In panel")), nullptr);
    EXPECT_EQ(mirrorOf(QStringLiteral("In panel"))->parentWidget(), w.panel);
    EXPECT_EQ(w.label->text(), QStringLiteral("Name:")); // the label itself is left as it was

    // Only the labels of one container.
    SkinWindow w2;
    SkinLabelArray inPanel;
    modSkin::MirrorLabels(&w2.window, inPanel, w2.panel);
    ASSERT_EQ(inPanel.UBound(), 1);
    EXPECT_EQ(inPanel.loaded.at(0)->text(), QStringLiteral("In panel"));
}

TEST(Skin, ControlTypeNames) {
    SkinWindow w;
    SkinLabel skinLabel(QStringLiteral("x"), &w.window);
    EXPECT_EQ(modSkin::ControlTypeName(w.button), QStringLiteral("CommandButton"));
    EXPECT_EQ(modSkin::ControlTypeName(w.text), QStringLiteral("TextBox"));
    EXPECT_EQ(modSkin::ControlTypeName(w.list), QStringLiteral("ListView"));
    EXPECT_EQ(modSkin::ControlTypeName(w.picture), QStringLiteral("PictureBox"));
    EXPECT_EQ(modSkin::ControlTypeName(w.check), QStringLiteral("CheckBox"));
    EXPECT_EQ(modSkin::ControlTypeName(w.label), QStringLiteral("Label"));
    EXPECT_EQ(modSkin::ControlTypeName(&skinLabel), QStringLiteral("SkinLabel"));
    // The parts of compound controls are not controls of the window.
    const QList<QWidget*> controls = modSkin::Controls(&w.window);
    EXPECT_TRUE(controls.contains(w.inPanel));
    EXPECT_FALSE(controls.contains(w.list->viewport()));
}

TEST(SkinLabel, PlainTextAndTranslatable) {
    SkinLabel label(QStringLiteral("<b>A & B</b>"));
    // Plain text format makes the markup and ampersand show literally instead of being rendered.
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    const TranslatableControl c = LanguageBinding::skinLabel(QStringLiteral("lblStatus"), &label);
    EXPECT_EQ(c.kind, QStringLiteral("SkinLabel"));
    // The binding reads and writes the label's caption under the SkinLabel kind, with index 0 as
    // the only text shown here.
    EXPECT_EQ(c.text(0), std::optional<QString>(QStringLiteral("<b>A & B</b>")));
    EXPECT_TRUE(c.setText(0, QStringLiteral("Bereit")));
    EXPECT_EQ(label.Caption(), QStringLiteral("Bereit"));
}

} // namespace
