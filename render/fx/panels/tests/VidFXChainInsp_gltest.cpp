// The chain inspector, its add pop-up with search, and the layer tab's effect pop-up.
#include "render/fx/panels/VidFXChainInsp.h"

#include "assets/AssetMgrVidFX.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "render/fx/panels/ObjectChainObjectView.h"
#include "render/fx/panels/VidFXButtonController.h"
#include "render/fx/panels/VidFXChainViews.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXSetUp.h"
#include "render/fx/panels/tests/FXPanelGLTestSupport.h"
#include "render/fx/tests/FXTestEffects.h"
#include "render/layers/Layer.h"
#include "ui/controls/additions/PLFuzzyMatchSortHolder.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/PLMenuItemSearch.h"
#include "ui/workspace/models/InspSeams.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPointer>
#include <QMimeData>
#include <QMenu>

namespace {

// One entry of a saved chain. The colour is carried as the resource path, which is what
// resources() reads back to tell the effects apart.
QVariantMap tintItem(const char* colour)
{
    return {{QStringLiteral("className"), QStringLiteral("TintFXObject")},
            {QStringLiteral("resourcePath"), QString::fromLatin1(colour)}};
}

// Gives the effects' colours in chain order. The cast result is used directly, so the chain may
// hold only VidFXObjects.
QStringList resources(const VidFXChain::Ptr& chain)
{
    QStringList out;
    for (const auto& o : chain->objects())
        out << std::dynamic_pointer_cast<VidFXObject>(o)->resourcePath();
    return out;
}

// Titles of the shown menu's plain entries, in order.
QStringList entryTitles(const QMenu* menu)
{
    // Only the top level is listed. Entries that open a submenu count with their own title, but
    // their contents do not; findEntry() is the one that goes down.
    QStringList out;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator() && !qobject_cast<const PLMenuItemSearch*>(a))
            out << PLMenuItemRep::titleOfSystemItem(a);
    return out;
}

// An inspector of its own for each test, over a library whose path lies in the fixture's
// directory. The library object itself is shared, so SetUp() points it to that directory and loads
// it anew every time.
class ChainInspector : public FXPanelGLDirTest {
protected:
    void SetUp() override
    {
        FXPanelGLDirTest::SetUp();
        // A failed assertion in the base SetUp() returns only from that function, so the failure
        // has to be checked here before going on.
        if (HasFatalFailure())
            return;
        TintFXObject::registerClass();
        // The path has to be set before loading, because loadAssets() reads from it and the chain
        // saved next is stored under it.
        library()->setLibraryPath(dir.filePath(QStringLiteral("Mirx6VidFXChains")));
        library()->loadAssets();
        // Three effects in three different colours, so a test can check both their number and
        // their order.
        saved = library()->addSavedChain(
            {{QStringLiteral("itemArray"), QVariantList{tintItem("#ff0000"), tintItem("#00ff00"), tintItem("#0000ff")}}},
            QStringLiteral("three"));
        ASSERT_TRUE(saved);
        inspector = std::make_shared<VidFXChainInspector>();
        inspector->awakeFromNib();
        ASSERT_TRUE(inspector->assetFXPopUpButton());
        ASSERT_TRUE(inspector->buttonController());
    }
    void TearDown() override
    {
        // TearDown() also runs when SetUp() stopped early, and then there may be no inspector yet.
        // It is taken down before the base fixture.
        if (inspector)
            inspector->prepareToBeDeleted();
        FXPanelGLDirTest::TearDown();
    }

    static const AssetMgrVidFX::Ptr& library() { return AssetMgrVidFX::mainInstance(); }

    // Selects the item that carries this asset and then calls the handler by hand, as the pop-up
    // would after a click. A failed assertion leaves only this helper, so the test goes on and
    // fails at its own checks.
    void choose(const AssetRef::Ptr& asset)
    {
        PLPopUpButton* popUp = inspector->assetFXPopUpButton();
        const auto item = popUp->myObject()->buttonMenuRep()->hierItemWithRepresentedObject(QVariant::fromValue(asset));
        ASSERT_TRUE(item);
        popUp->selectItem(item, false);
        inspector->assetFXPopUpButtonUsed();
    }

