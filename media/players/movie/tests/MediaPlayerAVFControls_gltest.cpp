/*
 * Checks the movie player's panel controls: their defaults, snapshots, readouts and effect on the
 * holder. The fixture's Rig supplies the player and its fake holders, and play() finishes a load
 * so that the time slider gets the movie's range. Many setters take a second argument: with false
 * the tests only place a value, with true they expect the holder to follow. PressView stands in
 * for an on-screen view in the last test, where a press and the render thread's upkeep overlap.
 */
#include "media/players/movie/MediaPlayerAVF.h"

#include "MoviePlayerTestKit.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"
#include "ui/controls/models/PLUIObjectViewProtocol.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>

using namespace movietest;

namespace {

class MovieControls : public testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        // A fatal failure in SetUp() keeps the test body from running, so no test goes on to use
        // null controls.
        ASSERT_NE(rig.player->timeSlider(), nullptr) << "the controls got no items";
    }
    // A movie of `duration` seconds loaded and finished, the panel's time range set by it.
    std::shared_ptr<FakeHolder> play(double duration, std::optional<QVariantMap> attributes = {},
                                     const char* name = "a.mov")
    {
        const auto f = rig.file(name);
        rig.load(f, std::move(attributes));
        auto h = rig.made.back();
        // The duration has to be there before finish(), as the panel's time range is set from it.
        h->durationValue = duration;
        h->finish(*rig.player, f->filePath());
        return h;
    }
    static QStringList keys(const QVariantMap& m) { return m.keys(); }

    Rig rig;
};

// A view of an item that may hold the mouse down, and runs `onUpdate` when the item asks it to
// redraw (as a value it was given lands).
class PressView : public PLUIObjectViewProtocol, public std::enable_shared_from_this<PressView> {
public:
    bool down = false;
    std::function<void()> onUpdate;

    std::weak_ptr<PLUIObjectViewProtocol> weakView() const override
    {
        // In a const method shared_from_this() gives a pointer to const, hence the cast. It throws
        // for a view that no shared_ptr owns, so make views with make_shared.
        return std::const_pointer_cast<PressView>(shared_from_this());
    }
    QObject* viewObject() override { return nullptr; }
    std::shared_ptr<PLUIObjectProtocol> myUIObject() const override { return item_.lock(); }
    void setMyObject(const std::shared_ptr<PLUIObjectProtocol>& item) override { item_ = item; }
    void setSpritesNeedUpdate(bool) override
    {
        // The callback is emptied before it runs, so a redraw asked for while it runs can't start
        // it again. An empty onUpdate afterwards also tells the test that it ran.
        if (onUpdate)
            std::exchange(onUpdate, nullptr)();
    }
    void setNeedsRender(bool) override {}
    bool mouseIsDown() const override { return down; }
    bool viewIsVisible() const override { return true; }

private:
    std::weak_ptr<PLUIObjectProtocol> item_;
};

} // namespace

TEST_F(MovieControls, WiringSelectsLoopAndSecondsAndShowsSMPTE)
{
    EXPECT_EQ(rig.player->loopModePopUpButton()->numberOfItems(), 4);
    // Index 2 is also the value of Loop in MovieTimecodeFollow's LoopMode.
    EXPECT_EQ(rig.player->loopModePopUpButton()->indexOfSelectedItem(), 2);
    EXPECT_EQ(rig.player->loopModePopUpButton()->titleOfSelectedItem(), "Loop");
    EXPECT_EQ(rig.player->jumpTimeUnitButton()->titleOfSelectedItem(), "Seconds");
    EXPECT_EQ(rig.player->clockPickerButton()->titleOfSelectedItem(), "-");
    EXPECT_TRUE(rig.player->timeSliderSMPTEMode());
    EXPECT_TRUE(std::dynamic_pointer_cast<SliderUIObject>(rig.player->timeSlider())->SMPTEMode()) << "the slider shows timecode";
    // Every transport button wears its class-wide image, three tiles of the strip's height.
    const auto& p = *rig.player;
    for (const auto& b : {p.reverseButton(), p.playPauseButton(), p.jumpBackButton(), p.jumpFwdButton(), p.resetInBtn(),
                          p.resetOutBtn(), p.setInBtn(), p.setOutBtn(), p.quantizedPlaybackButton(), p.clockSyncButton()}) {
        SCOPED_TRACE(b->title().toStdString());
        const QImage strip = b->allocSafelyGetImgTiles();
        // Fatal, as a null strip has no size to divide into tiles.
        ASSERT_FALSE(strip.isNull());
        EXPECT_EQ(b->imgTileSize(), QSizeF(strip.width() / 3.0, strip.height()));
    }
}

