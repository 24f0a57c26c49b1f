// A real slider shown by slider views: the marks' sprites in every view (made, locked, placed,
// drawn, dragged, dropped) and which gestures let received values through.
#include "platform/sprites/PLSprite.h"
#include "platform/sprites/PLSpriteManager.h"
#include "ui/controls/SliderUIObjectControl.h"
#include "ui/controls/UIItemRenderPass.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/views/UIItemViewsSetUp.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {
// Lets a test set the mark colours itself: colorDictionary answers the public map, whatever the
// slider's state, instead of the theme's colours.
class ColouredSliderView : public SliderUIObjectControl {
public:
    QVariantMap colors;

protected:
    QVariantMap colorDictionary(const SliderUIObjectProtocol&) const override { return colors; }
};

class SliderMarkSpritesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        UIItemViewsSetUp::setUp();
        slider = SliderUIObject::create();
        slider->setDoubleValue(0.9, false);
        view.setPreventClickInspect(true);
        view.resize(200, 20);
        slider->addView(&view);
        view.show();
        settle();
    }
    void TearDown() override
    {
        // The lock is a static setting for all marks, so it is put back to locked, or an unlocked
        // state would leak into the next test.
        SliderUIObjectMarkList::setEveryMarkLocked(true);
        slider->removeView(&view);
        slider->prepareToBeDeleted();
    }
    // Updates are queued and drawn in a separate pass, so events run first, then the pass, then
    // whatever events the pass has caused.
    void settle()
    {
        QApplication::processEvents();
        UIItemRenderPass::renderAllNow();
        QApplication::processEvents();
    }
    void send(QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods = {})
    {
        // As Qt reports them: during a release the left button is no longer among the held ones,
        // and a move names no button of its own while the left one is still held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent e(type, at, view.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, mods);
        QApplication::sendEvent(&view, &e);
        settle();
    }
    bool inManager(const SliderUIObjectControl& v, const std::shared_ptr<PLSprite>& s) const
    {
        return v.spriteManager()->spriteArrayCopy().contains(s);
    }

    std::shared_ptr<SliderUIObject> slider;
    ColouredSliderView view;
};
} // namespace

TEST_F(SliderMarkSpritesTest, EveryMarkHasASpritePerViewThatFollowsMarksViewsAndLocks)
{
    auto mark = slider->createMarkWithRangedValue(0.25);
    ASSERT_TRUE(mark);
    settle();
    auto sprite = mark->spriteForView(&view);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(view.spriteManager()->spriteArrayCopy().last(), sprite);   // on top
    EXPECT_EQ(view.markSprites(), QList<std::shared_ptr<PLSprite>>{sprite});
    const QRectF bg = view.trackBackground();
    // The sprite is centred on the mark's share of the track: 0.25 of the track's width from its
    // left edge.
    EXPECT_NEAR(sprite->rect().center().x(), bg.x() + 0.25 * bg.width(), 1e-9);
    EXPECT_EQ(sprite->rect().size(), QSizeF(6, 6));

    // A view added later gets sprites for the marks already there; a view added twice keeps one.
    SliderUIObjectControl second;
    slider->addView(&second);
    slider->addView(&second);
    auto secondSprite = mark->spriteForView(&second);
    ASSERT_TRUE(secondSprite);
    EXPECT_EQ(second.spriteManager()->spriteArrayCopy().count(secondSprite), 1);

    struct Lock {
        bool unlock;
    };
    for (const Lock l : {Lock{true}, Lock{false}}) {
        l.unlock ? SliderUIObjectMarkList::setEveryMarkLocked(false) : SliderUIObjectMarkList::setEveryMarkLocked(true);
        EXPECT_EQ(sprite->locked(), !l.unlock);
        EXPECT_EQ(secondSprite->locked(), !l.unlock);
    }

    // Only the removed view loses its sprite. secondSprite still holds the object, so its absence
    // from the manager can be checked.
    slider->removeView(&second);
    EXPECT_FALSE(mark->spriteForView(&second));
    EXPECT_FALSE(inManager(second, secondSprite));
    EXPECT_TRUE(inManager(view, sprite));

    slider->marks().remove(mark);
    EXPECT_FALSE(inManager(view, sprite));
    EXPECT_TRUE(view.markSprites().isEmpty());
}

