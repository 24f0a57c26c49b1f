/*
 * Checks the text fields, the scroll view and the font panel through Qt widgets and events,
 * comparing state, ring geometry and painted pixels. Tests about focus first make their window
 * active and then wait for a condition, because the field settles its focus flag on a timer. Small
 * helpers send keys, sample a pixel and swap a value in the shared button theme, which must be
 * restored since later tests read the same dictionary. Windows are mostly stack objects that own
 * the widgets created in them.
 */
#include "ui/controls/views/FirstResponderTextField.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/views/PLFontPanelTextField.h"
#include "ui/controls/views/PLNSScrollView.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/controls/views/TextFieldsTestSupport.h"

#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

TEST(PLNSTextField, TheActionRunsOncePerChangeAndNumbersAreFinite)
{
    PLNSTextField field;
    int actions = 0;
    field.setAction([&](PLNSTextField* sender) {
        EXPECT_EQ(sender, &field);
        ++actions;
    });
    field.setStringValue("1920");
    // The signal is emitted by hand, so no window or focus is needed. `setStringValue` has
    // recorded "1920" as sent, and the texts compare equal.
    emit field.editingFinished();   // set from code: nothing changed by the user
    EXPECT_EQ(actions, 0);
    // `setText` changes the text without recording it as sent, which stands in for the user's
    // typing.
    field.setText("1280");
    emit field.editingFinished();
    emit field.editingFinished();   // return, then leaving the field
    EXPECT_EQ(actions, 1);
    EXPECT_DOUBLE_EQ(field.doubleValue(), 1280);

    // Each zero has its own cause: "nan" and "inf" are not finite, "1e999" is beyond the range of
    // a double, and "wide" and the empty text do not parse. The blanks around 2.5 are trimmed.
    const struct {
        const char* text;
        double value;
    } cases[] = {{" 2.5 ", 2.5}, {"nan", 0}, {"inf", 0}, {"1e999", 0}, {"wide", 0}, {"", 0}};
    for (const auto& c : cases) {
        field.setText(c.text);
        EXPECT_EQ(field.doubleValue(), c.value) << c.text;
    }
    // Not a number becomes a null string and from there an empty field, instead of the text "nan".
    field.setDoubleValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(field.stringValue(), "");
}

TEST(PLNSScrollView, TheDocumentViewIsHandedBackNotDeleted)
{
    PLNSScrollView scroll;
    auto* panel = new QLabel("settings");
    scroll.setDocumentView(panel);
    EXPECT_EQ(scroll.documentView(), panel);
    // Clearing the view must also undo the parent link, or Qt's object tree would go on owning the
    // panel.
    scroll.setDocumentView(nullptr);
    EXPECT_EQ(scroll.documentView(), nullptr);
    QPointer<QLabel> alive(panel);
    EXPECT_TRUE(alive);
    EXPECT_EQ(panel->parent(), nullptr);
    delete panel;   // its owner's to delete
}

namespace {

// The three colours are far apart, so a comparison that fails also tells which theme entry was
// used by mistake.
const QColor kText(200, 210, 220);
const QColor kTableText(120, 230, 120);
const QColor kSelection(255, 0, 255);

// Sent straight to the widget and handled before the call returns, with no modifier held. The text
// matters as much as the key: a line edit inserts the event's text, so a digit key without it
// would type nothing.
void press(QWidget* w, int key, const QString& text = QString())
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &up);
}

// The button theme entry a test changes, put back afterwards.
class ButtonRadius {
public:
    ButtonRadius(const char* state, const QVariant& radius) : state_(QLatin1String(state))
    {
        QVariantMap& dict = ThemeColorStore::buttonColorDict();
        // The whole dictionary is saved, so the destructor also removes entries that the
        // insertions below create.
        saved_ = dict;
        // `toMap` returns copies. Each changed level has to be put back into the one above it, the
        // inner map first, or the shared dictionary would not see the change.
        QVariantMap s = dict.value(state_).toMap();
        QVariantMap unsync = s.value(QStringLiteral("unsync")).toMap();
        if (radius.isValid())
            unsync.insert(QStringLiteral("radius"), radius);
        else
            unsync.remove(QStringLiteral("radius"));
        s.insert(QStringLiteral("unsync"), unsync);
        dict.insert(state_, s);
    }
    // Restores at the end of the scope, also when a failed assertion leaves the test early.
    ~ButtonRadius() { ThemeColorStore::buttonColorDict() = saved_; }

private:
    QString state_;
    QVariantMap saved_;
};

