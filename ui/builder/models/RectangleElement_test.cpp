/*
 * Drives a rectangle element through its public calls and checks the rectangle, the four sliders'
 * values and limits, pixels, snapshots, layout and teardown against each other. The fixture's
 * tests share a delegate that counts its calls, which is how a quiet change is told from a
 * published one. Most tables run their rows in order on one element, so a row can start from what
 * the row before left. The plain tests at the end build their own elements and must tear them down
 * themselves.
 */
#include "ui/builder/models/RectangleElement.h"

#include "ui/builder/models/tests/ElementTestSupport.h"
#include "control/routing/PLNodeReceiver.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// Keeps a count rather than a flag, so that a change published twice fails a test just as one not
// published does.
struct Listener : RectangleElementDelegate {
    int used = 0;
    void rectangleElementUsed(RectangleElement*) override { ++used; }
};
// A valid box delegate without rectangleElementUsed, for the check that setDelegate refuses it.
struct OtherDelegate : ElementBoxDelegate {};

// GoogleTest builds a new fixture for each test, so each one starts with a default element and a
// count of zero.
class RectangleElementTest : public ::testing::Test {
protected:
    void SetUp() override { element->setDelegate(listener); }
    // Runs after failed expectations too, so the sliders are torn down before the last pointer to
    // the element goes.
    void TearDown() override { element->prepareToBeDeleted(); }
    std::shared_ptr<RectangleElement> element = RectangleElement::create();
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};
} // namespace

TEST_F(RectangleElementTest, NewElementsCoverTheWholeDefaultFrame)
{
    EXPECT_EQ(element->rect(), QRectF(0, 0, 1, 1));
    EXPECT_EQ(element->size(), QSizeF(320, 240));
    EXPECT_EQ(element->rectInPixels(), QRectF(0, 0, 320, 240));
    EXPECT_TRUE(element->skipBoundsRotation());
    EXPECT_EQ(element->minGridSize(), QSizeF(8, 4));
    EXPECT_EQ(element->initialGridSize(), QSizeF(8, 4));
    EXPECT_TRUE(element->defaultState());
    // The default rectangle has its right and top edges at 1, which the sliders show as 1 x 320
    // and 1 x 240 pixels.
    const struct {
        RectangleElement::Edge edge;
        const char* name;
        double ranged;
    } cases[] = {
        {RectangleElement::Left, "left", 0},
        {RectangleElement::Bottom, "bottom", 0},
        {RectangleElement::Right, "right", 320},
        {RectangleElement::Top, "top", 240},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(element->slider(c.edge)->sliderName(), c.name);
        EXPECT_DOUBLE_EQ(element->slider(c.edge)->rangedValue(), c.ranged) << c.name;
    }
}

TEST_F(RectangleElementTest, RectanglesAreKeptInsideTheUnitSquare)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The order of the rows matters: the two non-finite rows expect the (0.5, 0.5, 0, 0) left by
    // the row before them, which is how a dropped rectangle shows. When a rectangle reaches too
    // far, the origin stays and the size gives way: 0.8 + 0.5 passes 1, so the width becomes 0.2.
    // QRectF compares approximately, so the rounding in 1 - 0.8 does no harm.
    const struct {
        QRectF in;
        QRectF out;
    } cases[] = {
        {QRectF(0.25, 0, 0.5, 1), QRectF(0.25, 0, 0.5, 1)},
        {QRectF(-1, -1, 3, 3), QRectF(0, 0, 1, 1)},
        {QRectF(0.8, 0.9, 0.5, 0.5), QRectF(0.8, 0.9, 0.2, 0.1)},
        {QRectF(0.5, 0.5, -0.2, 0), QRectF(0.5, 0.5, 0, 0)},   // zero size is kept: the compositor skips it
        {QRectF(std::nan(""), 0, 1, 1), QRectF(0.5, 0.5, 0, 0)},   // non-finite: dropped
        {QRectF(0, 0, inf, 1), QRectF(0.5, 0.5, 0, 0)},
    };
    for (const auto& c : cases) {
        element->setRect(c.in);
        EXPECT_EQ(element->rect(), c.out) << c.in.x() << "," << c.in.y() << "," << c.in.width() << "," << c.in.height();
    }
    EXPECT_EQ(listener->used, 0);   // setRect does not tell the delegate
}