TEST_F(SliderMarkSpritesTest, MarkSpritesDrawAndDragOnlyWhileUnlocked)
{
    const QColor locked(Qt::magenta), unlocked(Qt::cyan);
    // Different colours for the two states let the pixel checks tell a locked mark from an
    // unlocked one.
    view.colors = {{"SliderColorIPs", locked}, {"SliderColorUnlockedIPs", unlocked}};
    auto mark = slider->createMarkWithRangedValue(0.5);
    ASSERT_TRUE(mark);
    struct Row {
        const char* what;
        bool unlock;
        QColor square;   // inside the mark's square, off its line
        double after;
        double sliderAfter;   // a locked mark lets the press through to the track
    };
    // The view is 200 wide, so a drag from x 100 to x 120 goes from 0.5 to 0.6. Locked, the slider
    // itself takes the drag and goes from 0.9 to 0.6 while the mark stays; unlocked, the mark
    // moves to 0.6 and the slider keeps 0.9.
    const Row rows[] = {
        {"locked: a line only, no drag", false, QColor(), 0.5, 0.6},
        {"unlocked: its square, and it follows the pointer", true, unlocked, 0.6, 0.9},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        r.unlock ? SliderUIObjectMarkList::setEveryMarkLocked(false) : SliderUIObjectMarkList::setEveryMarkLocked(true);
        // The row before has moved the mark or the slider, so both are put back first.
        mark->setMarkValue(0.5);
        slider->setDoubleValue(0.9, false);
        view.setSpritesNeedUpdate();
        settle();
        const QImage image = view.renderedImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_NE(image.pixelColor(100, 15), view.clearColor());   // the line runs the full height
        // x 98 is two pixels left of the line at 100 and inside the 6 pixel square around it, so
        // it takes the square's colour only if the square is drawn.
        if (r.square.isValid())
            EXPECT_EQ(image.pixelColor(98, 3), r.square);
        else
            EXPECT_NE(image.pixelColor(98, 3), unlocked);
        send(QEvent::MouseButtonPress, {100, 3});
        send(QEvent::MouseMove, {120, 3});
        send(QEvent::MouseButtonRelease, {120, 3});
        EXPECT_NEAR(mark->markValue(), r.after, 1e-9);
        EXPECT_NEAR(slider->doubleValue(), r.sliderAfter, 1e-9);
    }
}

TEST_F(SliderMarkSpritesTest, ReceivedValuesPassDuringEnvelopeGestures)
{
    struct Row {
        const char* what;
        QPointF at;
        Qt::KeyboardModifiers mods;
        bool skip;
    };
    // A plain press holds the slider's value, so received values are skipped until the release.
    // Presses with a modifier or on a handle at either end work on the envelope and let them
    // through.
    const Row rows[] = {
        {"a plain press on the track", {50, 10}, {}, true},
        {"Option on the track", {50, 10}, Qt::AltModifier, false},
        {"Command on the track", {50, 10}, Qt::ControlModifier, false},
        {"the lower envelope handle", {4, 16}, {}, false},
        {"the upper envelope handle", {196, 16}, {}, false},
    };
    EXPECT_FALSE(slider->skipReceivedValBecauseMouseDown());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        send(QEvent::MouseButtonPress, r.at, r.mods);
        EXPECT_EQ(slider->skipReceivedValBecauseMouseDown(), r.skip);
        EXPECT_EQ(slider->skipReceivedValBecauseMouseDownOrNotVisible(), r.skip);
        send(QEvent::MouseButtonRelease, r.at, r.mods);
        EXPECT_FALSE(slider->skipReceivedValBecauseMouseDown());
        // A gesture can move the envelope or the value. Both go back, so that the next row finds
        // the handles at the two ends again.
        slider->setMinEnv(0.0, false);
        slider->setMaxEnv(1.0, false);
        slider->setDoubleValue(0.9, false);
        settle();
    }
}

TEST_F(SliderMarkSpritesTest, BadgesAreTintedPerStateWithTheThemeTextColour)
{
    // The dictionary is static and shared, so it is saved here and put back at the end. The loop
    // uses only EXPECT checks, which do not end the test, so the restoring lines are reached.
    const QVariantMap saved = SliderUIObject::sliderColorDict();
    const QVariantMap red{{QStringLiteral("SliderColorEnvTextAttribs"), QVariantMap{{QStringLiteral("NSColor"), QColor(Qt::red)}}}};
    SliderUIObject::setSliderColorDict({{QStringLiteral("unselected"), QVariantMap{{QStringLiteral("unsync"), red}}}});
    struct Row {
        char letter;
        bool inspected, want;
    };
    // N has a badge only while the slider is not inspected, and X, a letter with no badge, gives a
    // null image.
    for (const Row r : {Row{'T', false, true}, Row{'S', false, true}, Row{'N', false, true}, Row{'N', true, false}, Row{'X', false, false}}) {
        SCOPED_TRACE(r.letter);
        slider->setInspected(r.inspected);
        const QImage badge = slider->badgeImage(r.letter);
        EXPECT_EQ(!badge.isNull(), r.want);
        if (r.want) {
            EXPECT_EQ(badge.size(), QSize(13, 13));
            EXPECT_EQ(badge.pixelColor(6, 1), QColor(Qt::red));   // the tag's edge, clear of the letter
            EXPECT_EQ(badge.pixelColor(0, 0).alpha(), 0);          // its rounded corner
        }
    }
    slider->setInspected(false);
    SliderUIObject::setSliderColorDict(saved);
}