// Grabbing renders the widget with its children, so a ring drawn by a child overlay is included.
// The point is used directly as an image pixel, which matches widget coordinates at a device pixel
// ratio of 1.
QColor pixel(QWidget& w, QPoint at)
{
    return w.grab().toImage().pixelColor(at);
}

} // namespace

TEST(PLNSTextField, NilStringsAndDescription)
{
    PLNSTextField field;
    // Starts from a text, so that the null string has something to clear.
    field.setStringValue(QStringLiteral("x"));
    field.setStringValue(QString());
    EXPECT_EQ(field.stringValue(), QStringLiteral(""));
    // Checked separately because Qt compares a null and an empty string as equal; the line before
    // would pass for either.
    EXPECT_FALSE(field.stringValue().isNull());
    field.setStringValue(QStringLiteral("abc"));
    EXPECT_EQ(field.description(), QStringLiteral("<PLNSTextField \"abc\">"));

    FirstResponderTextField first;
    first.setStringValue(QString());
    EXPECT_EQ(first.lastString(), QStringLiteral(""));
    EXPECT_FALSE(first.lastString().isNull());
    first.setStringValue(QStringLiteral("12"));
    EXPECT_EQ(first.lastString(), QStringLiteral("12"));
    // The class name comes from the meta object, so a subclass reports its own name without
    // overriding `description()`.
    EXPECT_EQ(first.description(), QStringLiteral("<FirstResponderTextField \"12\">"));
}

TEST(PLNSTextField, ThemeReading)
{
    const struct {
        bool overrideColor;
        QColor overridden;
        QColor expected;
    } cases[] = {
        {false, QColor(), kText},
        {false, Qt::red, kText},       // the flag is off
        {true, QColor(), kText},       // override without a colour: the theme's
        {true, Qt::red, Qt::red},
    };
    for (const auto& c : cases) {
        // A new window and field for each case, so no colour carries over from the one before.
        TestSupplier window;
        window.setTheme(kText, kTableText, kSelection);
        auto* field = new PLNSTextField(&window);
        field->setOverrideColor(c.overrideColor);
        field->setOverriddenColor(c.overridden);
        // Setting the override does not read the theme; this call does.
        field->redrawNotification();
        EXPECT_FALSE(field->needsColors());
        EXPECT_EQ(field->palette().color(QPalette::Text), c.expected) << c.overrideColor << c.overridden.name().toStdString();
        EXPECT_EQ(field->font().family(), QStringLiteral("DejaVu Sans"));
        EXPECT_EQ(field->focusRingLayer()->strokeColor, kSelection);
        ASSERT_TRUE(field->focusRingLayer()->shadow);
        // One call to `setStrokeColor` on the ring has to reach its shadow too.
        EXPECT_EQ(field->focusRingLayer()->shadow->strokeColor, kSelection);
    }

    // No supplier: the colours stay and the flag with them, until a paint finds one.
    PLNSTextField loose;
    const QColor before = loose.palette().color(QPalette::Text);
    // With no supplier to be found the request stays open: the flag remains set and the palette is
    // untouched.
    loose.redrawNotification();
    EXPECT_TRUE(loose.needsColors());
    EXPECT_EQ(loose.palette().color(QPalette::Text), before);
    TestSupplier window;
    window.setTheme(kText, kTableText, kSelection);
    loose.setParent(&window);
    window.resize(100, 40);
    // The field is not told to read the theme here. Once the window has been grabbed, and so
    // painted, the reading must have happened by itself.
    loose.resize(80, 22);
    (void)window.grab();
    EXPECT_FALSE(loose.needsColors());
    EXPECT_EQ(loose.palette().color(QPalette::Text), kText);
    // `window` was declared after `loose` and is destroyed first. Left as its child, the stack
    // object would be deleted by the window.
    loose.setParent(nullptr);

    // A theme change reaches the field through the redraw family.
    PLNSTextField* field = new PLNSTextField(&window);
    field->redrawNotification();
    // Changing the supplier alone tells the field nothing; the posted notification is what makes
    // it read again. The button name is posted, one of the three the field registers for.
    window.setTheme(Qt::yellow, kTableText, kSelection);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(RedrawNotifications::kButtons));
    waitUntil([&] { return field->palette().color(QPalette::Text) == QColor(Qt::yellow); }, 1000);
    // The result of the wait is not tested, so that a timeout is reported here with the colour
    // actually found.
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::yellow));
}

