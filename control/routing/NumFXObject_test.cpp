/*
 * Passes values through real modifiers and checks the results, the guard, the names, and snapshots
 * and copies. Most tests make an object with makeFX, move its sliders by name and read back what
 * carrier.through returns after one evaluation. Some kinds remember earlier values, so the order
 * of evaluations on one object is part of the expectation. One test replaces the slider maker in
 * RoutingSeams, which is shared state, and has to put it back.
 */
#include "control/routing/NumFXObject.h"

#include "control/routing/LookupCurve.h"
#include "control/routing/NumFXChainManager.h"
#include "control/routing/NumFXClasses.h"
#include "control/routing/RoutingSeams.h"
#include "control/routing/Threshold.h"
#include "platform/testing/PLLogCapture.h"
#include "tests/NumFXTestSupport.h"

#include <QDateTime>
#include <QSet>

#include <functional>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// One row of the arithmetic table. A single object and a single carrier serve all inputs of a row,
// so memory built up by one input affects the next.
struct ArithmeticCase {
    const char* name;
    const char* className;
    // May be empty, which leaves every parameter at its default; the loop tests it before the
    // call.
    std::function<void(NumFXObject&)> setUp;   // its parameters
    // In the table {} means no owner here, not an owner with an empty list of marks.
    std::optional<QList<double>> ownerMarks;    // the carrier's owner: a slider item with these marks
    QList<double> inputs;                       // one evaluation each, in order
    QList<double> outputs;
};

// For values on a slider's 0..1 scale; ranged takes the slider's own units, such as an offset of
// -0.3 or a factor of 2. Both keep the name as a bare pointer, so it must outlive the returned
// function, as a literal does.
auto normalized(const char* slider, double v)
{
    return [slider, v](NumFXObject& o) { setNormalized(o, slider, v); };
}

auto ranged(const char* slider, double v)
{
    return [slider, v](NumFXObject& o) { setRanged(o, slider, v); };
}

// Joins two setters for rows that move two sliders. They are captured by copy, because the
// arguments are gone by the time the result is called.
auto both(std::function<void(NumFXObject&)> a, std::function<void(NumFXObject&)> b)
{
    return [a, b](NumFXObject& o) {
        a(o);
        b(o);
    };
}

} // namespace

