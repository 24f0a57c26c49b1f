// One looper track: the time it keeps from the clock's phase, its modes and takes, the ends of
// takes trimmed or padded, bad ticks, publishing, and what a playing tick allocates.
#include "plugins/sequencing/models/DataLooperTrackModel.h"
#include "plugins/sequencing/models/tests/DataLooperTestSupport.h"

#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace looptest;
using M = DataLooperTrackModel;
using Vals = DataLooperTrackValues;

namespace {

struct Track {
    explicit Track(const QString& plugin, const QString& name = QStringLiteral("Track 1"))
        : recorder(std::make_shared<Recorder>(plugin)), delegate(std::make_shared<Delegate>()), model(M::create())
    {
        model->setRecorder(recorder);
        model->setDelegate(delegate);
        model->setName(name);
        model->setMode(M::ModeSolo);
        if (const auto node = model->trackSender())
            node->addDelegate(reader);
    }
    ~Track() { model->prepareToBeDeleted(); }
    // Ticks k = from … to at 60 a measure.
    void run(long from, long to)
    {
        for (long k = from; k <= to; ++k)
            model->applyClockTime(phaseOfTick(k));
    }
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<Delegate> delegate;
    std::shared_ptr<Reader> reader = std::make_shared<Reader>();
    M::Ptr model;
};

} // namespace

TEST(DataLooperTrackModel, SoloFollowsThePhaseAndBadTicksAreLoggedOncePerEpisode)
{
    Track t(QStringLiteral("Loop Model Solo"));
    t.model->setSliderValue(0.3);
    PLLogCapture log;
    struct Step {
        double phase;
        double time;      // lastTime after the tick
        int published;    // messages so far
    };
    const Step steps[] = {
        {0.25, 0.25, 1}, {0.5, 0.5, 2}, {0.75, 0.75, 3}, {0.05, 1.05, 4},   // a new measure
        {0.95, 1.95, 5}, {0.9, 1.95, 5},                                    // back a little: bad
        {0.9, 1.95, 5},  {0.95, 1.95, 5},                                   // repeated: nothing
        {0.97, 1.97, 6}, {0.96, 1.97, 6},                                   // a second episode
        {std::nan(""), 1.97, 6}, {1.5, 1.97, 6},                            // no phase at all
    };
    for (const Step& s : steps) {
        t.model->applyClockTime(s.phase);
        EXPECT_DOUBLE_EQ(t.model->lastTime(), s.time) << s.phase;
        EXPECT_EQ(t.reader->count.load(), s.published) << s.phase;
    }
    EXPECT_EQ(log.count("err: bailing, applyClockTime- passed time was"), 2);
    EXPECT_FLOAT_EQ(float(t.reader->last.load()), 0.3f);
    EXPECT_EQ(t.model->trackSender()->fullName(), QStringLiteral("/Loop Model Solo/Track 1"));
}