TEST(PLNSTextField, RingRadiusComesFromTheButtonThemeAndStaysWithinHalfTheHeight)
{
    PLNSTextField field;
    // Height 20 puts the limit at 10.
    field.resize(100, 20);
    // No entry gives 0 and 3 passes unchanged. 10 lies exactly on the limit and 50 is cut down to
    // it, while a word or NaN falls back to the limit.
    const struct {
        QVariant radius;
        double expected;
    } cases[] = {
        {QVariant(), 0}, {3.0, 3}, {10.0, 10}, {50.0, 10}, {QStringLiteral("wide"), 10}, {std::nan(""), 10},
    };
    for (const auto& c : cases) {
        // The radius is read at each call, so the same field serves every case without a redraw.
        ButtonRadius theme("selected", c.radius);
        EXPECT_EQ(field.focusRingCornerRadius(), c.expected) << c.radius.toString().toStdString();
    }
}

TEST(PLNSTextField, RingShowsOnlyWhileFocusedEditableAndTheWindowActive)
{
    TestSupplier window;
    window.setTheme(kText, kTableText, kSelection);
    window.resize(300, 120);
    auto* editable = new PLNSTextField(&window);
    editable->setGeometry(10, 10, 120, 22);
    auto* readOnly = new PLNSTextField(&window);
    readOnly->setReadOnly(true);
    readOnly->setGeometry(10, 50, 120, 22);
    auto* later = new QLabel(QStringLiteral("added later"), &window);
    // Later checks depend on an active window, so the test stops here if the platform refuses one.
    ASSERT_TRUE(showActive(window)) << "the window could not be made active";
    EXPECT_EQ(editable->focusRingHostView(), &window);
    EXPECT_EQ(editable->focusRingLayer()->parentWidget(), &window);
    EXPECT_FALSE(editable->hasFocusFlag());
    EXPECT_EQ(editable->focusRingLayer()->ringOpacity, 0);

    // The label now lies above the ring, which got its place when the window was shown. Taking the
    // focus has to lift the ring back over it.
    later->raise();
    editable->setFocus();
    ASSERT_TRUE(waitUntil([&] { return editable->hasFocusFlag(); }));
    EXPECT_EQ(editable->focusRingLayer()->ringOpacity, 1);
    // Qt keeps the children in stacking order, and `raise()` moves a widget to the end of the
    // list.
    EXPECT_EQ(window.children().last(), editable->focusRingLayer());   // over everything in the window
    const QRectF ringBox = editable->focusRingLayer()->path.boundingRect();
    // The field's (10, 10, 120, 22) grown by 1 on each side. This is the path itself, without the
    // width of its line.
    EXPECT_EQ(ringBox, QRectF(9, 9, 122, 24));

    readOnly->setFocus();   // focused but not editable
    ASSERT_TRUE(waitUntil([&] { return !editable->hasFocusFlag(); }));
    QApplication::processEvents();
    // A condition that is never met makes the wait run to its limit. That gives the read-only
    // field's delayed focus check time to run before the test claims that no ring appeared.
    waitUntil([] { return false; }, 50);
    EXPECT_FALSE(readOnly->hasFocusFlag());
    EXPECT_EQ(readOnly->focusRingLayer()->ringOpacity, 0);

    editable->setFocus();
    ASSERT_TRUE(waitUntil([&] { return editable->hasFocusFlag(); }));
    editable->setReadOnly(true);   // no longer editable while focused
    EXPECT_TRUE(waitUntil([&] { return !editable->hasFocusFlag(); }));
    // The keyboard focus stayed on the field throughout, so making it editable again is enough to
    // bring the ring back.
    editable->setReadOnly(false);
    EXPECT_TRUE(waitUntil([&] { return editable->hasFocusFlag(); }));

    // Another window becomes active: the ring goes.
    QWidget other;
    other.resize(50, 50);
    ASSERT_TRUE(showActive(other)) << "the other window could not be made active";
    EXPECT_TRUE(waitUntil([&] { return !editable->hasFocusFlag(); }));
    EXPECT_EQ(editable->focusRingLayer()->ringOpacity, 0);
    // The window still remembers its focused field, so activating it restores the ring without
    // another `setFocus`.
    ASSERT_TRUE(showActive(window));
    EXPECT_TRUE(waitUntil([&] { return editable->hasFocusFlag(); }));
}

