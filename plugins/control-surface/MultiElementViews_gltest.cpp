/*
 * Checks both views through the element registry, the way they are made in use: that the grid has
 * the right number and order of controls and follows the counts, and that a momentary button's
 * value follows its press and release.
 */
#include "plugins/control-surface/MultiElementViews.h"

#include "plugins/control-surface/models/MultiButtonElement.h"
#include "plugins/control-surface/models/MultiSliderElement.h"
#include "ui/builder/ElementViewRegistry.h"
#include "ui/controls/PLSliderControl.h"

#include <QPushButton>
#include "platform/testing/PLWaitFor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Counts of 3 x 4 give 12 controls, so index 3 falls in column 0 of the second row.
TEST(MultiElementViews, OneControlPerElementInGridOrder)
{
    registerMultiElementViews();
    auto s = MultiSliderElement::create(QRectF(0, 0, 300, 200));
    s->msg()->setSliderCounts(QSize(3, 4), false);
    std::unique_ptr<ElementBoxView> view(ElementViewRegistry::makeElementView(s));
    auto* sv = dynamic_cast<MultiSliderElementView*>(view.get());
    ASSERT_NE(sv, nullptr);
    view->resize(300, 200);
    ASSERT_EQ(sv->sliderControls().size(), 12);
    const QRect first = sv->sliderControls().at(0)->geometry();
    const QRect fourth = sv->sliderControls().at(3)->geometry();
    EXPECT_LT(first.x(), sv->sliderControls().at(1)->x());
    EXPECT_EQ(fourth.x(), first.x()) << "element 3 starts the second row";
    EXPECT_GT(fourth.y(), first.y());

    s->msg()->setSliderCounts(QSize(2, 1), false);
    // The view notices new counts on its poll timer, so the test has to let events run until the
    // 12 controls have become 2.
    EXPECT_TRUE(PLWaitFor([&] {
        return sv->sliderControls().size() == 2;
    })) << "a change of counts rebuilds the grid";
    view.reset();
    s->prepareToBeDeleted();
}

TEST(MultiElementViews, MomentaryButtonsAreOnWhileHeld)
{
    registerMultiElementViews();
    auto b = MultiButtonElement::create(QRectF(0, 0, 200, 100));
    b->mbg()->setButtonCounts(QSize(2, 1), false);
    b->mbg()->setToggleFlag(false, false);
    std::unique_ptr<ElementBoxView> view(ElementViewRegistry::makeElementView(b));
    auto* bv = dynamic_cast<MultiButtonElementView*>(view.get());
    ASSERT_NE(bv, nullptr);
    ASSERT_EQ(bv->buttonControls().size(), 2);
    // The signal is emitted directly, without a mouse event. The handler runs synchronously, so
    // the group's values can be read on the next line.
    Q_EMIT bv->buttonControls().at(1)->pressed();
    EXPECT_EQ(b->mbg()->normalizedValArray(), (QList<double>{0, 1}));
    Q_EMIT bv->buttonControls().at(1)->released();
    EXPECT_EQ(b->mbg()->normalizedValArray(), (QList<double>{0, 0}));
    view.reset();
    b->prepareToBeDeleted();
}
