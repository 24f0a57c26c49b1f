// One slider under load from every side at once: receivers fed from several threads, the
// value-effect tick stepping ramps and glides on its own thread, and preset recalls on this one.
// Meant to run under ThreadSanitizer too, so the amounts stay small.
#include "ui/items/slider/SliderUIObject.h"

#include "control/routing/SliderFloatNodeReceiver.h"
#include "ui/items/PLUIObjectPreset.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr int kFeeders = 3;
constexpr int kSteps = 64;   // every value any side sets is a multiple of 1/kSteps: exact as a float

double step(int i) { return double(i % (kSteps + 1)) / kSteps; }

class UIItemsStress : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = SliderUIObject::softTakeoverSettings();
        slider->setSmoothClock([this] { return clock.load(); });
    }
    void TearDown() override
    {
        SliderUIObject::setSoftTakeoverSettings(saved);
        slider->prepareToBeDeleted();
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/OSC/uiStress"));
    }

    QString listen(int n)
    {
        const QString address = QStringLiteral("/OSC/uiStress/in%1").arg(n);
        auto r = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(slider->createNewReceiver());
        EXPECT_TRUE(r);
        if (!r)
            return address;
        r->setSrcString(address);
        r->setEnabled(true);
        return address;
    }
    static void send(const QString& address, double v)
    {
        auto msg = OSCMessage::createWithAddress(address);
        msg->addFloat(float(v));
        OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
    }
    // Ticks until no ramp runs and no glide is armed; false when that never happens.
    bool settle()
    {
        for (int i = 0; i < 10000; ++i) {
            if (!slider->sliderMayBeSmoothing() && !slider->softTakeoverFlag())
                return true;
            clock.store(clock.load() + 0.01);
            slider->evalSmoothing();
            slider->evalSoftTakeoverGlide();
        }
        return false;
    }

    std::atomic<double> clock{0.0};
    SliderUIObject::SoftTakeoverSettings saved;
    std::shared_ptr<SliderUIObject> slider = SliderUIObject::create();
};

} // namespace

TEST_F(UIItemsStress, ReceiversTickAndPresetLoadsAtOnceEndOnAValueSomeoneSet)
{
    SliderUIObject::SoftTakeoverSettings glide;
    glide.hwMode = 3;
    glide.hwSpeed = 0.25;
    SliderUIObject::setSoftTakeoverSettings(glide);
    slider->setSmoothDuration(0.05);   // five ticks of the clock below

    QStringList addresses;
    for (int i = 0; i < kFeeders; ++i)
        addresses.append(listen(i));

    // Two presets at known values; their snapshots hold the receivers too, so recalling one
    // reconciles the receiver list while the feeders deliver through it.
    std::vector<std::shared_ptr<PLUIObjectPreset>> presets;
    for (const double v : {step(16), step(48)}) {
        slider->setDoubleValue(v, false, true);
        auto p = slider->createNewPreset();
        ASSERT_TRUE(p);
        p->setSnap(slider->createLocalSnapshot());
        presets.push_back(p);
    }

    std::atomic<int> feedersLeft{kFeeders};
    std::vector<std::thread> threads;
    for (int t = 0; t < kFeeders; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1500; ++i)
                send(addresses.at((i + t) % kFeeders), step(i * (t + 1)));
            feedersLeft.fetch_sub(1);
        });
    threads.emplace_back([&] {   // the value-effect tick
        while (feedersLeft.load() > 0) {
            clock.store(clock.load() + 0.01);
            slider->evalSmoothing();
            slider->evalSoftTakeoverGlide();
        }
    });
    int loads = 0;
    while (feedersLeft.load() > 0 || loads < 20) {
        slider->presetTriggered(presets[std::size_t(loads) % presets.size()].get());
        if (loads % 5 == 0) {   // the mouse takes over now and then: the glide has work to do
            slider->setLastReceivedMouseValue(step(loads), true);
            slider->setSoftTakeoverFlag(true);
        }
        (void)slider->createLocalSnapshot();
        ++loads;
    }
    for (auto& t : threads)
        t.join();

    ASSERT_TRUE(settle());
    const double v = slider->doubleValue();
    ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR(v * kSteps, std::round(v * kSteps), 1e-9) << "a value nobody set: " << v;
    EXPECT_GE(v, slider->minEnv());
    EXPECT_LE(v, slider->maxEnv());
    EXPECT_DOUBLE_EQ(slider->createLocalSnapshot().value("val").toDouble(), v);
    EXPECT_EQ(slider->receivers().size(), kFeeders);

    // Quiet again, it follows its receivers as before.
    slider->setSoftTakeoverFlag(false);
    send(addresses.at(0), step(40));
    ASSERT_TRUE(settle());
    EXPECT_DOUBLE_EQ(slider->doubleValue(), step(40));
}

TEST_F(UIItemsStress, ABurstOfTenThousandValuesEndsOnTheLast)
{
    const QString address = listen(0);
    slider->setDoubleValue(0.0, false);   // below every value of the burst
    constexpr int kBurst = 10000;
    const auto value = [](int i) { return double(float(0.1 + 0.8 * i / (kBurst - 1))); };
    std::atomic<bool> done{false};
    std::thread burst([&] {
        for (int i = 0; i < kBurst; ++i)
            send(address, value(i));
        done.store(true);
    });
    // Read meanwhile, as a view would: the values only ever move up, as they were sent.
    double seen = 0.0;
    bool ordered = true;
    while (!done.load()) {
        const double v = slider->doubleValue();
        if (v < seen)
            ordered = false;
        seen = v;
    }
    burst.join();
    EXPECT_TRUE(ordered);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), value(kBurst - 1));
    EXPECT_NEAR(slider->lastReceivedValue(), value(kBurst - 1), 1e-6);
}
