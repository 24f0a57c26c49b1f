/*
 * Checks the position element from outside, through a real element with real sliders, receivers
 * and OSC nodes. The fixture attaches a listener that counts delegate calls, and most tests turn
 * on that count: host changes must leave it alone, while slider and pad changes must raise it by
 * exactly one. Layout, old snapshot form and threading need no listener and stand as plain tests.
 * The binding test adds nodes to the application's shared address space and removes them at its
 * end.
 */
#include "ui/builder/models/PositionElement.h"

#include "ui/builder/models/tests/ElementTestSupport.h"
#include "control/routing/PLNodeReceiver.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Counts the calls and keeps the point as it stood during the latest one.
struct Listener : PositionElementDelegate {
    int used = 0;
    QPointF last;
    void positionElementUsed(PositionElement* element) override
    {
        ++used;
        // Calling back into the element takes its value lock, so this would hang if the delegate
        // were called with that lock held.
        last = element->point();
    }
};
// A valid box delegate that lacks positionElementUsed, for the test of which delegates are kept.
struct OtherDelegate : ElementBoxDelegate {};

class PositionElementTest : public ::testing::Test {
protected:
    void SetUp() override { element->setDelegate(listener); }
    // Tests that tear the element down themselves are fine: a second prepareToBeDeleted returns at
    // once.
    void TearDown() override { element->prepareToBeDeleted(); }
    std::shared_ptr<PositionElement> element = PositionElement::create();
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};
} // namespace

TEST_F(PositionElementTest, NewElementsSitInTheMiddleOfTheDefaultSize)
{
    EXPECT_EQ(element->point(), QPointF(0.5, 0.5));
    EXPECT_EQ(element->size(), QSizeF(320, 240));
    EXPECT_EQ(element->pointInPixels(), QPointF(160, 120));
    EXPECT_EQ(element->xSlider()->sliderName(), "x position");
    EXPECT_EQ(element->ySlider()->sliderName(), "y position");
    // The ranged value is the normalised one across the range: 0.5 of 320.
    EXPECT_DOUBLE_EQ(element->xSlider()->rangedValue(), 160);
    EXPECT_DOUBLE_EQ(element->ySlider()->rangedValue(), 120);
    EXPECT_EQ(element->minGridSize(), QSizeF(6, 3));
    EXPECT_EQ(element->initialGridSize(), QSizeF(8, 4));
    EXPECT_FALSE(element->componentMode());
    EXPECT_FALSE(element->inspected());
    EXPECT_EQ(element->min(), QPointF());
    EXPECT_EQ(element->max(), QPointF());
}

TEST_F(PositionElementTest, HostSetPointsMoveTheSlidersQuietly)
{
    // 64 / 320 and 48 / 240 both give 0.2.
    element->setPointInPixels(QPointF(64, 48));
    expectPointNear(element->point(), QPointF(0.2, 0.2));
    EXPECT_NEAR(element->xSlider()->doubleValue(), 0.2, 1e-12);
    EXPECT_NEAR(element->ySlider()->doubleValue(), 0.2, 1e-12);
    // Measured from the top, y is (1 - 0.2) * 240 = 192.
    expectPointNear(element->flippedPointInPixels(), QPointF(64, 192));

    // The valid 0.1 must not get through on its own, so y is expected to stay 0.2.
    element->setPoint(QPointF(std::nan(""), 0.1));   // dropped
    expectPointNear(element->point(), QPointF(0.2, 0.2));
    // Without area the pixels cannot become a point: it stays.
    for (const QSizeF empty : {QSizeF(0, 240), QSizeF(320, 0)}) {
        // setSize accepts a zero side; it is setPointInPixels that then declines.
        element->setSize(empty);
        element->setPointInPixels(QPointF(10, 10));
        expectPointNear(element->point(), QPointF(0.2, 0.2));
    }
    // Covers all the calls above, the size changes included.
    EXPECT_EQ(listener->used, 0);
}