    AssetRefVidFXChain::Ptr saved;
    std::shared_ptr<VidFXChainInspector> inspector;
};

TEST_F(ChainInspector, InspectingASecondChainReplacesTheFirst)
{
    EXPECT_EQ(inspector->name(), QStringLiteral("Vid FX Chain Inspector"));
    const auto a = VidFXChainManager::mainManager()->createChain();
    const auto b = VidFXChainManager::mainManager()->createChain();
    const auto effect = TintFXObject::make(QStringLiteral("#111111"));
    b->addObject(effect);
    // Adding the effect to the chain has already made its panel, before any inspector shows the
    // chain. That allows its drag setting to be checked before, during and after the inspection.
    ObjectChainObjectView* panel = ObjectChainObjectView::viewForObject(effect.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->forceCopyOnDrag());
    inspector->inspectThisObjectToo(std::static_pointer_cast<ObjectChain>(a));
    // This inspector shows one chain at a time, so the adding call behaves like a replacement and
    // a loses its flag.
    inspector->inspectThisObjectToo(std::static_pointer_cast<ObjectChain>(b));
    EXPECT_EQ(inspector->inspectedObjects().size(), 1);
    EXPECT_EQ(inspector->inspectedChain(), b);
    EXPECT_FALSE(a->inspected());
    EXPECT_TRUE(b->inspected());
    EXPECT_TRUE(panel->forceCopyOnDrag());   // a drag out of the inspector copies
    inspector->refresh();
    EXPECT_EQ(inspector->scrollView()->documentView(), VidFXChainViews::viewFor(b));
    inspector->closeButtonUsed();
    inspector->refresh();
    EXPECT_EQ(inspector->scrollView()->documentView(), nullptr);
    EXPECT_FALSE(b->inspected());
    // The copy setting was borrowed for the inspection only. If it stayed on, dragging the effect
    // within its own chain would copy it instead of moving it.
    EXPECT_FALSE(panel->forceCopyOnDrag());
}

TEST_F(ChainInspector, ItsPanelIsWideEnoughForTheShownEffectsPanels)
{
    const auto chain = VidFXChainManager::mainManager()->createChain();
    const auto effect = TintFXObject::make(QStringLiteral("#111111"));
    chain->addObject(effect);
    ObjectChainObjectView* panel = ObjectChainObjectView::viewForObject(effect.get());
    ASSERT_NE(panel, nullptr);
    inspector->inspectThisObject(std::static_pointer_cast<ObjectChain>(chain));
    inspector->refresh();
    // The widths below are those of a laid-out widget, so the panel is shown and the pending
    // events are handled before anything is measured.
    inspector->objectView()->show();
    QApplication::processEvents();
    // The whole effect panel lies inside the scroll view's visible part: its controls can be clicked.
    const QRectF visible = inspector->scrollView()->documentVisibleRect();
    EXPECT_GE(visible.width(), panel->width());
    // The visible part alone is not enough: the chain's view inside it must be as wide as the
    // effect panel too, or it would cut the panel off.
    EXPECT_GE(inspector->scrollView()->documentView()->width(), panel->width());
    inspector->objectView()->hide();
    inspector->closeButtonUsed();
}

