/*
 * Runs the same checks over the slider, button and pop-up items through a table of factories. The
 * first test takes a grid frame through saving and loading, with damaged and empty input, and ends
 * with teardown. The second puts a fake inspector behind the lookup seam and checks which objects
 * it is told to drop.
 */
#include "ui/builder/models/UIBuilderControlItem.h"

#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/builder/models/tests/BuilderFakeInsp.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// `inspectorName` is the name under which the second test's fake answers, so a kind that asked for
// another inspector would get null and fail.
struct KindCase {
    const char* name;
    std::function<std::shared_ptr<UIBuilderControlItem>()> make;
    UIBuilderControlItem::Kind kind;
    const char* inspectorName;
};

const QList<KindCase> kKinds = {
    {"slider", [] { return UIBuilderSliderItem::create(); }, UIBuilderControlItem::Kind::Slider, SliderUIObject::kInspectorName},
    {"button", [] { return UIBuilderButtonItem::create(); }, UIBuilderControlItem::Kind::Button, ButtonUIObject::kInspectorName},
    {"pop-up", [] { return UIBuilderPopUpItem::create(); }, UIBuilderControlItem::Kind::PopUpButton,
     PopUpButtonUIObject::kInspectorName},
};
} // namespace

TEST(UIBuilderControlItem, GridFrameTravelsBesideTheModelsSnapshot)
{
    for (const auto& c : kKinds) {
        SCOPED_TRACE(c.name);
        auto item = c.make();
        EXPECT_EQ(item->kind(), c.kind);
        // Fatal on failure, since the lines below dereference the model.
        ASSERT_TRUE(item->object());
        EXPECT_EQ(item->minGridSize(), QSizeF(4, 1));
        EXPECT_EQ(item->initialGridSize(), QSizeF(8, 2));
        EXPECT_EQ(item->stackedHeight(), 17);
        item->setKey(QStringLiteral("k"));
        EXPECT_EQ(item->object()->key(), QStringLiteral("k"));

        // A new item has the zero grid frame, so the key must be missing until a frame is set.
        EXPECT_FALSE(item->createSnapshot().contains(QStringLiteral("grdFrm")));
        item->setGridFrame(QRectF(1, 2, 8, 3));
        const QVariantMap snap = item->createSnapshot();
        EXPECT_EQ(snap.value(QStringLiteral("grdFrm")).toString(), QStringLiteral("{{1, 2}, {8, 3}}"));
        // The grid frame must be added beside the model's entries without altering them, so each
        // model key is compared in the merged dictionary.
        const QVariantMap modelSnap = item->object()->createSnapshot();
        for (auto it = modelSnap.cbegin(); it != modelSnap.cend(); ++it)
            EXPECT_EQ(snap.value(it.key()), it.value()) << it.key().toStdString();

        // Loading into a fresh item shows that the frame came from the snapshot and not from
        // earlier state.
        auto other = c.make();
        other->loadSnapshot(snap);
        EXPECT_EQ(other->gridFrame(), QRectF(1, 2, 8, 3));
        // Absent or unreadable: no place.
        for (const QVariant& bad : {QVariant(), QVariant(QStringLiteral("{{1, x}, {8}")), QVariant(7)}) {
            QVariantMap s = snap;
            s.insert(QStringLiteral("unknownKey"), 1);
            s.insert(QStringLiteral("grdFrm"), bad);
            // The invalid variant stands for the absent key, so the entry just inserted is taken
            // out again.
            if (!bad.isValid())
                s.remove(QStringLiteral("grdFrm"));
            // Set anew before each load; otherwise the zero rectangle left by the previous case
            // would let a load that changed nothing pass.
            other->setGridFrame(QRectF(1, 2, 8, 3));
            other->loadSnapshot(s);
            EXPECT_EQ(other->gridFrame(), QRectF());
        }
        // An empty dictionary is no snapshot: nothing changes.
        other->setGridFrame(QRectF(1, 2, 8, 3));
        other->loadSnapshot({});
        EXPECT_EQ(other->gridFrame(), QRectF(1, 2, 8, 3));

        // The second call checks that repeated teardown is harmless.
        item->prepareToBeDeleted();
        item->prepareToBeDeleted();
        EXPECT_TRUE(item->deleted());
        EXPECT_TRUE(item->object()->deleted());
        EXPECT_TRUE(item->createSnapshot().isEmpty());
        EXPECT_TRUE(item->uiItemDescription().isNull());
    }
}

TEST(UIBuilderControlItem, UninspectsItsModelOnlyWhileInspected)
{
    for (const auto& c : kKinds) {
        SCOPED_TRACE(c.name);
        auto inspector = std::make_shared<BuilderFakeInspector>();
        const QString name = QString::fromLatin1(c.inspectorName);
        // Captures by value, so the seam's function keeps the fake alive and doesn't depend on
        // this scope's locals.
        InspectionSeams::inspectorNamed.set([inspector, name](const QString& asked) {
            return asked == name ? std::static_pointer_cast<InspectorPaneProtocol>(inspector) : nullptr;
        });
        auto item = c.make();
        // Not inspected yet, so the fake's list must stay empty; the same call after
        // `setInspected(true)` must add exactly this model, once.
        item->uninspectUnderlyingItem();
        EXPECT_TRUE(inspector->uninspected.isEmpty());
        item->object()->setInspected(true);
        item->uninspectUnderlyingItem();
        EXPECT_EQ(inspector->uninspected, QList<const MirxObject*>{item->object().get()});
        // The seam outlives the loop body, so it is cleared before the next kind installs its own
        // fake.
        InspectionSeams::inspectorNamed.reset();
    }
}