TEST_F(PositionElementTest, TheSizeSetsTheSliderRangesOutsideComponentMode)
{
    element->setSize(QSizeF(1920, 1080));
    EXPECT_DOUBLE_EQ(element->xSlider()->maxRange(), 1920);
    EXPECT_DOUBLE_EQ(element->ySlider()->maxRange(), 1080);
    EXPECT_EQ(element->pointInPixels(), QPointF(960, 540));
    // Each bad size is refused whole; its usable height of 10 is not taken either.
    element->setSize(QSizeF(-1, 10));
    element->setSize(QSizeF(std::nan(""), 10));
    EXPECT_EQ(element->size(), QSizeF(1920, 1080));

    element->setComponentMode(true);
    element->xSlider()->setMaxRange(5);   // the host's own range
    // Neither the stored size nor the range the host chose may move.
    element->setSize(QSizeF(640, 480));
    EXPECT_EQ(element->size(), QSizeF(1920, 1080));
    EXPECT_DOUBLE_EQ(element->xSlider()->maxRange(), 5);
}

TEST_F(PositionElementTest, SlidersAndThePadAreUserChanges)
{
    // Without the quiet arguments the slider runs its action, as a user's drag does, which leads
    // through _sliderUsed to the delegate.
    element->xSlider()->setDoubleValue(0.25);
    EXPECT_EQ(element->point(), QPointF(0.25, 0.5));
    EXPECT_EQ(listener->used, 1);
    EXPECT_EQ(listener->last, QPointF(0.25, 0.5));   // the point is stored before the delegate hears
    // 60 in a range of 240 is 0.25.
    element->ySlider()->setValueWithRangedValue(60);
    EXPECT_EQ(element->point(), QPointF(0.25, 0.25));
    EXPECT_EQ(listener->used, 2);

    // The pad's point also moves both sliders, but quietly: the count rises by one, not by three.
    element->positionUIUpdated(QPointF(1, 0));
    EXPECT_EQ(element->point(), QPointF(1, 0));
    EXPECT_DOUBLE_EQ(element->xSlider()->doubleValue(), 1);
    EXPECT_EQ(listener->used, 3);
}

TEST(PositionElementLayout, SmallAndStretchedContentGetsTheCompactLayout)
{
    // The first case is compact for its height: the pad is 200 / 5 = 40 wide, leaving 200 - 40 - 2
    // = 158 for the sliders. The second is high enough and within 3:1, so the sliders run around
    // the pad.
    const struct {
        QSizeF content;
        QRectF pad, xSlider, ySlider;
    } cases[] = {
        {QSizeF(200, 60), QRectF(0, 0, 40, 60), QRectF(40, 31, 158, 29), QRectF(40, 0, 158, 29)},
        {QSizeF(200, 150), QRectF(0, 0, 181, 131), QRectF(0, 133, 183, 17), QRectF(183, 0, 17, 133)},
        // Wider than 3:1 though tall enough: compact.
        {QSizeF(400, 100), QRectF(0, 0, 80, 100), QRectF(80, 51, 318, 49), QRectF(80, 0, 318, 49)},
        // A fifth that is not whole is widened to whole points.
        {QSizeF(201, 60), QRectF(0, 0, 41, 60), QRectF(41, 31, 158, 29), QRectF(41, 0, 158, 29)},
    };
    for (const auto& c : cases) {
        const auto l = PositionElement::layoutForContent(c.content);
        EXPECT_EQ(l.pad, c.pad) << c.content.width() << "x" << c.content.height();
        EXPECT_EQ(l.xSlider, c.xSlider) << c.content.width() << "x" << c.content.height();
        EXPECT_EQ(l.ySlider, c.ySlider) << c.content.width() << "x" << c.content.height();
    }
    auto e = PositionElement::create(QRectF(0, 0, 200, 72));
    EXPECT_EQ(e->layout().pad, QRectF(0, 0, 40, 60));   // below the 12-point title strip
    // 162 less the 12-point strip is 150 high, which crosses the limit of 75 and gives the second
    // case's pad.
    e->setFrameSize(QSizeF(200, 162));
    EXPECT_EQ(e->layout().pad, QRectF(0, 0, 181, 131));
    e->prepareToBeDeleted();
}