TEST(NumFXObjectTest, ModifiersComputeTheirValues)
{
    // Some rows in numbers. Offset+wrap: 0.9 + 0.3 = 1.2 wraps to 0.2, but 1.7 + 0.3 = 2.0 gives
    // 1.0, since a whole number lands on the upper end. Modulus 0.5 matches adding 0.5 and keeping
    // the remainder by 1: 0.7 gives 1.2, then 0.2; 2.25 gives 2.75, then 0.75. Average: 0.2 * 0.75
    // + 1.0 * 0.25 = 0.4. Smooth+wrap from 0.1 to 0.9 goes down by 0.2 rather than up by 0.8, and
    // half of that reaches 0.0; the next step crosses the end to 0.95.
    const QList<ArithmeticCase> cases = {
        {"threshold: equal gives 0", "Threshold", {}, {}, {0.5, 0.5000001, 0.2, 1.0}, {0, 1, 0, 1}},
        {"threshold: NaN and infinities give 0 or 1", "Threshold", {}, {}, {kNaN, kInf, -kInf}, {0, 1, 0}},
        {"threshold moved", "Threshold", normalized("threshSlider", 0.8), {}, {0.7, 0.81}, {0, 1}},
        {"offset+wrap +0.3", "OffsetWrap", ranged("offsetSlider", 0.3), {}, {0.9, 0.5, 1.7}, {0.2, 0.8, 1.0}},
        {"offset+wrap -0.3", "OffsetWrap", ranged("offsetSlider", -0.3), {}, {0.1, 0.35, -2.4}, {0.8, 0.05, 0.3}},
        {"offset+wrap 0 keeps the ends", "OffsetWrap", {}, {}, {1.0, 0.0, 2.0, -1.0}, {1.0, 0.0, 1.0, 0.0}},
        {"offset+wrap ends on huge values and infinities", "OffsetWrap", {}, {},
         {1e300, -1e300, kInf, -kInf, kNaN}, {1.0, 0.0, kInf, -kInf, kNaN}},
        {"modulus 0.5", "Modulus", normalized("modSlider", 0.5), {}, {0.7, 0.5, -0.7, 2.25}, {0.2, 1.0, -0.2, 0.75}},
        {"modulus ends on huge values and infinities", "Modulus", {}, {}, {1e300, kInf, -kInf}, {1.0, kInf, -kInf}},
        {"min/max 0.2..0.6", "MinMax", both(normalized("minSlider", 0.2), normalized("maxSlider", 0.6)), {},
         {0.1, 0.7, 0.4, kNaN, kInf, -kInf}, {0.2, 0.6, 0.4, 0.2, 0.6, 0.2}},
        {"min above max gives max", "MinMax", both(normalized("minSlider", 0.7), normalized("maxSlider", 0.3)), {},
         {0.1, 0.5, 0.9}, {0.3, 0.3, 0.3}},
        {"average with 1 weighted 0.25", "AverageWith", both(normalized("valSlider", 1.0), normalized("weightSlider", 0.25)),
         {}, {0.2, 1.0}, {0.4, 1.0}},
        {"multiply by its default 1", "Multiply", {}, {}, {0.3}, {0.3}},
        {"multiply by 2", "Multiply", ranged("multiplySlider", 2.0), {}, {0.3, -0.5}, {0.6, -1.0}},
        {"multiply leaves infinities as they are", "Multiply", ranged("multiplySlider", 0.0), {}, {kInf}, {kInf}},
        {"offset, not clamped", "Offset", ranged("offsetSlider", -0.5), {}, {0.2, 0.9}, {-0.3, 0.4}},
        {"lookup curve: identity, flat outside its nodes", "LookupCurve", {}, {}, {0.3, 1.5, -1.0, kNaN}, {0.3, 1.0, 0.0, kNaN}},
        {"smooth 0.5 from 0 toward 1", "Smooth", {}, {}, {0.0, 1.0, 1.0, 1.0}, {0.0, 0.5, 0.75, 0.875}},
        {"smooth ignores what is not a number", "Smooth", {}, {}, {kNaN, 0.4, kInf, 0.8}, {kNaN, 0.4, kInf, 0.6}},
        {"smooth+wrap takes the shorter way across the ends", "SmoothWrap", {}, {}, {0.1, 0.9, 0.9, 0.9},
         {0.1, 0.0, 0.95, 0.925}},
        {"smooth+wrap the direct way", "SmoothWrap", {}, {}, {0.2, 0.6}, {0.2, 0.4}},
        {"fall 0.9 with a held 1.0, then 0.5 and 0.8", "Fall", ranged("speedSlider", 0.9), {},
         {1.0, 1.0, 1.0, 1.0, 0.5, 0.8}, {1.0, 0.9, 0.81, 0.729, 0.6561, 0.8}},
        {"crop between marks 0.2 and 0.8", "Crop", {}, QList<double>{0.2, 0.8}, {0.5, 0.2, 0.9, 0.0},
         {0.5, 0.0, 0.7 / 0.6, -1.0 / 3.0}},
        {"crop with one mark", "Crop", {}, QList<double>{0.4}, {0.5}, {0.5}},
        {"crop with marks at one place", "Crop", {}, QList<double>{0.4, 0.4}, {0.5}, {0.5}},
        {"crop without a slider owner", "Crop", {}, std::nullopt, {0.5}, {0.5}},
        {"snap 0.03 to marks 0.25 and 0.5", "Snap", {}, QList<double>{0.25, 0.5}, {0.26, 0.3, 0.48, 0.5}, {0.25, 0.3, 0.5, 0.5}},
        {"snap without a slider owner", "Snap", {}, std::nullopt, {0.26}, {0.26}},
        {"snap with a wider proximity", "Snap", normalized("proximitySlider", 0.1), QList<double>{0.25, 0.5}, {0.33, 0.4},
         {0.25, 0.5}},
        {"randomize with no randomness passes the value", "Randomize", normalized("randomSlider", 0.0), {}, {0.3, 0.7},
         {0.3, 0.7}},
    };
    for (const ArithmeticCase& t : cases) {
        SCOPED_TRACE(t.name);
        const auto o = makeFX(t.className);
        ASSERT_TRUE(o);
        if (t.setUp)
            t.setUp(*o);
        TestCarrier carrier;
        // Crop and Snap take their marks from this owner. With marks 0.2 and 0.8, Crop turns 0.9
        // into (0.9 - 0.2) / 0.6, above 1, and 0.0 into -0.2 / 0.6, below 0: the result is not
        // clamped.
        if (t.ownerMarks)
            carrier.owner = std::make_shared<MarkedSliderOwner>(*t.ownerMarks);
        // The loop indexes outputs by the position in inputs, so a shorter list would be read past
        // its end. A failure here ends the whole test, not just the row.
        ASSERT_EQ(t.inputs.size(), t.outputs.size());
        // Order matters for kinds with memory. Fall at 0.9 goes 1.0, 0.9, 0.81, 0.729, then 0.6561
        // because that is still above the incoming 0.5; the incoming 0.8 is higher than the next
        // fall and takes over.
        for (qsizetype i = 0; i < t.inputs.size(); ++i)
            expectSameValue(carrier.through(*o, t.inputs[i]), t.outputs[i], qPrintable(QString("input %1").arg(i)));
    }
}