TEST_F(ChainInspector, ItsPanelTakesRoomInTheInspectorChainWhileItInspects)
{
    // The inspector chain's manager is shared, so it is reset here and again at the end. The
    // second reset runs while the two local widgets are still alive, because the manager was given
    // their addresses.
    InspectorChainManager::_resetForTests();
    InspectorChainManager& m = InspectorChainManager::mainManager();
    QWidget floating, workspace;
    m.awakeFromNib(&floating, &workspace);
    InspectorChainManager::registerInspectorObject(inspector);
    ASSERT_TRUE(inspector->objectView());
    EXPECT_EQ(inspector->view(), static_cast<QWidget*>(inspector->objectView()));
    // Looks the list up anew on each call, because the checks come after refreshes that change it.
    const auto panels = [&] { return m.chainView(m.inspectorChain().get())->panels(); };
    const auto chain = VidFXChainManager::mainManager()->createChain();   // inspected weakly
    inspector->inspectThisObject(std::static_pointer_cast<ObjectChain>(chain));
    // Refreshes at once, so the test need not run an event loop before looking at the panels.
    InspectorChainManager::refreshInspectorsNow();
    EXPECT_TRUE(panels().contains(inspector->view()));
    inspector->closeButtonUsed();
    InspectorChainManager::refreshInspectorsNow();
    EXPECT_FALSE(panels().contains(inspector->view()));
    // TearDown() calls this again on the same inspector, so taking it down twice has to work.
    // Afterwards refresh() reports false.
    inspector->prepareToBeDeleted();
    EXPECT_TRUE(inspector->deleted());
    EXPECT_FALSE(inspector->refresh());
    InspectorChainManager::_resetForTests();
}

TEST_F(ChainInspector, ASavedChainAppendsItsEffectsInOrderAndClearsTheSelection)
{
    const auto chain = VidFXChainManager::mainManager()->createChain();
    chain->addObject(TintFXObject::make(QStringLiteral("#111111")));
    choose(saved);   // nothing is inspected: nothing is added
    EXPECT_EQ(chain->count(), 1);
    inspector->inspectThisObject(std::static_pointer_cast<ObjectChain>(chain));
    choose(saved);
    EXPECT_EQ(resources(chain), (QStringList{QStringLiteral("#111111"), QStringLiteral("#ff0000"),
                                             QStringLiteral("#00ff00"), QStringLiteral("#0000ff")}));
    // An index of -1 means that no item is selected: the pick was used up when the effects were
    // added.
    EXPECT_EQ(inspector->assetFXPopUpButton()->indexOfSelectedItem(), -1);
    inspector->uninspectAll();
}

TEST_F(ChainInspector, ANonEditableChainRefusesDropsAndShowsTheFirstTab)
{
    const auto chain = VidFXChainManager::mainManager()->createChain();
    chain->addObject(TintFXObject::make(QStringLiteral("#111111")));
    chain->addObject(TintFXObject::make(QStringLiteral("#222222")));
    inspector->inspectThisObject(std::static_pointer_cast<ObjectChain>(chain));
    inspector->refresh();
    // The drop calls below only borrow the data, which is used again in both passes, so it is
    // owned here.
    std::unique_ptr<QMimeData> entry(AssetRef::createMimeData({saved}));
    VidFXScrollView* scroll = inspector->scrollView();
    // Refusal comes first, so the second pass also proves that drops can be switched on again for
    // the same chain.
    for (const bool editable : {false, true}) {
        inspector->setChainEditable(editable);
        EXPECT_EQ(inspector->chainEditable(), editable);
        EXPECT_EQ(inspector->saveAsVsAddNewTabView()->currentIndex(),
                  editable ? inspector->saveAsVsAddNewTabView()->count() - 1 : 0);
        // The setting has to reach each effect's panel as well as the scroll view, because a drop
        // can land on either.
        for (auto* panel : VidFXChainViews::viewFor(chain)->findChildren<ObjectChainObjectView*>()) {
            EXPECT_EQ(panel->allowDrop(), editable);
            if (!editable) {
                // The drop is concluded without hovering first, so the panel must refuse it here
                // too and not rely on an earlier answer to the hover.
                EXPECT_FALSE(panel->_concludeAssetRefDrop(*entry, true));
            }
        }
        EXPECT_EQ(scroll->allowDrop(), editable);
        EXPECT_EQ(scroll->draggingUpdated(entry.get()), editable ? Qt::MoveAction : Qt::IgnoreAction);
        scroll->draggingExited();
        const int before = chain->count();
        EXPECT_EQ(scroll->_concludeAssetRefDrop(*entry), editable);
        // The count stays at 2 in the first pass and goes from 2 to 5 in the second.
        EXPECT_EQ(chain->count(), editable ? before + 3 : before) << "the saved chain holds three";
    }
    inspector->uninspectAll();
    inspector->refresh();
}