TEST_F(MovieControls, LayerModeResetsToPlayingOrPaused)
{
    for (const bool layer : {true, false}) {
        SCOPED_TRACE(layer ? "layer" : "preview");
        // Rate and loop mode are moved off their defaults in both rounds, so the checks below
        // prove a reset and not just an untouched control.
        rig.player->rateSlider()->setValueWithRangedValue(-3, false);
        rig.player->loopModePopUpButton()->selectItemAtIndex(0, false);
        rig.player->setLayerMode(layer);
        // The button's 1 means paused: a layer starts out playing, a preview standing still.
        EXPECT_EQ(rig.player->playPauseButton()->intValue(), layer ? 0 : 1);
        EXPECT_EQ(rig.player->reverseButton()->intValue(), 0);
        EXPECT_DOUBLE_EQ(rig.player->rateSlider()->rangedValue(), 1.0);
        EXPECT_EQ(rig.player->loopModePopUpButton()->titleOfSelectedItem(), "Loop");
        EXPECT_EQ(rig.player->jumpTimeUnitButton()->titleOfSelectedItem(), "Seconds");
        EXPECT_DOUBLE_EQ(rig.player->jumpTimeSlider()->doubleValue(), 0.25);
        EXPECT_EQ(rig.player->rateSlider()->markArray().size(), 3);
    }
}

TEST_F(MovieControls, SnapshotWritesChangedControlsAndTheAlwaysKeys)
{
    rig.player->setLayerMode(true);
    const QVariantMap base = rig.player->createSnapshot();
    // These keys are written even when nothing was changed; the controls in the next list are left
    // out while they stand at their defaults.
    for (const char* key : {"loopMode", "clockPickerButton", "desiredClockName", "tcFollowModeAtSave"})
        EXPECT_TRUE(base.contains(key)) << key;
    for (const char* key : {"timeSlider", "jumpTimeSlider", "playPauseButton", "reverseButton", "scratchSlider",
                            "clockSyncButton", "quantizedPlaybackButton", "setInBtn", "resetInBtn", "setOutBtn",
                            "resetOutBtn", "jumpFwdButton", "jumpBackButton"})
        EXPECT_FALSE(base.contains(key)) << key;
    EXPECT_EQ(base.value("desiredClockName").toString(), "-");
    EXPECT_EQ(base.value("tcFollowModeAtSave").toLongLong(), rig.player->timecodeFollowMode());

    rig.player->playPauseButton()->setIntValue(1, false);
    rig.player->reverseButton()->setIntValue(1, false);
    // The loop mode is in the snapshot either way, so its value is what counts: index 3 must come
    // back after the reload.
    rig.player->loopModePopUpButton()->selectItemAtIndex(3, false);
    const QVariantMap changed = rig.player->createSnapshot();
    EXPECT_TRUE(changed.contains("playPauseButton"));
    EXPECT_TRUE(changed.contains("reverseButton"));

    // Save, change, restore, save: the same snapshot.
    rig.player->setLayerMode(true);
    // setLayerMode() has just reset the controls, so the paused state and loop mode found below
    // must have come from the snapshot.
    rig.player->loadSnapshot(changed);
    EXPECT_EQ(rig.player->playPauseButton()->intValue(), 1);
    EXPECT_EQ(rig.player->loopModePopUpButton()->indexOfSelectedItem(), 3);
    EXPECT_EQ(rig.player->createSnapshot(), changed);
    // The layout of older files nests the same under "qtSourceController".
    rig.player->setLayerMode(true);
    rig.player->loadSnapshot(QVariantMap{{"qtSourceController", changed}});
    EXPECT_EQ(rig.player->createSnapshot(), changed);
}