TEST_F(PositionElementTest, ThePadMenuBindsBothSlidersToAPointNode)
{
    // Binding does not create nodes, so the children are made here first, with true as the second
    // argument.
    const auto& space = OSCAddressSpace::mainAddressSpace();
    for (const char* a : {"/lower/x", "/lower/y", "/upper/X", "/upper/Y", "/half/x"})
        space->findNodeForAddress(a, true);
    const struct {
        const char* node;
        const char* x;   // the sources after binding
        const char* y;
    } cases[] = {
        {"/lower", "/lower/x", "/lower/y"},
        {"/upper", "/upper/X", "/upper/Y"},
        {"/half", "/half/x", "/upper/Y"},   // no y child: the y slider keeps its receiver
    };
    // The order of the cases matters, since they run on one element: the "/half" case expects the
    // y source that "/upper" left behind.
    for (const auto& c : cases) {
        element->bindToPointNode(c.node);
        // Still one receiver after each round, so binding reuses the first and does not add
        // another.
        ASSERT_EQ(element->xSlider()->receivers().size(), 1) << c.node;
        ASSERT_EQ(element->ySlider()->receivers().size(), 1) << c.node;
        const auto rx = element->xSlider()->receivers().first();
        const auto ry = element->ySlider()->receivers().first();
        EXPECT_EQ(rx->srcString(), c.x);
        EXPECT_EQ(ry->srcString(), c.y);
        EXPECT_TRUE(rx->enabled());
        EXPECT_TRUE(ry->enabled());
    }

    // A second receiver on one slider shows that disabling goes beyond the first, which is all
    // that binding touches.
    element->ySlider()->createNewReceiver()->setEnabled(true);
    element->disableDataSources();
    for (const auto& s : {element->xSlider(), element->ySlider()})
        for (const auto& r : s->receivers())
            EXPECT_FALSE(r->enabled());

    // Bound again first, so that there is a source to clear and an enabled receiver to turn off.
    element->bindToPointNode("/lower");
    element->bindToPointNode(QString());   // no node: the first receivers are cleared
    EXPECT_EQ(element->xSlider()->receivers().first()->srcString(), PLNodeReceiver::kNoSrcChosen);
    EXPECT_FALSE(element->xSlider()->receivers().first()->enabled());
    EXPECT_EQ(listener->used, 0);
    // The address space outlives this test, so its nodes are taken out again.
    for (const char* a : {"/lower", "/upper", "/half"})
        space->setNode(nullptr, a);
}

TEST_F(PositionElementTest, SnapshotsRoundTripTheSlidersAndThePoint)
{
    element->setKey("pos");
    element->setPoint(QPointF(0.1, 0.9));
    // Gives the x slider something besides its value to save, so the round trip covers receivers
    // too.
    element->xSlider()->createNewReceiver();
    element->setGridFrame(QRectF(1, 2, 8, 4));
    const QVariantMap saved = element->createSnapshot();
    EXPECT_TRUE(saved.value("X").toMap().contains("rcvrs"));
    EXPECT_TRUE(saved.contains("Y"));
    EXPECT_TRUE(saved.contains("grdFrm"));

    auto copy = PositionElement::create();
    auto copyListener = std::make_shared<Listener>();
    copy->setDelegate(copyListener);
    copy->loadSnapshot(saved);
    expectPointNear(copy->point(), QPointF(0.1, 0.9));
    EXPECT_EQ(copy->xSlider()->receivers().size(), 1);
    EXPECT_EQ(copy->gridFrame(), QRectF(1, 2, 8, 4));
    // Saving the copy again must give an equal map, which catches any entry that is written but
    // not read back.
    EXPECT_EQ(copy->createSnapshot(), saved);
    EXPECT_EQ(copyListener->used, 0);   // a host load is not a user change

    copy->loadSnapshot({{"X", "bad"}});   // skipped; the point stays with the sliders
    expectPointNear(copy->point(), QPointF(0.1, 0.9));
    copy->prepareToBeDeleted();
    // After teardown a snapshot is empty, while the slider can still be reached and reports itself
    // deleted.
    EXPECT_TRUE(copy->createSnapshot().isEmpty());
    EXPECT_TRUE(copy->xSlider()->deleted());
}