TEST_F(ChainInspector, SearchShowsMatchesBestFirstAndClearingRestoresTheMenu)
{
    const auto& controller = inspector->buttonController();
    std::unique_ptr<QMenu> shown(controller->createShownMenu());
    ASSERT_TRUE(shown);
    const auto actions = shown->actions();
    ASSERT_GE(actions.size(), 3);
    auto* search = qobject_cast<PLMenuItemSearch*>(actions.at(0));
    ASSERT_TRUE(search) << "the search field comes first";
    EXPECT_TRUE(actions.at(1)->isSeparator());
    // Taken before the search, as the list that must come back once the search text is cleared.
    const QStringList full = entryTitles(shown.get());
    EXPECT_EQ(full, library()->createMenuRepForAssets()->allItemNames());

    controller->searchShownMenu(search, QStringLiteral("in"));
    const QStringList found = entryTitles(shown.get());
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(found.first(), QStringLiteral("Invert.fs"));
    EXPECT_TRUE(found.contains(saved->name())) << "favourites are searched too";
    // removeDuplicates() returns how many entries it removed and changes the list it works on,
    // hence the copy. An effect must show up once, however many places of the menu it is in.
    EXPECT_EQ(QStringList(found).removeDuplicates(), 0);
    // Scores each title again with the same matcher. A title without a score should not have been
    // listed, and no score may be higher than the one before it; equal scores are fine.
    for (qsizetype i = 0; i < found.size(); ++i) {
        const auto score = PLFuzzyMatch::score(found.at(i), QStringLiteral("in"));
        ASSERT_TRUE(score) << found.at(i).toStdString();
        if (i > 0) {
            EXPECT_LE(*score, *PLFuzzyMatch::score(found.at(i - 1), QStringLiteral("in")));
        }
    }
    // This title contains no "n", so "in" cannot match it even loosely.
    EXPECT_FALSE(found.contains(QStringLiteral("Trails.fs")));
    // The search field has to remain the same action, since the user is typing in it while the
    // entries below are replaced.
    EXPECT_EQ(shown->actions().at(0), search);

    // Choosing a match selects it in the pop-up.
    QAction* first = nullptr;
    for (QAction* a : shown->actions())
        if (PLMenuItemRep::titleOfSystemItem(a) == found.first())
            first = a;
    ASSERT_TRUE(first);
    controller->chooseShownItem(first);
    EXPECT_EQ(inspector->assetFXPopUpButton()->titleOfSelectedItem(), QStringLiteral("Invert.fs"));

    controller->searchShownMenu(search, QString());
    EXPECT_EQ(entryTitles(shown.get()), full);
}

namespace {

// The first entry titled `title` in the menu or its submenus.
QAction* findEntry(const QMenu* menu, const QString& title)
{
    // Searches depth first. An action that opens a submenu is entered but never returned, even if
    // its own title matches, so the result is an entry that can be chosen. Null when there is
    // none.
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            if (QAction* inner = findEntry(sub, title))
                return inner;
        } else if (!a->isSeparator() && PLMenuItemRep::titleOfSystemItem(a) == title) {
            return a;
        }
    }
    return nullptr;
}

} // namespace

