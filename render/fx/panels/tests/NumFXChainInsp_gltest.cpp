// The value-effect chain inspector: one chain at a time with its inspection flag, the add pop-up
// over the value-effect library (a built-in modifier, a saved chain, a library change), the
// editable switch, and the class entry points that reach it by name.
#include "render/fx/panels/NumFXChainInsp.h"

#include "assets/AssetMgrNumFX.h"
#include "control/routing/Multiply.h"
#include "control/routing/NumFXChain.h"
#include "control/routing/NumFXChainManager.h"
#include "control/routing/NumFXClasses.h"
#include "control/routing/Offset.h"
#include "control/routing/Smooth.h"
#include "render/fx/panels/NumFXButtonController.h"
#include "render/fx/panels/ObjectChainView.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/InspSeams.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Lists the class names in chain order, so one comparison checks membership, order and count
// together.
QStringList classNames(const std::shared_ptr<NumFXChain>& chain)
{
    QStringList out;
    for (const auto& o : chain->objects())
        out << o->className();
    return out;
}

// Each test gets its own inspector, but the library and the chain manager are shared instances
// that outlive it. Whatever a test stores in them has to be taken out again in TearDown().
class NumFXChainInspTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        NumFXChainManager::initialize();
        // Puts each built-in modifier class into the library, which is where builtIn() and the
        // pop-up look for them.
        for (const NumFXClassInfo& info : NumFXClassTable())
            library()->registerModifierClass(QString::fromLatin1(info.className), QString::fromLatin1(info.fxName), QString());
        inspector = std::make_shared<NumFXChainInspector>();
        inspector->awakeFromNib();
        ASSERT_TRUE(inspector->assetFXPopUpButton());
        // The static inspection calls on NumFXChain find their inspector by name, and this hook
        // hands them the fixture's own one and null for other names. It captures the fixture's raw
        // pointer, so TearDown() has to reset it before the fixture dies.
        InspectionSeams::inspectorNamed.set([this](const QString& name) -> std::shared_ptr<InspectorPaneProtocol> {
            return name == QLatin1String(NumFXChain::kInspectorClassName) ? inspector : nullptr;
        });
    }
    void TearDown() override
    {
        InspectionSeams::inspectorNamed.reset();
        // Only saved chains are removed; the modifier classes stay registered.
        // ALibraryChangeKeepsThePickedAsset counts exactly two entries under Chains, so a chain
        // left over from another test would break it.
        for (const auto& a : library()->assets())
            if (a->type() == AssetRef::NumFXChain)
                library()->removeAsset(a);
        inspector->prepareToBeDeleted();
    }
    static const AssetMgrNumFX::Ptr& library() { return AssetMgrNumFX::mainInstance(); }
    // Finds the item by the asset it carries, not by title, selects it, and then calls the
    // pop-up's handler by hand. With use set to false the item stays selected and nothing acts on
    // it. The assertion here ends only this helper, not the calling test.
    void choose(const AssetRef::Ptr& asset, bool use = true)
    {
        PLPopUpButton* popUp = inspector->assetFXPopUpButton();
        const auto item = popUp->myObject()->buttonMenuRep()->hierItemWithRepresentedObject(QVariant::fromValue(asset));
        ASSERT_TRUE(item);
        popUp->selectItem(item, false);
        if (use)
            inspector->assetFXPopUpButtonUsed();
    }
    // Matches on type as well as name, so a saved chain cannot be taken for a modifier class.
    // Gives null when the class is not registered.
    AssetRef::Ptr builtIn(const char* className)
    {
        for (const auto& a : library()->assets())
            if (a->type() == AssetRef::NumFXClass && a->resourceName() == QLatin1String(className))
                return a;
        return nullptr;
    }
    static std::shared_ptr<NumFXChain> chain() { return NumFXChainManager::mainManager()->createChain(); }

    std::shared_ptr<NumFXChainInspector> inspector;
};

TEST_F(NumFXChainInspTest, OneChainAtATimeThroughTheClassEntryPoints)
{
    EXPECT_EQ(inspector->name(), "Number FX Chain Inspector");
    const auto a = chain(), b = chain();
    NumFXChain::inspectThisObject(a);
    // The inspector holds a single chain, so even the adding call replaces a with b, and a loses
    // its inspected flag.
    NumFXChain::inspectThisObjectToo(b);
    EXPECT_EQ(inspector->inspectedObjects().size(), 1);
    EXPECT_EQ(NumFXChain::firstInspectedObject(), b);
    EXPECT_FALSE(a->inspected());
    EXPECT_TRUE(b->inspected());
    inspector->refresh();
    ASSERT_TRUE(inspector->scrollView()->documentView());
    EXPECT_EQ(inspector->scrollView()->documentView(), ObjectChainView::viewForChain(b.get()));
    // A chain torn down while shown leaves the inspector.
    b->prepareToBeDeleted();
    EXPECT_FALSE(NumFXChain::firstInspectedObject());
    NumFXChain::inspectThisObject(a);
    // Closing also ends the inspection: after the refresh the scroll view is empty and a is no
    // longer flagged.
    inspector->closeButtonUsed();
    inspector->refresh();
    EXPECT_FALSE(inspector->scrollView()->documentView());
    EXPECT_FALSE(a->inspected());
}

