#pragma once
// Helpers shared by the value-effect tests: a clock the test moves, a value carrier with an
// optional owner, a slider item that owns marks, and quick ways to make modifiers and set their
// parameters.
#include "control/routing/FloatReceiverDelegateProtocol.h"
#include "control/routing/NumFXClasses.h"
#include "control/routing/NumFXClock.h"
#include "control/routing/NumFXObject.h"
#include "control/routing/NumFXSliderModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Every chain and delay reads this clock while one of these lives; it starts at 1000 s.
class NumFXFakeClock {
public:
    NumFXFakeClock()
    {
        now().store(1000.0);
        NumFXClock::setClock(+[] { return now().load(); });
    }
    ~NumFXFakeClock() { NumFXClock::setClock(nullptr); }
    NumFXFakeClock(const NumFXFakeClock&) = delete;
    NumFXFakeClock& operator=(const NumFXFakeClock&) = delete;

    static std::atomic<double>& now()
    {
        static std::atomic<double> t{1000.0};
        return t;
    }
    static void advance(double seconds) { now().store(now().load() + seconds); }
};

class NumFXClockTest : public ::testing::Test {
protected:
    void SetUp() override { clock_.emplace(); }
    void TearDown() override { clock_.reset(); }
    static std::atomic<double>& now() { return NumFXFakeClock::now(); }
    static void advance(double seconds) { NumFXFakeClock::advance(seconds); }

private:
    std::optional<NumFXFakeClock> clock_;
};

// A carrier like a float receiver: the value as it arrived, the working value, an owner.
struct TestCarrier : NumFXValueCarrier {
    double value = 0.0;
    double arrived = 0.0;
    std::shared_ptr<PLNodeReceiverDelegateProtocol> owner;
    double persistentNumFXVal() const override { return value; }
    void setPersistentNumFXVal(double v) override { value = v; }
    double lastReceivedVal() const override { return arrived; }
    std::shared_ptr<PLNodeReceiverDelegateProtocol> carrierDelegate() const override { return owner; }
    // One value through the object, as a new input.
    double through(NumFXObject& o, double x)
    {
        value = arrived = x;
        o.processPassedPtr(this);
        return value;
    }
};

// A slider item owning a float receiver, with marks at the given positions (range 0..1); it
// records the values it is given.
struct MarkedSliderOwner : FloatReceiverDelegateProtocol, NumFXSliderModel {
    std::mutex lock;
    std::vector<double> values;
    void floatReceiverValueReceived(FloatNodeReceiver*, double v) override
    {
        std::lock_guard g(lock);
        values.push_back(v);
    }
    explicit MarkedSliderOwner(const QList<double>& marks)
    {
        for (double m : marks)
            createMarkWithRangedValue(m);
    }
    bool isASliderUIObject() const override { return true; }
    // One answer for both protocols, as a slider item gives.
    std::optional<double> doubleValue() const override { return NumFXSliderModel::doubleValue(); }
    std::optional<double> convertRangedToVal(double r) const override { return NumFXSliderModel::convertRangedToVal(r); }
    std::optional<double> convertValToRanged(double v) const override { return NumFXSliderModel::convertValToRanged(v); }
};

// A carrier that is itself a slider item.
struct SliderCarrier : TestCarrier, NumFXSliderModel {};

inline NumFXObject::Ptr makeFX(const char* className)
{
    const NumFXFactory create = SafeNumFXClassFromString(QString::fromLatin1(className));
    return create ? create() : nullptr;
}

// A parameter set with output, as a user's move does.
inline void setNormalized(NumFXObject& o, const char* slider, double v)
{
    o.sliderNamed(QString::fromLatin1(slider))->setDoubleValue(v, true);
}

inline void setRanged(NumFXObject& o, const char* slider, double v)
{
    o.sliderNamed(QString::fromLatin1(slider))->setRangedValue(v, true);
}

// Equal, to rounding, for finite values; the same kind for NaN and infinities.
inline void expectSameValue(double actual, double expected, const char* what)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
    else if (std::isinf(expected))
        EXPECT_EQ(actual, expected) << what;
    else
        EXPECT_NEAR(actual, expected, 1e-9) << what;
}
