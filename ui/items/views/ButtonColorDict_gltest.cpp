// The button colour dictionary as buttons, pop-ups and local presets read it: the leaf by
// inspection and receiver use, preset labels by their trigger receivers, and theme edits taken
// in with "PLRedrawButtonsNotification".
#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/ButtonUIObjectControl.h"
#include "ui/controls/UIItemRenderPass.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/items/PLUIObjectPreset.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/views/UIItemViewsSetUp.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/InspObject.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Four different colours, one for each leaf of the dictionary, so that a wrong colour in a failing
// comparison also tells which leaf was read instead.
const QColor kSync(10, 200, 10), kUnsync(200, 10, 10), kSelSync(10, 10, 200), kSelUnsync(200, 200, 10);

// One kind: how to make it and how to make it use a receiver.
struct Kind {
    const char* name;
    // Hands out a new item at each call. The tests end its use with prepareToBeDeleted().
    std::function<std::shared_ptr<PLUIObject>()> make;
    // Must only be given an item from the same entry's `make`: the pop-up and local preset
    // versions cast without a check. The button has to create a receiver first, while the other
    // two use the move-up receiver they already have.
    std::function<void(PLUIObject&)> useAReceiver;
};

void enable(PLNodeReceiver& r, const char* src)
{
    r.setSrcString(QString::fromLatin1(src));
    r.setEnabled(true);
}

QList<Kind> kinds()
{
    return {
        {"button", [] { return std::static_pointer_cast<PLUIObject>(ButtonUIObject::create()); },
         [](PLUIObject& o) { enable(*o.createNewReceiver(), "/osc/colors/button"); }},
        {"popup", [] { return std::static_pointer_cast<PLUIObject>(PopUpButtonUIObject::create()); },
         [](PLUIObject& o) { enable(*static_cast<PopUpButtonUIObject&>(o).moveUpReceiver(), "/osc/colors/popup"); }},
        {"local preset", [] { return std::static_pointer_cast<PLUIObject>(LocalPresetUIObject::create()); },
         [](PLUIObject& o) { enable(*static_cast<LocalPresetUIObject&>(o).navigationReceivers()->moveUpReceiver(), "/osc/colors/lp"); }},
    };
}

// Attributes without the key give an invalid QColor, which equals none of the four colours, so an
// empty map cannot pass for a match.
QColor textColor(const QVariantMap& attribs)
{
    return attribs.value(QStringLiteral("NSColor")).value<QColor>();
}

// Every test starts with the four marked colours already taken in. The dictionary belongs to the
// whole process, so the fixture keeps a copy of it and puts that back afterwards.
class ButtonColorDictTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        UIItemViewsSetUp::setUp();
        // buttonColorDict() gives a reference to the live dictionary. The copy has to be made
        // before the first setPresetColor(), or the test colours would be what TearDown()
        // restores.
        saved_ = ThemeColorStore::buttonColorDict();
        // Distinct preset label colours per leaf, taken in as a colour editor would.
        setPresetColor("unselected", "sync", kSync);
        setPresetColor("unselected", "unsync", kUnsync);
        setPresetColor("selected", "sync", kSelSync);
        setPresetColor("selected", "unsync", kSelUnsync);
        // Items go on answering the old colours until this is posted. One post after the four
        // edits covers them all.
        postRedraw();
    }
    void TearDown() override
    {
        ThemeColorStore::buttonColorDict() = saved_;
        // Restoring the dictionary is not enough: without a second post, the test colours would
        // stay taken in for whatever runs next.
        postRedraw();
    }
    // toMap() returns copies, so the change is carried back outwards: attributes into leaf, leaf
    // into half, half into the dictionary. Leave out one insert and the edit is lost. The other
    // keys of each level are kept, and a missing level is created from an empty map. Nothing is
    // posted here; the caller decides when the edit is taken in.
    static void setPresetColor(const char* sel, const char* sync, const QColor& c)
    {
        QVariantMap& d = ThemeColorStore::buttonColorDict();
        QVariantMap half = d.value(sel).toMap();
        QVariantMap leaf = half.value(sync).toMap();
        QVariantMap attribs = leaf.value("presetTextAttribs").toMap();
        attribs.insert("NSColor", c);
        leaf.insert("presetTextAttribs", attribs);
        half.insert(sync, leaf);
        d.insert(sel, half);
    }
    static void postRedraw() { NotificationCenter::defaultCenter().post(QString::fromLatin1(RedrawNotifications::kButtons)); }

    QVariantMap saved_;
};

} // namespace

// Three kinds, each inspected or not and with a receiver or not, make twelve combinations. Each
// gets a new item, so no receiver or inspection is left over from the one before.
TEST_F(ButtonColorDictTest, EachKindAnswersTheLeafOfItsInspectionAndReceiverUse)
{
    const QVariantMap theme = ThemeColorStore::buttonColorDict();
    for (const Kind& kind : kinds()) {
        for (const bool inspected : {false, true}) {
            for (const bool sync : {false, true}) {
                SCOPED_TRACE(testing::Message() << kind.name << " inspected " << inspected << " sync " << sync);
                const auto item = kind.make();
                if (sync)
                    kind.useAReceiver(*item);
                item->setInspected(inspected);
                // For an item that is not inspected but uses a receiver this is
                // theme["unselected"]["sync"]. A missing key would give an empty map, and two
                // empty maps compare equal, hence the check that the expected leaf has content.
                const QVariantMap expected = theme.value(inspected ? "selected" : "unselected").toMap().value(sync ? "sync" : "unsync").toMap();
                EXPECT_FALSE(expected.isEmpty());
                EXPECT_EQ(item->relevantColorDict(), expected);
                item->setInspected(false);
                item->prepareToBeDeleted();
            }
        }
    }
}