TEST(PLNSTextField, EscapeEndsEditingAndLeavesNothingFocused)
{
    TestSupplier window;
    window.setTheme(kText, kTableText, kSelection);
    window.resize(200, 60);
    auto* field = new PLNSTextField(&window);
    field->setGeometry(10, 10, 120, 22);
    int actions = 0;
    field->setAction([&](PLNSTextField*) { ++actions; });
    ASSERT_TRUE(showActive(window));
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocusFlag(); }));
    // Having the focus is not yet editing; the first typed character is.
    EXPECT_FALSE(field->editing());
    press(field, Qt::Key_7, QStringLiteral("7"));
    EXPECT_TRUE(field->editing());
    EXPECT_EQ(field->stringValue(), QStringLiteral("7"));
    press(field, Qt::Key_Escape);
    EXPECT_FALSE(field->editing());
    EXPECT_EQ(window.focusWidget(), nullptr);
    EXPECT_EQ(field->stringValue(), QStringLiteral("7"));   // ended, not reverted
    // Both Escape and the loss of focus it causes end the editing, yet the one change is sent
    // once.
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(waitUntil([&] { return !field->hasFocusFlag(); }));
    EXPECT_EQ(field->focusRingLayer()->ringOpacity, 0);
    EXPECT_FALSE(field->focusRingLayer()->isVisible());   // a hidden ring is left out of repaints

    // Other keys are the line edit's own: Return ends editing but keeps the focus.
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocusFlag(); }));
    // The text now differs from the "7" already sent, so Return has something new to report.
    press(field, Qt::Key_8, QStringLiteral("8"));
    press(field, Qt::Key_Return);
    EXPECT_FALSE(field->editing());
    EXPECT_EQ(actions, 2);
    EXPECT_EQ(window.focusWidget(), field);
}

