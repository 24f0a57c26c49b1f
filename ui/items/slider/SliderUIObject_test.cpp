/*
 * Exercises a slider item as its owner would: values, envelope, range, marks, snapshots, receivers
 * and colours go in through its public methods, and results are read back from its getters. A
 * counter attached to the slider records fired actions, so the tests can tell a value that changed
 * silently from one that was sent out. The mapping between position and range units is checked on
 * its own through two static functions. The tests that touch the main OSC address space and the
 * slider colour dictionary tidy up that shared state at their end.
 */
#include "ui/items/slider/SliderUIObject.h"

#include "control/routing/NumFXChainProtocol.h"
#include "control/routing/SliderFloatNodeReceiver.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "tests/ItemTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Gives each test a new slider with a counter already attached, so that even the first action is
// counted. TearDown() prepares the slider for deletion also where a test has done so itself, so a
// second call must be harmless.
class SliderUIObjectTest : public ::testing::Test {
protected:
    void SetUp() override { counter->attach(*slider, counter); }
    void TearDown() override { slider->prepareToBeDeleted(); }

    std::shared_ptr<SliderUIObject> slider = SliderUIObject::create();
    std::shared_ptr<ActionCounter> counter = std::make_shared<ActionCounter>();
};

struct MappingCase {
    qint64 mode;
    double minimum, maximum;
    double position;
    double ranged;
};

} // namespace

TEST(SliderUIObjectMapping, BothWaysAgreeWithTheFormulas)
{
    // The log rows follow (span + 1)^p - 1. For 0..100 at 0.5 that is 101^0.5 - 1 = 9.0499; with
    // -10..10 each half has its own curve from the middle, so 0.75 is halfway up the upper half
    // and gives 11^0.5 - 1 = 2.3166.
    const MappingCase cases[] = {
        {0, 0, 1, 0.25, 0.25},                    // linear 0..1 is the identity
        {0, -100, 100, 0.75, 50},                 // linear over a signed range
        {1, 0, 100, 0.5, std::sqrt(101.0) - 1},   // log 0..100: position 0.5 at 9.0499
        {1, -10, 10, 0.5, 0},                     // log signed: zero sits in the middle
        {1, -10, 10, 1.0, 10},
        {1, -10, 10, 0.0, -10},
        {1, -10, 10, 0.75, std::sqrt(11.0) - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.minimum << ".." << c.maximum << " p " << c.position);
        EXPECT_NEAR(SliderUIObject::SliderValueForNormalizedPosition(c.mode, c.position, c.minimum, c.maximum), c.ranged, 1e-9);
        EXPECT_NEAR(SliderUIObject::SliderNormalizedPositionForValue(c.mode, c.ranged, c.minimum, c.maximum), c.position, 1e-9);
    }
    // Ranges that cannot be divided by, and unknown modes, give position 0.
    EXPECT_EQ(SliderUIObject::SliderNormalizedPositionForValue(0, 5, 3, 3), 0.0);
    EXPECT_EQ(SliderUIObject::SliderNormalizedPositionForValue(0, 5, 0, std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(SliderUIObject::SliderNormalizedPositionForValue(7, 5, 0, 10), 0.0);
    EXPECT_EQ(SliderUIObject::SliderValueForNormalizedPosition(7, 0.5, 0, 10), 0.0);
    // Linear positions are clamped; values outside the range stay inside 0..1.
    EXPECT_EQ(SliderUIObject::SliderNormalizedPositionForValue(0, 20, 0, 10), 1.0);
}

TEST_F(SliderUIObjectTest, OutputFiresTheActionAndTheSameValueIsNotSentTwice)
{
    // The second argument decides about output: with false the value changes but the action does
    // not fire, and left out it counts as true, as the call with 0.7 shows.
    slider->setDoubleValue(0.3, false);
    EXPECT_EQ(counter->count, 0);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.3);
    slider->setDoubleValue(0.3, true);   // the value last sent: the action fires all the same
    EXPECT_EQ(counter->count, 1);
    slider->setDoubleValue(0.7);
    EXPECT_EQ(counter->count, 2);
    // The sender is the item itself when no control is passed.
    ASSERT_EQ(counter->senders.size(), 2u);
    EXPECT_EQ(counter->senders.back().item.get(), static_cast<PLUIObjectProtocol*>(slider.get()));
    EXPECT_TRUE(counter->senders.back().control.isNull());
}

TEST_F(SliderUIObjectTest, NonFiniteInputIsDropped)
{
    // 0.4 differs from the default of 0.5, so a bad value that reset the slider would be noticed.
    slider->setDoubleValue(0.4, false);
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        slider->setDoubleValue(bad);
        slider->setValueWithRangedValue(bad);
        slider->setMinEnv(bad);
        slider->setMaxEnv(bad);
        slider->setMinRange(bad);
        slider->setMaxRange(bad);
        EXPECT_FALSE(slider->createMarkWithRangedValue(bad));
    }
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.4);
    EXPECT_DOUBLE_EQ(slider->minEnv(), 0.0);
    EXPECT_DOUBLE_EQ(slider->maxEnv(), 1.0);
    EXPECT_DOUBLE_EQ(slider->minRange(), 0.0);
    EXPECT_DOUBLE_EQ(slider->maxRange(), 1.0);
    EXPECT_EQ(counter->count, 0);
}

