// The slider, button and pop-up controls over stand-in items: interface settings, forwarding and
// the output rule, rebinding, teardown, inspection clicks, the shown menu and the waveform tint.
#include "platform/foundation/MirxObject.h"
#include "tests/FakeItems.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/UIItemRenderPass.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>

namespace {
// Fixture with the seams as a member: GoogleTest builds a new one for each test, and the controls
// a test body holds as locals are destroyed before the seams are.
class UIObjectControlsTest : public ::testing::Test {
protected:
    FakeItemSeams seams;
};

// A target that does no more than count how often an action reached it, so a test can tell "value
// changed" from "value changed and output sent".
struct Counter : MirxObject {
    int count = 0;
};

// The action captures nothing and finds its counter through the target it is handed. The cast
// gives null for an absent or different target, so the count rises only when the control passes on
// the object given to setTarget.
PLUIAction counting()
{
    return [](const std::shared_ptr<MirxObject>& t, const PLUISender&) {
        if (auto* c = dynamic_cast<Counter*>(t.get()))
            ++c->count;
    };
}

// Both events are delivered synchronously, so whatever the click causes directly has happened by
// the time this returns. The release carries an empty button set because no button is held any
// longer.
void click(QWidget& w, Qt::KeyboardModifiers mods)
{
    // Three quarters along rather than at the left edge: on a control of 100 by 20 this is (75,
    // 10), so a click that moves a slider leaves a value clearly above its starting 0.
    const QPointF at(w.width() * 0.75, w.height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, mods);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton, {}, mods);
    QApplication::sendEvent(&w, &press);
    QApplication::sendEvent(&w, &release);
}
} // namespace

// Each archive goes in by two routes, the constructor and loadCoderDict on an existing slider. The
// second is needed to show silence, since a target can be attached there before the settings
// arrive.
TEST_F(UIObjectControlsTest, SliderSettingsFromAnInterfaceDescriptionLoadWithoutOutput)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* what;
        QVariantMap archive;
        double value, defaultValue, minEnv, maxEnv;
    };
    // In the second row 0.9 is stored as the default first and the envelope then clamps the
    // current value to 0.5, so the two differ. Taking the default after the envelope would give
    // 0.5 for both.
    const Row rows[] = {
        {"value", {{"value", 0.3}}, 0.3, 0.3, 0, 1},
        {"default taken before the envelope", {{"value", 0.9}, {"maxEnv", 0.5}}, 0.5, 0.9, 0, 1 * 0.5},
        {"no keys keep the item's defaults", {}, 0, 0, 0, 1},
        {"a value of the wrong type is ignored", {{"value", "0.7"}, {"minEnv", QVariant()}}, 0, 0, 0, 1},
        {"a value that is not finite is ignored", {{"value", nan}, {"maxEnv", 0.6}}, 0, 0, 0, 0.6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        PLSliderControl made(r.archive);
        EXPECT_DOUBLE_EQ(made.doubleValue(), r.value);
        EXPECT_DOUBLE_EQ(made.defaultValue(), r.defaultValue);
        EXPECT_DOUBLE_EQ(made.minEnv(), r.minEnv);
        EXPECT_DOUBLE_EQ(made.maxEnv(), r.maxEnv);

        PLSliderControl loaded;
        auto counter = std::make_shared<Counter>();
        loaded.setTarget(counter);
        loaded.setAction(counting());
        // Target and action are already in place here, so an output sent by any of the loaded keys
        // would show up as a count above 0.
        loaded.loadCoderDict(PLSliderControl::coderDictFromArchive(r.archive));
        EXPECT_EQ(counter->count, 0);
        EXPECT_DOUBLE_EQ(loaded.defaultValue(), r.defaultValue);
    }

    // The main-thread flag arrives as the number 1 here and as a bool in the pop-up's test; both
    // forms have to switch it on.
    PLSliderControl named(QVariantMap{{"sliderName", "Opacity"}, {"key", "opacity"}, {"triggerOnMain", 1},
                                      {"minRange", 0.0}, {"maxRange", 200.0}, {"fillValue", 0.25}});
    EXPECT_EQ(named.sliderName(), "Opacity");
    EXPECT_EQ(named.key(), "opacity");
    EXPECT_TRUE(fake<FakeSlider>(named.sliderUIObject())->onMain);
    EXPECT_DOUBLE_EQ(named.maxRange(), 200.0);
    EXPECT_DOUBLE_EQ(named.fillValue(), 0.25);
}

