// The button and pop-up views on screen over stand-in items: the rendered look by state, the
// one-render flash, clicks, and the pop-up menu built from the item.
#include "tests/FakeItems.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/UIItemRenderPass.h"
#include "control/routing/PLHardwareLearn.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// The button stand-in with what the view asks beyond the plain item.
class ViewButton : public FakeButton {
public:
    qint64 buttonDrawType() const override { return drawType; }
    void setLastReceivedMouseValue(bool v) override
    {
        mouseValue = v;
        setBoolValue(v, true);
    }
    void setSoftTakeoverFlag(bool f) override { softTakeover = f; }
    qint32 enabledReceiverSrcMask() const override { return receiverMask; }
    bool enabled() const override { return isEnabled; }
    // Any mask from 0 up counts as a receiver in use; only a negative one, such as the default -1,
    // means none.
    bool usingAReceiver() const override { return receiverMask >= 0; }
    bool showPresetButtons() const override { return !presets.isEmpty(); }
    QStringList presetNames() const override { return presets; }
    // QList::value gives an empty map for an index past the end, so a test need not supply
    // attributes for its presets.
    QVariantMap presetLabelAttribs(qint64 index) const override { return labelAttribs.value(index); }
    void triggerPresetAtIndex(qint64 index) override { triggered << index; }
    void viewBecameVisible() override { ++shownAgain; }
    QImage allocSafelyGetImgTiles() const override { return tiles; }
    QSizeF imgTileSize() const override { return tileSize; }

    QStringList presets;
    QList<QVariantMap> labelAttribs;
    qint64 drawType = 0;
    QList<qint64> triggered;
    int shownAgain = 0;
    // Empty until a press delivers a value, which lets a test tell "received false" from "received
    // nothing".
    std::optional<bool> mouseValue;
    bool softTakeover = false;
    qint32 receiverMask = -1;
    bool isEnabled = true;
    QImage tiles;
    QSizeF tileSize;
};

const QColor kOff(200, 0, 0), kOn(0, 200, 0), kFlash(0, 0, 200), kText(250, 250, 0);

// One flat set of colours with a different fill for off, on and flash, so a single pixel tells
// which look was drawn. Stroke width and radius are 0 so that no outline or rounded corner gets
// into the samples.
QVariantMap leaf()
{
    const QVariantMap text{{"NSColor", kText}};
    return {{"offFillColor", kOff},  {"onFillColor", kOn},        {"transitionFillColor", kFlash},
            {"strokeWidth", 0.0},    {"radius", 0.0},             {"offFontAttribs", text},
            {"onFontAttribs", text}, {"transitionFontAttribs", text}};
}

// Runs pending events, renders what asked for it, then runs events again so that the repaints this
// caused reach the screen. Tests that look at a render before it is displayed must call
// renderAllNow themselves instead.
void settle()
{
    QApplication::processEvents();
    UIItemRenderPass::renderAllNow();
    QApplication::processEvents();
}

void send(QWidget& w, QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers mods = {}, QPointF at = {30, 10})
{
    // Qt reports the buttons held after the event, so a release carries none. A move names no
    // button of its own but still has the pressed one among those held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
    QMouseEvent e(type, at, w.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
    QApplication::sendEvent(&w, &e);
}

void click(QWidget& w, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
{
    send(w, QEvent::MouseButtonPress, button, mods);
    send(w, QEvent::MouseButtonRelease, button, mods);
}

class ButtonViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        item = std::make_shared<ViewButton>();
        // Set before addView, so the view finds its colours from the first render on.
        item->colors = leaf();
        view.resize(60, 20);
        item->addView(&view);
        view.show();
        settle();
    }
    // Members are destroyed in reverse order, the view before the item, so the view has to be
    // removed here while both still exist.
    void TearDown() override { item->removeView(&view); }
    // Reads the view's last render, which need not have been painted on screen yet. The flash
    // tests depend on that difference.
    QColor shown(QPoint at = {10, 10}) const { return view.renderedImage().pixelColor(at); }

    std::shared_ptr<ViewButton> item;
    ButtonUIObjectControl view;
};

class PopUpViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        item = std::make_shared<FakePopUp>();
        item->colors = leaf();
        item->titles = {"Add", "Screen", "Multiply"};
        view.resize(100, 20);
        item->addView(&view);
        view.show();
        settle();
    }
    void TearDown() override
    {
        // An open menu is closed before the view is detached from the item its entries come from.
        if (view.shownMenu())
            view.shownMenu()->close();
        item->removeView(&view);
    }
    QColor shown(QPoint at = {50, 10}) const { return view.renderedImage().pixelColor(at); }

    std::shared_ptr<FakePopUp> item;
    PopUpButtonUIObjectControl view;
};

} // namespace