TEST_F(ChainInspector, ChoosingAnEffectInTheShownMenuAddsItOnce)
{
    const auto chain = VidFXChainManager::mainManager()->createChain();
    inspector->inspectThisObject(std::static_pointer_cast<ObjectChain>(chain));
    const auto& controller = inspector->buttonController();
    // One way to reach the effect. The search text decides whether the entry is found in a submenu
    // of the full menu or among the results.
    struct Row {
        const char* what;
        const char* search;   // null: the categorised menu
    };
    const Row rows[] = {{"from its category's submenu", nullptr}, {"from the search results", "inv"}};
    PLPopUpButton* popUp = inspector->assetFXPopUpButton();
    for (const auto& r : rows) {
        // A click on the pop-up opens the shown menu.
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, popUp->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        // sendEvent() delivers the press before it returns, so the menu is expected to be open on
        // the next line. This goes through the pop-up's real click handling, unlike the search
        // test, which asks the controller for a menu.
        QApplication::sendEvent(popUp, &press);
        // The guarded pointer turns null when the menu is deleted, which is what the wait at the
        // end of the pass looks for.
        QPointer<QMenu> shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(shown) << r.what;
        EXPECT_TRUE(shown->actions().at(1)->isSeparator());
        EXPECT_TRUE(shown->actions().at(1)->text().isEmpty()) << "the separator under the search field is blank";
        if (r.search)
            controller->searchShownMenu(qobject_cast<PLMenuItemSearch*>(shown->actions().at(0)), QString::fromLatin1(r.search));
        QAction* entry = findEntry(shown, QStringLiteral("Invert.fs"));
        ASSERT_TRUE(entry) << r.what;
        EXPECT_EQ(entry->menu(), nullptr);
        const int before = chain->count();
        entry->trigger();   // as a click on it does
        // Compared with the count just before the click, so a choice handled both by the menu
        // entry and by the pop-up would show as two effects. The chain holds 1 after the first row
        // and 2 after the second.
        EXPECT_EQ(chain->count(), before + 1) << r.what;
        EXPECT_EQ(popUp->indexOfSelectedItem(), -1) << r.what;
        // Triggering the action does not close the menu. It is closed here and waited for, so the
        // next pass cannot find this menu as the active pop-up instead of its own.
        shown->close();
        PLWaitFor([&] { return shown.isNull(); }, std::chrono::seconds(5));
    }
    inspector->uninspectAll();
}

TEST_F(ChainInspector, APlainPopUpIsRefusedWithALoggedError)
{
    const auto& controller = inspector->buttonController();
    QComboBox plain;
    PLLogCapture log;
    // A plain combo box is not the kind of pop-up the controller works with. It must return false,
    // log one error and keep its present pop-up.
    EXPECT_FALSE(controller->setPopUpButton(&plain));
    EXPECT_EQ(log.count("-[VidFXButtonController setPopUpButton:]"), 1);
    EXPECT_EQ(controller->popUpButton(), inspector->assetFXPopUpButton()) << "the pop-up it had is kept";
    // A list change refills the pop-up from the library.
    const auto before = inspector->assetFXPopUpButton()->numberOfItems();
    // No call to the controller follows: the new chain alone has to make it refill the pop-up.
    library()->addSavedChain({{QStringLiteral("itemArray"), QVariantList{tintItem("#123456")}}}, QString());
    EXPECT_GT(inspector->assetFXPopUpButton()->numberOfItems(), before);
}

TEST_F(ChainInspector, TheChainClassReachesTheSharedInspectorByItsClassName)
{
    // Not the fixture's inspector but the shared one, because the static calls on VidFXChain find
    // their inspector by class name in the registry.
    const auto shared = VidFXChainInspector::inspectorInstance();   // made by the panels' set-up
    ASSERT_TRUE(shared);
    InspectorChainManager::registerInspectorObject(shared);   // again: another test may have reset the registry
    // Both sides are compared as pointers to the same base class, since an object's address can
    // differ between its base classes.
    EXPECT_EQ(VidFXChain::inspectorInstance().get(), static_cast<InspectorPaneProtocol*>(shared.get()));
    const auto chain = VidFXChainManager::mainManager()->createChain();
    VidFXChain::inspectThisObject(chain);
    EXPECT_EQ(shared->inspectedChain(), chain);
    EXPECT_EQ(VidFXChain::firstInspectedObject(), std::static_pointer_cast<MirxObject>(chain));
    EXPECT_TRUE(chain->inspected());
    // A chain going away is no longer shown.
    chain->prepareToBeDeleted();
    // Nobody uninspected the chain; taking it down has to clear it from the inspector, for the
    // static call as well as for the inspector's own getter.
    EXPECT_EQ(VidFXChain::firstInspectedObject(), nullptr);
    EXPECT_FALSE(shared->inspectedChain());
}