TEST(DataLooperTrackModel, FinishedTakesAreTrimmedOrPaddedToWholeMeasures)
{
    struct Case {
        long stopTick;       // ticks at 60 a measure
        double lastTime;     // of the finished take
        std::size_t loop;    // Play's loop length
    };
    const Case cases[] = {
        {138, 119.0 / 60, 2},   // 2.3 in: the third measure goes
        {156, 179.0 / 60, 3},   // 2.6 in: padded at 1/60 to just short of 3
    };
    for (const Case& c : cases) {
        Track t(QStringLiteral("Loop Model Takes"));
        t.model->setSliderValue(0.5);
        t.model->setMode(M::ModeRecNew);
        EXPECT_EQ(t.model->statusLabelString(), QStringLiteral("Track 1 (REC)"));
        t.run(1, c.stopTick);
        EXPECT_NEAR(t.model->trackValsMaxDuration(), c.stopTick / 60.0, 1e-9);
        t.model->setMode(M::ModePlay);
        const Vals vals = t.model->trackVals().lockCopy();
        ASSERT_FALSE(vals.empty());
        EXPECT_NEAR(vals.back().time, c.lastTime, 1e-9) << c.stopTick;
        EXPECT_DOUBLE_EQ(vals.back().value, 0.5);
        if (c.stopTick == 156) {
            EXPECT_NEAR(vals[vals.size() - 1].time - vals[vals.size() - 2].time, 1.0 / 60, 1e-9);
        }
        EXPECT_EQ(std::round(vals.back().time), double(c.loop));
        // Play loops it from its first measure at the clock's phase.
        t.model->applyClockTime(0.5);
        EXPECT_DOUBLE_EQ(t.model->lastTime(), 0.5);
        t.run(31, 60 * long(c.loop) + 40);
        EXPECT_LT(t.model->lastTime(), double(c.loop));
        EXPECT_EQ(t.delegate->modes.back(), std::make_pair(std::int64_t(M::ModePlay), std::int64_t(M::ModeRecNew)));
    }

    // Below the threshold in its first measure a take is emptied down to its start, and Play
    // then passes the slider through.
    Track t(QStringLiteral("Loop Model Short"));
    t.model->setMode(M::ModeRecNew);
    t.run(1, 18);   // 0.3 measures
    t.model->setMode(M::ModePlay);
    EXPECT_LE(t.model->trackValsMaxDuration(), 0.0);
    t.model->setSliderValue(0.8);
    t.model->applyClockTime(0.4);
    EXPECT_FLOAT_EQ(float(t.reader->last.load()), 0.8f);
}

TEST(DataLooperTrackModel, WaitingStartsAndContinuedStops)
{
    Track t(QStringLiteral("Loop Model Wait"));
    t.recorder->wait = true;
    t.model->setSliderValue(0.2);
    t.run(1, 24);   // 0.4 into the measure
    t.model->setMode(M::ModeRecNew);
    EXPECT_EQ(t.model->statusLabelString(), QStringLiteral("Track 1 (Waiting to REC)"));
    t.model->setMode(M::ModeRecNew);   // chosen again: still waiting for the measure
    EXPECT_TRUE(t.model->waitingToStart());
    t.run(25, 59);   // nothing recorded before the measure ends
    EXPECT_EQ(t.model->trackVals().lockCount(), 1u);
    t.run(60, 62);
    const Vals vals = t.model->trackVals().lockCopy();
    ASSERT_GE(vals.size(), 3u);
    EXPECT_EQ(vals[0].time, 0.0);
    EXPECT_EQ(vals[1].time, 0.0);   // the take runs from the measure's start
    EXPECT_FALSE(t.model->waitingToStart());

    t.recorder->cont = true;
    t.run(63, 80);
    t.model->setMode(M::ModePlay);   // put off to the next measure
    EXPECT_EQ(t.model->mode(), M::ModeRecNew);
    EXPECT_EQ(t.model->statusLabelString(), QStringLiteral("Track 1 (REC, waiting to Stop)"));
    t.model->setMode(M::ModeRecNew);   // cancels the stop
    EXPECT_FALSE(t.model->waitingToStop());
    t.model->setMode(M::ModePlay);
    t.run(81, 119);
    EXPECT_EQ(t.model->mode(), M::ModeRecNew);
    t.run(120, 121);   // the next measure
    EXPECT_EQ(t.model->mode(), M::ModePlay);
    EXPECT_EQ(t.model->statusLabelString(), QStringLiteral("Track 1 (play)"));
}

TEST(DataLooperTrackModel, LockedTracksRefuseToRecord)
{
    Track t(QStringLiteral("Loop Model Lock"));
    t.delegate->locked = true;
    t.model->setMode(M::ModeRecOver);
    EXPECT_EQ(t.model->mode(), M::ModeSolo);
    EXPECT_EQ(t.delegate->syncs.load(), 1);
    t.model->setMode(M::ModePlay);
    EXPECT_EQ(t.model->mode(), M::ModePlay);

    auto orphan = M::create();   // without a delegate a track counts as locked
    orphan->setMode(M::ModeRecNew);
    EXPECT_EQ(orphan->mode(), M::ModeNone);
    EXPECT_TRUE(orphan->createDragSourceSnapDict().isEmpty());
}