// At the default smoothing of 0.5 each evaluation halves the gap to the target. After 16 steps it
// is about 0.000015 and after 17 about 0.0000076, under the 0.00001 where the value must become
// exactly 1.0. Halving alone would need more than fifty steps for a double to round to 1.
TEST(NumFXObjectTest, SmoothClosesTheLastGapExactly)
{
    const auto o = makeFX("Smooth");
    TestCarrier carrier;
    // A fresh Smooth passes its first value through, so this one sets the starting point to 0.
    carrier.through(*o, 0.0);
    double v = 0.0;
    int steps = 0;
    // The limit of 100 ends the loop if the value stalls short of 1.0; the checks after it then
    // fail instead of the test hanging.
    while (v != 1.0 && steps < 100) {
        const double before = v;
        v = carrier.through(*o, 1.0);
        // Strict, so that a step which leaves the value where it was fails too.
        EXPECT_GT(v, before);
        ++steps;
    }
    EXPECT_EQ(v, 1.0);
    EXPECT_LT(steps, 20) << "halving the gap falls below 0.00001 after 17 steps";
}

TEST(NumFXObjectTest, RandomizeMixesFreshDrawsInItsShare)
{
    const auto o = makeFX("Randomize");
    setNormalized(*o, "randomSlider", 0.5);
    TestCarrier carrier;
    QSet<double> seen;
    for (int i = 0; i < 50; ++i) {
        const double v = carrier.through(*o, 0.4);
        EXPECT_GE(v, 0.2);
        EXPECT_LE(v, 0.7);
        seen.insert(v);
    }
    // Leaves room for a few equal draws among the 50, while a draw that is made once and reused
    // would give a single value.
    EXPECT_GT(seen.size(), 40) << "each evaluation draws anew";
}

// Covers the first branch of _markSlider, where the carrier itself is the slider and no owner is
// needed.
TEST(NumFXObjectTest, MarkModifiersUseACarrierThatIsItselfASlider)
{
    const auto crop = makeFX("Crop"), snap = makeFX("Snap");
    SliderCarrier carrier;
    carrier.createMarkWithRangedValue(0.25);
    carrier.createMarkWithRangedValue(0.75);
    // Between marks 0.25 and 0.75 the middle maps to itself, (0.5 - 0.25) / 0.5 = 0.5, so this
    // value would also come out of a Crop that did nothing. The next input, 0.75 giving 1.0, shows
    // that the marks were used.
    expectSameValue(carrier.through(*crop, 0.5), 0.5, "crop");
    expectSameValue(carrier.through(*crop, 0.75), 1.0, "crop");
    // 0.74 is 0.01 from the upper mark, within Snap's default proximity of 0.03.
    expectSameValue(carrier.through(*snap, 0.74), 0.75, "snap");
}

