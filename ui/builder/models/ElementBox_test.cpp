/*
 * Checks the box through its public calls: starting values, how key, label and title interact,
 * snapshots written and read back, turned geometry, silence after deletion, weakly held delegates
 * and the number of redraws. The base box accepts no delegate, so TestElement supplies the
 * override that the delegate tests need. Tests with several cases run a table and put the row's
 * text into the failure message.
 */
#include "ui/builder/models/ElementBox.h"

#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

namespace {
// The extra virtual is never called here; what matters is that this type is distinct, so the cast
// in storeDelegateIfAnswers can tell it from others.
struct UsedDelegate : ElementBoxDelegate {
    virtual void testElementUsed(ElementBox*) {}
};
// Derives from the common base only, so a cast to UsedDelegate gives null.
struct OtherDelegate : ElementBoxDelegate {};

// An element that tells a delegate, as the element kinds do.
class TestElement : public ElementBox {
public:
    static std::shared_ptr<TestElement> create()
    {
        // The same two steps as the base create: construct first, then generalInit, which lays out
        // the content area.
        std::shared_ptr<TestElement> e(new TestElement());
        e->generalInit();
        return e;
    }
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& d) override { storeDelegateIfAnswers<UsedDelegate>(d); }
    std::shared_ptr<UsedDelegate> usedDelegate() const { return delegateAs<UsedDelegate>(); }

private:
    // The deletion test counts on this 80 by 30 size being unchanged after an ignored resize.
    TestElement() : ElementBox(QRectF(0, 0, 80, 30)) {}
};

// Counts redraw requests. Tests read the number right after a change, so they count on runOnMain
// having delivered by then.
struct CountingView : ElementBoxViewProtocol {
    int displays = 0;
    void elementBoxNeedsDisplay(ElementBox*) override { ++displays; }
};
} // namespace

TEST(ElementBox, NewBoxesStartWithTheirDefaults)
{
    // The origin (5, 5) is dropped: only the size is kept, and the content frame starts at (0, 0).
    const auto box = ElementBox::create(QRectF(5, 5, 80, 30));
    EXPECT_EQ(box->title(), "DefaultTitle");
    // Checks for null and not just empty: key and label begin as strings that were never set.
    EXPECT_TRUE(box->key().isNull());
    EXPECT_TRUE(box->label().isNull());
    EXPECT_FALSE(box->useLabel());
    EXPECT_EQ(box->parameterIndex(), -1);
    EXPECT_EQ(box->oscqValIndex(), -1);
    EXPECT_FALSE(box->vertFlag());
    EXPECT_EQ(box->gridFrame(), QRectF());
    EXPECT_EQ(box->minGridSize(), QSizeF(3, 2));
    EXPECT_EQ(box->initialGridSize(), QSizeF(8, 2));
    EXPECT_EQ(box->frameSize(), QSizeF(80, 30));
    // The title strip takes 12 of the 30 points, which leaves 18 for the content, and the title
    // sits on that edge.
    EXPECT_EQ(box->contentFrame(), QRectF(0, 0, 80, 18));
    EXPECT_EQ(box->titleOrigin(), QPointF(0, 18));
}

TEST(ElementBox, TurningTheLabelOffShowsTheKeyOrTheValueReferencesLastComponent)
{
    const struct {
        const char* key;
        const char* title;
    } cases[] = {
        {"/a/b/c_2", "c"},
        {"level", "level"},
        {"x_", "x_"},   // nothing after the underscore: not a value reference
        {"", ""},
    };
    for (const auto& c : cases) {
        // A fresh box for each row, because the title depends on the calls made before.
        const auto box = ElementBox::create();
        box->setKey(QString::fromUtf8(c.key));
        EXPECT_EQ(box->title(), "DefaultTitle") << c.key;   // the key alone leaves the title
        box->setLabel(QStringLiteral("Mine"));
        EXPECT_EQ(box->title(), "DefaultTitle") << c.key;   // not in use yet
        box->setUseLabel(true);
        EXPECT_EQ(box->title(), "Mine") << c.key;
        // Only this change from on to off computes a title from the key.
        box->setUseLabel(false);
        EXPECT_EQ(box->title(), QString::fromUtf8(c.title)) << c.key;
    }
}

TEST(ElementBox, LabelChangesAndTitlesSetDirectly)
{
    const auto box = ElementBox::create();
    box->setKey(QStringLiteral("level"));
    box->setTitle(QStringLiteral("Set"));
    box->setUseLabel(false);   // already off: nothing changes
    EXPECT_EQ(box->title(), "Set");
    EXPECT_TRUE(box->createSnapshot().isEmpty());

    box->setUseLabel(true);
    // Switching on with a null label still replaces "Set", and the title becomes empty.
    EXPECT_EQ(box->title(), "");   // no label yet
    box->setLabel(QStringLiteral("Gain"));
    EXPECT_EQ(box->title(), "Gain");
    // An empty but non-null string would have been accepted here and blanked the title.
    box->setLabel(QString());   // nil keeps the old label
    EXPECT_EQ(box->label(), "Gain");
    EXPECT_EQ(box->title(), "Gain");

    box->setTitle(QString());
    EXPECT_EQ(box->title(), "");
    // A null title is stored as an empty string, so readers get a non-null one.
    EXPECT_FALSE(box->title().isNull());
}