// Walks the two choices behind the fill: the leaf of the dictionary by inspection and receiver,
// then the colour within that leaf by state.
TEST_F(ButtonViewTest, TheLookFollowsTheStateAndTheColourDictionary)
{
    struct Row {
        const char* what;
        qint64 type;
        bool on;
        bool inspected;
        qint32 receiverMask;
        QColor fill;
    };
    QVariantMap full{{"selected", QVariantMap{{"sync", leaf()}, {"unsync", leaf()}}},
                     {"unselected", QVariantMap{{"sync", leaf()}, {"unsync", leaf()}}}};
    // Only the inspected, receiver-driven leaf differs.
    QVariantMap selectedSync = leaf();
    // With this one grey, a wrong choice of leaf shows: the row that is inspected with mask 1 must
    // give 90, 90, 90, while the inspected row with mask -1 reads the "unsync" leaf and stays
    // kOff.
    selectedSync.insert("offFillColor", QColor(90, 90, 90));
    full["selected"] = QVariantMap{{"sync", selectedSync}, {"unsync", leaf()}};
    item->colors = full;
    const Row rows[] = {
        {"toggle off", 1, false, false, -1, kOff},
        {"toggle on", 1, true, false, -1, kOn},
        {"momentary is never on", 0, true, false, -1, kOff},
        {"inspected with an enabled receiver", 1, false, true, 1, QColor(90, 90, 90)},
        {"inspected without receiver", 1, false, true, -1, kOff},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        item->type = r.type;
        item->on = r.on && r.type == 1;
        item->inspected_ = r.inspected;
        item->receiverMask = r.receiverMask;
        // The fields above are written directly, which tells the view nothing, so the render has
        // to be asked for.
        view.setNeedsRender(true);
        settle();
        EXPECT_EQ(shown(), r.fill);
    }
}

TEST_F(ButtonViewTest, AStripOfTilesIsDrawnInPlaceOfTheTitleOneTilePerState)
{
    // Three 10x10 tiles; fitted into the 20 high view they stand 20x20 in its middle.
    const QColor tileColours[3] = {QColor(250, 10, 10), QColor(10, 250, 10), QColor(10, 10, 250)};
    QImage strip(30, 10, QImage::Format_ARGB32);
    for (int t = 0; t < 3; ++t)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                strip.setPixelColor(10 * t + x, y, tileColours[t]);
    item->type = 1;
    item->tiles = strip;
    item->tileSize = QSizeF(10, 10);
    // The title is set as well, so the test also covers that the tile wins over it.
    item->setTitle("OFF TITLE");
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        item->on = on;
        view.setNeedsRender(true);
        settle();
        // Off takes the first tile and on the third. The drawn tile covers x 20 to 40 of the 60
        // wide view, so x 30 hits its middle and x 5 the plain background.
        EXPECT_EQ(shown({30, 10}), on ? tileColours[2] : tileColours[0]);
        EXPECT_EQ(shown({5, 10}), on ? kOn : kOff) << "the background beside the tile";
    }
}