TEST_F(RectangleElementTest, TheStringFormRoundTripsAndBadStringsAreDropped)
{
    element->setRectAsString("{{0.1, 0.2}, {0.3, 0.4}}");
    EXPECT_EQ(element->rectAsString(), "{{0.1, 0.2}, {0.3, 0.4}}");
    EXPECT_EQ(listener->used, 1);   // a string set is a change to publish
    // Three ways to be unreadable: the right form with a value that is not finite, text of another
    // form, and a null string. None may reach the bang, so the count stays at 1.
    element->setRectAsString("{{nan, 0}, {1, 1}}");
    element->setRectAsString("crop");
    element->setRectAsString(QString());
    EXPECT_EQ(element->rect(), QRectF(0.1, 0.2, 0.3, 0.4));
    EXPECT_EQ(listener->used, 1);
}

TEST_F(RectangleElementTest, SettingARectangleMovesTheEdgesAndTheirTravelLimits)
{
    element->setRect(QRectF(0.1, 0.2, 0.5, 0.6));
    // Each limit is the opposite edge's value: left sits at 0.1 and may travel up to 0.1 + 0.5 =
    // 0.6, while right sits at 0.6 and may go down to 0.1. The edges are sums of doubles, hence
    // the small tolerance.
    const struct {
        RectangleElement::Edge edge;
        double value, minEnv, maxEnv;
    } cases[] = {
        {RectangleElement::Left, 0.1, 0, 0.6},
        {RectangleElement::Bottom, 0.2, 0, 0.8},
        {RectangleElement::Right, 0.6, 0.1, 1},
        {RectangleElement::Top, 0.8, 0.2, 1},
    };
    for (const auto& c : cases) {
        const auto s = element->slider(c.edge);
        EXPECT_NEAR(s->doubleValue(), c.value, 1e-12) << s->sliderName().toStdString();
        EXPECT_NEAR(s->minEnv(), c.minEnv, 1e-12) << s->sliderName().toStdString();
        EXPECT_NEAR(s->maxEnv(), c.maxEnv, 1e-12) << s->sliderName().toStdString();
    }
    // A narrower rectangle after a wider one: no old limit holds an edge back.
    element->setRect(QRectF(0.7, 0.9, 0.2, 0.1));
    expectRectNear(element->rect(), QRectF(0.7, 0.9, 0.2, 0.1));
    // The left edge goes from 0.1 to 0.7, past its old upper limit of 0.6, and the bottom edge
    // from 0.2 to 0.9, past 0.8. If the limits were not opened before the move, the edges would
    // stop at 0.6 and 0.8.
    EXPECT_NEAR(element->leftSlider()->doubleValue(), 0.7, 1e-12);
    EXPECT_NEAR(element->bottomSlider()->doubleValue(), 0.9, 1e-12);
    EXPECT_EQ(listener->used, 0);
}

TEST_F(RectangleElementTest, TheEdgeSlidersCarryTheEdgesInPixels)
{
    element->setSize(QSizeF(1920, 1080));
    element->setRect(QRectF(0, 0, 0.5, 1));
    EXPECT_DOUBLE_EQ(element->rightSlider()->rangedValue(), 960);
    EXPECT_DOUBLE_EQ(element->topSlider()->rangedValue(), 1080);

    // 480 of 1920 pixels is 0.25. With the right edge at 0.5, the width shrinks to 0.25 instead of
    // the rectangle moving.
    element->leftSlider()->setValueWithRangedValue(480);   // as from the user or OSC
    EXPECT_EQ(element->rect(), QRectF(0.25, 0, 0.25, 1));   // the right edge stays
    EXPECT_EQ(listener->used, 1);                           // the right slider's limit moved quietly
    EXPECT_DOUBLE_EQ(element->rightSlider()->minEnv(), 0.25);
    // The left slider's envelope ends at 0.5, so the width can reach zero but never turn negative.
    element->leftSlider()->setDoubleValue(0.9);   // past the right edge: held at it
    expectRectNear(element->rect(), QRectF(0.5, 0, 0, 1));
    EXPECT_NEAR(element->leftSlider()->doubleValue(), 0.5, 1e-12);

    // One bad side drops the whole size: the valid height of 10 is not taken on its own.
    element->setSize(QSizeF(std::nan(""), 10));
    element->setSize(QSizeF(-1, 10));
    EXPECT_EQ(element->size(), QSizeF(1920, 1080));
}