TEST_F(SliderUIObjectTest, EnvelopeClampsAndRemembersTheValueAskedFor)
{
    slider->setMinEnv(0.2, false);
    slider->setMaxEnv(0.6, false);
    // 0.9 lies above the envelope, so the value stops at 0.6 while lastInputValue() keeps 0.9.
    // Later envelope changes clamp that kept input again: a maximum of 0.8 gives 0.8, and 1.0
    // gives 0.9.
    slider->setDoubleValue(0.9, false);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.6);
    EXPECT_DOUBLE_EQ(slider->lastInputValue(), 0.9);

    slider->setEnvCausesValOutput(false);
    slider->setMaxEnv(0.8);   // widening moves the value back towards what was asked
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.8);
    EXPECT_EQ(counter->count, 0);
    slider->setEnvCausesValOutput(true);
    slider->setMaxEnv(1.0);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.9);
    EXPECT_EQ(counter->count, 1);
}

TEST_F(SliderUIObjectTest, EnvelopeBoundsKeepTheirDistance)
{
    slider->setMaxEnv(0.7, false);
    // The bound being set gives way: 0.7 against a maximum of 0.7 becomes 0.7 - 0.0001 = 0.6999.
    slider->setMinEnv(0.7, false);
    EXPECT_NEAR(slider->minEnv(), 0.6999, 1e-12);
    // The minimum returns to 0 first, so that a maximum of 0 meets the same gap from the other
    // side and ends at 0.0001.
    slider->setMinEnv(0.0, false);
    slider->setMaxEnv(0.0, false);
    EXPECT_NEAR(slider->maxEnv(), 0.0001, 1e-12);
    slider->setMaxEnv(5.0, false);   // bounds stay within 0..1
    slider->setMinEnv(-5.0, false);
    EXPECT_DOUBLE_EQ(slider->maxEnv(), 1.0);
    EXPECT_DOUBLE_EQ(slider->minEnv(), 0.0);
}

TEST_F(SliderUIObjectTest, RangedValuesFollowTheRange)
{
    slider->setMinRange(-10);
    slider->setMaxRange(10);
    slider->setSliderMode(1);
    slider->setDoubleValue(0.5, false);
    EXPECT_NEAR(slider->rangedValue(), 0.0, 1e-12);
    // In log mode 5 lies ln 6 / ln 11 = 0.7472 of the way up the upper half, so the position is
    // 0.5 + 0.7472 / 2 = 0.8736.
    slider->setValueWithRangedValue(5, false);
    EXPECT_NEAR(slider->doubleValue(), 0.8736, 1e-4);
    EXPECT_EQ(slider->displayValueString(), QStringLiteral("5.00"));
    // Changing the range keeps the normalised value.
    slider->setSliderMode(0);
    slider->setMaxRange(30);
    // The position stays, so the ranged value is what moves: 0.8736 of the way from -10 to 30 is
    // about 24.9.
    EXPECT_NEAR(slider->doubleValue(), 0.8736, 1e-4);
}

TEST_F(SliderUIObjectTest, MarksStaySortedAndAreFoundByDistance)
{
    slider->setMinRange(0);
    slider->setMaxRange(100);
    const auto far = slider->createMarkWithRangedValue(90);
    const auto mid = slider->createMarkWithRangedValue(50);
    const auto low = slider->createMarkWithRangedValue(10);
    const auto marks = slider->markArray();
    ASSERT_EQ(marks.size(), 3);
    EXPECT_EQ(marks.at(0), low);
    EXPECT_EQ(marks.at(2), far);

    // The two lookups take their tolerance in different units: 0.505 is 0.005 from the mark at 0.5
    // in positions, 49.5 is 0.5 from it in range units.
    EXPECT_EQ(slider->findMarkClosestToVal(0.505, 0.01), mid);
    EXPECT_FALSE(slider->findMarkClosestToVal(0.53, 0.01));
    EXPECT_EQ(slider->findMarkClosestToRangedVal(49.5, 1.0), mid);
    // The mark that sits exactly at 0.5 is neither next nor previous.
    EXPECT_EQ(slider->findNextMarkForVal(0.5), far);
    EXPECT_EQ(slider->findPrevMarkForVal(0.5), low);

    low->setMarkValue(95);   // moving a mark re-sorts
    EXPECT_EQ(slider->markArray().last(), low);
    EXPECT_FALSE(slider->defaultState());
    slider->deleteAllMarks();
    EXPECT_TRUE(slider->markArray().isEmpty());
    EXPECT_TRUE(low->deleted());
}