// Follows the flash through its two stages. A render draws it, and only a paint on screen uses it
// up, so that the flash cannot be replaced by the normal look before it was seen.
TEST_F(ButtonViewTest, AMomentaryPressFlashesForExactlyOneDisplayedRender)
{
    item->type = 0;
    int fired = 0;
    item->setAction([&](const std::shared_ptr<MirxObject>&, const PLUISender&) { ++fired; });
    item->setObjToPassWithTarget(&view);
    send(view, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(fired, 1);
    // Called without processing events, so nothing is painted between the render and the check.
    // With settle() the flash could already be over.
    UIItemRenderPass::renderAllNow();
    EXPECT_EQ(shown(), kFlash);          // rendered, not yet shown
    EXPECT_FALSE(view.needsRender());
    // Paints synchronously, which counts as the one display of the flash and clears the wish for
    // another redraw.
    view.repaint();                      // on screen: the next render is the normal look
    EXPECT_FALSE(view.needsExtraRedraw());
    UIItemRenderPass::renderAllNow();
    EXPECT_EQ(shown(), kOff);
    send(view, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(fired, 1);                 // the release sends nothing

    // A hidden view never gets the paint that would end a flash, so the press must not start one;
    // the action still fires.
    view.hide();                         // out of any window: fires, no flash
    send(view, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(view.needsExtraRedraw());
}

TEST_F(ButtonViewTest, ClicksSetInspectAndArmSoftTakeover)
{
    // Each row gives the item's state before a click, the click, and the state expected after
    // press and release.
    struct Row {
        const char* what;
        qint64 type;
        bool startOn, startInspected, enabled;
        qint32 receiverMask;
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        bool endOn, endInspected;
        std::optional<bool> mouseValue;
        bool softTakeover;
    };
    // A plain left click inspects and presses, a shift-click only flips inspection, and a right
    // click only inspects. The right-button and disabled rows keep a receiver mask of 1, which
    // shows that soft takeover needs a real press and not just a receiver.
    const Row rows[] = {
        {"toggle flips on", 1, false, false, true, -1, Qt::LeftButton, {}, true, true, true, false},
        {"toggle flips off", 1, true, true, true, -1, Qt::LeftButton, {}, false, true, false, false},
        {"momentary fires, stays off", 0, false, false, true, -1, Qt::LeftButton, {}, false, true, true, false},
        {"release arms soft takeover", 1, false, false, true, 1, Qt::LeftButton, {}, true, true, true, true},
        {"shift-click uninspects, no press", 1, false, true, true, -1, Qt::LeftButton, Qt::ShiftModifier, false, false, std::nullopt, false},
        {"shift-click inspects, no press", 1, false, false, true, -1, Qt::LeftButton, Qt::ShiftModifier, false, true, std::nullopt, false},
        {"right press inspects only", 1, false, false, true, 1, Qt::RightButton, {}, false, true, std::nullopt, false},
        {"disabled takes no press", 1, false, false, false, 1, Qt::LeftButton, {}, false, true, std::nullopt, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        item->type = r.type;
        item->on = r.startOn;
        item->inspected_ = r.startInspected;
        item->isEnabled = r.enabled;
        item->receiverMask = r.receiverMask;
        // All rows share one item, so what the previous click recorded has to be cleared first.
        item->mouseValue.reset();
        item->softTakeover = false;
        click(view, r.button, r.mods);
        EXPECT_EQ(item->on, r.endOn);
        EXPECT_EQ(item->inspected_, r.endInspected);
        EXPECT_EQ(item->mouseValue, r.mouseValue);
        EXPECT_EQ(item->softTakeover, r.softTakeover);
        // The release must end the tracking even in the rows where the press was not taken.
        EXPECT_FALSE(view.mouseIsDown());
    }
}

TEST_F(ButtonViewTest, SegmentPiecesDrawSeparators)
{
    item->drawType = 1;   // a left end: a dark line at the right edge
    view.setNeedsRender(true);
    settle();
    // Column 59 is the last of the 60 wide view, where the one unit wide separator lies. Only
    // "darker than the fill" is asked, so the test does not depend on the line's exact shade.
    const QColor edge = shown({59, 10});
    EXPECT_LT(edge.red(), kOff.red());
    EXPECT_EQ(shown({57, 10}), kOff);
}

TEST_F(PopUpViewTest, AClickOpensTheItemsMenuAndAChoiceSelectsWithOutput)
{
    int fired = 0;
    item->setAction([&](const std::shared_ptr<MirxObject>&, const PLUISender&) { ++fired; });
    item->setObjToPassWithTarget(&view);
    // Not the first entry, so the check mark tested below cannot come from a default of 0.
    item->selected = 1;
    click(view, Qt::LeftButton, Qt::ShiftModifier);   // only inspection
    EXPECT_TRUE(item->inspected_);
    EXPECT_FALSE(view.isTrackingMenu());
    item->inspected_ = false;

    click(view);
    EXPECT_TRUE(item->inspected_);   // a plain click inspects and opens the menu
    ASSERT_TRUE(view.isTrackingMenu());
    const QList<QAction*> actions = view.shownMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions.at(0)->text(), "Add");
    EXPECT_TRUE(actions.at(1)->isChecked());   // the selection
    // Stands for the user's choice: it must change the selection and fire the action exactly once.
    actions.at(2)->trigger();
    EXPECT_EQ(item->selected, 2);
    EXPECT_EQ(fired, 1);
    // The menu is not gone at once when an entry is triggered; the view stops tracking only after
    // events have run. The action pointers taken above must not be used past this point.
    QApplication::processEvents();   // the closed menu goes
    EXPECT_FALSE(view.isTrackingMenu());

    item->inspected_ = false;
    click(view, Qt::RightButton);   // a secondary press inspects only
    EXPECT_TRUE(item->inspected_);
    EXPECT_FALSE(view.isTrackingMenu());
}

TEST_F(PopUpViewTest, ANewSelectionFlashesOnceAndTheArrowCanBeReplaced)
{
    EXPECT_EQ(shown(), kOff);
    item->selectItemAtIndex(1, false);
    view.setSpritesNeedUpdate();   // what the item does for its views
    QApplication::processEvents();
    // Rendered but not painted, so the flash can still be read from the image.
    UIItemRenderPass::renderAllNow();
    EXPECT_EQ(shown(), kFlash);
    view.repaint();   // the flash frame on screen
    EXPECT_FALSE(view.needsExtraRedraw());
    UIItemRenderPass::renderAllNow();
    EXPECT_EQ(shown(), kOff);
    view.setSpritesNeedUpdate();   // the same selection again: no flash
    settle();
    EXPECT_EQ(shown(), kOff);

    // In the 100 by 20 view the triangle is 20/3 high around the middle, about y 6.7 to 13.3, so y
    // 5 misses it and hits only the backing.
    const QPoint backing(90, 5);   // in the arrow's round backing, above the triangle
    EXPECT_EQ(shown(backing), kText);
    // A custom arrow takes the square at the right end, here x 80 to 100, so this image covers the
    // sampled point.
    QImage blue(20, 20, QImage::Format_ARGB32_Premultiplied);
    blue.fill(Qt::blue);
    view.setCustomArrowImage(blue);
    settle();
    EXPECT_EQ(shown(backing), QColor(Qt::blue));
    // A null image brings the built-in arrow back.
    view.setCustomArrowImage(QImage());
    settle();
    EXPECT_EQ(shown(backing), kText);
}

TEST_F(PopUpViewTest, ThePopUpControlKeepsItsBoxAndOpensTheMenuFromIt)
{
    // Declared before the control, so it is destroyed after it and stays in place for the
    // control's whole life.
    FakeItemSeams seams;
    PLPopUpButton popUp;
    popUp.resize(100, 20);
    popUp.addItemsWithTitles({"Fit", "Fill"});
    popUp.show();
    settle();
    // The combo box only holds the titles and the selection; it stays invisible, and the click
    // opens the view's own menu.
    EXPECT_FALSE(popUp.comboBox()->isVisible());
    EXPECT_EQ(popUp.comboBox()->count(), 2);
    click(popUp);
    ASSERT_TRUE(popUp.isTrackingMenu());
    popUp.shownMenu()->actions().at(1)->trigger();
    EXPECT_EQ(popUp.indexOfSelectedItem(), 1);
}

TEST_F(ButtonViewTest, PresetLabelsTakeTheColoursTheItemGivesThemElseTheThemes)
{
    const QColor themeText(250, 0, 250), itemText(0, 250, 250);
    QFont font;
    font.setPointSize(16);
    font.setBold(true);
    QVariantMap colors = leaf();
    colors.insert("presetFill", QColor(0, 0, 0));
    colors.insert("presetTextAttribs", QVariantMap{{"NSColor", themeText}, {"NSFont", font}});
    item->colors = colors;
    // Both labels have the same text, so the two sprites should differ in colour alone.
    item->presets = {"8", "8"};
    // The first preset brings its own colour. The second has an empty map and must fall back to
    // presetTextAttribs from the colours.
    item->labelAttribs = {QVariantMap{{"NSColor", itemText}, {"NSFont", font}}, QVariantMap()};
    view.resize(120, 40);
    view.setSpritesNeedUpdate();
    settle();
    const auto sprites = view.presetSprites();
    ASSERT_EQ(sprites.size(), 2);
    const QImage image = view.renderedImage();
    const double scale = image.devicePixelRatio();
    // Whether some pixel inside the sprite is (nearly) the colour.
    const auto shows = [&](const QRectF& r, const QColor& c) {
        // Sprite rectangles are in view units and the image in device pixels: at a ratio of 2, x
        // 10 becomes pixel 20.
        const QRect px = QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale).toRect();
        // QRect's bottom and right are the last pixels inside, hence the inclusive comparisons.
        for (int y = px.top(); y <= px.bottom(); ++y)
            for (int x = px.left(); x <= px.right(); ++x) {
                const QColor p = image.pixelColor(x, y);
                // Adds up the channel differences, so slightly blended pixels still count. The two
                // text colours are 500 apart, far over the limit of 40, so one never passes for
                // the other.
                if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 40)
                    return true;
            }
        return false;
    };
    struct Row {
        int sprite;
        QColor expected, absent;
    } rows[] = {{0, itemText, themeText}, {1, themeText, itemText}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sprite);
        const QRectF r = sprites.at(row.sprite)->rect();
        // Both directions are checked: the expected colour must appear, and the other preset's
        // colour must not leak in.
        EXPECT_TRUE(shows(r, row.expected));
        EXPECT_FALSE(shows(r, row.absent));
    }
}