TEST_F(RectangleElementTest, EachEdgeMovesItsSideAndStopsTheOpposite)
{
    // Every row starts from edges at 0.1, 0.2, 0.8 and 0.8 (left, bottom, right, top). Moving left
    // to 0.3 leaves a width of 0.8 - 0.3 = 0.5; moving top to 0.6 leaves a height of 0.6 - 0.2 =
    // 0.4.
    const struct {
        RectangleElement::Edge edge;
        double value;
        QRectF rect;
        RectangleElement::Edge opposite;
        double minEnv, maxEnv;   // of the opposite slider
    } cases[] = {
        {RectangleElement::Left, 0.3, QRectF(0.3, 0.2, 0.5, 0.6), RectangleElement::Right, 0.3, 1},
        {RectangleElement::Bottom, 0.4, QRectF(0.1, 0.4, 0.7, 0.4), RectangleElement::Top, 0.4, 1},
        {RectangleElement::Right, 0.5, QRectF(0.1, 0.2, 0.4, 0.6), RectangleElement::Left, 0, 0.5},
        {RectangleElement::Top, 0.6, QRectF(0.1, 0.2, 0.7, 0.4), RectangleElement::Bottom, 0, 0.6},
    };
    for (const auto& c : cases) {
        element->setRect(QRectF(0.1, 0.2, 0.7, 0.6));
        const int before = listener->used;
        element->slider(c.edge)->setDoubleValue(c.value);
        expectRectNear(element->rect(), c.rect);
        const auto o = element->slider(c.opposite);
        EXPECT_NEAR(o->minEnv(), c.minEnv, 1e-12) << o->sliderName().toStdString();
        EXPECT_NEAR(o->maxEnv(), c.maxEnv, 1e-12) << o->sliderName().toStdString();
        // Exactly one call: moving the opposite slider's limit must not publish a second time.
        EXPECT_EQ(listener->used, before + 1);
    }
}

TEST_F(RectangleElementTest, PixelRectanglesClampEachValueAndNeedAFrameWithArea)
{
    // With the default 320 x 240 frame, 32 / 320 and 24 / 240 both give 0.1. In the last row 640 /
    // 320 = 2 is first clamped to 1, then cut to 0.5 because x already stands at 0.5.
    const struct {
        QRectF pixels;
        QRectF rect;
    } cases[] = {
        {QRectF(32, 24, 160, 120), QRectF(0.1, 0.1, 0.5, 0.5)},
        {QRectF(-64, -48, 640, 480), QRectF(0, 0, 1, 1)},
        {QRectF(160, 0, 640, 120), QRectF(0.5, 0, 0.5, 0.5)},   // held inside the frame
    };
    for (const auto& c : cases) {
        element->setRectInPixels(c.pixels);
        expectRectNear(element->rect(), c.rect);
    }
    // A new size scales the pixels and keeps the fractions.
    element->setSize(QSizeF(640, 480));
    expectRectNear(element->rect(), QRectF(0.5, 0, 0.5, 0.5));
    expectRectNear(element->rectInPixels(), QRectF(320, 0, 320, 240));
    // A frame without area cannot turn pixels into fractions: the rectangle stays.
    for (const QSizeF empty : {QSizeF(0, 480), QSizeF(640, 0)}) {
        // A zero side is not negative, so setSize accepts it. Were it dropped, the old 640 x 480
        // would still apply and the next call would change the rectangle.
        element->setSize(empty);
        element->setRectInPixels(QRectF(10, 10, 10, 10));
        expectRectNear(element->rect(), QRectF(0.5, 0, 0.5, 0.5));
    }
    EXPECT_EQ(listener->used, 0);
}

