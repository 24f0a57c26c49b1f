// Timecode follow through the player: the picker lists the Timecode plugins, picking one with
// quantized playback on hands the playhead to the timecode, and leaving gives it back; first on
// the stand-in holder, then on a real holder playing the counter movie.
#include "media/players/movie/MediaPlayerAVF.h"

#include "MoviePlayerTestKit.h"
#include "control/routing/TimeSourceSeams.h"
#include "media/playback/avf/PLAVFPlayerBackend.h"
#include "media/playback/avf/tests/AVFTestMovies.h"
#include "media/playback/player/PLMoviePlayerBackendRegistry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/items/UIItemsSetUp.h"

#include <gtest/gtest.h>

#include <memory>

using namespace movietest;

namespace {

// Timecode plugins by name, as their plugin kind answers the seams.
struct TimecodePlugins {
    // The seams are process-wide and the names lambda holds this, so the object must stay where it
    // was built for as long as the seams are set; the destructor resets them.
    explicit TimecodePlugins(QStringList n) : names(std::move(n))
    {
        TimecodePluginSeams::timecodePluginNames.set([this] { return names; });
        TimecodePluginSeams::timecodeFPSNamed.set([](const QString&) -> std::optional<double> { return 25.0; });
    }
    ~TimecodePlugins()
    {
        TimecodePluginSeams::timecodePluginNames.reset();
        TimecodePluginSeams::timecodeFPSNamed.reset();
    }
    // The names are replaced before the notification is posted, so whoever asks the seam in
    // response gets the new list.
    void changed(QStringList n)
    {
        names = std::move(n);
        NotificationCenter::defaultCenter().post(PLTimecodePluginsChangedNotification, nullptr);
    }
    QStringList names;
};

// Hands a timecode value to the player as if its own time source had sent it. Nothing is expected
// on the holder until the next renderUpkeep, which does the cueing.
void feed(MediaPlayerAVF& p, double value) { p.timeCodeClockReceiverTimeUpdated(p.timeSource().get(), value); }

class MovieTimecode : public testing::Test {
protected:
    void SetUp() override { UIItemsSetUp::classSetUp(); }
    std::shared_ptr<FakeHolder> play(double duration) { return rig.playFor(duration); }
    // Follow needs both steps, a timecode plugin picked as the source and quantized playback
    // switched on; either one lost ends it, as the tests below show.
    void follow(const QString& title)
    {
        p().clockPickerButton()->selectItemWithTitle(title, true);
        p().quantizedPlaybackButton()->setIntValue(1, true);
    }
    MediaPlayerAVF& p() { return *rig.player; }

    // Declared before the rig, so the seams answer while the player is being built and are reset
    // only after it has been destroyed.
    TimecodePlugins plugins{{QStringLiteral("TC")}};
    Rig rig{true};
};

} // namespace

TEST_F(MovieTimecode, PickerListsTimecodePluginsAndPickingOneFollowsIt)
{
    p().clockPluginsChanged();
    const QStringList titles = p().clockPickerButton()->leafTitles();
    EXPECT_TRUE(titles.contains("TC")) << titles.join(",").toStdString();
    // One plugin gives two entries, its plain name and the same name behind "Ref: ".
    EXPECT_TRUE(titles.contains("Ref: TC")) << titles.join(",").toStdString();

    const auto h = play(100);
    p().playPauseButton()->setIntValue(0, false);
    p().rateSlider()->setValueWithRangedValue(1, true);
    // The start time is subtracted from the incoming timecode: 3605 - 3600 puts the playhead at 5
    // s.
    p().setTcStartTime(3600);
    follow("TC");
    ASSERT_TRUE(p().timecodeFollowing());
    EXPECT_TRUE(h->scratching) << "follow owns the playhead";
    EXPECT_EQ(p().timeSource()->timeMode(), TimeCodeClockReceiver::TimeModeTimecode);
    EXPECT_EQ(p().timeSource()->selectedPluginName(), "TC");

    // A marker value that no slider position here gives; if it is still there afterwards, no rate
    // was sent to the holder.
    h->lastRate = 99;
    p().rateSlider()->setValueWithRangedValue(2, true);
    EXPECT_DOUBLE_EQ(h->lastRate, 99) << "the rate stays off the holder while following";
    // Back to 1, as this is the rate expected on the holder once follow ends.
    p().rateSlider()->setValueWithRangedValue(1, true);

    feed(p(), 3605);
    p().renderUpkeep();
    ASSERT_EQ(h->cues.size(), 1u);
    EXPECT_DOUBLE_EQ(h->cues.back().time, 5);
    p().renderUpkeep();
    EXPECT_EQ(h->cues.size(), 1u) << "nothing new, nothing cued";

    // The sync button relocks: the same value is placed again.
    p().quantizeSyncButtonUsed();
    p().renderUpkeep();
    EXPECT_EQ(h->cues.size(), 2u);

    // Leaving: scratch mode ends and the rate applies again.
    p().quantizedPlaybackButton()->setIntValue(0, true);
    EXPECT_FALSE(p().timecodeFollowing());
    EXPECT_FALSE(h->scratching);
    EXPECT_DOUBLE_EQ(h->lastRate, 1);
}

