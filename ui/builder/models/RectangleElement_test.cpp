#include "ui/builder/models/RectangleElement.h"

#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
struct Listener : RectangleElementDelegate {
    int used = 0;
    void rectangleElementUsed(RectangleElement*) override { ++used; }
};

class RectangleElementTest : public ::testing::Test {
protected:
    void SetUp() override { element->setDelegate(listener); }
    void TearDown() override { element->prepareToBeDeleted(); }
    std::shared_ptr<RectangleElement> element = RectangleElement::create();
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};
} // namespace

TEST_F(RectangleElementTest, RectanglesAreKeptInsideTheUnitSquare)
{
    const double inf = std::numeric_limits<double>::infinity();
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
    element->setRectAsString("{{nan, 0}, {1, 1}}");
    element->setRectAsString("crop");
    EXPECT_EQ(element->rect(), QRectF(0.1, 0.2, 0.3, 0.4));
}

TEST_F(RectangleElementTest, TheSlidersCarryTheComponentsInPixels)
{
    element->setSize(QSizeF(1920, 1080));
    element->setRect(QRectF(0, 0, 0.5, 1));
    EXPECT_DOUBLE_EQ(element->widthSlider()->rangedValue(), 960);
    EXPECT_DOUBLE_EQ(element->heightSlider()->rangedValue(), 1080);

    element->xSlider()->setValueWithRangedValue(480);   // as from the user or OSC
    EXPECT_EQ(element->rect(), QRectF(0.25, 0, 0.5, 1));
    EXPECT_EQ(listener->used, 1);
    element->xSlider()->setDoubleValue(0.9);   // past the right edge: the width gives way
    EXPECT_EQ(element->rect(), QRectF(0.9, 0, 0.1, 1));
    EXPECT_NEAR(element->widthSlider()->doubleValue(), 0.1, 1e-12);

    element->setSize(QSizeF(std::nan(""), 10));
    element->setSize(QSizeF(-1, 10));
    EXPECT_EQ(element->size(), QSizeF(1920, 1080));
}

TEST_F(RectangleElementTest, SnapshotRoundTripAndReset)
{
    EXPECT_TRUE(element->defaultState());
    element->setRect(QRectF(0.1, 0.1, 0.5, 0.5));
    element->widthSlider()->createNewReceiver();
    const QVariantMap saved = element->createSnapshot();
    EXPECT_EQ(saved.value("rect"), QVariant("{{0.1, 0.1}, {0.5, 0.5}}"));
    EXPECT_TRUE(saved.contains("w"));
    EXPECT_FALSE(saved.contains("x"));

    auto copy = RectangleElement::create();
    auto copyListener = std::make_shared<Listener>();
    copy->setDelegate(copyListener);
    copy->loadSnapshot(saved);
    EXPECT_EQ(copy->rect(), QRectF(0.1, 0.1, 0.5, 0.5));
    EXPECT_EQ(copy->createSnapshot(), saved);
    EXPECT_EQ(copyListener->used, 1);

    copy->loadSnapshot({{"rect", 42}});   // wrong type: the rectangle stays
    EXPECT_EQ(copy->rect(), QRectF(0.1, 0.1, 0.5, 0.5));
    copy->resetToDefault(false);
    EXPECT_EQ(copyListener->used, 2);   // the load told it; the quiet reset did not
    EXPECT_TRUE(copy->defaultState());
    copy->prepareToBeDeleted();
}
