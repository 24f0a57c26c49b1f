// The chain view's stacking, collapse, panel drags and drops, and the effect panel's controls.
#include "render/fx/panels/FXObjectView.h"
#include "render/fx/panels/ObjectChainLayout.h"
#include "render/fx/panels/ObjectChainView.h"

#include "control/chains/ObjectChainManager.h"
#include "ui/controls/PLButton.h"
#include "ui/items/UIItemsSetUp.h"

#include <gtest/gtest.h>

#include <QMimeData>

namespace {

class PanelObject : public ObjectChainObject {
public:
    QString className() const override { return QStringLiteral("PanelObject"); }
};

// Stands in for the start of a real drag, which would wait for the mouse. It counts the drags and
// records their formats and allowed actions.
class DragProbeView : public FXObjectView {
public:
    using FXObjectView::FXObjectView;
    int drags = 0;
    QStringList formats;
    Qt::DropActions actions;

protected:
    void _beginDraggingSession(QMimeData* mime, Qt::DropActions a) override
    {
        ++drags;
        formats = mime->formats();
        actions = a;
        // The override is handed the data and does not pass it on, so it has to delete it. The
        // formats are copied before that.
        delete mime;
    }
};

// A chain shown in a view 200 wide, with one probe panel for each given height. The entries of
// objects and panels correspond by index, and both keep the original order when a test rearranges
// the chain.
struct Fixture {
    std::shared_ptr<ObjectChainManager> manager = std::make_shared<ObjectChainManager>();
    ObjectChain::Ptr chain = manager->createChain();
    ObjectChainView view;
    QList<std::shared_ptr<PanelObject>> objects;
    QList<DragProbeView*> panels;   // owned by the view