TEST_F(RectangleElementTest, SnapshotRoundTripAndReset)
{
    EXPECT_TRUE(element->defaultState());
    element->setRect(QRectF(0.1, 0.1, 0.5, 0.5));
    // Gives the right slider a setting besides its value, to show that "R" carries the slider's
    // whole snapshot and not just the edge.
    element->rightSlider()->createNewReceiver();
    const QVariantMap saved = element->createSnapshot();
    EXPECT_EQ(saved.value("rect"), QVariant("{{0.1, 0.1}, {0.5, 0.5}}"));
    EXPECT_TRUE(saved.value("R").toMap().contains("rcvrs"));
    for (const char* k : {"L", "B", "T"})
        EXPECT_TRUE(saved.contains(k)) << k;
    EXPECT_FALSE(saved.contains("x"));

    auto copy = RectangleElement::create();
    auto copyListener = std::make_shared<Listener>();
    copy->setDelegate(copyListener);
    copy->loadSnapshot(saved);
    expectRectNear(copy->rect(), QRectF(0.1, 0.1, 0.5, 0.5));
    // Comparing whole snapshots covers the receiver and all four sliders at once.
    EXPECT_EQ(copy->createSnapshot(), saved);
    // Four sliders were loaded, yet the delegate hears once: they load without output and a single
    // bang follows.
    EXPECT_EQ(copyListener->used, 1);

    // The map is not empty, so this is no reset. With no usable entry the sliders keep their
    // values, and the rectangle follows from them.
    copy->loadSnapshot({{"rect", 42}});   // wrong type: the rectangle stays
    expectRectNear(copy->rect(), QRectF(0.1, 0.1, 0.5, 0.5));
    copy->resetToDefault(false);
    EXPECT_EQ(copyListener->used, 2);   // the load told it; the quiet reset did not
    EXPECT_TRUE(copy->defaultState());
    // The reset takes the sliders back to their defaults, receivers included, not just to their
    // edge values.
    EXPECT_EQ(copy->rightSlider()->receivers().size(), 0);
    copy->prepareToBeDeleted();
}

TEST_F(RectangleElementTest, PartialAndEmptySnapshotsLoadWhatTheyHold)
{
    element->setRect(QRectF(0.1, 0.2, 0.3, 0.4));
    QVariantMap saved = element->createSnapshot();
    // "rect" goes as well, so that the load has only the edges at 0.1, 0.2 and 0.6 (left, bottom,
    // top) to work from.
    saved.remove("R");
    saved.remove("rect");
    element->setRect(QRectF(0, 0, 0.9, 1));   // the right edge at 0.9 stays: no "R"
    element->loadSnapshot(saved);
    // The kept right edge gives a width of 0.9 - 0.1 = 0.8, and the loaded edges a height of 0.6 -
    // 0.2 = 0.4.
    expectRectNear(element->rect(), QRectF(0.1, 0.2, 0.8, 0.4));
    EXPECT_NEAR(element->leftSlider()->maxEnv(), 0.9, 1e-12);
    EXPECT_EQ(listener->used, 1);

    element->loadSnapshot(QVariantMap());   // nothing: the whole frame, published
    EXPECT_EQ(element->rect(), QRectF(0, 0, 1, 1));
    EXPECT_EQ(listener->used, 2);

    // "L" holds a string where a slider's map belongs, so the left edge stays at 0 while the top
    // still moves to 0.5.
    element->loadSnapshot({{"L", "left"}, {"T", QVariantMap{{"val", 0.5}}}});   // a bad entry is skipped
    expectRectNear(element->rect(), QRectF(0, 0, 1, 0.5));
}

// A stored rectangle whose edges cross (a hand-edited or damaged file) loads as a rectangle that
// saves and loads again as itself: the edges' travel limits follow the values the load left.
TEST_F(RectangleElementTest, CrossedEdgesLoadAsARectangleThatKeepsThroughSaveAndLoad)
{
    const QVariantMap val0{{"val", 0.0}}, val1{{"val", 1.0}}, val03{{"val", 0.3}}, val07{{"val", 0.7}};
    const struct {
        const char* what;
        QVariantMap snapshot;
    } cases[] = {
        {"bottom above top", {{"L", val0}, {"B", val1}, {"R", val1}, {"T", val0}}},
        {"left right of right", {{"L", val07}, {"B", val0}, {"R", val03}, {"T", val1}}},
        {"both", {{"L", val1}, {"B", val07}, {"R", val0}, {"T", val03}}},
    };
    // Which rectangle a crossed snapshot becomes is left open here; what counts is that saving and
    // loading it changes nothing more. The copy starts with fresh limits, whereas the element
    // carries those of the row before, so a result that depended on old limits would show.
    for (const auto& c : cases) {
        element->loadSnapshot(c.snapshot);
        const QVariantMap saved = element->createSnapshot();
        auto copy = RectangleElement::create();
        copy->loadSnapshot(saved);
        EXPECT_EQ(copy->createSnapshot(), saved) << c.what;
        EXPECT_EQ(copy->rect(), element->rect()) << c.what;
        copy->prepareToBeDeleted();
    }
}