TEST_F(SliderUIObjectTest, SnapshotRoundTripAndDefaults)
{
    EXPECT_TRUE(slider->defaultState());
    EXPECT_EQ(slider->createSnapshot(), (QVariantMap{{"val", 0.5}}));

    slider->setMinRange(0);
    slider->setMaxRange(100);
    slider->setMinEnv(0.1, false);
    slider->setMaxEnv(0.9, false);
    slider->setSliderMode(1);
    slider->createMarkWithRangedValue(25);
    slider->setDoubleValue(0.75, false);
    EXPECT_FALSE(slider->defaultState());
    const QVariantMap saved = slider->createSnapshot();

    auto copy = SliderUIObject::create();
    copy->setMinRange(0);
    copy->setMaxRange(100);
    auto copyCounter = std::make_shared<ActionCounter>();
    copyCounter->attach(*copy, copyCounter);
    copy->loadSnapshot(saved, false);
    EXPECT_EQ(copyCounter->count, 0);
    EXPECT_EQ(copy->createSnapshot(), saved);
    EXPECT_DOUBLE_EQ(copy->doubleValue(), 0.75);   // the stored envelope did not clamp it first

    // Missing keys fall back to defaults; wrong types are ignored.
    copy->loadSnapshot({{"val", "loud"}, {"minEnv", QVariantList{}}, {"markArray", 3}}, true);
    // The load before had set 0.1 and 0.9, so these checks show that a load resets what it does
    // not mention instead of keeping it.
    EXPECT_DOUBLE_EQ(copy->minEnv(), 0.0);
    EXPECT_DOUBLE_EQ(copy->maxEnv(), 1.0);
    EXPECT_EQ(copy->sliderMode(), 0);
    EXPECT_TRUE(copy->markArray().isEmpty());

    copy->resetToDefault(false);
    EXPECT_TRUE(copy->defaultState());
    copy->prepareToBeDeleted();
}

TEST_F(SliderUIObjectTest, StoredSendersAndPresetsSurviveARoundTrip)
{
    const QVariantMap stored{{"val", 0.5},
                             {"sndrs", QVariantList{QVariantMap{{"dataSenderType", qint64(0)}, {"enabled", true}}}},
                             {"prsts", QVariantList{QVariantMap{{"nam", "1"}}}},
                             {"showPrsts", false}};
    slider->loadSnapshot(stored);
    EXPECT_EQ(slider->createSnapshot(), stored);
    // The value is at its default of 0.5, so the other stored keys are what takes the slider out
    // of its default state.
    EXPECT_FALSE(slider->defaultState());
    slider->resetToDefault();
    EXPECT_TRUE(slider->defaultState());
}

TEST_F(SliderUIObjectTest, OSCDrivesTheValueAndTheDelegateMayRefuseAnAddress)
{
    struct Refuser : PLSliderDelegateProtocol {
        QString refused;
        bool isReceiverPathSafe(PLNodeReceiver*, const QString& path, SliderUIObjectProtocol*) override { return path != refused; }
    };
    auto refuser = std::make_shared<Refuser>();
    refuser->refused = QStringLiteral("/OSC/hBSlider/own");
    // The delegate is asked about a receiver's path; this one refuses a single address and lets
    // others pass.
    slider->setDelegate(refuser);

    const auto r = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(slider->createNewReceiver());
    ASSERT_TRUE(r);
    EXPECT_FALSE(slider->defaultState());
    slider->setUIItemDescription(QStringLiteral("Layer 'A' Comp. Controls"));
    EXPECT_EQ(r->receiverDescription(), QStringLiteral("Layer 'A' Comp. Controls -> 'Slider Name' Slider"));
    r->setSrcString(QStringLiteral("/OSC/hBSlider/fader"));
    r->setEnabled(true);

    const auto& space = OSCAddressSpace::mainAddressSpace();
    auto msg = OSCMessage::createWithAddress(QStringLiteral("/OSC/hBSlider/fader"));
    msg->addFloat(0.25f);
    space->dispatchMessage(msg);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.25);
    EXPECT_EQ(counter->count, 1);

    // The receiver cannot follow the address its owner refuses.
    r->setSrcString(QStringLiteral("/OSC/hBSlider/own"));
    r->setEnabled(true);
    auto own = OSCMessage::createWithAddress(QStringLiteral("/OSC/hBSlider/own"));
    own->addFloat(0.9f);
    space->dispatchMessage(own);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.25);

    slider->prepareToBeDeleted();
    EXPECT_TRUE(r->deleted());
    // The main address space outlives this test; removing the branch keeps its nodes out of the
    // tests that run later.
    space->setNode(nullptr, QStringLiteral("/OSC/hBSlider"));
}