TEST_F(MovieControls, RestoringAnEmptySnapshotResetsAllButTimeLoopAndClock)
{
    rig.player->setLayerMode(true);
    auto* p = rig.player.get();
    // Time and loop mode are moved off their defaults like the rest, to show that an empty
    // snapshot leaves these two where they are.
    p->timeSlider()->setDoubleValue(0.4, false);
    p->loopModePopUpButton()->selectItemAtIndex(0, false);
    p->rateSlider()->setValueWithRangedValue(-2, false);
    p->jumpTimeSlider()->setDoubleValue(0.9, false);
    p->playPauseButton()->setIntValue(1, false);
    p->reverseButton()->setIntValue(1, false);
    p->quantizedPlaybackButton()->setIntValue(1, false);
    p->loadSnapshot({});
    EXPECT_DOUBLE_EQ(p->timeSlider()->doubleValue(), 0.4);
    EXPECT_EQ(p->loopModePopUpButton()->indexOfSelectedItem(), 0);
    EXPECT_EQ(p->clockPickerButton()->titleOfSelectedItem(), "-");
    // Sliders and buttons come as different pointer types, so the list names their common base.
    // The range-based loop keeps the temporary list alive until it ends.
    for (const std::shared_ptr<PLUIObjectProtocol>& c : std::initializer_list<std::shared_ptr<PLUIObjectProtocol>>{
             p->rateSlider(), p->jumpTimeSlider(), p->playPauseButton(), p->reverseButton(),
             p->quantizedPlaybackButton(), p->scratchSlider(), p->clockSyncButton(), p->setInBtn(), p->resetOutBtn()})
        EXPECT_TRUE(c->defaultState()) << c->createSnapshot().keys().join(",").toStdString();
}

TEST_F(MovieControls, ReadoutsFollowTheTimeSliderAndTheRateControls)
{
    const auto h = play(20);
    auto* p = rig.player.get();
    auto time = p->timeSlider();
    EXPECT_DOUBLE_EQ(time->maxRange(), 20);
    time->setMinEnv(0.1, false);   // in 2 s
    time->setMaxEnv(0.5, false);   // out 10 s
    // With in at 2 and out at 10, 6 s leaves 4 s to go and lies (6 - 2) / (10 - 2) = 0.5 of the
    // way through.
    time->setValueWithRangedValue(6, false);
    EXPECT_DOUBLE_EQ(p->currentTime(), 6);
    EXPECT_DOUBLE_EQ(p->timeRemaining(), 4);
    EXPECT_DOUBLE_EQ(p->normalizedAdjustedCurrentTime(), 0.5);

    p->rateSlider()->setValueWithRangedValue(2, false);
    p->playPauseButton()->setIntValue(0, false);
    EXPECT_DOUBLE_EQ(p->actualRate(), 2);
    // Pausing brings actualRate() to 0 but leaves the slider's 2 alone, as the holder's rate shows
    // once the button goes back to 0 below.
    p->playPauseButton()->setIntValue(1, false);
    EXPECT_DOUBLE_EQ(p->actualRate(), 0);

    // The rate controls drive the holder.
    p->playPauseButton()->setIntValue(0, true);
    EXPECT_DOUBLE_EQ(h->lastRate, 2);
    // Reverse negates the rate and leaves its size: 2 becomes -2.
    p->reverseButton()->setIntValue(1, true);
    EXPECT_DOUBLE_EQ(h->lastRate, -2);
    p->loopModePopUpButton()->selectItemAtIndex(1, true);
    EXPECT_EQ(h->lastLoopMode, 1);

    // Readouts may still be asked for after the teardown and must then answer 0.
    p->prepareToBeDeleted();
    EXPECT_EQ(p->currentTime(), 0);
    EXPECT_EQ(p->timeRemaining(), 0);
    EXPECT_EQ(p->normalizedAdjustedCurrentTime(), 0);
    EXPECT_EQ(p->actualRate(), 0);
}

