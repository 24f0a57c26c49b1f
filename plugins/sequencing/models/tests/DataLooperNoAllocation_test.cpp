// What a playing data looper allocates on the control tick: nothing, once its messages are made
// (a track model alone, and a looper of tracks run by the class tick, strips included).
#include "plugins/sequencing/models/DataLooperEngine.h"
#include "plugins/sequencing/models/tests/DataLooperTestSupport.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace looptest;
using M = DataLooperTrackModel;
using Vals = DataLooperTrackValues;

namespace {

// A track model run without an engine. The recorder and the name are set before trackSender is
// asked for, since the node's address is made from the plugin's and the track's names.
struct Track {
    explicit Track(const QString& plugin)
        : recorder(std::make_shared<Recorder>(plugin)), model(M::create())
    {
        model->setRecorder(recorder);
        // The plain base delegate, because the shared Delegate appends to vectors and its own
        // allocations would be counted.
        model->setDelegate(quiet);
        model->setName(QStringLiteral("Track 1"));
        model->setMode(M::ModeSolo);
        model->trackSender()->addDelegate(reader);
    }
    ~Track() { model->prepareToBeDeleted(); }
    // Both ends are included, so run(11, 1200) makes 1190 ticks.
    void run(long from, long to)
    {
        for (long k = from; k <= to; ++k)
            model->applyClockTime(phaseOfTick(k));
    }
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<DataLooperTrackModelDelegate> quiet = std::make_shared<DataLooperTrackModelDelegate>();
    std::shared_ptr<Reader> reader = std::make_shared<Reader>();
    M::Ptr model;
};

struct NoHost : DataLooperEngineHost {
    QString dataLooperPluginName() const override { return QStringLiteral("Loop Engine Alloc"); }
};

} // namespace

// Guards the tests below: a count of zero means something only if the counter notices a plain
// malloc. The volatile pointer keeps the compiler from dropping the unused malloc and free pair.
TEST(DataLooperNoAllocation, TheCounterSeesAllocationsInThisProgram)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
    EXPECT_GE(dsptest::realTimeCountsDuring([] {
                  void* volatile p = std::malloc(64);
                  std::free(p);
              }).allocations,
              1);
}

TEST(DataLooperTrackModel, APlayingTickAllocatesNothing)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
    Track t(QStringLiteral("Loop Model Alloc"));
    Vals take;
    // 36000 samples at 60 a measure make a take of 600 measures, so work that grows with the
    // take's length has room to show.
    for (int i = 0; i < 36000; ++i)
        take.push_back({i / 60.0, (i % 100) / 100.0});
    t.model->editCompleteLoadTrackVals(take);
    t.model->setMode(M::ModePlay);
    t.run(1, 10);   // the messages are made once
    const auto counts = dsptest::realTimeCountsDuring([&] { t.run(11, 1200); });
    EXPECT_EQ(counts.allocations, 0);
    // Proves that the measured ticks really published; a silent track would pass the zero check
    // too.
    EXPECT_GT(t.reader->count.load(), 1000);
}

TEST(DataLooperEngine, APlayingTickOfTheLooperAllocatesNothing)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
    const auto host = std::make_shared<NoHost>();
    const auto engine = DataLooperEngine::create(host->dataLooperPluginName(), host, false);
    DataLooperTrackValues take;
    for (int i = 0; i < 3600; ++i)
        take.push_back({i / 60.0, (i % 50) / 50.0});
    // The looper is created without a first track, so these four are all it has, each with a
    // 60-measure take and set to Play.
    for (int i = 0; i < 4; ++i) {
        const auto t = engine->makeNewTrack();
        t->model()->editCompleteLoadTrackVals(take);
        t->modePUBUsed(1);
    }
    long k = 0;
    // The counter k runs on from the warm-up into the measured part. If it restarted or stood
    // still, ticks could publish nothing and the zero would prove little.
    const auto tick = [&] {
        engine->setClockTime(double(++k) / 60.0);
        DataLooperEngine::threadedDataLooperCallback();
    };
    // Ten uncounted ticks let each track make its messages, which are reused afterwards.
    for (int i = 0; i < 10; ++i)
        tick();
    const auto counts = dsptest::realTimeCountsDuring([&] {
        for (int i = 0; i < 600; ++i)
            tick();
    });
    EXPECT_EQ(counts.allocations, 0);
    engine->prepareToBeDeleted();
}