TEST(PositionElementOldForm, OnlyFourEntriesWithBothSlidersAreTheOlderForm)
{
    const QVariantMap sliderOld{{"behaviorFlag", 0}, {"value", 0.3}};
    // "a" and "b" stand for the two further entries; only their number counts.
    const QVariantMap four{{"xSlider", sliderOld}, {"ySlider", sliderOld}, {"a", 1}, {"b", 2}};
    QVariantMap five = four;
    five.insert("c", 3);
    // Four entries as well, so the count alone does not decide: "ySlider" is missing.
    const QVariantMap noY{{"xSlider", sliderOld}, {"a", 1}, {"b", 2}, {"c", 3}};
    const struct {
        const char* name;
        QVariantMap dict;
        bool old;
    } cases[] = {{"four", four, true}, {"five", five, false}, {"no y", noY, false}, {"empty", {}, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(PositionElement::_isB7SnapDict(c.dict), c.old) << c.name;
        EXPECT_EQ(PositionElement::_convertB7SnapDict(c.dict).has_value(), c.old) << c.name;
    }
    const QVariantMap converted = *PositionElement::_convertB7SnapDict(four);
    // The two further entries do not carry over.
    EXPECT_EQ(converted.keys(), QStringList({"X", "Y"}));
    auto e = PositionElement::create();
    e->loadSnapshot(converted);
    expectPointNear(e->point(), QPointF(0.3, 0.3));
    e->prepareToBeDeleted();
    // An entry that does not convert is left out.
    const QVariantMap badX{{"xSlider", 5}, {"ySlider", sliderOld}, {"a", 1}, {"b", 2}};
    // The dictionary still has the older form, so there is a result to look into even though its x
    // entry is bad.
    EXPECT_EQ(PositionElement::_convertB7SnapDict(badX)->keys(), QStringList({"Y"}));
}

TEST_F(PositionElementTest, OnlyADelegateThatHearsPositionsIsKept)
{
    // Replaces the listener of the fixture, so the bang that follows must reach nobody.
    element->setDelegate(std::make_shared<OtherDelegate>());
    element->bang();
    EXPECT_EQ(element->delegate(), nullptr);
    element->setDelegate(listener);
    element->bang();
    EXPECT_EQ(listener->used, 1);
    element->prepareToBeDeleted();
    element->bang();
    // After teardown the pad's point is neither stored nor reported.
    element->positionUIUpdated(QPointF(0, 0));
    EXPECT_EQ(listener->used, 1);
    EXPECT_EQ(element->point(), QPointF(0.5, 0.5));
}

TEST_F(PositionElementTest, DescriptionsNameTheElementAndItsKey)
{
    const struct {
        const char* key;
        const char* text;
    } cases[] = {{"", "FX -> Position UI"}, {"center", "FX -> Position UI 'center'"}};
    for (const auto& c : cases) {
        // The key goes in before the description, which reads it when it is set.
        element->setKey(c.key);
        element->setUIItemDescription("FX");
        EXPECT_EQ(element->uiItemDescription(), c.text);
        EXPECT_EQ(element->ySlider()->uiItemDescription(), QString("%1 -> 'y position' Slider").arg(c.text));
    }
}

TEST_F(PositionElementTest, TheLastPublishedMessageIsHeldWeakly)
{
    auto msg = OSCMessage::createWithAddress("/pos");
    element->setLastPublishedOSCQMsg(msg);
    EXPECT_EQ(element->lastPublishedOSCQMsg(), msg);
    // Drops the only strong reference; the element's own does not keep the message alive.
    msg.reset();
    EXPECT_EQ(element->lastPublishedOSCQMsg(), nullptr);
}

TEST(PositionElementThreads, ReadersNeverSeeHalfAPoint)
{
    auto e = PositionElement::create();
    // The two points differ in both coordinates, so a mixed read such as (0.1, 0.9) matches
    // neither. The starting (0.5, 0.5) is passed as well, since a reader can see it before the
    // first write.
    const QPointF a(0.1, 0.2), b(0.8, 0.9);
    EXPECT_EQ(tornReads(QPointF(0.5, 0.5), a, b, 50000, [&](const QPointF& p) { e->setPoint(p); }, [&] { return e->point(); }), 0);
    e->prepareToBeDeleted();
}