TEST(PLNSTextField, RingFollowsAFieldInAScrolledScrollAreaAndDrawsOverNeighbours)
{
    TestSupplier window;
    window.setTheme(kText, kTableText, kSelection);
    window.resize(300, 240);
    auto* scroll = new QScrollArea(&window);
    scroll->setGeometry(10, 10, 200, 150);
    auto* content = new QWidget;
    // Much taller than the scroll area, so the vertical bar has room for the values set below. The
    // field starts out of view at y 260.
    content->resize(180, 600);
    auto* field = new PLNSTextField(content);
    field->setGeometry(20, 260, 120, 22);
    scroll->setWidget(content);
    // An opaque neighbour right beside the field: the ring must cover its edge.
    auto* neighbour = new QWidget(content);
    neighbour->setAutoFillBackground(true);
    QPalette pal = neighbour->palette();
    pal.setColor(QPalette::Window, Qt::white);
    neighbour->setPalette(pal);
    // The field covers x 20 to 139 and the ring's path has its right edge at 141, where this
    // widget begins.
    neighbour->setGeometry(141, 250, 30, 40);
    ASSERT_TRUE(showActive(window));
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocusFlag(); }));

    // The expected box is worked out afresh from the field's present place in the window. The ring
    // widget itself must go on filling the whole window; only the path inside it moves.
    const auto expectAround = [&](const char* when) {
        const QRectF inHost(QPointF(field->mapTo(&window, QPoint(0, 0))), QSizeF(field->size()));
        EXPECT_EQ(field->focusRingLayer()->path.boundingRect(), inHost.adjusted(-1, -1, 1, 1)) << when;
        EXPECT_EQ(field->focusRingLayer()->geometry(), window.rect()) << when;
    };
    // Scrolling to 200 brings the field from y 260 in the content to y 60 in the viewport; 180
    // puts it at 80.
    scroll->verticalScrollBar()->setValue(200);
    QApplication::processEvents();
    expectAround("scrolled");
    scroll->verticalScrollBar()->setValue(180);
    QApplication::processEvents();
    expectAround("scrolled back a little");
    scroll->setGeometry(30, 20, 220, 180);
    QApplication::processEvents();
    expectAround("the scroll area moved and grew");
    content->move(content->x(), content->y() - 5);   // an ancestor moved by hand
    // Events are not processed first: moving a visible widget delivers its move event at once, and
    // the field's filter lays the ring out within that call.
    expectAround("the content moved");

    // The ring's right edge lies over the neighbour's left column.
    const QPoint fieldRightMiddle = field->mapTo(&window, QPoint(field->width(), field->height() / 2));
    const QColor onNeighbour = pixel(window, fieldRightMiddle);
    EXPECT_TRUE(nearColor(onNeighbour, kSelection, 60)) << onNeighbour.name().toStdString();
    // Ten pixels further right is well inside the neighbour, where its white has to be untouched.
    const QColor inNeighbour = pixel(window, fieldRightMiddle + QPoint(10, 0));
    EXPECT_TRUE(nearColor(inNeighbour, Qt::white, 10)) << inNeighbour.name().toStdString();

    // Moved into another window: the ring moves with it.
    TestSupplier other;
    other.resize(200, 100);
    field->setParent(&other);
    field->move(5, 5);
    // `setParent` hides a widget, so it must be shown again in its new window.
    field->show();
    other.show();
    EXPECT_TRUE(waitUntil([&] { return field->focusRingHostView() == &other; }));
    EXPECT_EQ(field->focusRingLayer()->parentWidget(), &other);
}

TEST(PLNSTextField, TheRingFollowsAnAncestorIntoAnotherWindow)
{
    TestSupplier first, second;
    first.resize(200, 100);
    second.resize(200, 100);
    auto* box = new QWidget(&first);
    box->setGeometry(0, 0, 150, 50);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(5, 5, 5, 5);
    auto* field = new PLNSTextField;
    layout->addWidget(field);
    first.show();
    second.show();
    // The ring is hosted once the window is shown, so the starting point is made certain before
    // the box moves.
    ASSERT_TRUE(waitUntil([&] { return field->focusRingHostView() == &first; }));
    // The box's layout hears of the move (a posted layout request) before the field does.
    box->setParent(&second);
    // The field's own parent is still the box, so it gets no parent change itself. It learns of
    // the move through the filter it put on the box, whichever of the box's events arrives first.
    EXPECT_TRUE(waitUntil([&] { return field->focusRingHostView() == &second; }));
    EXPECT_EQ(field->focusRingLayer()->parentWidget(), &second);
    box->show();
    // The box was hidden by the change of parent. After showing it, pending layout requests have
    // to run before the field's place can be compared.
    QApplication::processEvents();
    const QRectF inHost(QPointF(field->mapTo(&second, QPoint(0, 0))), QSizeF(field->size()));
    EXPECT_EQ(field->focusRingLayer()->path.boundingRect(), inHost.adjusted(-1, -1, 1, 1));
}

