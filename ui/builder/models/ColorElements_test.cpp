/*
 * Drives the slider-based and the wheel-based colour element through their setters, their
 * controls, their snapshots and the click-colour notification, and checks that sliders, swatch or
 * wheel and stored colour agree after each step. A counting delegate stands in for the builder, so
 * the tests also pin how often a change is reported, not just its result. Every step runs on the
 * test's own thread and reads the outcome at once, so reports and notifications have to arrive
 * before the call that caused them returns. Each test ends its elements with prepareToBeDeleted.
 */
#include "ui/builder/models/ColorElementHSV.h"
#include "ui/builder/models/ColorElementRGB.h"

#include "platform/foundation/NotificationCenter.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/colour/ColorItemArchive.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>

// GoogleTest finds this through argument-dependent lookup, so it has to stand in the global
// namespace beside QString. Inside the anonymous namespace below it would not be found, and a
// failed comparison would not print the text readably.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The count is atomic because an element reports on whichever thread changed it. Paths put into
// refused are answered as unsafe, all others as safe.
struct FakeBuilder : ColorElementDelegate {
    std::atomic<int> used{0};
    QStringList refused;
    void colorElementUsed(ElementBox*) override { ++used; }
    bool isReceiverPathSafeForColorElement(PLNodeReceiver*, const QString& path, ElementBox*) override
    {
        return !refused.contains(path);
    }
};

// Passes as an argument to setDelegate but has no colorElementUsed to call.
struct NotAColourDelegate : ElementBoxDelegate {};

std::array<double, 4> sliderValues(const std::shared_ptr<SliderUIObject>& a, const std::shared_ptr<SliderUIObject>& b,
                                   const std::shared_ptr<SliderUIObject>& c, const std::shared_ptr<SliderUIObject>& d)
{
    return {a->doubleValue(), b->doubleValue(), c->doubleValue(), d->doubleValue()};
}

// Works for both element classes because each exposes sliderA to sliderD. The order is A to D, so
// red or hue comes first and alpha last.
template <class E> std::array<double, 4> slidersOf(const E& e)
{
    return sliderValues(e.sliderA(), e.sliderB(), e.sliderC(), e.sliderD());
}

// Compares with a tolerance because values pass through RGB and HSV conversions. The index is
// streamed so that a failure names the component.
void expectNear(const std::array<double, 4>& got, const std::array<double, 4>& want)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6) << i;
}

} // namespace

TEST(ColorElementRGB, LaysOutSampleToggleSwatchAndSliders)
{
    const auto l = ColorElementRGB::layoutForContentSize({200, 100});
    EXPECT_EQ(l.sampleButton, QRectF(148, 78, 50, 20));
    EXPECT_EQ(l.hsvToggle, QRectF(148, 0, 50, 20));
    // The toggle ends at 20 and the sample button starts at 78. A gap of 1 on both sides leaves 21
    // to 77, hence the height of 56.
    EXPECT_EQ(l.swatch, QRectF(148, 21, 50, 56));
    // Each slider gets a quarter of the height, 25, of which 23 is the bar and 2 the gap. The
    // width of 146 stops 2 short of the button column at 148.
    const double ys[4] = {75, 50, 25, 0};   // A (red) on top, D (alpha) at the bottom
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(l.sliders[i], QRectF(0, ys[i], 146, 23)) << i;

    // The element's own layout follows its content frame (the box less the title strip).
    auto e = ColorElementRGB::create();
    // The strip's height is added so that the content is 200 x 100 again and the swatch must match
    // the static result above.
    e->setFrameSize({200, 100 + ElementBox::kTitleStripHeight});
    EXPECT_EQ(e->layout().swatch, QRectF(148, 21, 50, 56));
    e->prepareToBeDeleted();
}