TEST_F(ButtonColorDictTest, PresetLabelsFollowTheirTriggerReceiverAndTheInspection)
{
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const auto item = kind.make();
        const auto first = item->createNewPreset();
        ASSERT_TRUE(first);
        const auto second = item->createNewPreset();
        ASSERT_TRUE(second);
        // The steps add up: each acts on the state the previous one left, so their order matters.
        // "inspected" expects kSelSync for the second preset only because its receiver was enabled
        // one step earlier. The first preset never gets a receiver, which shows that a label
        // follows its own preset and not its neighbour.
        struct Step {
            const char* what;
            std::function<void()> act;
            QColor first, second;
        } steps[] = {
            {"new", [] {}, kUnsync, kUnsync},
            {"receiver enabled", [&] { enable(*second->nodeReceiver(), "/osc/colors/preset"); }, kUnsync, kSync},
            {"inspected", [&] { item->setInspected(true); }, kSelUnsync, kSelSync},
            {"receiver disabled", [&] { second->nodeReceiver()->setEnabled(false); }, kSelUnsync, kSelUnsync},
            {"uninspected", [&] { item->setInspected(false); }, kUnsync, kUnsync},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.act();
            EXPECT_EQ(textColor(item->presetLabelAttribs(0)), step.first);
            EXPECT_EQ(textColor(item->presetLabelAttribs(1)), step.second);
        }
        // With two presets, index 2 is the first one past the end; it answers an empty map.
        EXPECT_TRUE(item->presetLabelAttribs(2).isEmpty());
        item->prepareToBeDeleted();
    }
}

TEST_F(ButtonColorDictTest, AThemeEditIsTakenInAndRendersTheViewsAgain)
{
    const auto item = PopUpButtonUIObject::create();
    item->createNewPreset();
    ButtonUIObjectControl view;   // any view of the button family
    view.resize(80, 20);
    item->addView(&view);
    view.show();
    // Showing the view and rendering it here brings needsRender() down to false. If it were still
    // true at this point, the check after the notification would prove nothing.
    QApplication::processEvents();
    UIItemRenderPass::renderAllNow();
    QApplication::processEvents();
    ASSERT_FALSE(view.needsRender());
    EXPECT_EQ(textColor(view.presetLabelAttribs(0)), kUnsync);

    const QColor edited(1, 2, 3);
    // Changes the dictionary only, so the item must still answer the colour it took in during
    // SetUp().
    setPresetColor("unselected", "unsync", edited);
    EXPECT_EQ(textColor(item->presetLabelAttribs(0)), kUnsync);   // not before the notification
    postRedraw();
    EXPECT_EQ(textColor(item->presetLabelAttribs(0)), edited);
    EXPECT_EQ(textColor(item->relevantColorDict().value("presetTextAttribs").toMap()), edited);
    EXPECT_TRUE(view.needsRender());
    // The item was given the address of a local view, so the view is taken off before it goes out
    // of scope.
    item->removeView(&view);
    item->prepareToBeDeleted();
}

TEST_F(ButtonColorDictTest, PresetChangesRefreshTheInspector)
{
    const auto button = ButtonUIObject::create();
    const auto popUp = PopUpButtonUIObject::create();
    popUp->setAllowPresets(false);   // a pop-up makes presets whatever it says
    struct Item {
        const char* name;
        std::shared_ptr<PLUIObject> item;
        // The inspector that serves this kind, looked up by the kind's own name; its
        // needsRefresh() flag is what the test watches.
        std::shared_ptr<InspectorObject> inspector;
    } items[] = {{"button", button, UIItemViewsSetUp::kindInspector(ButtonUIObject::kInspectorName)},
                 {"popup", popUp, UIItemViewsSetUp::kindInspector(PopUpButtonUIObject::kInspectorName)}};
    for (const Item& it : items) {
        // The item is inspected before the steps begin. Whatever this does to the flag does not
        // count, since the flag is cleared again before each step.
        it.item->setInspected(true);
        struct Step {
            const char* what;
            // Create, rename and delete depend on each other: the last two work on index 0, which
            // the first one fills.
            std::function<void()> act;
        } steps[] = {
            {"create", [&] { it.item->createNewPreset(); }},
            {"rename", [&] { it.item->presetAtIndex(0)->setPresetName("A"); }},
            {"delete", [&] { it.item->deletePresetAtIndex(0); }},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << it.name << " " << step.what);
            // Cleared each time, so that a true flag afterwards can only come from this step and
            // not from an earlier one.
            it.inspector->setNeedsRefresh(false);
            step.act();
            EXPECT_TRUE(it.inspector->needsRefresh());
        }
        EXPECT_EQ(it.item->presetArrayCount(), 0);
        it.item->setInspected(false);
        it.item->prepareToBeDeleted();
    }
}
