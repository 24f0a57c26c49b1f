// The gamma wave against a display of our own: the wave's maths over time, the write throttle,
// the sizes a display may report, what switching off writes, and the rendering thread's share.
#include "app/canvas/EasterEggGammaWave.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/display/PLGammaDisplay.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// What the display holds and every write it was given. The writer thread writes, the test reads.
struct FakeScreen {
    // Guards the tables and writesR. size is read without it, which holds because only the
    // constructor sets it.
    std::mutex lock;
    uint32_t size = 256;
    bool refuseRead = false;
    std::vector<float> r, g, b;
    std::vector<std::vector<float>> writesR;   // each write's red table
    int opened = 0;

    explicit FakeScreen(uint32_t n = 256) : size(n) { setRamp(1.0f); }
    // A ramp i/(n-1), scaled.
    void setRamp(float scale)
    {
        std::lock_guard g_(lock);
        r.assign(size, 0.0f);
        g.assign(size, 0.0f);
        b.assign(size, 0.0f);
        for (uint32_t i = 0; i < size; ++i) {
            // A table of one entry takes scale itself, which avoids dividing by zero; with size 0
            // the loop never runs.
            const float v = size > 1 ? scale * float(i) / float(size - 1) : scale;
            r[i] = v;
            g[i] = v * 0.5f;
            b[i] = 1.0f - v;
        }
    }
    size_t writes()
    {
        std::lock_guard g_(lock);
        return writesR.size();
    }
    // Returns a copy, because the writer thread may append to writesR, and move its elements, once
    // the lock is released.
    std::vector<float> write(size_t i)
    {
        std::lock_guard g_(lock);
        return writesR.at(i);
    }
};

// Reads and writes go to the FakeScreen behind it. disable() destroys the display, while the
// screen keeps the tables and the record of writes for the test to look at.
class FakeDisplay final : public PLGammaDisplay {
public:
    explicit FakeDisplay(FakeScreen& s) : s_(s) {}
    uint32_t gammaSize() const override { return s_.size; }
    bool readGamma(float* red, float* green, float* blue) override
    {
        std::lock_guard g(s_.lock);
        if (s_.refuseRead)
            return false;
        std::copy(s_.r.begin(), s_.r.end(), red);
        std::copy(s_.g.begin(), s_.g.end(), green);
        std::copy(s_.b.begin(), s_.b.end(), blue);
        return true;
    }
    bool writeGamma(const float* red, const float* green, const float* blue) override
    {
        std::lock_guard g(s_.lock);
        s_.r.assign(red, red + s_.size);
        s_.g.assign(green, green + s_.size);
        s_.b.assign(blue, blue + s_.size);
        // The restore by disable() comes through here too, so it counts as a write: one wave and
        // then off makes two.
        s_.writesR.push_back(s_.r);
        return true;
    }

private:
    FakeScreen& s_;
};

// Joins the effect to a fake screen and a clock the test sets by hand. wave is declared last so
// that it is destroyed first: its destructor still writes the kept tables into screen when the
// effect is on.
struct Wave {
    FakeScreen screen;
    bool noDisplay = false;
    std::atomic<double> now{100.0};
    EasterEggGammaWave wave;

    explicit Wave(uint32_t n = 256)
        : screen(n),
          wave(
              [this](QString* error) -> std::unique_ptr<PLGammaDisplay> {
                  ++screen.opened;
                  if (noDisplay) {
                      *error = QStringLiteral("no X display");
                      return nullptr;
                  }
                  return std::make_unique<FakeDisplay>(screen);
              },
              [this] { return now.load(); })
    {
    }
    // An update at `seconds` after `start`, then a wait for the write it asks for.
    bool updateAndWaitForWrite(double at, size_t expectedWrites)
    {
        // The clock is set first because update() reads it. at is a reading of that clock, not an
        // elapsed time: with the effect switched on at 100.0, 101.0 is one second in. The wait is
        // needed since the write happens on the writer thread.
        now.store(at);
        wave.update();
        return PLWaitFor([&] { return screen.writes() >= expectedWrites; });
    }
};

double redWave(uint32_t i, uint32_t n, double t)
{
    return (std::cos(2.0 * std::numbers::pi * i / n + t) + 1.0) / 2.0;
}

} // namespace

TEST(EasterEggGammaWave, TheWaveFadesInOverTwoSeconds)
{
    constexpr uint32_t n = 64;
    std::vector<float> oldR(n), oldG(n), oldB(n), newR(n), newG(n), newB(n);
    for (uint32_t i = 0; i < n; ++i) {
        oldR[i] = float(i) / (n - 1);
        oldG[i] = 0.25f;
        oldB[i] = 1.0f - oldR[i];
    }
    struct Case {
        double t;
        double blend;   // share of the wave
    };
    // The blend is t / 2 up to the end of the fade: 0.5 gives 0.25. 2.0 is the first time with the
    // full wave, and 7.5 shows that the blend stays at 1 instead of growing on.
    for (const Case c : {Case{0.0, 0.0}, Case{0.5, 0.25}, Case{1.0, 0.5}, Case{2.0, 1.0}, Case{7.5, 1.0}}) {
        SCOPED_TRACE(c.t);
        EasterEggGammaWave::computeWave(oldR.data(), oldG.data(), oldB.data(), newR.data(), newG.data(), newB.data(), n, c.t);
        for (uint32_t i = 0; i < n; i += 7) {
            const double angle = 2.0 * std::numbers::pi * i / n + c.t;
            EXPECT_NEAR(newR[i], oldR[i] * (1 - c.blend) + (std::cos(angle) + 1) / 2 * c.blend, 1e-5);
            EXPECT_NEAR(newG[i], oldG[i] * (1 - c.blend) + (std::sin(1.15 * angle) + 1) / 2 * c.blend, 1e-5);
            EXPECT_NEAR(newB[i], oldB[i] * (1 - c.blend) + (std::sin(0.76 * angle) + 1) / 2 * c.blend, 1e-5);
        }
    }
}