TEST(ElementBox, SnapshotsKeepTheGridFrameAndTheLabelInUse)
{
    // The row with only a height of 2 shows that one non-zero number is enough for the grid frame
    // to be stored.
    const struct {
        const char* name;
        QRectF grid;
        bool useLabel;
        QVariantMap expected;
    } cases[] = {
        {"nothing", QRectF(), false, {}},
        {"grid", QRectF(1, 2, 8, 2), false, {{"grdFrm", "{{1, 2}, {8, 2}}"}}},
        {"one non-zero number", QRectF(0, 0, 0, 2), false, {{"grdFrm", "{{0, 0}, {0, 2}}"}}},
        {"label", QRectF(), true, {{"label", "Gain"}}},
        {"both", QRectF(0.5, 0, 3, 2), true, {{"grdFrm", "{{0.5, 0}, {3, 2}}"}, {"label", "Gain"}}},
    };
    for (const auto& c : cases) {
        const auto box = ElementBox::create();
        box->setKey(QStringLiteral("level"));
        // The label is set in every row, so a row without "label" in its result proves that an
        // unused label is not saved.
        box->setLabel(QStringLiteral("Gain"));
        box->setUseLabel(c.useLabel);
        box->setGridFrame(c.grid);
        const QVariantMap snap = box->createSnapshot();
        // The whole map is compared, so an unexpected extra key fails as well.
        EXPECT_EQ(snap, c.expected) << c.name;

        // Back onto a box that has a place and its label on.
        const auto other = ElementBox::create();
        // This box has values that differ from every row, so anything loadSnapshot failed to
        // overwrite would show. For the empty snapshot, the place goes back to zero and the title
        // to "level".
        other->setKey(QStringLiteral("level"));
        other->setGridFrame(QRectF(4, 4, 3, 2));
        other->setLabel(QStringLiteral("Old"));
        other->setUseLabel(true);
        other->loadSnapshot(snap);
        EXPECT_EQ(other->gridFrame(), c.grid) << c.name;
        EXPECT_EQ(other->useLabel(), c.useLabel) << c.name;
        EXPECT_EQ(other->title(), c.useLabel ? "Gain" : "level") << c.name;
    }
}

TEST(ElementBox, SnapshotsOfTheWrongKindFallBack)
{
    const auto box = ElementBox::create();
    box->setGridFrame(QRectF(1, 1, 3, 2));
    box->setUseLabel(true);
    // A number is no rectangle and a list is no string, so both count as absent: the old place is
    // cleared and the label switched off.
    box->loadSnapshot({{"grdFrm", 7}, {"label", QVariantList{1}}});
    EXPECT_EQ(box->gridFrame(), QRectF());
    EXPECT_FALSE(box->useLabel());
}

TEST(ElementBox, BoxesTallerThanWideTurnAQuarterTurn)
{
    // For "tall", 30 by 80 turned is 80 wide and 30 high, starting at y = 30, with 30 - 12 = 18 of
    // content. For "lower than the strip", 5 - 12 would be negative and is held at 0. A square
    // stays horizontal.
    const struct {
        const char* name;
        bool skip;
        QSizeF size;
        bool vertical;
        double rotation;
        QRectF content;
    } cases[] = {
        {"tall", false, QSizeF(30, 80), true, 90, QRectF(0, 30, 80, 18)},
        {"wide", false, QSizeF(80, 30), false, 0, QRectF(0, 0, 80, 18)},
        {"square", false, QSizeF(80, 80), false, 0, QRectF(0, 0, 80, 68)},
        {"lower than the strip", false, QSizeF(80, 5), false, 0, QRectF(0, 0, 80, 0)},
        {"tall, never turned", true, QSizeF(30, 80), false, 0, QRectF(0, 0, 30, 68)},
    };
    for (const auto& c : cases) {
        const auto box = ElementBox::create(QRectF(0, 0, 80, 30));
        // Has to come before the resize, since setFrameSize is where the orientation is decided.
        box->setSkipBoundsRotation(c.skip);
        box->setFrameSize(c.size);
        EXPECT_EQ(box->vertFlag(), c.vertical) << c.name;
        EXPECT_EQ(box->boundsRotation(), c.rotation) << c.name;
        EXPECT_EQ(box->contentFrame(), c.content) << c.name;
        // The title origin is the upper edge of the content, so "tall" gives 30 + 18 = 48.
        EXPECT_EQ(box->titleOrigin(), QPointF(0, c.content.y() + c.content.height())) << c.name;
    }
}