// Needs no inspector: the same library is reached through the pop-up on a layer's effect tab, so
// it sets up the library itself.
class LayerEffectPopUp : public FXPanelGLDirTest {};

TEST_F(LayerEffectPopUp, ChoosingAnISFEffectAppendsItAndSaveChainStoresIt)
{
    // Set before the library is loaded, so that it reads from the fixture's directory and the
    // chain saved below is written there.
    AssetMgrVidFX::mainInstance()->setLibraryPath(dir.filePath(QStringLiteral("Mirx6VidFXChains")));
    VidFXSetUp::initialize();
    AssetMgrVidFX::mainInstance()->loadAssets();
    const auto isf = AssetMgrVidFX::mainInstance()->assetWithType(AssetRef::ISF, QStringLiteral("Invert.fs"));
    ASSERT_TRUE(isf);
    const auto layer = Layer::create();
    ASSERT_TRUE(layer && layer->fxController());
    const auto tab = layer->fxController();
    const auto popUp = tab->assetPopUpItem();
    ASSERT_TRUE(popUp);
    const auto menu = popUp->buttonMenuRep();
    // The menu model starts with the same two items as the inspector's shown menu: the search
    // field and a separator.
    EXPECT_TRUE(menu->itemAtIndex(0)->isSearchItem());
    EXPECT_TRUE(menu->itemAtIndex(1)->isSeparatorItem());
    // A QVariant remembers the exact pointer type it was made from, so the asset is turned into
    // the base pointer first, as in the inspector tests. The derived pointer would be a value of
    // another type.
    const auto item = menu->hierItemWithRepresentedObject(QVariant::fromValue(AssetRef::Ptr(isf)));
    ASSERT_TRUE(item) << "the pop-up lists every effect of the library";
    popUp->selectItem(item, false);
    tab->assetPopUpButtonUsed();
    // Read only after the pick, so it is the chain the tab holds once the effect has been added.
    const auto chain = std::dynamic_pointer_cast<VidFXChain>(tab->chain());
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->count(), 1);
    const auto effect = std::dynamic_pointer_cast<VidFXObject>(chain->objects().first());
    EXPECT_EQ(effect->className(), QStringLiteral("ISFFXObject"));
    EXPECT_EQ(effect->resourcePath(), isf->resourceName());
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);

    tab->saveAssetButtonUsed();
    // The test gives no name, so the tab has to make one up, and the first saved chain becomes
    // "Chain 1".
    const auto stored = AssetMgrVidFX::mainInstance()->assetWithType(AssetRef::VidFXChain, QStringLiteral("Chain 1"));
    ASSERT_TRUE(stored);
    // The snapshot is taken again here, after saving, so two snapshots of an unchanged chain have
    // to be equal.
    EXPECT_EQ(stored->assetSnapDict(), chain->createSnapshot());
    // Only the beginning is compared, since what follows depends on when the test runs.
    EXPECT_TRUE(stored->fxDescription().startsWith(QStringLiteral("Created on ")));
    // A second library object on the same path knows only what it loads itself. Finding the chain
    // there proves that it was written to disk and not merely kept in memory.
    AssetMgrVidFX restarted;
    restarted.setLibraryPath(AssetMgrVidFX::mainInstance()->libraryPath());
    restarted.loadAssets();
    EXPECT_TRUE(restarted.assetWithType(AssetRef::VidFXChain, QStringLiteral("Chain 1")));
    layer->prepareToBeDeleted();
}

} // namespace