TEST(NumFXObjectTest, GuardLeavesTheValueAlone)
{
    struct Case {
        const char* name;
        std::function<void(NumFXObject&)> make;
    };
    // The first two rows reach bypass() by different ways, with and without the button; the third
    // reaches deleted().
    const QList<Case> cases = {
        {"bypassed by its enable button", [](NumFXObject& o) { o.enableButtonUsed(false); }},
        {"bypass set directly", [](NumFXObject& o) { o.setBypass(true); }},
        {"torn down", [](NumFXObject& o) { o.prepareToBeDeleted(); }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const auto o = makeFX("Multiply");
        // A factor of 2 makes a leak visible: a value that got past the guard would come out as
        // 0.6.
        setRanged(*o, "multiplySlider", 2.0);
        t.make(*o);
        TestCarrier carrier;
        EXPECT_EQ(carrier.through(*o, 0.3), 0.3);
    }
    // No carrier: nothing to do, nothing breaks.
    makeFX("Multiply")->processPassedPtr(nullptr);
    // A parameter slider that could not be made: the modifier does nothing.
    RoutingSeams::createNumFXSlider.set([](const NumFXSliderSettings&) { return std::shared_ptr<NumFXSlider>(); });
    // Sliders are made while the object is being created, so the maker has to be replaced before
    // makeFX and can be reset right after. Left in place, it would also deny sliders to objects
    // made by later tests.
    const auto lacking = makeFX("Offset");
    RoutingSeams::createNumFXSlider.reset();
    TestCarrier carrier;
    EXPECT_EQ(carrier.through(*lacking, 0.3), 0.3);
    // _addSlider flags a null slider but does not store it, so the loops over sliders_ never meet
    // one.
    EXPECT_TRUE(lacking->sliders().isEmpty());
}

TEST(NumFXObjectTest, NamesDescriptionsAndTheAllowList)
{
    struct Names {
        const char* className;
        const char* objectName;
        const char* fxName;
        const char* description;
        // Expected evalConsistently(): true for the four kinds that go on changing while their
        // input stands still.
        bool everyTick;
    };
    const QList<Names> table = {
        {"AverageWith", "Average With", "Average With", "Average the passed value with another weighted value", false},
        {"Crop", "Crop", "Crop", "Values between the slider's first and last marks are scaled up to use the slider's full range", false},
        {"DelayNumFX", "Delay", "Delay", "Delay incoming values for a period of time", true},
        {"Fall", "Fall", "Fall", "Incoming values \"fall\"", true},
        {"LookupCurve", "Lookup Curve", "Lookup Curve", "Use a lookup curve to modify the passed value", false},
        {"MinMax", "Min/Max", "Min/Max", "Limit the passed value to a min/max range", false},
        {"Modulus", "Modulus", "Modulus", "Apply a modulus operation to the incoming value", false},
        {"Multiply", "Multiply", "Multiply", "Multiply the incoming value by another value", false},
        {"Offset", "Offset", "Offset", "Add (or subtract) from the incoming value", false},
        {"OffsetWrap", "Offset & Wrap", "Offset + Wrap",
         "Add (or subtract) from the incoming value, wrapping the value if it's outside the range of the slider", false},
        {"Randomize", "Randomize", "Randomize", "Generates random numbers", false},
        {"Smooth", "Smooth", "Smooth", "Smooths the stream of passed values", true},
        {"SmoothWrap", "Smooth & Wrap", "Smooth + Wrap",
         "Smooths the stream of passed values, wrapping from one end of a slider to another.  Useful for radial controls.", true},
        {"Snap", "Snap", "Snap", "Snaps the passed value to the nearest mark on the slider", false},
        {"Threshold", "Threshold", "Threshold",
         "Value will be 1 or 0 depending on whether the passed value is above or below this threshold", false},
    };
    // Stops here on a different size, because the loop below indexes the class table by this
    // table's positions.
    ASSERT_EQ(NumFXClassTable().size(), size_t(table.size()));
    for (qsizetype i = 0; i < table.size(); ++i) {
        const Names& n = table[i];
        SCOPED_TRACE(n.className);
        // Rows are compared by position, so the order of the class table is checked along with its
        // contents.
        const NumFXClassInfo& info = NumFXClassTable()[size_t(i)];
        EXPECT_STREQ(info.className, n.className);
        EXPECT_STREQ(info.fxName, n.fxName);
        EXPECT_STREQ(info.objectDescription, n.description);
        const auto o = makeFX(n.className);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->className(), n.className);
        // The object name is read from the made object, which shows that the constructor received
        // it; the other strings are read from the table row.
        EXPECT_EQ(o->name(), n.objectName);
        EXPECT_EQ(o->evalConsistently(), n.everyTick);
        EXPECT_TRUE(o->enabled());
        EXPECT_FALSE(o->bypass());
    }
    // Capturing starts after the objects are made, so the total of 0 for the null name concerns
    // that call alone.
    PLLogCapture log;
    EXPECT_FALSE(SafeNumFXClassFromString(QString()));
    EXPECT_EQ(log.total(), 0);
    // Wrong letter case, a trailing space, two base classes that have no row, and an empty string
    // that is not null. Each one is logged, hence the count of 5 below.
    for (const char* refused : {"smooth", "Smooth ", "NumFXObject", "ObjectChainObject", ""}) {
        EXPECT_FALSE(SafeNumFXClassFromString(QString::fromLatin1(refused))) << refused;
    }
    EXPECT_EQ(log.count("*****************ERR: SafeNumFXClassFromString UNRECOGNZED"), 5);
}