TEST(ElementBox, ResizingBackTurnsBack)
{
    const auto box = ElementBox::create(QRectF(0, 0, 80, 30));
    box->setFrameSize(QSizeF(30, 80));
    // No turn is needed now, so setFrameSize lays out by itself: the bounds are 100 by 20 from y =
    // 20, and the content is 20 - 12 = 8 high.
    box->setFrameSize(QSizeF(20, 100));   // still vertical: laid out again
    EXPECT_EQ(box->bounds(), QRectF(0, 20, 100, 20));
    EXPECT_EQ(box->contentFrame(), QRectF(0, 20, 100, 8));
    // Wide while flagged vertical, so this goes through setVertFlag(false) and resets both angle
    // and origin.
    box->setFrameSize(QSizeF(80, 30));
    EXPECT_FALSE(box->vertFlag());
    EXPECT_EQ(box->boundsRotation(), 0);
    EXPECT_EQ(box->bounds(), QRectF(0, 0, 80, 30));
    EXPECT_EQ(box->contentFrame(), QRectF(0, 0, 80, 18));
}

TEST(ElementBox, SkippingRotationKeepsTheFlagAndNeverTurns)
{
    const auto box = ElementBox::create(QRectF(0, 0, 80, 30));
    box->setSkipBoundsRotation(true);
    // While skipping, the flag is stored but the angle stays 0, so the box is still laid out
    // horizontally.
    box->setVertFlag(true);
    EXPECT_TRUE(box->vertFlag());
    EXPECT_EQ(box->boundsRotation(), 0);
    // Without skipping, this shape would have cleared the flag. The layout still follows the new
    // width.
    box->setFrameSize(QSizeF(100, 30));   // wide, yet the flag stays
    EXPECT_TRUE(box->vertFlag());
    EXPECT_EQ(box->contentFrame(), QRectF(0, 0, 100, 18));
}

TEST(ElementBox, DeletedBoxesAreInert)
{
    const auto box = TestElement::create();
    // Held by the test throughout, so the null delegate seen later comes from the teardown and not
    // from the object expiring.
    const auto delegate = std::make_shared<UsedDelegate>();
    box->setKey(QStringLiteral("k"));
    box->setLabel(QStringLiteral("L"));
    box->setUseLabel(true);
    box->setUIItemDescription(QStringLiteral("desc"));
    box->setDelegate(delegate);
    box->prepareToBeDeleted();

    EXPECT_TRUE(box->createSnapshot().isEmpty());
    EXPECT_TRUE(box->uiItemDescription().isNull());
    EXPECT_EQ(box->delegate(), nullptr);
    // Each of these calls would show in a live box: the title would become the key "k", the label
    // "M", the tall size would turn it, and the snapshot would give it a place.
    box->setUseLabel(false);
    box->setLabel(QStringLiteral("M"));
    box->setFrameSize(QSizeF(30, 80));
    box->loadSnapshot({{"grdFrm", "{{1, 1}, {3, 2}}"}});
    EXPECT_EQ(box->title(), "L");
    EXPECT_EQ(box->label(), "L");
    EXPECT_FALSE(box->vertFlag());
    EXPECT_EQ(box->frameSize(), QSizeF(80, 30));
    EXPECT_EQ(box->gridFrame(), QRectF());
}

TEST(ElementBox, DelegatesAreKeptWeaklyAndOnlyWhenTheyAnswer)
{
    // Has to exist before the call whose log text is checked below.
    PLLogCapture log;
    const auto base = ElementBox::create();
    base->setDelegate(std::make_shared<UsedDelegate>());
    EXPECT_EQ(base->delegate(), nullptr);
    EXPECT_TRUE(log.hasLine("ERR: SHOULD BE OVERRIDDEN BY SUBCLASS! -[ElementBox setDelegate:]"));

    const auto element = TestElement::create();
    auto used = std::make_shared<UsedDelegate>();
    element->setDelegate(used);
    EXPECT_EQ(element->usedDelegate(), used);
    // Setting a delegate of the wrong kind also removes the one stored before.
    element->setDelegate(std::make_shared<OtherDelegate>());   // does not answer: cleared
    EXPECT_EQ(element->delegate(), nullptr);
    element->setDelegate(used);
    // Drops the last strong reference; the element's weak one must not keep the delegate alive.
    used.reset();
    EXPECT_EQ(element->delegate(), nullptr);
}

TEST(ElementBox, ViewsAreToldOfChangesThatShow)
{
    const auto box = ElementBox::create(QRectF(0, 0, 80, 30));
    const auto view = std::make_shared<CountingView>();
    box->setView(view);
    // Counts as one redraw even though the label is not in use yet; switching it on is the second.
    box->setLabel(QStringLiteral("a"));
    box->setUseLabel(true);
    box->setUseLabel(true);   // no change, no redraw
    // The third and last: for a turn, setFrameSize leaves the redraw to setVertFlag, so one resize
    // does not count twice.
    box->setFrameSize(QSizeF(30, 80));
    const int shown = view->displays;
    EXPECT_EQ(shown, 3);
    box->prepareToBeDeleted();
    // The view object still exists, so an unchanged count shows that the deleted box has stopped
    // asking it.
    box->setLabel(QStringLiteral("b"));
    EXPECT_EQ(view->displays, shown);
}