namespace {
// Stub chain whose single effect can be switched on or off through enabled, which is all the
// slider's query needs. prepareToBeDeleted() leaves enabled alone, so the chain goes on reporting
// an effect after its owner is gone.
struct OneEffectChain : NumFXChainProtocol {
    bool enabled = true;
    void passPtrThruChain(NumFXValueCarrier&) override {}
    bool needsEval() const override { return false; }
    bool evalConsistently() const override { return false; }
    double timeSinceLastEval() const override { return 0.0; }
    bool hasAtLeastOneEnabledObject() const override { return enabled; }
    int count() const override { return 1; }
    QVariantMap createSnapshot() const override { return {}; }
    void loadSnapshot(const QVariantMap&) override {}
    void setUIItemDescription(const QString&) override {}
    void prepareToBeDeleted() override {}
};
} // namespace

TEST_F(SliderUIObjectTest, AnEnabledValueEffectOnAReceiverIsReported)
{
    EXPECT_FALSE(slider->hasAtLeastOneEnabledNumFX());
    auto r = std::dynamic_pointer_cast<FloatNodeReceiver>(slider->createNewReceiver());
    ASSERT_TRUE(r);
    auto chain = std::make_shared<OneEffectChain>();
    r->setNumFXChain(chain);
    struct Row {
        bool use, enabled, want;
    };
    // Both switches must be on: the receiver has to use its chain and the chain needs an enabled
    // effect.
    for (const Row row : {Row{true, true, true}, Row{true, false, false}, Row{false, true, false}}) {
        r->setUseNumFX(row.use);
        chain->enabled = row.enabled;
        EXPECT_EQ(slider->hasAtLeastOneEnabledNumFX(), row.want);
    }
    // The last row left the receiver's use of the chain off. Both are switched on again, so the
    // false after deletion comes from the slider's teardown and not from the chain.
    r->setUseNumFX(true);
    chain->enabled = true;
    slider->prepareToBeDeleted();
    EXPECT_FALSE(slider->hasAtLeastOneEnabledNumFX());
}

TEST_F(SliderUIObjectTest, ColoursComeFromTheSliderThemeByInspectionAndReceiver)
{
    // The dictionary is static and shared between sliders, so it is saved here and put back at the
    // end.
    const QVariantMap saved = SliderUIObject::sliderColorDict();
    const auto leaf = [](const char* name) { return QVariantMap{{QStringLiteral("SliderColorBG"), QString::fromLatin1(name)}}; };
    SliderUIObject::setSliderColorDict({
        {QStringLiteral("selected"), QVariantMap{{QStringLiteral("sync"), leaf("sel-sync")}, {QStringLiteral("unsync"), leaf("sel-unsync")}}},
        {QStringLiteral("unselected"), QVariantMap{{QStringLiteral("sync"), leaf("sync")}, {QStringLiteral("unsync"), leaf("unsync")}}},
    });
    auto r = slider->createNewReceiver();
    ASSERT_TRUE(r);
    r->setSrcString(QStringLiteral("/OSC/slider/colours"));
    struct Row {
        bool inspected, receiverEnabled;
        const char* want;
    };
    // Inspection picks selected or unselected and the receiver's enabled flag picks sync or
    // unsync, so an inspected slider with its receiver off reads selected, then unsync.
    for (const Row row : {Row{false, false, "unsync"}, Row{false, true, "sync"}, Row{true, false, "sel-unsync"}, Row{true, true, "sel-sync"}}) {
        slider->setInspected(row.inspected);
        r->setEnabled(row.receiverEnabled);
        EXPECT_EQ(slider->relevantColorDict().value(QStringLiteral("SliderColorBG")).toString(), QString::fromLatin1(row.want));
    }
    slider->setInspected(false);
    SliderUIObject::setSliderColorDict({});
    EXPECT_TRUE(slider->relevantColorDict().isEmpty());
    EXPECT_TRUE(slider->badgeImage('T').isNull());
    SliderUIObject::setSliderColorDict(saved);
}