TEST_F(MovieControls, ANegativeRateStartsANewMovieAtItsEnd)
{
    const auto t = [](double s) { return QVariantMap{{"timeValue", qint64(s * 600)}, {"timeScale", 600}, {"flags", 1}, {"epoch", 0}}; };
    struct Case {
        const char* name;
        const char* file;   // a file of its own: no parked holder is reused
        double rate;
        QVariantMap attributes;
        double start;
    };
    // The movie lasts 12 s. In the last case the range runs from 2 to 2 + 4 = 6, so the reverse
    // start at 12 is pulled back to 6.
    const Case cases[] = {
        {"forward starts at 0", "1.mov", 1, {}, 0},
        {"reverse starts at the end", "2.mov", -1, {}, 12},
        {"a start attribute wins over reverse", "3.mov", -1, {{"start", 5.0}}, 5},
        {"a range clamps the end into it", "4.mov", -1,
         {{"movRange", QVariantMap{{"timeDict", t(2)}, {"durationDict", t(4)}}}}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.player->eject();
        // The rate goes in before the load, because the start position depends on its sign when
        // the new movie arrives.
        rig.player->rateSlider()->setValueWithRangedValue(c.rate, false);
        const auto h = play(12, c.attributes, c.file);
        // Fatal, because back() needs at least one seek.
        ASSERT_FALSE(h->seeks.empty());
        EXPECT_DOUBLE_EQ(h->seeks.back(), c.start);
        EXPECT_EQ(rig.player->timeSlider()->sliderName(), c.file);
    }
}

TEST_F(MovieControls, DescriptionsReachTheControls)
{
    rig.player->setUIItemDescription("Layer 1");
    EXPECT_EQ(rig.player->uiItemDescription(), "Layer 1");
    // The slider and button items name themselves after their names and titles.
    EXPECT_EQ(rig.player->timeSlider()->uiItemDescription(), "Layer 1 -> 'Time' Slider");
    // Sliders and buttons add their own name or title after an arrow, "Pause" being this button's
    // title, while the pop-ups below get a plain suffix after a comma.
    EXPECT_EQ(rig.player->playPauseButton()->uiItemDescription(), "Layer 1 -> 'Pause' Button");
    EXPECT_EQ(rig.player->clockPickerButton()->uiItemDescription(), "Layer 1, Clock Picker");
    EXPECT_EQ(rig.player->jumpTimeUnitButton()->uiItemDescription(), "Layer 1, Jump Time Unit");
    EXPECT_EQ(rig.player->loopModePopUpButton()->uiItemDescription(), "Layer 1, Loop Mode");
}

TEST_F(MovieControls, UpkeepPutsThePlayheadOnTheTimeSlider)
{
    // The start attribute takes the movie to 3 s, and renderUpkeep() carries that position to the
    // slider.
    const auto h = play(10, QVariantMap{{"start", 3.0}});
    rig.player->renderUpkeep();
    EXPECT_DOUBLE_EQ(rig.player->timeSlider()->rangedValue(), 3.0);
}

TEST_F(MovieControls, APressOnTheTimeSliderSeeksWhereItLandsThoughTheRenderThreadFollowsThePlayheadMeanwhile)
{
    const auto h = play(30);
    // Well away from the press at 19.5, so a seek to 22 would give away an upkeep that overwrote
    // the pressed value.
    h->playhead = 22;   // paused there
    rig.player->renderUpkeep();
    const auto slider = std::dynamic_pointer_cast<SliderUIObject>(rig.player->timeSlider());
    ASSERT_NE(slider, nullptr);
    const auto view = std::make_shared<PressView>();
    // The slider gets a raw pointer, so the view must outlive its registration; removeView() at
    // the end takes the pointer back before the view goes.
    slider->addView(view.get());
    // The render thread's upkeep comes between the press's value and its action.
    view->onUpdate = [this] { std::thread([this] { rig.player->renderUpkeep(); }).join(); };
    // Set before the value arrives, so the upkeep run from the redraw already finds the mouse
    // down. The join() makes the redraw wait for that upkeep, which fixes the order of the two
    // threads; an upkeep waiting for a lock the press holds would hang here.
    view->down = true;
    slider->setLastReceivedMouseValue(slider->convertRangedToVal(19.5));   // as the view's press does
    EXPECT_FALSE(view->onUpdate) << "the upkeep ran within the press";
    ASSERT_FALSE(h->seeks.empty());
    EXPECT_DOUBLE_EQ(h->seeks.back(), 19.5);
    rig.player->renderUpkeep();
    EXPECT_DOUBLE_EQ(slider->rangedValue(), 19.5) << "the playhead is where the press put it";
    // Released, the slider follows the playhead again.
    view->down = false;
    // 20 differs from both earlier positions, 22 and 19.5, so the slider can't pass by keeping an
    // old value.
    h->playhead = 20;
    rig.player->renderUpkeep();
    EXPECT_DOUBLE_EQ(slider->rangedValue(), 20);
    slider->removeView(view.get());
}