// A setter called without the flag sends output, and one called with false does not. For buttons
// the type also matters: type 1 keeps its state, while type 0 reports the press and stays at 0.
TEST_F(UIObjectControlsTest, PlainSettersOutputAndFlaggedOnesPassTheirFlag)
{
    struct Row {
        const char* what;
        qint64 type;
        // A plain function pointer is enough because the row lambdas capture nothing. Each row
        // runs on its own new button, so no state carries over.
        void (*call)(PLButton&);
        int value, fired;
    };
    // A toggle reduces what it is given to on or off: 3 and 0.5 both read back as 1. The momentary
    // rows read back 0 although their action fired once.
    const Row rows[] = {
        {"toggle setIntValue 3", 1, [](PLButton& b) { b.setIntValue(3); }, 1, 1},
        {"toggle setIntValue 0 without output", 1, [](PLButton& b) { b.setIntValue(0, false); }, 0, 0},
        {"toggle setBoolValue", 1, [](PLButton& b) { b.setBoolValue(true); }, 1, 1},
        {"toggle setFloatValue 0.5 without output", 1, [](PLButton& b) { b.setFloatValue(0.5, false); }, 1, 0},
        {"momentary setIntValue 1 fires, stores nothing", 0, [](PLButton& b) { b.setIntValue(1); }, 0, 1},
        {"momentary toggle fires", 0, [](PLButton& b) { b.toggle(); }, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        PLButton button(QVariantMap{{"buttonType", r.type}});
        auto counter = std::make_shared<Counter>();
        button.setTarget(counter);
        button.setAction(counting());
        r.call(button);
        EXPECT_EQ(button.intValue(), r.value);
        EXPECT_EQ(counter->count, r.fired);
    }

    PLSliderControl slider;
    auto counter = std::make_shared<Counter>();
    slider.setTarget(counter);
    slider.setAction(counting());
    slider.setFloatValue(0.4);
    slider.setFloatValue(0.4);   // unchanged, still output
    slider.setFloatValue(0.6, false);
    slider.setMinEnvMaxEnv(0.2, 0.8, false);
    // Two outputs come from the two setFloatValue(0.4) calls. The move to 0.6 and the envelope
    // change pass false and add nothing.
    EXPECT_EQ(counter->count, 2);
    EXPECT_DOUBLE_EQ(slider.minEnv(), 0.2);
    EXPECT_DOUBLE_EQ(slider.maxEnv(), 0.8);
}

TEST_F(UIObjectControlsTest, ButtonSettingsFromAnInterfaceDescription)
{
    PLButton button(QVariantMap{{"title", "Play"}, {"title2", "Stop"}, {"buttonType", 1}, {"key", "play"}});
    EXPECT_EQ(button.title(), "Play");
    EXPECT_EQ(button.title2(), "Stop");
    EXPECT_EQ(button.buttonType(), 1);
    EXPECT_EQ(button.key(), "play");
    // QVariant could convert 7 to text and "1" to a number, but the settings are matched by type,
    // so both entries are dropped and the button keeps its defaults.
    PLButton wrongTypes(QVariantMap{{"title", 7}, {"buttonType", "1"}});
    EXPECT_EQ(wrongTypes.title(), QString());
    EXPECT_EQ(wrongTypes.buttonType(), 0);
}

// A control has its own item and may show another one. addView on an item makes the control show
// that item; reads and writes then go there, while the control's own item lives on with its old
// value.
TEST_F(UIObjectControlsTest, ABoundControlDrivesTheOtherItemAndKeepsItsOwn)
{
    PLSliderControl preview, layer;
    // Three distinct values, 0.1, 0.8 and later 0.3, make it possible to tell which item answered
    // each read.
    preview.setDoubleValue(0.1, false);
    layer.setDoubleValue(0.8, false);
    auto own = preview.sliderUIObject();
    layer.sliderUIObject()->addView(&preview);
    EXPECT_EQ(preview.myObject(), layer.sliderUIObject());
    EXPECT_DOUBLE_EQ(preview.doubleValue(), 0.8);
    preview.setDoubleValue(0.3, false);
    EXPECT_DOUBLE_EQ(layer.doubleValue(), 0.3);
    EXPECT_DOUBLE_EQ(own->doubleValue(), 0.1);
    EXPECT_FALSE(own->deleted());
    // Binding to one item must also leave the previous one, otherwise the layer's item would keep
    // a view that no longer shows it.
    own->addView(&preview);   // and back
    EXPECT_DOUBLE_EQ(preview.doubleValue(), 0.1);
    EXPECT_FALSE(fake<FakeSlider>(layer.sliderUIObject())->views.contains(&preview));

    PLButton mine, theirs;
    mine.setButtonType(1);
    theirs.setButtonType(1);
    // Both buttons start at 1 so that the reset can be located: afterwards the shown item still
    // reads 1 through mine.intValue(), while the button's own item has gone from 1 to 0.
    theirs.setIntValue(1, false);
    mine.setIntValue(1, false);
    theirs.buttonUIObject()->addView(&mine);
    mine.resetToDefault(false);   // the own, unshown item
    EXPECT_EQ(mine.intValue(), 1);
    EXPECT_EQ(mine.buttonUIObject()->intValue(), 0);
}

// Teardown marks the control's own item deleted and takes the control out of the view list of the
// item it shows. An item belonging to another control must survive this.
TEST_F(UIObjectControlsTest, TeardownLeavesTheItemsThenAnswersNothing)
{
    PLSliderControl other;
    auto* slider = new PLSliderControl;
    auto own = slider->sliderUIObject();
    other.sliderUIObject()->addView(slider);
    slider->prepareToBeDeleted();
    EXPECT_TRUE(slider->deleted());
    EXPECT_TRUE(own->deleted());
    EXPECT_FALSE(other.sliderUIObject()->deleted());
    EXPECT_FALSE(fake<FakeSlider>(other.sliderUIObject())->views.contains(slider));
    EXPECT_EQ(slider->sliderUIObject(), own);   // kept until destruction
    // A write after teardown must reach neither item: the slider answers 0, and the other slider,
    // which it was showing until then, stays at 0 too.
    slider->setDoubleValue(0.9);
    EXPECT_EQ(slider->doubleValue(), 0.0);
    EXPECT_DOUBLE_EQ(other.doubleValue(), 0.0);
    slider->deleteLocalSliderUIObject();   // nothing once torn down
    EXPECT_EQ(slider->sliderUIObject(), own);
    delete slider;

    auto* button = new PLButton;
    PLButton theirs;
    theirs.buttonUIObject()->addView(button);
    delete button;   // destruction tears down first
    // The remaining list must hold just the item's own button. A leftover entry would be a pointer
    // to the button deleted above.
    EXPECT_EQ(fake<FakeButton>(theirs.buttonUIObject())->views, QList<PLUIObjectControl*>({&theirs}));

    PLPopUpButton popUp;
    popUp.addItemWithTitle("a");
    // Unlike the slider above, this pop-up has not been torn down, so the call does drop its item.
    // The queries must then cope with having no item and answer NotFound or 0.
    popUp.deleteLocalPopUpButtonUIObject();
    EXPECT_FALSE(popUp.popUpButtonUIObject());
    EXPECT_EQ(popUp.indexOfSelectedItem(), PLPopUpButton::NotFound);
    EXPECT_EQ(popUp.indexOfItemWithTitle("a"), PLPopUpButton::NotFound);
    EXPECT_EQ(popUp.menuItemCount(), 0);
}

TEST_F(UIObjectControlsTest, PopUpSelectsWithAndWithoutOutput)
{
    struct Row {
        qint64 index;
        bool output;
        qint64 selected;
        int fired;
    };
    // Columns are index, output flag, resulting selection and outputs. Separator 3 and
    // out-of-range 9 are refused, leaving selection 0 and sending nothing even with output on; -1
    // is accepted, clears the selection and fires.
    const Row rows[] = {{2, true, 2, 1}, {1, false, 1, 0}, {3, true, 0, 0} /* separator */, {9, true, 0, 0}, {-1, true, -1, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        PLPopUpButton popUp;
        popUp.addItemsWithTitles({"Fit", "Fill", "Stretch"});
        popUp.addSeparatorItem();
        // Starting from 0 makes a refused index visible as an unchanged 0. It is selected before
        // the counter is attached and without output, so the count begins at 0.
        popUp.selectItemAtIndex(0, false);
        auto counter = std::make_shared<Counter>();
        popUp.setTarget(counter);
        popUp.setAction(counting());
        popUp.selectItemAtIndex(r.index, r.output);
        EXPECT_EQ(popUp.indexOfSelectedItem(), r.selected);
        EXPECT_EQ(counter->count, r.fired);
    }
    PLPopUpButton popUp;
    EXPECT_EQ(popUp.indexOfItemWithTitle("missing"), -1);
    popUp.addItemsWithTitles({"a", "b"});
    auto counter = std::make_shared<Counter>();
    popUp.setTarget(counter);
    popUp.setAction(counting());
    // The silent reset has to come first because both turns share one counter: it reads 0 after
    // the first and 1 after the second. Selecting index 1 again gives each reset something to
    // clear.
    for (bool output : {false, true}) {
        popUp.selectItemAtIndex(1, false);
        popUp.resetToDefault(output);
        EXPECT_EQ(popUp.indexOfSelectedItem(), -1);
        EXPECT_EQ(counter->count, output ? 1 : 0);
    }
}

// The menu is built from the items at the moment of showing, and choosing an entry counts as a
// user choice, so it sends output. Closing and deleting are separate moments, and the test looks
// at the state between them.
TEST_F(UIObjectControlsTest, TheShownMenuIsMadeWhenShownAndChoosesWithOutput)
{
    PLPopUpButton popUp;
    popUp.resize(120, 22);
    popUp.show();
    popUp.addItemsWithTitles({"Fit", "Fill"});
    popUp.addSeparatorItem();
    popUp.addItemWithTitle("Copy");
    popUp.selectItemAtIndex(1, false);
    auto counter = std::make_shared<Counter>();
    popUp.setTarget(counter);
    popUp.setAction(counting());

    popUp.comboBox()->showPopup();   // a click on the box
    ASSERT_TRUE(popUp.isTrackingMenu());
    const auto actions = popUp.shownMenu()->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_TRUE(actions.at(1)->isChecked());
    EXPECT_TRUE(actions.at(2)->isSeparator());
    // QPointer turns null when the menu object is destroyed, which lets the test tell a menu that
    // is closed from one that is gone.
    QPointer<QMenu> first = popUp.shownMenu();
    // Menu positions match item indexes with the separator counted: "Fit" 0, "Fill" 1, separator
    // 2, "Copy" 3.
    actions.at(3)->trigger();
    EXPECT_EQ(popUp.indexOfSelectedItem(), 3);
    EXPECT_EQ(counter->count, 1);
    // Closed, but not yet gone: the press that closed it (Qt replays it to the control) leaves it
    // shut, and a showing asked for by other means opens a new menu at once.
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isVisible());
    popUp.showMenuFromPress();
    EXPECT_EQ(popUp.shownMenu(), first.data());
    popUp.addItemWithTitle("Later");   // the next showing sees it
    popUp.showMenu();
    ASSERT_TRUE(popUp.shownMenu());
    EXPECT_NE(popUp.shownMenu(), first.data());
    EXPECT_TRUE(popUp.shownMenu()->isVisible());
    // Five entries are the first four plus "Later", so this menu was built anew and not reused
    // from the first showing.
    EXPECT_EQ(popUp.shownMenu()->actions().size(), 5);
    popUp.shownMenu()->close();
    // Menus queued for later deletion stay alive until their deferred-delete events are delivered.
    // This delivers them here, without a running event loop, so both pointers below can be seen to
    // clear.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_FALSE(popUp.isTrackingMenu());
    // A later press opens it again.
    QCoreApplication::processEvents();
    popUp.showMenuFromPress();
    ASSERT_TRUE(popUp.shownMenu());
    EXPECT_EQ(popUp.shownMenu()->actions().size(), 5);
    popUp.shownMenu()->close();
}

TEST_F(UIObjectControlsTest, PopUpMenusAndSettingsFromCode)
{
    PLPopUpButton popUp(QVariantMap{{"key", "mode"}, {"triggerOnMain", true}});
    EXPECT_EQ(popUp.key(), "mode");
    EXPECT_TRUE(fake<FakePopUp>(popUp.popUpButtonUIObject())->onMain);

    popUp.addItemWithTitle("kept");
    // A null menu is not a request to empty the list; the item added before it stays.
    popUp.setMenu(nullptr);
    EXPECT_EQ(popUp.numberOfItems(), 1);
    QMenu menu;
    menu.addAction("One");
    QMenu* sub = menu.addMenu("More");
    sub->addAction("Two");
    menu.addSeparator();
    // Submenus are flattened in order: "More" itself disappears and its entry "Two" takes its
    // place. The separator keeps a position, so three entries result.
    popUp.setMenu(&menu);
    EXPECT_EQ(fake<FakePopUp>(popUp.popUpButtonUIObject())->titles, QStringList({"One", "Two", ""}));
}

TEST_F(UIObjectControlsTest, AShiftClickInspectsUnlessPrevented)
{
    struct Row {
        bool prevent;
        Qt::KeyboardModifiers mods;
        bool inspected;
        bool valueMoved;
    };
    // Shift keeps a click from moving the value whether or not inspection is prevented. A plain
    // click does both: it inspects the slider and moves its value.
    const Row rows[] = {{false, Qt::ShiftModifier, true, false}, {true, Qt::ShiftModifier, false, false}, {false, {}, true, true}};
    for (const Row& r : rows) {
        PLSliderControl slider;
        slider.resize(100, 20);
        slider.show();
        UIItemRenderPass::renderAllNow();   // lays the sprites out
        slider.setPreventClickInspect(r.prevent);
        click(slider, r.mods);
        EXPECT_EQ(slider.inspected(), r.inspected);
        // The test is for above 0 rather than an exact number, because the value a click gives
        // depends on how the sprites are laid out.
        EXPECT_EQ(slider.doubleValue() > 0, r.valueMoved);
    }
    PLPopUpButton popUp;   // on the pop-up the press lands on its box
    popUp.resize(100, 20);
    popUp.addItemWithTitle("a");
    // sendEvent delivers to exactly the widget named and does not look for a child under the
    // point, so the click has to be sent to the box itself. The shift press inspects and must not
    // open the menu.
    click(*popUp.comboBox(), Qt::ShiftModifier);
    EXPECT_TRUE(popUp.inspected());
    EXPECT_FALSE(popUp.isTrackingMenu());
}

// An image is handed over with the tint it was drawn in. When a render finds that the theme's
// waveform colour differs, the handler is started, once for that image however many renders
// follow.
TEST_F(UIObjectControlsTest, TheWaveformTintHandlerStartsOncePerImageAfterAThemeChange)
{
    struct Row {
        const char* what;
        QColor imageTint, themeColor;
        int runs;
    };
    const Row rows[] = {
        {"drawn in the theme colour", Qt::red, Qt::red, 0},
        {"the theme moved on", Qt::red, Qt::blue, 1},
        {"no tint, no theme colour", QColor(), QColor(), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        PLSliderControl slider;
        slider.resize(100, 20);
        fake<FakeSlider>(slider.sliderUIObject())->colors = {{"SliderColorWaveform", r.themeColor}};
        // The handler shares ownership of the count, so it stays valid for as long as a handler
        // copy exists. It is atomic because the handler may run on a pool thread.
        auto runs = std::make_shared<std::atomic<int>>(0);
        slider.setWaveformTintChangedHandler([runs] { ++*runs; });
        QImage wave(50, 10, QImage::Format_ARGB32);
        // A newly made QImage has uninitialised pixels, so it is filled before use.
        wave.fill(Qt::green);
        slider.setWaveformImage(wave, r.imageTint);
        slider.show();
        // Three renders with one expected run show that the handler is not started again on each
        // pass while the tint is still out of date.
        for (int i = 0; i < 3; ++i) {
            slider.setNeedsRender();
            UIItemRenderPass::renderAllNow();
        }
        // The count is final only once the pool is idle; reading it earlier could miss a run that
        // is still queued.
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_EQ(runs->load(), r.runs);
        slider.setWaveformImage(wave, r.imageTint);   // a new image re-arms it
        UIItemRenderPass::renderAllNow();
        QThreadPool::globalInstance()->waitForDone();
        // The second image brings the same tint as the first, so a row that ran once reaches 2 and
        // a row that did not run stays at 0.
        EXPECT_EQ(runs->load(), r.runs * 2);
    }
}

namespace {
// A parent widget that is also the theme source for the controls placed inside it. Changing bg
// notifies nobody, which lets a test separate the change itself from the announcement of it.
class Supplier : public QWidget, public FormatSupplier {
public:
    QVariantMap textLabelAttribs() const override { return {}; }
    QColor bgColor() const override { return bg; }
    QColor bgColorAtPoint(const QPointF&) override { return bg; }
    QVariantMap tableAttribs() const override { return {}; }
    QColor bg = Qt::red;
};

QColor pixelAt(QWidget& w, int x, int y)
{
    // Offscreen-drawn views show what the render pass last made.
    UIItemRenderPass::renderAllNow();
    return w.grab().toImage().pixelColor(x, y);
}
} // namespace

// Colours are read once and kept. The test follows a slider through a theme change before and
// after it is announced, and compares it with a slider that has no supplier at all.
TEST_F(UIObjectControlsTest, ControlsPaintWithTheirThemeAndRereadItWhenTold)
{
    Supplier panel;
    // Slider and button are owned by the panel through Qt's parent link, so they need no delete.
    // The loose slider has no parent and therefore finds no supplier.
    auto* slider = new PLSliderControl(&panel);
    slider->resize(100, 20);
    auto* button = new PLButton(&panel);
    button->resize(60, 20);
    PLSliderControl loose;
    loose.resize(100, 20);
    // The fill colour sits two maps down, under "unselected" and then "unsync". A button left in
    // its initial state is drawn from that entry.
    fake<FakeButton>(button->buttonUIObject())->colors = {
        {"unselected", QVariantMap{{"unsync", QVariantMap{{"offFillColor", QColor(Qt::green)}, {"strokeWidth", 0}}}}}};
    panel.show();   // offscreen views render only in a window
    loose.show();
    struct Row {
        const char* what;
        QWidget* view;
        QPoint at;
        QColor expected;
    };
    const Row rows[] = {
        {"slider background from its supplier", slider, {30, 10}, Qt::red},
        {"button fill from its item's state entry", button, {20, 10}, Qt::green},
        {"no supplier keeps the palette", &loose, {30, 10}, loose.palette().base().color()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(pixelAt(*r.view, r.at.x(), r.at.y()), r.expected);
    }
    panel.bg = Qt::blue;
    // pixelAt runs a render pass, yet the pixel is still red: the slider goes on using the colours
    // it has read until it is told they may have changed.
    EXPECT_EQ(pixelAt(*slider, 30, 10), QColor(Qt::red));   // nothing said yet
    slider->formatSupplierMayHaveChanged();
    // The announcement just sets a flag. The next render reads the colours again and clears it, as
    // the following two lines show.
    EXPECT_TRUE(slider->needsColors());
    EXPECT_EQ(pixelAt(*slider, 30, 10), QColor(Qt::blue));
    EXPECT_FALSE(slider->needsColors());
    EXPECT_TRUE(loose.needsColors());   // stays set while no supplier is found
}

// A slider keeps its shaped texts, its colours read out and its cleared image from one render to
// the next: after every change it draws exactly what a slider made afresh in that state draws.
TEST_F(UIObjectControlsTest, ASliderRenderedAgainDrawsWhatANewOneDraws)
{
    using Change = std::function<void(PLSliderControl&, FakeSlider&, Supplier&)>;
    struct Step {
        const char* what;
        Change change;
    };
    const QVariantMap own{{"SliderColorBG", QColor(20, 30, 90)},          {"SliderColorFill", QColor(Qt::green)},
                          {"SliderColorSlider", QColor(Qt::yellow)},      {"SliderColorStroke", QColor(Qt::white)},
                          {"SliderColorEnv", QColor(90, 10, 10)},         {"SliderColorEnvHandle", QColor(Qt::gray)},
                          {"SliderColorTextAttribs", QVariantMap{{"NSColor", QColor(Qt::cyan)}}},
                          {"SliderColorEnvTextAttribs", QVariantMap{{"NSColor", QColor(Qt::magenta)}}}};
    const Step steps[] = {
        {"a value", [](auto&, FakeSlider& f, auto&) { f.value = 0.3; }},
        {"a name", [](auto&, FakeSlider& f, auto&) { f.name = QStringLiteral("Gain"); }},
        {"another value", [](auto&, FakeSlider& f, auto&) { f.value = 0.71; }},
        {"the item's own colours", [&](auto&, FakeSlider& f, auto&) { f.colors = own; }},
        {"one of them changed", [](auto&, FakeSlider& f, auto&) { f.colors.insert("SliderColorFill", QColor(Qt::red)); }},
        {"no colours of its own", [](auto&, FakeSlider& f, auto&) { f.colors.clear(); }},
        {"the theme's background",
         [](PLSliderControl& s, auto&, Supplier& panel) {
             // The panel is shared by both sliders, so replaying this step on a new one sets the
             // same background a second time and changes nothing for the kept one.
             panel.bg = QColor(40, 120, 40);
             s.formatSupplierMayHaveChanged();
         }},
        {"envelopes and fill",
         [](auto&, FakeSlider& f, auto&) {
             f.minE = 0.2;
             f.maxE = 0.9;
             f.fill = 0.5;
         }},
        {"a name with no room", [](auto&, FakeSlider& f, auto&) { f.name = QStringLiteral("A name far too long for its bar"); }},
        {"a name the painter draws itself", [](auto&, FakeSlider& f, auto&) { f.name = QStringLiteral("tab\there"); }},
        {"a plain name again", [](auto&, FakeSlider& f, auto&) { f.name = QStringLiteral("Hue"); }},
        {"another size", [](PLSliderControl& s, auto&, auto&) { s.resize(137, 23); }},
    };
    Supplier panel;
    panel.resize(400, 100);
    // This slider lives through all the steps and so carries over whatever it has stored from
    // earlier renders.
    auto* kept = new PLSliderControl(&panel);
    kept->resize(100, 20);
    panel.show();
    UIItemRenderPass::renderAllNow();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].what);
        steps[i].change(*kept, *fake<FakeSlider>(kept->sliderUIObject()), panel);
        kept->setSpritesNeedUpdate();   // as an item tells its views
        // A local of the loop body: it is destroyed at the end of each turn and leaves the panel,
        // so the next step starts with the kept slider alone.
        PLSliderControl fresh(&panel);
        fresh.move(0, 50);
        fresh.resize(100, 20);
        // The new slider gets all steps up to the current one before it is first shown. At i = 2
        // that is value 0.3, name "Gain", then value 0.71, the same state the kept slider reached
        // over three renders.
        for (std::size_t j = 0; j <= i; ++j)
            steps[j].change(fresh, *fake<FakeSlider>(fresh.sliderUIObject()), panel);
        fresh.show();
        UIItemRenderPass::renderAllNow();
        const QImage a = kept->renderedImage(), b = fresh.renderedImage();
        // Two null images compare equal, so without this a slider that rendered nothing would pass
        // the comparison.
        ASSERT_FALSE(a.isNull());
        EXPECT_TRUE(a == b);
    }
}