TEST(DataLooperTrackModel, OverdubWrites)
{
    struct Case {
        double p, t;
        Vals expected;
    };
    const Vals base{{0, 0}, {1, 0}, {2, 0}};
    const Case cases[] = {
        {0.5, 1.5, {{0, 0}, {1.5, 9}, {2, 0}}},              // forward over a sample
        {0.5, 0.6, {{0, 0}, {0.6, 9}, {1, 0}, {2, 0}}},      // forward between samples
        {1.5, 0.5, {{0, 9}, {0.5, 9}, {1, 0}}},              // wrapped to the loop start
    };
    for (const Case& c : cases) {
        Vals v = base;
        OverwriteTimedValuesSinceTime(v, c.p, c.t, 9);
        EXPECT_EQ(v, c.expected) << c.p << " -> " << c.t;
    }

    // Rec(Over) wraps at the take's rounded length and writes from the loop start.
    Track t(QStringLiteral("Loop Model Over"));
    t.model->editCompleteLoadTrackVals({{0, 0}, {0.5, 0}, {1, 0}, {1.5, 0}, {1.98, 0}});
    t.model->setMode(M::ModePlay);
    t.run(1, 114);   // 1.9
    t.model->setSliderValue(1);
    t.model->setMode(M::ModeRecOver);
    t.run(115, 126);   // across the end of the loop, to 0.1
    EXPECT_NEAR(t.model->lastTime(), 0.1, 1e-9);
    const Vals vals = t.model->trackVals().lockCopy();
    EXPECT_EQ(vals.front(), (DataLooperTrackValue{0, 1}));
    EXPECT_DOUBLE_EQ(InterpolatedTimedValueAtTime(vals, 0.05), 1);
    EXPECT_DOUBLE_EQ(InterpolatedTimedValueAtTime(vals, 1.0), 0);
}

TEST(DataLooperTrackModel, PlayOnceThenSoloAndTheRestoreBracket)
{
    Track t(QStringLiteral("Loop Model Once"));
    t.model->setMode(M::ModePlayOnceThenSolo);
    const int before = t.reader->count.load();
    t.model->applyClockTime(0.1);   // an empty track: straight to Solo, nothing published
    EXPECT_EQ(t.model->mode(), M::ModeSolo);
    EXPECT_EQ(t.reader->count.load(), before);

    t.model->editCompleteLoadTrackVals({{0, 0.1}, {2, 0.9}});
    t.model->setMode(M::ModePlayOnceThenSolo);
    t.run(1, 119);
    EXPECT_EQ(t.model->mode(), M::ModePlayOnceThenSolo);
    const int played = t.reader->count.load();
    t.run(120, 120);   // reaches the last sample
    EXPECT_EQ(t.model->mode(), M::ModeSolo);
    EXPECT_EQ(t.reader->count.load(), played);

    // A restored Rec(Add) take carries on after its end.
    t.model->beginSnapshotRestore();
    t.model->setMode(M::ModeRecAdd);
    t.model->loadTrackValsData(DataLooperTrackValue::dataFromTrackValues({{0, 0}, {3.98, 0.5}}));
    t.model->applyClockTime(0.5);   // ignored inside the bracket
    t.model->endSnapshotRestore();
    EXPECT_DOUBLE_EQ(t.model->lastTime(), 3.98);
    t.model->applyClockTime(0.99);
    EXPECT_DOUBLE_EQ(t.model->trackVals().lockCopy().back().time, 3.99);
}

TEST(DataLooperTrackModel, SliderValuesFromAnotherThreadReachTheNextTick)
{
    Track t(QStringLiteral("Loop Model Thread"));
    std::thread midi([&] { t.model->setSliderValue(0.625); });
    midi.join();
    t.model->setSliderValue(std::nan(""));   // dropped
    t.model->applyClockTime(0.5);
    EXPECT_DOUBLE_EQ(t.reader->last.load(), 0.625);
}
