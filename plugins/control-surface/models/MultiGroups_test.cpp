#include "plugins/control-surface/models/MultiButtonElement.h"
#include "plugins/control-surface/models/MultiSliderElement.h"

#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
struct ElementListener : MultiButtonElementDelegate, MultiSliderElementDelegate {
    int used = 0;
    int changed = 0;
    void multiButtonElementUsed(MultiButtonElement*) override { ++used; }
    void multiButtonElementChanged(MultiButtonElement*) override { ++changed; }
    void multiSliderElementUsed(MultiSliderElement*) override { ++used; }
    void multiSliderElementChanged(MultiSliderElement*) override { ++changed; }
};
} // namespace

TEST(MultiButtonGroup, ValueIsTheNewestActiveButtonAndMutexKeepsOneOn)
{
    auto e = MultiButtonElement::create();
    auto l = std::make_shared<ElementListener>();
    e->setDelegate(std::shared_ptr<MultiButtonElementDelegate>(l, l.get()));
    auto g = e->mbg();
    g->setButtonCounts(QSize(3, 1), false);
    EXPECT_EQ(l->changed, 1);
    EXPECT_EQ(g->buttons().size(), 3);
    EXPECT_EQ(g->normalizedValue(), 0.0);   // none active

    g->buttonPressed(2, true);
    g->buttonPressed(0, true);
    EXPECT_EQ(g->doubleValue(), 0.0);
    EXPECT_EQ(g->normalizedValArray(), (QList<double>{1, 0, 1}));
    g->buttonPressed(0, true);   // toggles off: the older one is the newest again
    EXPECT_EQ(g->normalizedValue(), 1.0);

    g->setMutexFlag(true, false);
    g->buttonPressed(1, true);
    EXPECT_EQ(g->normalizedValArray(), (QList<double>{0, 1, 0}));
    EXPECT_EQ(g->normalizedValue(), 0.5);
    EXPECT_GE(l->used, 4);

    // Momentary: on while held.
    g->setToggleFlag(false, false);
    g->buttonPressed(2, true);
    EXPECT_EQ(g->normalizedValArray(), (QList<double>{0, 0, 1}));
    g->buttonPressed(2, false);
    EXPECT_EQ(g->normalizedValArray(), (QList<double>{0, 0, 0}));
    e->prepareToBeDeleted();
}

TEST(MultiButtonGroup, CountsAreBoundedAndSnapshotsRoundTrip)
{
    auto g = MultiButtonGroup::create();
    g->setButtonCounts(QSize(100000, 100000), false);
    EXPECT_LE(g->buttons().size(), MultiButtonGroup::kMaxButtons);
    g->setButtonCounts(QSize(4, 2), false);
    g->buttonPressed(5, true);
    const auto snap = g->createSnapshot();
    auto h = MultiButtonGroup::create();
    h->loadSnapshot(snap, false);
    EXPECT_EQ(h->buttonCounts(), QSize(4, 2));
    EXPECT_EQ(h->normalizedValArray(), g->normalizedValArray());
    EXPECT_EQ(h->doubleValue(), 5.0);
    EXPECT_EQ(h->createSnapshot(), snap);
    g->prepareToBeDeleted();
    h->prepareToBeDeleted();
}

TEST(MultiSliderGroup, RangeAndFillReachEverySliderAndSnapshotsRoundTrip)
{
    auto e = MultiSliderElement::create();
    auto l = std::make_shared<ElementListener>();
    e->setDelegate(std::shared_ptr<MultiSliderElementDelegate>(l, l.get()));
    auto g = e->msg();
    g->setMinRange(-1);
    g->setMaxRange(1);
    g->setSliderCounts(QSize(3, 4), false);
    ASSERT_EQ(g->sliders().size(), 12);
    g->setFillValue(2.0);
    EXPECT_EQ(g->fillValue(), 1.0);
    for (const auto& s : g->sliders()) {
        EXPECT_EQ(s->minRange(), -1);
        EXPECT_EQ(s->maxRange(), 1);
    }
    g->sliders().at(4)->setValueWithRangedValue(0.5, true);   // the user's move
    EXPECT_GE(l->used, 1);
    EXPECT_DOUBLE_EQ(g->normalizedValArray().at(4), 0.75);

    const QVariantMap snap = e->createSnapshot();
    auto f = MultiSliderElement::create();
    f->loadSnapshot(snap);
    EXPECT_EQ(f->msg()->sliderCounts(), QSize(3, 4));
    EXPECT_DOUBLE_EQ(f->msg()->normalizedValArray().at(4), 0.75);
    EXPECT_EQ(f->msg()->minRange(), -1);
    e->prepareToBeDeleted();
    f->prepareToBeDeleted();
}

TEST(MultiButtonGroup, ANumberPicksOneButtonByFractionOrIndex)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        bool byFraction;
        double x;
        int count;
        double want;   // doubleValue after, -1 none
        bool changed;
    };
    const Case cases[] = {
        {true, 0.5, 4, 2, true},   {true, 1.0, 4, 3, true},  {true, -0.2, 4, 0, true}, {true, 0.99, 2, 1, true},
        {false, 7, 4, 3, true},    {false, 1.4, 4, 1, true}, {false, -3, 4, 0, true},  {true, std::nan(""), 4, -1, false},
        {false, inf, 4, -1, false}, {true, 0.5, 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.byFraction ? "fraction " : "index ") << c.x << " of " << c.count);
        auto e = MultiButtonElement::create();
        const auto g = e->mbg();
        g->setButtonCounts(QSize(c.count, 1), false);
        EXPECT_EQ(c.byFraction ? g->setNormalizedValue(c.x) : g->selectButtonAtIndex(c.x), c.changed);
        EXPECT_EQ(g->doubleValue(), c.want);
        if (c.want >= 0) {
            EXPECT_EQ(g->activeButtons().size(), 1);
            EXPECT_FALSE(c.byFraction ? g->setNormalizedValue(c.x) : g->selectButtonAtIndex(c.x)) << "the same pick again";
        }
        e->prepareToBeDeleted();
    }
}