TEST(EasterEggGammaWave, OneSecondOnEachEntryIsTheAverageOfOldAndWave)
{
    Wave w;
    w.wave.enable();
    ASSERT_TRUE(w.wave.isOn());
    EXPECT_EQ(w.wave.gammaCount(), 256u);
    ASSERT_TRUE(w.updateAndWaitForWrite(101.0, 1));
    const std::vector<float> red = w.screen.write(0);
    ASSERT_EQ(red.size(), 256u);
    for (uint32_t i : {0u, 1u, 100u, 255u}) {
        // One second of two is a blend of 0.5. Entry 0 was 0 and its wave is (cos 1 + 1) / 2 =
        // 0.770, so about 0.385 is expected.
        const double old = double(i) / 255.0;
        EXPECT_NEAR(red[i], (old + redWave(i, 256, 1.0)) / 2.0, 1e-5) << i;
    }
}

TEST(EasterEggGammaWave, WritesAtMostEvery37Point5Milliseconds)
{
    Wave w;
    w.wave.update();   // off: nothing
    w.wave.enable();
    ASSERT_TRUE(w.updateAndWaitForWrite(100.5, 1));
    // 10 ms later: too soon, nothing is asked; 50 ms after the first the next write goes.
    w.now.store(100.51);
    w.wave.update();
    w.now.store(100.537);
    w.wave.update();
    ASSERT_TRUE(w.updateAndWaitForWrite(100.55, 2));
    // The condition never holds, so this waits out the whole 50 ms and gives a wrongly asked write
    // time to show up.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
    ASSERT_EQ(w.screen.writes(), 2u) << "the updates 10 and 37 ms after a write wrote nothing";
    EXPECT_NEAR(w.screen.write(1)[10], (10.0 / 255.0) * 0.725 + redWave(10, 256, 0.55) * 0.275, 1e-5)
        << "the second write is the wave of the update that asked for it";
}

TEST(EasterEggGammaWave, OffWritesTheKeptTablesBackWhateverWroteMeanwhile)
{
    Wave w;
    w.wave.enable();
    ASSERT_TRUE(w.updateAndWaitForWrite(101.0, 1));
    w.screen.setRamp(0.3f);   // someone else's tables
    w.wave.disable();
    EXPECT_FALSE(w.wave.isOn());
    // setRamp() adds nothing to writesR, so the second write is the restore. No wait is needed:
    // disable() writes on the calling thread before it returns.
    ASSERT_EQ(w.screen.writes(), 2u);
    const std::vector<float> back = w.screen.write(1);
    // Entry 255 tells the two ramps apart: 1.0 in the kept one, 0.3 in the one set since.
    for (uint32_t i : {0u, 17u, 255u})
        EXPECT_NEAR(back[i], double(i) / 255.0, 1e-6);
    // Off stays off: updates write nothing, and toggling twice goes on and off again.
    w.now.store(105.0);
    w.wave.update();
    PLWaitFor([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(w.screen.writes(), 2u);
    w.wave.toggle();
    EXPECT_TRUE(w.wave.isOn());
    w.wave.toggle();
    EXPECT_FALSE(w.wave.isOn());
}

TEST(EasterEggGammaWave, StaysOffWithoutADisplayOrAUsableTableSize)
{
    struct Case {
        uint32_t size;
        bool noDisplay;
        bool refuseRead;
        bool on;
    };
    // The sizes sit on the edges of the accepted range: 0 and 4097 are just outside, 1 and 4096
    // just inside.
    for (const Case c : {Case{256, true, false, false}, Case{0, false, false, false}, Case{4097, false, false, false},
                         Case{256, false, true, false}, Case{1, false, false, true}, Case{4096, false, false, true}}) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " no display " << c.noDisplay << " refused " << c.refuseRead);
        Wave w(c.size);
        w.noDisplay = c.noDisplay;
        w.screen.refuseRead = c.refuseRead;
        w.wave.enable();
        EXPECT_EQ(w.wave.isOn(), c.on);
        EXPECT_EQ(w.wave.gammaCount(), c.on ? c.size : 0u);
        if (c.on) {
            EXPECT_TRUE(w.updateAndWaitForWrite(100.1, 1));
        } else {
            w.wave.update();
            PLWaitFor([] { return false; }, std::chrono::milliseconds(20));
            EXPECT_EQ(w.screen.writes(), 0u);
        }
    }
}

TEST(EasterEggGammaWave, TheRenderingThreadsShareTakesNoLockAndAllocatesNothing)
{
    Wave w;
    w.wave.enable();
    dsptest::RealTimeCounts counts;
    std::thread render([&] {
        counts = dsptest::realTimeCountsDuring([&] {
            for (int i = 0; i < 200; ++i) {
                // Steps of 10 ms against a 37.5 ms throttle: the updates at i = 0, 4, 8 and so on
                // ask for a write and the three between return early, so both paths are counted.
                w.now.store(100.0 + i * 0.01);
                w.wave.update();
            }
        });
    });
    render.join();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
    // At least one, not an exact number, because wakes that pile up are merged into a single
    // write.
    EXPECT_TRUE(PLWaitFor([&] { return w.screen.writes() >= 1; }));
}