// Untouched sliders must leave a value as it is: a factor of 1, an offset of 0. The single mark on
// each shows that neutral place.
TEST(NumFXObjectTest, FreshSlidersShowTheirMarksAndFill)
{
    const auto multiply = makeFX("Multiply");
    const auto m = multiply->sliderNamed("multiplySlider");
    ASSERT_EQ(m->markCount(), 1);
    EXPECT_EQ(m->markValueAtIndex(0), 1.0);
    EXPECT_EQ(m->rangedValue(), 1.0);
    for (const char* kind : {"Offset", "OffsetWrap"}) {
        const auto s = makeFX(kind)->sliderNamed("offsetSlider");
        ASSERT_EQ(s->markCount(), 1) << kind;
        EXPECT_EQ(s->markValueAtIndex(0), 0.0) << kind;
        EXPECT_EQ(s->fillValue(), 0.5) << kind;
        EXPECT_EQ(s->rangedValue(), 0.0) << kind;
    }
    const auto lookup = std::dynamic_pointer_cast<LookupCurve>(makeFX("LookupCurve"));
    ASSERT_TRUE(lookup && lookup->waveform());
    // The default curve returns its input. A NumFXLinearCurve without nodes would answer 0 here.
    EXPECT_EQ(lookup->waveform()->evaluateAtTime(0.25), 0.25);
}

TEST(NumFXObjectTest, SnapshotRoundTripsAndKeepsDefaultsForBadValues)
{
    // Every kind, with its parameters moved: saved, made again from the snapshot, saved again.
    const auto manager = NumFXChainManager::mainManager();
    for (const NumFXClassInfo& info : NumFXClassTable()) {
        SCOPED_TRACE(info.className);
        const auto o = info.create();
        // 0.375 is 3/8, exact in binary, so rounding of the slider value itself does not disturb
        // the comparison of whole snapshots.
        for (const auto& s : o->sliders())
            s->setDoubleValue(0.375, true);
        // The button starts out on, so only the off state can show that its saved value is really
        // read back.
        o->enableButtonUsed(false);
        o->setCollapsed(true);
        const QVariantMap snap = o->createSnapshot();
        EXPECT_EQ(snap.value("className"), info.className);
        EXPECT_EQ(snap.value("enableButton"), QVariantMap({{"val", false}}));
        EXPECT_EQ(snap.value("colps"), true);
        // Only the snapshot goes in, so the kind has to be found from the stored class name.
        const auto again = std::dynamic_pointer_cast<NumFXObject>(manager->allocObjectFromSnap(snap));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->createSnapshot(), snap);
        // Loading the button has to run its action as well; setting the flag alone would satisfy
        // the snapshot comparison but leave the object running.
        EXPECT_TRUE(again->bypass());
    }

    struct Bad {
        const char* name;
        QVariant value;
    };
    // The string holds a readable number on purpose: values of the wrong type are refused, not
    // converted.
    const QList<Bad> bad = {
        {"a string", "0.9"}, {"NaN", kNaN}, {"infinity", kInf}, {"a list", QVariantList{0.9}}, {"a date", QDateTime()},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        const auto o = makeFX("Threshold");
        // Here the bad value sits under "val" inside a proper dictionary, so it is the slider's
        // and the button's own value checks that must refuse it.
        o->loadSnapshot({{"className", "Threshold"}, {"threshSlider", QVariantMap{{"val", b.value}}},
                         {"enableButton", QVariantMap{{"val", QVariantList{}}}}});
        EXPECT_EQ(o->sliderNamed("threshSlider")->doubleValue(), 0.5);
        // Threshold keeps its own copy of the parameter for evaluation, so the slider and that
        // copy are checked separately.
        EXPECT_EQ(std::static_pointer_cast<Threshold>(o)->threshVal(), 0.5);
        EXPECT_TRUE(o->enabled());
        // Now the bad value stands where the dictionary belongs, and the type check in
        // NumFXObject::loadSnapshot skips it before the slider or button sees it.
        o->loadSnapshot({{"threshSlider", b.value}, {"enableButton", b.value}});
        EXPECT_EQ(o->sliderNamed("threshSlider")->doubleValue(), 0.5);
        EXPECT_TRUE(o->enabled());
    }
    // Out of range: kept in 0..1.
    const auto o = makeFX("Threshold");
    o->loadSnapshot({{"threshSlider", QVariantMap{{"val", 7.0}}}});
    // 7.0 is limited to 1.0 rather than refused. Reading it through threshVal() also shows that
    // loading ran the slider's action, which updates the copy.
    EXPECT_EQ(std::static_pointer_cast<Threshold>(o)->threshVal(), 1.0);

    // A curve with bad nodes keeps the good ones; one with none keeps what it had.
    const auto lookup = makeFX("LookupCurve");
    // Two usable nodes, given with the later time first, plus one with a NaN time and one that is
    // no dictionary. What remains after sorting is (0, 1) and (1, 0), a line that falls from 1 to
    // 0, so 0.25 gives 0.75.
    const QVariantMap curve{{"pointsArray", QVariantList{QVariantMap{{"point.x", 1.0}, {"point.y", 0.0}},
                                                         QVariantMap{{"point.x", kNaN}, {"point.y", 0.5}},
                                                         QVariantMap{{"point.x", 0.0}, {"point.y", 1.0}}, "node"}}};
    lookup->loadSnapshot({{"waveform", curve}});
    TestCarrier carrier;
    expectSameValue(carrier.through(*lookup, 0.25), 0.75, "falling curve");
    // A string in place of the list yields no nodes, and an empty result does not replace the
    // falling curve.
    lookup->loadSnapshot({{"waveform", QVariantMap{{"pointsArray", "none"}}}});
    expectSameValue(carrier.through(*lookup, 0.25), 0.75, "curve kept");
}