    explicit Fixture(const QList<int>& heights)
    {
        UIItemsSetUp::classSetUp();   // the panels' buttons get their items
        // The type becomes the last part of the drag format that
        // TitleBarDragStartsPastItsThreshold expects.
        manager->setChainType(QStringLiteral("testChain"));
        view.resize(200, 10);
        for (int h : heights) {
            auto o = ObjectChainObject::create<PanelObject>();
            auto* p = new DragProbeView(QSizeF(200, h));
            p->setObject(o);
            chain->addObject(o);
            objects.append(o);
            panels.append(p);
        }
        ObjectChainView::setChainView(chain, &view);
    }
};

TEST(ObjectChainView, StacksPanelsAndClampsItsHeight)
{
    struct Case { QList<int> heights; double asked; double minHeight; double height; QList<QRectF> frames; };
    // Each panel takes its height plus 1, so 100 and 50 need 152. The y axis points up: the first
    // panel starts at 152 - 1 - 100 = 51 and the second at 51 - 1 - 50 = 0. With a minimum of 300
    // the stack hangs from the top, at 199 and 148. An empty chain needs 0 and gets the minimum of
    // 40.
    const Case cases[] = {
        {{100, 50}, 10, 1, 152, {QRectF(0, 51, 200, 100), QRectF(0, 0, 200, 50)}},
        {{100, 50}, 10, 300, 300, {QRectF(0, 199, 200, 100), QRectF(0, 148, 200, 50)}},
        {{}, 10, 40, 40, {}},
    };
    for (const auto& c : cases) {
        Fixture f(c.heights);
        EXPECT_EQ(ObjectChainLayout::calculateChainHeight(f.chain.get()), c.heights.isEmpty() ? 0 : 152);
        f.view.setMinSize(QSizeF(1, c.minHeight));
        f.view.setFrameSize(QSizeF(200, c.asked));
        EXPECT_EQ(f.view.height(), c.height);
        for (qsizetype i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(f.panels[i]->specFrame(), c.frames[i]) << i;
    }
}

TEST(ObjectChainView, CollapseKeepsTheTopEdgeAndRestores)
{
    Fixture f({100, 50});
    const QRectF before = f.panels[0]->specFrame();
    f.panels[0]->sendSpriteAction(f.panels[0]->expandToggleSprite(), ObjectChainObjectView::MouseDown, {});
    EXPECT_TRUE(f.panels[0]->collapsedFlag());
    EXPECT_TRUE(f.objects[0]->collapsed());
    EXPECT_EQ(f.panels[0]->height(), 15);
    // Only the title bar's 15 units remain of the 100, so the chain gets 85 shorter.
    EXPECT_EQ(ObjectChainLayout::calculateChainHeight(f.chain.get()), 152 - 85);
    // top() is merely the y value, which is the lower edge here because y points up. Adding 15
    // gives the upper edge, still 1 below the top of the view.
    EXPECT_EQ(f.panels[0]->specFrame().top() + 15, f.view.height() - 1);
    // The handle is out of reach while collapsed.
    EXPECT_EQ(f.panels[0]->spriteAtPoint(QPointF(100, f.panels[0]->bounds().y() + 2)), f.panels[0]->titleBarSprite());
    f.panels[0]->setCollapsedFlag(false);
    EXPECT_EQ(f.panels[0]->specFrame(), before);
}

TEST(ObjectChainView, TitleBarDragStartsPastItsThreshold)
{
    struct Case { QPointF delta; Qt::KeyboardModifiers mods; bool force; int drags; Qt::DropActions actions; };
    // A move of (10, -4) is about 10.8 long and must not start a drag, while (12, -4), about 12.6
    // long, must. Alt turns the move into a copy, and a forced copy needs no key.
    const Case cases[] = {
        {{10, -4}, {}, false, 0, {}},
        {{12, -4}, {}, false, 1, Qt::MoveAction},
        {{12, -4}, Qt::AltModifier, false, 1, Qt::CopyAction},
        {{0, 20}, {}, true, 1, Qt::CopyAction},
    };
    for (const auto& c : cases) {
        Fixture f({100});
        auto* p = f.panels[0];
        p->setForceCopyOnDrag(c.force);
        // The modifier keys are given only with the mouse press and not with the drag, so the
        // panel has to remember them from the press.
        p->sendSpriteAction(p->titleBarSprite(), ObjectChainObjectView::MouseDown, {}, c.mods);
        p->sendSpriteAction(p->titleBarSprite(), ObjectChainObjectView::MouseDragged, c.delta);
        EXPECT_EQ(p->drags, c.drags);
        if (c.drags) {
            EXPECT_EQ(p->formats, QStringList{QStringLiteral("com.palund.Mirx6.drag.testChain")});
            EXPECT_EQ(p->actions, c.actions);
        }
        EXPECT_EQ(p->sourceOperationMask(false), Qt::IgnoreAction);
    }
}

TEST(ObjectChainView, DropPutsTheObjectAboveOrBelowTheTarget)
{
    struct Case { double y; bool allow; bool top; QList<int> order; };
    // The third panel is dropped on the first, which is 100 high with its middle at 50. With y
    // pointing up, 80 lies in the upper half and puts the object before the target, 20 puts it
    // after. The order lists the original index expected at each place.
    const Case cases[] = {
        {80, true, true, {2, 0, 1}},    // upper half of the first panel
        {20, true, false, {0, 2, 1}},   // lower half
        {80, false, false, {0, 1, 2}},  // refused
    };
    for (const auto& c : cases) {
        Fixture f({100, 50, 40});
        auto* target = f.panels[0];
        target->setAllowDrop(c.allow);
        const Qt::DropAction a = target->draggingUpdated(QPointF(10, c.y));
        EXPECT_EQ(a, c.allow ? Qt::MoveAction : Qt::IgnoreAction);
        EXPECT_EQ(target->processingDrop(), c.allow);
        if (c.allow) {
            EXPECT_EQ(target->dragTopFlag(), c.top);
            target->concludeDragOperation(f.panels[2]);
        }
        const auto now = f.chain->objects();
        ASSERT_EQ(now.size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(now[i], f.objects[c.order[i]]) << i;
        EXPECT_FALSE(target->processingDrop() && c.allow);
        // The panel that is now first must touch the top of the view with its gap of 1, which
        // shows that the view was stacked again after the move.
        EXPECT_EQ(f.panels[c.order[0]]->specFrame().y() + f.panels[c.order[0]]->height() + 1, f.view.height());
    }
}

TEST(ObjectChainView, ResizeStaysWithinMinimumSizes)
{
    Fixture f({100, 50});
    auto* p = f.panels[0];
    p->setMinSize(QSizeF(150, 60));
    f.panels[1]->setMinSize(QSizeF(180, 50));
    // The base panel resizes by hand; the effect panel does not.
    p->ObjectChainObjectView::resizeSpriteAction([&] {
        // A hand-made sprite, as if the handle had been dragged 100 to the left and 100 up. That
        // asks for a width of 100 and a height of 0. The height stops at the panel's own minimum
        // of 60, but the width stops at 180, the other panel's minimum, because the panels share
        // one width.
        ObjectChainObjectView::Sprite s;
        s.lastActionType = ObjectChainObjectView::MouseDragged;
        s.mouseDownDelta = QPointF(-100, 100);
        return s;
    }());
    // Not below the widest minimum of the chain; the chain view follows the new width.
    EXPECT_EQ(p->width(), 180);
    EXPECT_EQ(f.view.width(), 180);
    EXPECT_EQ(p->height(), 60);
    const QSize before = f.panels[1]->size();
    f.panels[1]->sendSpriteAction(f.panels[1]->resizeHandleSprite(), ObjectChainObjectView::MouseDragged, {50, -50});
    EXPECT_EQ(f.panels[1]->size(), before);
}

TEST(FXObjectView, EnableButtonAndDeleteCross)
{
    Fixture f({100, 50});
    auto* p = f.panels[0];
    EXPECT_TRUE(p->enableButton()->boolValue());
    // The button means enabled and the object stores bypass, so the two values are opposites.
    p->enableButton()->setBoolValue(false);   // with output, as a click
    EXPECT_TRUE(f.objects[0]->bypass());
    p->enableButton()->setBoolValue(true);
    EXPECT_FALSE(f.objects[0]->bypass());
    p->updateSprites();
    // The cross is a square of 13, 2 from the right edge and 1 from the top of the 200 by 100
    // panel, which puts it at (185, 86).
    EXPECT_EQ(p->deleteRect(), QRectF(200 - 2 - 13, 100 - 1 - 13, 13, 13));
    EXPECT_EQ(p->spriteAtPoint(p->deleteRect().center()), p->deleteSprite());
    const int h = f.view.height();
    p->sendSpriteAction(p->deleteSprite(), ObjectChainObjectView::MouseDown, {});
    EXPECT_EQ(f.chain->count(), 1);
    // The deleted panel takes its height of 100 and its gap of 1 with it: 152 becomes 51.
    EXPECT_EQ(f.view.height(), h - 101);
}

} // namespace