TEST_F(NumFXChainInspTest, PickedAssetsAppendFreshModifiers)
{
    const auto c = chain();
    inspector->inspectThisObject(c);
    ASSERT_TRUE(builtIn("Smooth"));
    choose(builtIn("Smooth"));
    EXPECT_EQ(classNames(c), QStringList{"Smooth"});
    // The pick is used up once the modifier is added, so no item stays selected.
    EXPECT_EQ(inspector->assetFXPopUpButton()->selectedItem(), nullptr);

    // A saved chain of three: three new modifiers in the saved order, with their settings.
    const auto source = chain();
    for (const NumFXObject::Ptr& o : {NumFXObject::Ptr(ObjectChainObject::create<Multiply>()), NumFXObject::Ptr(ObjectChainObject::create<Offset>()),
                                      NumFXObject::Ptr(ObjectChainObject::create<Smooth>())})
        source->addObject(o);
    // Switched off before the snapshot is taken, so a setting that gets lost on the way shows up.
    // The object sits at index 0 here and at index 1 in c, which already holds one Smooth.
    std::dynamic_pointer_cast<NumFXObject>(source->objects().at(0))->enableButtonUsed(false);
    const auto saved = library()->addChain(QStringLiteral("three"), source->createSnapshot());
    choose(saved);
    EXPECT_EQ(classNames(c), (QStringList{"Smooth", "Multiply", "Offset", "Smooth"}));
    EXPECT_FALSE(std::dynamic_pointer_cast<NumFXObject>(c->objects().at(1))->enabled());
    // The appended modifier has to be a new object; a shared one would tie the two chains'
    // settings together.
    EXPECT_NE(c->objects().at(1), source->objects().at(0));
    EXPECT_TRUE(c->needsEval());

    // Nothing inspected: a pick adds nothing anywhere.
    inspector->uninspectAll();
    choose(builtIn("Offset"));
    // Still the one Smooth plus the three from the saved chain, without an Offset.
    EXPECT_EQ(c->count(), 4);
}

TEST_F(NumFXChainInspTest, ALibraryChangeKeepsThePickedAsset)
{
    const auto first = library()->addChain(QStringLiteral("first"), {{"itemArray", QVariantList{QVariantMap{{"className", "Smooth"}}}}});
    // Selected but not used, because the handler would clear the selection this test is about.
    choose(first, false);
    library()->addChain(QStringLiteral("second"), {{"itemArray", QVariantList{QVariantMap{{"className", "Offset"}}}}});
    // The selected item is read again after the second chain was added, and compared by its asset,
    // so the pop-up may have been refilled with new items in between.
    const auto item = inspector->assetFXPopUpButton()->selectedItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->representedObject().value<AssetRef::Ptr>(), first);
    const auto chains = inspector->assetFXPopUpButton()->myObject()->buttonMenuRep()->itemWithTitle(QStringLiteral("Chains"));
    ASSERT_TRUE(chains && chains->submenu());
    EXPECT_EQ(chains->submenu()->numberOfItems(), 2);

    // A pop-up item kept by its own controller follows too; other pop-ups are not its business.
    const auto item2 = PopUpButtonUIObject::create();
    NumFXButtonController controller;
    // Handing over the item is enough to fill its menu; the library does not change between here
    // and the check below.
    controller.setPopUpButton(item2);
    EXPECT_EQ(controller.popUpButton(), item2);
    EXPECT_TRUE(item2->buttonMenuRep()->itemWithTitle(QStringLiteral("FX")));
}

TEST_F(NumFXChainInspTest, EditableShowsTheLastPageAndTakesDrops)
{
    const auto c = chain();
    inspector->inspectThisObject(c);
    // One switch drives both the tab page and the drops: off gives page 0 and refuses drops, on
    // gives page 1 and takes them.
    inspector->setChainEditable(false);
    EXPECT_EQ(inspector->saveAsVsAddNewTabView()->currentIndex(), 0);
    EXPECT_FALSE(inspector->scrollView()->allowDrop());
    inspector->setChainEditable(true);
    EXPECT_EQ(inspector->saveAsVsAddNewTabView()->currentIndex(), 1);
    EXPECT_TRUE(inspector->scrollView()->allowDrop());
}

} // namespace