TEST(ColorElementHSV, LayoutFollowsTheAspectRatio)
{
    struct Case {
        const char* name;
        QSizeF size;
        QRectF wheel, hue, alpha;
    };
    // The tall form needs the width plus 64, which is four bars of 15 with a gap of 1 each: 100 +
    // 64 = 164. At 163 the bars go around the wheel instead, which shrinks to 100 - 2 x 16 = 68.
    // In the wide case the wheel takes the full height of 100 and is centred, leaving 50 on either
    // side for upright bars.
    const QList<Case> cases = {
        {"tall", {100, 164}, {0, 32, 100, 100}, {0, 149, 100, 15}, {0, 0, 100, 15}},
        {"one short of tall: the ring", {100, 163}, {16, 47, 68, 68}, {0, 148, 84, 15}, {85, 16, 15, 147}},
        {"wide", {200, 100}, {50, 0, 100, 100}, {0, 0, 15, 100}, {185, 0, 15, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto l = ColorElementHSV::layoutForContentSize(c.size);
        EXPECT_EQ(l.wheel, c.wheel);
        EXPECT_EQ(l.sliders[0], c.hue);
        EXPECT_EQ(l.sliders[3], c.alpha);
    }
    auto e = ColorElementHSV::create();
    e->setFrameSize({100, 176});
    EXPECT_FALSE(e->vertFlag());   // never turns
    // The button ends exactly at the frame's top right corner: 36 + 64 = 100 and 165 + 11 = 176.
    EXPECT_EQ(e->layout().xyButton, QRectF(36, 165, 64, 11));
    e->prepareToBeDeleted();
}

TEST(ColorElementRGB, AFreshElementIsOpaqueWhiteAndSettersKeepEverythingInStep)
{
    auto e = ColorElementRGB::create();
    auto builder = std::make_shared<FakeBuilder>();
    e->setDelegate(builder);
    expectNear(e->rgbaColor(), {1, 1, 1, 1});
    expectNear(e->colorUI()->rawRGBColor(), {1, 1, 1, 1});
    EXPECT_EQ(e->sliderA()->sliderName(), "R Slider");
    EXPECT_EQ(e->sliderD()->sliderName(), "A Slider");
    EXPECT_EQ(e->minGridSize(), QSizeF(8, 4));

    e->setRawRGBColor(0.25, 0.5, 0.75, 1);
    expectNear(slidersOf(*e), {0.25, 0.5, 0.75, 1});
    expectNear(e->colorUI()->rawRGBColor(), {0.25, 0.5, 0.75, 1});
    // One call, although four sliders and the swatch moved: setting the sliders without output
    // keeps each of them from reporting on its own.
    EXPECT_EQ(builder->used, 1);
    e->setG(0.0);
    expectNear(e->rgbaColor(), {0.25, 0, 0.75, 1});
    EXPECT_EQ(builder->used, 2);

    // A slider moved as by the user; the swatch follows.
    e->sliderB()->setDoubleValue(0.5, true);
    // Slider B is green, which setG had put to 0. The true argument sends the slider's output,
    // which is what brings the change to the element.
    expectNear(e->colorUI()->rawRGBColor(), {0.25, 0.5, 0.75, 1});
    EXPECT_EQ(builder->used, 3);
    // The swatch changed from outside (its receivers, its inspector): sliders follow.
    e->colorUI()->loadSnapshot({{"colorData", ColorItemArchive::archiveDeviceRGB({1, 0, 0, 0.5})}}, true);
    expectNear(slidersOf(*e), {1, 0, 0, 0.5});
    // Again exactly one report, so the sliders that follow the swatch do not feed their new values
    // back as further changes.
    EXPECT_EQ(builder->used, 4);

    e->setColor(QColor());
    EXPECT_EQ(builder->used, 4);
    double out[4];
    e->getColorComponents(out);
    expectNear({out[0], out[1], out[2], out[3]}, {1, 0, 0, 0.5});

    // A delegate that speaks another protocol is not kept.
    e->setDelegate(std::make_shared<NotAColourDelegate>());
    e->bang();
    // The count also shows that the earlier builder is no longer called: the refused delegate
    // displaced it instead of leaving it in place.
    EXPECT_EQ(builder->used, 4);
    e->prepareToBeDeleted();
}

TEST(ColorElementRGB, HSVModeConvertsTheSlidersButNotTheColour)
{
    auto e = ColorElementRGB::create();
    auto builder = std::make_shared<FakeBuilder>();
    e->setRawRGBColor(1, 0, 0, 1);
    // Attached only after the colour is set, so the count starts at 0 and would catch a report
    // caused by the toggle.
    e->setDelegate(builder);
    e->setUIItemDescription("Gen 'A'");
    // Kept to prove that the mode switch leaves the swatch alone; a colour update there would move
    // the generation on.
    const quint64 swatchGen = e->colorUI()->renderGeneration();
    e->hsvToggle()->setBoolValue(true);   // with output, as a click
    EXPECT_TRUE(e->hsvFlag());
    // Pure red is hue 0 at full saturation and value, so (1, 0, 0) turns into (0, 1, 1).
    expectNear(slidersOf(*e), {0, 1, 1, 1});
    EXPECT_EQ(e->sliderA()->sliderName(), "H Slider");
    EXPECT_EQ(e->sliderC()->sliderName(), "V Slider");
    EXPECT_EQ(e->colorUI()->renderGeneration(), swatchGen);
    EXPECT_EQ(builder->used, 0);
    expectNear(e->rgbaColor(), {1, 0, 0, 1});

    // In HSV mode the sliders are hue, saturation, value.
    e->sliderC()->setDoubleValue(0.5, true);
    // Hue 0 and saturation 1 with value 0.5 give red 0.5 and nothing in green and blue.
    expectNear(e->colorUI()->rawRGBColor(), {0.5, 0, 0, 1});

    // A snapshot without "hsv" returns the element to RGB mode before its values load.
    e->loadSnapshot({{"colorUI", QVariantMap{{"colorData", ColorItemArchive::archiveDeviceRGB({0, 0, 1, 1})}}}});
    EXPECT_FALSE(e->hsvFlag());
    EXPECT_EQ(e->sliderA()->sliderName(), "R Slider");
    // The snapshot has no keys for the sliders, so they can only have taken blue from the swatch's
    // entry.
    expectNear(slidersOf(*e), {0, 0, 1, 1});
    e->prepareToBeDeleted();
}

TEST(ColorElementRGB, SnapshotsRoundTripAndOldOnesConvert)
{
    auto e = ColorElementRGB::create();
    e->setKey("tint");
    e->setRawRGBColor(0.2, 0.4, 0.6, 0.8);
    e->hsvToggle()->setBoolValue(true);
    // Taken in HSV mode, so slider values and swatch describe the same colour in different forms.
    // The copy has to restore the mode as well, or hue would be read as red.
    const QVariantMap s = e->createSnapshot();
    EXPECT_TRUE(s.contains("colorUI"));
    EXPECT_TRUE(s.contains("hsv"));
    EXPECT_FALSE(s.contains("smpl"));

    auto copy = ColorElementRGB::create();
    auto builder = std::make_shared<FakeBuilder>();
    copy->setDelegate(builder);
    copy->loadSnapshot(s);
    EXPECT_TRUE(copy->hsvFlag());
    expectNear(copy->rgbaColor(), {0.2, 0.4, 0.6, 0.8});
    // Pins only that the load is reported; the number of reports during a load is left open.
    EXPECT_GE(builder->used, 1);

    // Without "rSlider" a dictionary does not count as an older snapshot and nothing is converted.
    EXPECT_FALSE(ColorElementRGB::_convertB7SnapDict({{"gSlider", QVariantMap{{"behaviorFlag", 0}}}}));
    const auto converted = ColorElementRGB::_convertB7SnapDict({{"rSlider", QVariantMap{{"behaviorFlag", 0}, {"value", 0.5}}},
                                                                {"swatch", "ignored"}});
    ASSERT_TRUE(converted);
    // "swatch" is dropped and "D" is added, although the input has no alpha. QVariantMap sorts its
    // keys, so comparing with a fixed list is stable.
    EXPECT_EQ(converted->keys(), (QStringList{"A", "D"}));
    EXPECT_EQ(converted->value("A").toMap().value("val"), QVariant(0.5));
    // The converted alpha loads as fully on.
    auto old = ColorElementRGB::create();
    // Moved away from the default first, so that 1.0 after the load must come from the converted
    // "D" and not from a slider nobody touched.
    old->sliderD()->setDoubleValue(0.3, true);
    old->loadSnapshot(*converted);
    EXPECT_DOUBLE_EQ(old->sliderA()->doubleValue(), 0.5);
    EXPECT_DOUBLE_EQ(old->sliderD()->doubleValue(), 1.0);
    for (auto& x : {e, copy, old})
        x->prepareToBeDeleted();
}

TEST(ColorElementRGB, SamplingTakesEveryClickedColourUntilTurnedOff)
{
    auto e = ColorElementRGB::create();
    // Only the pointer is posted, so the colour has to outlive the call; the locals below do.
    auto post = [](const QColor* c) {
        NotificationCenter::defaultCenter().post(ColorElementRGB::kClickColorNotification, c);
    };
    const QColor green(0, 255, 0);
    post(&green);   // not sampling
    expectNear(e->rgbaColor(), {1, 1, 1, 1});
    e->sampleButton()->setBoolValue(true);
    post(&green);
    expectNear(e->rgbaColor(), {0, 1, 0, 1});
    const QColor blue(0, 0, 255);
    post(&blue);
    // The second click is taken too, so sampling does not end after one colour.
    expectNear(e->rgbaColor(), {0, 0, 1, 1});
    post(nullptr);   // logged, nothing taken
    expectNear(e->rgbaColor(), {0, 0, 1, 1});
    e->sampleButton()->setBoolValue(false);
    post(&green);
    expectNear(e->rgbaColor(), {0, 0, 1, 1});
    e->prepareToBeDeleted();
}

TEST(ColorElements, DescriptionsPathSafetyAndTeardown)
{
    auto rgb = ColorElementRGB::create();
    auto hsv = ColorElementHSV::create();
    auto builder = std::make_shared<FakeBuilder>();
    builder->refused << "/OSC/ce/own";
    // Goes through the base class to show that both elements build the same text from the
    // description and the key.
    for (const std::shared_ptr<ElementBox>& e : {std::shared_ptr<ElementBox>(rgb), std::shared_ptr<ElementBox>(hsv)}) {
        e->setKey("col");
        e->setUIItemDescription("Gen 'A'");
        EXPECT_EQ(e->uiItemDescription(), "Gen 'A' -> Color UI 'col'");
    }
    EXPECT_EQ(rgb->colorUI()->uiItemDescription(), "Gen 'A' -> Color UI 'col'");
    EXPECT_EQ(hsv->colorUI()->uiItemDescription(), "Gen 'A' -> Color UI 'col'");
    // Without a delegate no path is safe; with the builder its answer holds.
    EXPECT_FALSE(rgb->isReceiverPathSafeForColorUI(nullptr, "/OSC/ce/x", rgb->colorUI().get()));
    rgb->setDelegate(builder);
    hsv->setDelegate(builder);
    EXPECT_TRUE(rgb->isReceiverPathSafeForColorUI(nullptr, "/OSC/ce/x", rgb->colorUI().get()));
    EXPECT_FALSE(hsv->isReceiverPathSafeForColorWheel(nullptr, "/OSC/ce/own", hsv->colorUI().get()));

    rgb->prepareToBeDeleted();
    hsv->prepareToBeDeleted();
    // Read after the teardown, so that only calls made from here on can change the result.
    const int used = builder->used;
    // The controls are still reachable through their shared handles and can be moved, but nothing
    // may reach the builder any more.
    rgb->sliderA()->setDoubleValue(0.1, true);
    hsv->sliderA()->setDoubleValue(0.1, true);
    rgb->bang();
    hsv->bang();
    EXPECT_EQ(builder->used, used);
    EXPECT_TRUE(rgb->colorUI()->deleted());
    EXPECT_TRUE(hsv->colorUI()->deleted());
    EXPECT_TRUE(rgb->createSnapshot().isEmpty());
}

TEST(ColorElementHSV, SlidersWheelAndXYModeStayInStep)
{
    auto e = ColorElementHSV::create();
    auto builder = std::make_shared<FakeBuilder>();
    e->setDelegate(builder);
    // Created with every slider at 1: hue 1, saturation 1, value 1, alpha 1.
    expectNear(e->colorUI()->rawHSVColor(), {1, 1, 1, 1});
    expectNear(e->rawColor(), {1, 1, 1, 1});

    // The last argument, false, changes the colour without telling the delegate.
    e->setRawRGBColor(0, 0, 1, 1, false);
    EXPECT_EQ(builder->used, 0);
    // Blue lies at 240 of 360 degrees, hence 2/3.
    expectNear(e->rawColor(), {2.0 / 3.0, 1, 1, 1});
    expectNear(slidersOf(*e), {2.0 / 3.0, 1, 1, 1});
    e->setRawRGBColor(0, 1, 0, 0.5);
    EXPECT_EQ(builder->used, 1);

    e->sliderC()->setDoubleValue(0.5, true);
    EXPECT_NEAR(e->colorUI()->rawHSVColor()[2], 0.5, 1e-9);
    EXPECT_EQ(builder->used, 2);

    // XY mode: the first two sliders place the reticle.
    const double quarter[4] = {0.25, 1, 0.5, 0.5};
    e->colorUI()->setRawHSVColors(quarter);
    e->xyButton()->setBoolValue(true);
    EXPECT_TRUE(e->xyMode());
    EXPECT_EQ(e->sliderA()->sliderName(), "X");
    EXPECT_EQ(e->sliderB()->sliderName(), "Y");
    // Hue 0.25 points straight up at 90 degrees and saturation 1 reaches the rim, so the reticle
    // is at x = 0.5 and y = 1 in the unit square.
    EXPECT_NEAR(e->sliderA()->doubleValue(), 0.5, 1e-6);
    EXPECT_NEAR(e->sliderB()->doubleValue(), 1.0, 1e-6);
    e->sliderA()->setDoubleValue(0.0, true);   // (0, 1) in the unit square: up and to the left
    e->colorWheelUpdated(e->colorUI().get());
    // From the centre (0.5, 0.5) the corner (0, 1) lies at 135 degrees, and 135 / 360 = 0.375.
    EXPECT_NEAR(e->colorUI()->rawHSVColor()[0], 0.375, 1e-6);
    EXPECT_NEAR(e->colorUI()->rawHSVColor()[3], 0.5, 1e-9);   // alpha kept
    e->xyButton()->setBoolValue(false);
    EXPECT_EQ(e->sliderA()->sliderName(), "Hue");

    // Only RGB colours are taken.
    const auto before = e->rawColor();
    // This colour is valid but its spec is HSV, so it is turned away for its form; the next one is
    // turned away as invalid.
    e->setNSColor(QColor::fromHsvF(0.5f, 1.0f, 1.0f));
    e->setNSColor(QColor());
    expectNear(e->rawColor(), before);

    const QVariantMap s = e->createSnapshot();
    // "xy" is there although the mode was switched off above, unlike "hsv" of the RGB element,
    // which is left out in its default state.
    EXPECT_TRUE(s.contains("xy") && s.contains("colorWheel"));
    auto copy = ColorElementHSV::create();
    copy->loadSnapshot(s);
    expectNear(copy->rawColor(), e->rawColor());
    e->prepareToBeDeleted();
    copy->prepareToBeDeleted();
}