TEST(NumFXObjectTest, CopyTakesParametersAndNameButStartsWithFreshMemory)
{
    const auto o = makeFX("Smooth");
    // At 0.9 a step covers just a tenth of the gap, which sets the remembering original clearly
    // apart from a fresh copy.
    setNormalized(*o, "smoothSlider", 0.9);
    o->setName(QStringLiteral("Mine"));
    TestCarrier carrier;
    carrier.through(*o, 0.0);   // memory: last value 0
    const auto c = o->copy();
    ASSERT_TRUE(c);
    EXPECT_NE(c, o);
    EXPECT_EQ(c->className(), "Smooth");
    EXPECT_EQ(c->name(), "Mine");
    EXPECT_EQ(c->createSnapshot(), o->createSnapshot());
    // One carrier can serve both objects because the memory sits in the modifier: the original
    // still remembers 0 after this call.
    EXPECT_EQ(carrier.through(*c, 1.0), 1.0) << "a copy's first evaluation passes the value through";
    // From the remembered 0 toward 1: 0.9 * 0 + 0.1 * 1 = 0.1.
    EXPECT_NEAR(carrier.through(*o, 1.0), 0.1, 1e-12);
    o->prepareToBeDeleted();
    EXPECT_FALSE(o->copy());
}

TEST(NumFXObjectTest, DescriptionsNameTheOwnerAndTheModifier)
{
    const auto o = makeFX("SmoothWrap");
    // The composed text uses the object name "Smooth & Wrap", not the display name "Smooth + Wrap"
    // or the class name.
    o->setUIItemDescription(QStringLiteral("Slider 'Hue'"));
    EXPECT_EQ(o->uiItemDescription(), "Slider 'Hue' -> Num. FX 'Smooth & Wrap'");
    EXPECT_EQ(o->sliderNamed("smoothSlider")->uiItemDescription(), "Slider 'Hue' -> Num. FX 'Smooth & Wrap'");
    // A null description drops the owner and the arrow; the previous owner's text must not linger.
    o->setUIItemDescription(QString());
    EXPECT_EQ(o->uiItemDescription(), "Num. FX 'Smooth & Wrap'");
}
