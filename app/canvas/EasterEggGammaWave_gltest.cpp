// The gamma wave on the test's X server: switched on, the main CRTC's tables move with the wave;
// switched off, they are the ones it had before.
#include "app/canvas/EasterEggGammaWave.h"

#include "platform/display/PLGammaDisplay.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Tables {
    std::vector<float> r, g, b;
    bool operator==(const Tables&) const = default;
};

// Read on a connection of its own, as another program sees the display.
Tables serverTables()
{
    Tables t;
    auto display = PLGammaDisplay::openMainDisplay();
    if (!display)
        return t;
    const uint32_t n = display->gammaSize();
    t.r.resize(n);
    t.g.resize(n);
    t.b.resize(n);
    if (!display->readGamma(t.r.data(), t.g.data(), t.b.data()))
        return {};
    return t;
}

} // namespace

TEST(EasterEggGammaWaveGL, TheWaveReachesTheDisplayAndOffPutsItsTablesBack)
{
    // Xvfb starts its CRTC with ramps it never set (they change from one read to the next): the
    // case gives it known ones first.
    if (auto display = PLGammaDisplay::openMainDisplay()) {
        const uint32_t n = display->gammaSize();
        std::vector<float> ramp(n);
        for (uint32_t i = 0; i < n; ++i)
            ramp[i] = n > 1 ? float(i) / float(n - 1) : 1.0f;
        ASSERT_TRUE(display->writeGamma(ramp.data(), ramp.data(), ramp.data()));
    }
    const Tables before = serverTables();
    ASSERT_FALSE(before.r.empty()) << "needs an X server with RandR gamma";
    {
        EasterEggGammaWave wave;
        wave.enable();
        ASSERT_TRUE(wave.isOn());
        EXPECT_EQ(wave.gammaCount(), before.r.size());
        // Updates as a render loop makes them, until the tables differ from the display's own.
        ASSERT_TRUE(PLWaitFor([&] {
            wave.update();
            return serverTables() != before;
        }));
        wave.disable();
        EXPECT_TRUE(serverTables() == before);

        wave.toggle();
        ASSERT_TRUE(wave.isOn());
        ASSERT_TRUE(PLWaitFor([&] {
            wave.update();
            return serverTables() != before;
        }));
    }
    EXPECT_TRUE(serverTables() == before) << "going away switches it off";
}