TEST(FirstResponderTextField, ThemedFrameAndBackgroundAndSelectsOnFocus)
{
    ButtonRadius theme("unselected", 4.0);
    TestSupplier window;
    window.setTheme(kText, kTableText, kSelection);
    // A background unlike the text and selection colours, so the pixel check below shows where it
    // came from.
    window.bg = QColor(10, 60, 110);
    window.resize(200, 60);
    auto* field = new FirstResponderTextField(&window);
    field->setGeometry(10, 10, 120, 24);
    field->setStringValue(QStringLiteral("42"));
    field->redrawNotification();
    EXPECT_EQ(field->palette().color(QPalette::Text), kText);
    EXPECT_FALSE(field->hasFrame());
    const double width = field->frameLineWidth();
    // The path is set in by half the line width, so the whole stroke fits inside the widget. A
    // width of 1 would give (0.5, 0.5, 119, 23).
    EXPECT_EQ(field->framePath().boundingRect(), QRectF(0, 0, 120, 24).adjusted(width / 2, width / 2, -width / 2, -width / 2));

    const QImage image = field->grab().toImage();
    // The middle of the top edge is clear of the rounded corners, and (100, 12) lies to the right
    // of the short text.
    EXPECT_TRUE(nearColor(image.pixelColor(60, 0), kText, 60)) << image.pixelColor(60, 0).name().toStdString();   // top edge
    EXPECT_TRUE(nearColor(image.pixelColor(100, 12), window.bg, 10)) << image.pixelColor(100, 12).name().toStdString();

    field->resize(140, 24);
    // The frame path has to follow a resize and not keep the old bounds.
    EXPECT_EQ(field->framePath().boundingRect().width(), 140 - width);

    ASSERT_TRUE(showActive(window));
    field->setFocus();
    EXPECT_TRUE(waitUntil([&] { return field->selectedText() == QStringLiteral("42"); }));

    // A read-only one takes no focus from clicks or Tab.
    FirstResponderTextField shown;
    // Both directions are checked, since the focus policy has to come back when the field becomes
    // editable again.
    shown.setReadOnly(true);
    EXPECT_EQ(shown.focusPolicy(), Qt::NoFocus);
    shown.setReadOnly(false);
    EXPECT_EQ(shown.focusPolicy(), Qt::StrongFocus);
}

TEST(PLFontPanelTextField, ThePanelFollowsTheFieldAndSendsItsChoicesBack)
{
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty()) << "no fonts installed";
    QWidget window;
    window.resize(300, 80);
    auto* field = new PLFontPanelTextField(&window);
    field->setGeometry(10, 10, 150, 22);
    auto* slider = new QSlider(Qt::Horizontal, &window);
    slider->setRange(1, 200);
    // With a slider attached, the size asked of the panel comes from it; the 18 is looked for
    // again below.
    slider->setValue(18);
    slider->setGeometry(10, 40, 100, 20);
    auto* size = new QLineEdit(&window);
    size->setGeometry(120, 40, 80, 20);
    field->setFontSizeSlider(slider);
    field->setFontSizeField(size);
    int actions = 0;
    field->setAction([&](PLFontPanelTextField*) { ++actions; });
    ASSERT_TRUE(showActive(window));

    // A name of no installed font: the panel opens, its selection stays.
    QFontDialog* panel = PLFontPanelTextField::sharedFontPanel();
    // A copy of the font the shared panel starts with, to show that an unknown name leaves the
    // selection alone.
    const QFont before = panel->currentFont();
    field->setText(QStringLiteral("No Such Font Anywhere"));
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    EXPECT_EQ(PLFontPanelTextField::fontPanelTarget(), field);
    EXPECT_EQ(panel->currentFont().family(), before.family());
    EXPECT_EQ(actions, 0);
    // `setFocus` on a field that already has the focus sends no focus event. It is given up here
    // so that the next call counts as a new entry.
    field->clearFocus();

    // An installed family at the slider's size.
    const QString family = families.first();
    field->setText(family);
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return panel->currentFont().family() == family; }));
    EXPECT_EQ(panel->currentFont().pointSize(), 18);
    EXPECT_EQ(actions, 0);   // selecting it is not a choice

    // A choice in the panel comes back to the field.
    QFont chosen(family);
    chosen.setPointSizeF(24);
    // Called directly, as the way back from the panel. One choice updates the text, the slider and
    // the size field, but runs the action once.
    field->changeFont(chosen);
    EXPECT_EQ(field->text(), family);
    EXPECT_EQ(slider->value(), 24);
    // The size is written with six decimals, unlike the plain whole number the slider holds.
    EXPECT_EQ(size->text(), QStringLiteral("24.000000"));
    EXPECT_EQ(actions, 1);
    // A name of blanks alone yields no font at all, not a default one.
    EXPECT_EQ(PLFontPanelTextField::fontNamed(QStringLiteral("  "), 12), std::nullopt);
    // The panel is shared and not owned by this window, so it would otherwise stay open after the
    // test.
    panel->hide();
}