TEST_F(ButtonViewTest, TheMenuOpensOnARightReleaseAndLearnPressesBringTheirTabForward)
{
    int menus = 0;
    // Replaces the menu builder for this test, counting the calls and checking that the view
    // passes its own item.
    ButtonViewSeams::contextualMenu.set([&](const std::shared_ptr<PLUIObjectProtocol>& i) -> QMenu* {
        EXPECT_EQ(i, item);
        ++menus;
        return new QMenu;
    });
    QStringList tabs;
    // Notes each request as tab name and number, such as "Presets 1".
    ButtonViewSeams::hardwareLearnShowTab.set(
        [&](const std::shared_ptr<PLUIObjectProtocol>&, const QString& t, qint64 p) { tabs << QString("%1 %2").arg(t).arg(p); });

    // The right press inspects, the release inside opens the menu; outside, or with inspection
    // prevented, it does not.
    click(view, Qt::RightButton);
    EXPECT_EQ(menus, 1);
    ASSERT_TRUE(view.shownContextualMenu());
    EXPECT_FALSE(view.mouseIsDown());
    view.shownContextualMenu()->close();
    QApplication::processEvents();
    send(view, QEvent::MouseButtonPress, Qt::RightButton);
    // x 300 is far outside the 60 wide view, so this release must not open a menu.
    send(view, QEvent::MouseButtonRelease, Qt::RightButton, {}, QPointF(300, 10));
    view.setPreventClickInspect(true);
    click(view, Qt::RightButton);
    view.setPreventClickInspect(false);
    // Still the one menu from the first click: neither the release outside nor the prevented click
    // added to it.
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(tabs.isEmpty());

    // In hardware-learn mode a press shows the receivers, a preset's press the presets.
    item->presets = {"A", "B"};
    view.resize(120, 20);
    view.setSpritesNeedUpdate();
    settle();
    PLHardwareLearn::setHardwareLearnFlag(true);
    // x 110 lies on the button itself, beside the presets, so the request expected for it is
    // "Receiving" with -1 for no preset.
    send(view, QEvent::MouseButtonPress, Qt::LeftButton, {}, QPointF(110, 10));
    send(view, QEvent::MouseButtonRelease, Qt::LeftButton, {}, QPointF(110, 10));
    const auto sprites = view.presetSprites();
    ASSERT_EQ(sprites.size(), 2);
    send(view, QEvent::MouseButtonPress, Qt::LeftButton, {}, sprites.at(1)->rect().center());
    send(view, QEvent::MouseButtonRelease, Qt::LeftButton, {}, sprites.at(1)->rect().center());
    EXPECT_EQ(tabs, QStringList({"Receiving -1", "Presets 1"}));
    // Learn mode does not swallow the press: the second preset was triggered as well as shown in
    // its tab.
    EXPECT_EQ(item->triggered, QList<qint64>({1}));

    // A disabled button's presets trigger nothing.
    item->isEnabled = false;
    send(view, QEvent::MouseButtonPress, Qt::LeftButton, {}, sprites.at(0)->rect().center());
    send(view, QEvent::MouseButtonRelease, Qt::LeftButton, {}, sprites.at(0)->rect().center());
    EXPECT_EQ(item->triggered, QList<qint64>({1}));

    // The flag and the seams outlive this test, and the two lambdas refer to its local variables,
    // so all three must be reset before it returns.
    PLHardwareLearn::setHardwareLearnFlag(false);
    ButtonViewSeams::contextualMenu.set(nullptr);
    ButtonViewSeams::hardwareLearnShowTab.set(nullptr);
}

TEST_F(ButtonViewTest, ShowingTheViewLetsTheItemEchoAgain)
{
    const int before = item->shownAgain;
    // SetUp has already shown the view once, so the test compares with this count instead of with
    // 0.
    EXPECT_GE(before, 1);
    view.hide();
    view.show();
    // Exactly one more: the show is counted and the hide is not.
    EXPECT_EQ(item->shownAgain, before + 1);
}