TEST_F(RectangleElementTest, EarlierSnapshotsLoadTheirRectangleAndComponentSettings)
{
    auto receiver = SliderUIObject::create();
    receiver->createNewReceiver();
    // The qualified call bypasses the slider's override and takes only the base class's part of
    // the snapshot, so "w" brings settings while the edges come from "rect".
    const QVariantMap earlier{{"rect", "{{0.25, 0}, {0.5, 1}}"}, {"w", receiver->PLUIObject::createSnapshot()}};
    receiver->prepareToBeDeleted();
    element->loadSnapshot(earlier);
    expectRectNear(element->rect(), QRectF(0.25, 0, 0.5, 1));
    // The right slider holds x + width, here 0.25 + 0.5, and not the stored width.
    EXPECT_NEAR(element->rightSlider()->doubleValue(), 0.75, 1e-12);
    EXPECT_EQ(element->rightSlider()->receivers().size(), 1);   // the width slider's settings
    EXPECT_EQ(element->leftSlider()->receivers().size(), 0);
    EXPECT_EQ(listener->used, 1);
}

TEST(RectangleElementOldForm, OnlySixEntriesWithTheFourSlidersAreTheOlderForm)
{
    const QVariantMap sliderOld{{"behaviorFlag", 0}, {"value", 0.75}};
    // "a" and "b" only bring the count to six.
    QVariantMap six{{"xSlider", sliderOld}, {"ySlider", sliderOld}, {"widthSlider", sliderOld},
                    {"heightSlider", sliderOld}, {"a", 1}, {"b", 2}};
    QVariantMap seven = six;
    seven.insert("c", 3);
    // Still six entries after the swap, so the absent slider name alone must decide; "seven" has
    // all the names and fails by its count.
    QVariantMap missing = six;
    missing.remove("heightSlider");
    missing.insert("c", 3);
    const struct {
        const char* name;
        QVariantMap dict;
        bool old;
    } cases[] = {{"six", six, true}, {"seven", seven, false}, {"missing one", missing, false}, {"empty", {}, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(RectangleElement::_isB7SnapDict(c.dict), c.old) << c.name;
        EXPECT_EQ(RectangleElement::_convertB7SnapDict(c.dict).has_value(), c.old) << c.name;
    }

    const QVariantMap converted = *RectangleElement::_convertB7SnapDict(six);
    // QMap returns its keys sorted, hence this order.
    EXPECT_EQ(converted.keys(), QStringList({"B", "L", "R", "T"}));
    // The values pass unchanged: an old width becomes the right edge.
    EXPECT_EQ(converted.value("R").toMap().value("val"), QVariant(0.75));
    // All four edges land on 0.75, so this also loads a rectangle without area.
    auto e = RectangleElement::create();
    e->loadSnapshot(converted);
    EXPECT_NEAR(e->rightSlider()->doubleValue(), 0.75, 1e-12);
    e->prepareToBeDeleted();
}

TEST_F(RectangleElementTest, OnlyADelegateThatHearsRectanglesIsKept)
{
    // The refused delegate does not leave the listener in place: the element ends up with none,
    // and the bang reaches nobody until the listener is set again.
    element->setDelegate(std::make_shared<OtherDelegate>());
    element->bang();
    EXPECT_EQ(element->delegate(), nullptr);
    EXPECT_EQ(listener->used, 0);
    element->setDelegate(listener);
    element->bang();
    EXPECT_EQ(listener->used, 1);
}

TEST_F(RectangleElementTest, DescriptionsNameTheElementAndItsKey)
{
    const struct {
        const char* key;
        const char* text;
    } cases[] = {{"", "Layer 1 -> Rect UI"}, {"crop", "Layer 1 -> Rect UI 'crop'"}};
    for (const auto& c : cases) {
        // The key is set first because the description is put together with it.
        element->setKey(c.key);
        element->setUIItemDescription("Layer 1");
        EXPECT_EQ(element->uiItemDescription(), c.text);
        // The sliders receive the finished text and add their own part, as in "Layer 1 -> Rect UI
        // 'crop' -> 'top' Slider".
        EXPECT_EQ(element->topSlider()->uiItemDescription(), QString("%1 -> 'top' Slider").arg(c.text));
    }
}

TEST(RectangleElementLayout, TheSlidersFrameACentredSquarePad)
{
    // The pad's side is min(200, 100) - 42 = 58, centred at x = (200 - 58) / 2 = 71. Each slider
    // is 21 points shorter than its side, 20 for the neighbour that owns the other corner and 1
    // for a gap: 200 - 21 = 179 and 100 - 21 = 79.
    const auto l = RectangleElement::layoutForContent(QSizeF(200, 100));
    EXPECT_EQ(l.sliders[RectangleElement::Top], QRectF(0, 80, 179, 20));
    EXPECT_EQ(l.sliders[RectangleElement::Bottom], QRectF(21, 0, 179, 20));
    EXPECT_EQ(l.sliders[RectangleElement::Left], QRectF(0, 0, 20, 79));
    EXPECT_EQ(l.sliders[RectangleElement::Right], QRectF(180, 21, 20, 79));
    EXPECT_EQ(l.pad, QRectF(71, 21, 58, 58));
    EXPECT_EQ(RectangleElement::layoutForContent(QSizeF(101, 150)).pad, QRectF(21, 45, 59, 59));   // origins cut
    // Too small for a pad: an empty one, never a negative size.
    const auto tiny = RectangleElement::layoutForContent(QSizeF(30, 10));
    EXPECT_EQ(tiny.pad.size(), QSizeF(0, 0));
    EXPECT_GE(tiny.sliders[RectangleElement::Left].height(), 0);

    auto e = RectangleElement::create(QRectF(0, 0, 200, 112));
    EXPECT_EQ(e->layout().pad, l.pad);   // the content area is below the 12-point title strip
    // 162 less the 12-point strip leaves 150. The layout is worked out from the current frame on
    // each call, so nothing has to be refreshed after a resize.
    e->setFrameSize(QSizeF(101, 162));
    EXPECT_EQ(e->layout().pad, QRectF(21, 45, 59, 59));
    EXPECT_EQ(e->boundsRotation(), 0);   // never turns
    e->prepareToBeDeleted();
}

TEST(RectangleElementThreads, ReadersNeverSeeHalfARectangle)
{
    auto e = RectangleElement::create();
    // The two rectangles differ in all four values, so any mixture of them matches neither. Both
    // lie inside the unit square, so clamping does not alter what is written.
    const QRectF a(0.1, 0.1, 0.2, 0.2), b(0.5, 0.6, 0.4, 0.3);
    EXPECT_EQ(tornReads(QRectF(0, 0, 1, 1), a, b, 20000, [&](const QRectF& r) { e->setRect(r); }, [&] { return e->rect(); }), 0);
    e->prepareToBeDeleted();
}

TEST(RectangleElementTeardown, ADeletedElementIgnoresEverything)
{
    auto e = RectangleElement::create();
    auto listener = std::make_shared<Listener>();
    e->setDelegate(listener);
    e->prepareToBeDeleted();
    // Once deleted, the setters change nothing and the getters still answer with the last values,
    // here the defaults.
    e->setRect(QRectF(0.1, 0.1, 0.1, 0.1));
    e->setSize(QSizeF(10, 10));
    e->loadSnapshot({{"rect", "{{0.2, 0.2}, {0.2, 0.2}}"}});
    e->resetToDefault(true);
    e->bang();
    EXPECT_EQ(e->rect(), QRectF(0, 0, 1, 1));
    EXPECT_EQ(e->size(), QSizeF(320, 240));
    EXPECT_TRUE(e->createSnapshot().isEmpty());
    EXPECT_EQ(listener->used, 0);
    // The element still holds its slider pointers after teardown, so callers get a deleted slider
    // and not null.
    EXPECT_TRUE(e->rightSlider()->deleted());
}