TEST_F(MovieTimecode, CutToBlackOutsideTheSpanRendersBlack)
{
    const auto h = play(10);
    p().playPauseButton()->setIntValue(0, false);
    p().loopModePopUpButton()->selectItemAtIndex(0, true);
    follow("TC");
    // Three seconds before the start of a 10 s movie, so outside the span in this loop mode.
    feed(p(), -3);
    p().renderUpkeep();
    EXPECT_TRUE(p().timecodeClampedBlack());
    const int before = rig.recorder->blackFrames;
    // Black is not returned as a frame: the call gives null and the recorder counts one more black
    // frame.
    EXPECT_EQ(p().allocAndRenderFrameInCommandBuffer(nullptr), nullptr);
    EXPECT_EQ(rig.recorder->blackFrames, before + 1);
    ASSERT_FALSE(h->cues.empty());
    // The holder is still cued while black, but with no velocity, so it stands still.
    EXPECT_EQ(h->cues.back().velocity, 0);
    // Inside the span again, and one upkeep is enough to lift the black.
    feed(p(), 4);
    p().renderUpkeep();
    EXPECT_FALSE(p().timecodeClampedBlack());
}

TEST_F(MovieTimecode, DeletedPluginEndsFollowAndBadValuesNeverArrive)
{
    const auto h = play(10);
    p().playPauseButton()->setIntValue(0, false);
    follow("TC");
    ASSERT_TRUE(p().timecodeFollowing());
    // NaN and infinity are dropped on the way in, so the upkeep that follows finds nothing to
    // place.
    feed(p(), std::nan(""));
    feed(p(), double(INFINITY));
    p().renderUpkeep();
    EXPECT_TRUE(h->cues.empty());

    // With its plugin gone the picker falls back to "-", and the holder must be let out of scratch
    // mode as well.
    plugins.changed({});
    EXPECT_EQ(p().clockPickerButton()->titleOfSelectedItem(), "-");
    EXPECT_FALSE(p().timecodeFollowing());
    EXPECT_FALSE(h->scratching);
}

TEST_F(MovieTimecode, SwappedHolderRelocksAndTheOldOneIsNeverCued)
{
    const auto first = play(10);
    p().playPauseButton()->setIntValue(0, false);
    follow("TC");
    feed(p(), 2);
    p().renderUpkeep();
    ASSERT_EQ(first->cues.size(), 1u);

    // The new movie arrives without a new timecode value. The player must remember the last one,
    // 2, and place it on the new holder, while the old holder's cue count stays at one.
    const auto second = rig.playFor(10, "b.mov");
    ASSERT_EQ(p().playerHolder(), second);
    EXPECT_TRUE(p().timecodeFollowing());
    EXPECT_TRUE(second->scratching);
    p().renderUpkeep();
    EXPECT_EQ(first->cues.size(), 1u);
    ASSERT_EQ(second->cues.size(), 1u) << "the newest value is placed on the new holder";
    EXPECT_DOUBLE_EQ(second->cues.back().time, 2);
}

// The same path as above with a real backend, where cues take effect with a delay, so the position
// is polled and not read once.
TEST(MediaPlayerAVFTimecodeMovie, FollowOnARealHolderScratchesAndLeavingPlaysAgain)
{
    ASSERT_TRUE(avftest::gpu()) << "OpenGL 4.5 core is not available";
    const QString movie = avftest::counterMovie();
    ASSERT_FALSE(movie.isEmpty()) << "the ffmpeg tool could not make the counter movie";
    UIItemsSetUp::classSetUp();
    PLMoviePlayerBackendRegistry::global().setFallback(
        {QStringLiteral("PLAVFPlayerBackend"), {}, [] { return std::make_shared<PLAVFPlayerBackend>(); }});
    TimecodePlugins plugins{{QStringLiteral("TC")}};

    auto recorder = std::make_shared<Recorder>();
    MediaPlayerAVF::Settings s;
    s.fileLink = recorder;
    const auto player = MediaPlayerAVF::create(s);
    player->setLoadCompletion(recorder);
    auto file = std::make_shared<PLFile>();
    file->setFilePath(movie);
    file->setFileName(QStringLiteral("counter"));
    file->setType(PLFile::typeMovie);
    const auto load = MediaLoad::createWithFile(file, file);
    player->performLoad(load);
    ASSERT_TRUE(PLWaitFor([&] { return recorder->outcomeOf(load) != LoadOutcome::notFinished; }));
    ASSERT_EQ(recorder->outcomeOf(load), LoadOutcome::loaded);
    const auto holder = player->playerHolder();
    // Zero means playing and one means paused; the rate of 1 expected at the end depends on it.
    player->playPauseButton()->setIntValue(0, true);

    player->clockPluginsChanged();
    player->clockPickerButton()->selectItemWithTitle(QStringLiteral("TC"), true);
    player->quantizedPlaybackButton()->setIntValue(1, true);
    ASSERT_TRUE(player->timecodeFollowing());
    EXPECT_TRUE(holder->isScratching());

    // Half way through the movie. No start time is set here, so the timecode value is also the
    // expected position.
    const double target = 0.5 * player->durationInSeconds();
    feed(*player, target);
    EXPECT_TRUE(PLWaitFor([&] {
        // Upkeep has to run on each poll, since it is what carries the timecode to the holder.
        player->renderUpkeep();
        // Within 0.2 s is enough, as a real engine lands on frames and not on exact times.
        return std::abs(holder->currentTime() - target) < 0.2;
    })) << holder->currentTime();

    player->quantizedPlaybackButton()->setIntValue(0, true);
    EXPECT_FALSE(player->timecodeFollowing());
    EXPECT_FALSE(holder->isScratching());
    EXPECT_DOUBLE_EQ(holder->rate(), 1.0) << "the rate is applied again";

    player->eject();
    player->prepareToBeDeleted();
}
