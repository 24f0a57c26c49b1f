// The video-effect chain and the effect base without a GPU: order and moves, the next effect
// that acts, the pass, wet/dry opacities by composition mode, snapshots and what the manager
// makes from items and library entries.
#include "render/fx/tests/FXTestEffects.h"

#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXChainManager.h"
#include "render/fx/VidFXSetUp.h"
#include "render/layers/CompModeButtonController.h"
#include "render/layers/Compositee.h"
#include "render/layers/LayerSeams.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>

namespace {

using Effects = QList<std::shared_ptr<TintFXObject>>;

// Builds a fresh chain from the shared manager for each test and drives it through its public
// calls, reading back order, links, opacities, log lines and the counters that TintFXObject keeps.
// Tests usually fill the chain with one-letter effects, change it through the same controls a user
// would move, then compare the order as a string. Effects and snapshots pass between chains in
// several tests, so any further chain a test makes is torn down by that test, while the fixture's
// own is torn down here.
class VidFXChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // gtest builds a new fixture for each test, so this registration is repeated many times in
        // one process and has to bear that.
        TintFXObject::registerClass();
        chain = VidFXChainManager::mainManager()->createChain();
        // A fatal failure here keeps the test body from running, which is why the bodies use the
        // chain without a null check.
        ASSERT_TRUE(chain);
    }
    void TearDown() override
    {
        // One test has already torn the chain down by the time this runs, so a second call must be
        // harmless.
        chain->prepareToBeDeleted();
        // The seam is shared by the whole process. A factory left in it by a test that ran the
        // set-up would carry over into the next one.
        LayerSeams::makeVidFXChain.reset();
    }

    // Effects named "a", "b", ... appended in order.
    Effects fill(int n, VidFXChain* into = nullptr)
    {
        // The list holds strong references, so effects that the chain later drops stay alive and
        // can still be asked for their state or compared by identity.
        Effects made;
        for (int i = 0; i < n; ++i) {
            // Without a second argument the fixture's chain is filled; fill(1, single.get()) fills
            // another one in the same way.
            made.append(TintFXObject::make(QString(QChar('a' + i))));
            (into ? into : chain.get())->addObject(made.last());
        }
        return made;
    }

    // Joins the names in chain order, so that an order can be compared as one string such as
    // "xabc". This is unambiguous only while each name is a single letter.
    static QString names(const VidFXChain& c)
    {
        QString s;
        for (const auto& o : c.objects())
            s += o->name();
        return s;
    }

    // Tests compare this pointer with an effect's chain() to see whether the effect is linked to
    // it.
    VidFXChain::Ptr chain;
};

// Selects the pop-up entry of that asset type and resource, with output.
bool chooseMode(VidFXObject& fx, qint64 type, const QString& resource)
{
    const auto& popUp = fx.compModeButton();
    // Looks at the entries in pop-up order and stops at the first match, so a duplicate further
    // down would not be chosen.
    for (qint64 i = 0; i < popUp->numberOfItems(); ++i) {
        const auto ref = CompModeButtonController::assetRefFromRepresentedObject(popUp->itemAtIndex(i)->representedObject());
        // The reference is tested first because an entry may carry no asset, like the "Broken" one
        // added in a test below. Type and resource must both match.
        if (ref && ref->type == type && ref->resourceName == resource) {
            // Passing true sends the control's output, so the effect reacts to the choice; the
            // callers depend on that when they read the compositee's mode right afterwards.
            popUp->selectItemAtIndex(i, true);
            return true;
        }
    }
    // Callers assert on this result, since going on after a missing entry would test the previous
    // mode.
    return false;
}

} // namespace

TEST_F(VidFXChainTest, TheManagerMakesVideoEffectChainsOfItsDragType)
{
    EXPECT_EQ(VidFXChainManager::mainManager()->chainType(), QStringLiteral("com.Palund.VidFXDragType"));
    EXPECT_EQ(chain->chainManager(), VidFXChainManager::mainManager());
    // The set-up has to run before the chain is requested, because the cast below succeeds only if
    // the layers' factory already yields the real class.
    VidFXSetUp::initialize();
    const auto made = LayerFXChain::createChain();
    ASSERT_TRUE(std::dynamic_pointer_cast<VidFXChain>(made)) << "the set-up gives layers the real chain";
    // This chain is not the fixture's, so TearDown would not reach it.
    made->prepareToBeDeleted();
}

TEST_F(VidFXChainTest, InsertAtTheCountAppendsAndBeyondItChangesNothing)
{
    // With three effects in place the accepted indices are 0 to 3. Index 2 puts x before c, giving
    // "abxc", and 3 appends it; 4 and -1 are refused rather than clamped, so the order stays
    // "abc".
    const struct Row {
        const char* name;
        qsizetype index;
        const char* order;
    } rows[] = {
        {"front", 0, "xabc"}, {"middle", 2, "abxc"}, {"at the count", 3, "abcx"},
        {"beyond the count", 4, "abc"}, {"negative", -1, "abc"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from an empty chain and new effects, so an x placed by the row before
        // cannot shift the indices.
        chain->prepAndRemoveAllObjects();
        fill(3);
        const auto x = TintFXObject::make(QStringLiteral("x"));
        chain->insertObject(x, r.index);
        EXPECT_EQ(names(*chain), QString::fromLatin1(r.order));
        // The expected link is derived from the expected order: true for the three rows that
        // contain x, false for the two refused ones. A refused effect must not be left pointing at
        // a chain that does not hold it.
        EXPECT_EQ(x->chain() == chain, QString::fromLatin1(r.order).contains('x')) << "linked only when placed";
    }
}

TEST_F(VidFXChainTest, MovesPutTheEffectBeforeOrAfterTheTargetAlsoAcrossChains)
{
    const auto other = VidFXChainManager::mainManager()->createChain();
    // Set before any effect arrives, so that the check further down can tell whether a moved
    // effect takes over its new chain's description.
    other->setUIItemDescription(QStringLiteral("Layer 'B' FX Controls"));
    // Taking the moved effect out shifts those behind it. For "first after second", b drops to
    // index 0 once a is gone, so a has to land at index 1 and the result is "bacd"; using b's old
    // index would give "bcad".
    const struct Row {
        const char* name;
        int moved, target;    // indices into a, b, c, d; a target of 10 + i is the other chain's i
        bool after;
        const char* here;
        const char* there;
    } rows[] = {
        {"last before first", 3, 0, false, "dabc", "xy"},
        {"first after last", 0, 3, true, "bcda", "xy"},
        {"first after second", 0, 1, true, "bacd", "xy"},
        {"onto itself", 2, 2, false, "abcd", "xy"},
        {"after an effect of another chain", 1, 10, true, "acd", "xby"},
        {"before the other chain's first", 3, 10, false, "abc", "dxy"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both chains are emptied, because the last two rows carry an effect from one into the
        // other.
        chain->prepAndRemoveAllObjects();
        other->prepAndRemoveAllObjects();
        const Effects mine = fill(4);
        Effects theirs;
        for (const char* n : {"x", "y"}) {
            theirs.append(TintFXObject::make(QString::fromLatin1(n)));
            other->addObject(theirs.last());
        }
        // A target of 10 becomes index 0 of the other chain, which is x; smaller numbers index
        // this chain directly.
        const auto target = r.target >= 10 ? theirs.at(r.target - 10) : mine.at(r.target);
        // The call goes to the chain that holds the moved effect at the start, also when the
        // target lives in the other one.
        if (r.after)
            chain->moveObjectToAfterObject(mine.at(r.moved), target);
        else
            chain->moveObjectToBeforeObject(mine.at(r.moved), target);
        EXPECT_EQ(names(*chain), QString::fromLatin1(r.here));
        EXPECT_EQ(names(*other), QString::fromLatin1(r.there));
        // After a move across chains the effect must be linked to its new owner and described by
        // it. Moving b gives "Layer 'B' FX Controls -> Vid. FX 'b'".
        if (r.target >= 10) {
            EXPECT_EQ(mine.at(r.moved)->chain(), other);
            EXPECT_EQ(mine.at(r.moved)->uiItemDescription(), QStringLiteral("Layer 'B' FX Controls -> Vid. FX '%1'")
                                                                 .arg(mine.at(r.moved)->name()));
        }
    }
    other->prepareToBeDeleted();
}

TEST_F(VidFXChainTest, TheNextEffectThatActsSkipsBypassedAndDryOnes)
{
    // a, b (bypassed), c (dry), d; and a chain of one.
    const Effects fx = fill(4);
    // Passing true sends the button's output, which is what makes the effect bypassed and not just
    // the button look switched off.
    fx.at(1)->enableButton()->setBoolValue(false, true);
    fx.at(2)->wetDrySlider()->setDoubleValue(0.0, true);
    // The rows below mean something only if b and c really are inactive, so both preconditions
    // stop the test when they do not hold.
    ASSERT_TRUE(fx.at(1)->bypass());
    ASSERT_EQ(fx.at(2)->opacity(), 0.0);
    const auto stranger = TintFXObject::make(QStringLiteral("s"));
    // The starting effect need not be active itself: from the bypassed b the search still moves on
    // past the dry c to d. An effect the chain does not hold, or a null one, yields null and does
    // not start the search from the front.
    const struct Row {
        const char* name;
        const ObjectChainObject* of;
        const ObjectChainObject* answer;
    } rows[] = {
        {"after a", fx.at(0).get(), fx.at(3).get()},
        {"after b", fx.at(1).get(), fx.at(3).get()},
        {"after the last", fx.at(3).get(), nullptr},
        {"not in the chain", stranger.get(), nullptr},
        {"none", nullptr, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(chain->findEnabledObjectAfterThis(r.of).get(), r.answer);
    }
    // With a single effect there is nothing behind it, and the search must not come round to the
    // effect it started from.
    const auto single = VidFXChainManager::mainManager()->createChain();
    const Effects one = fill(1, single.get());
    EXPECT_EQ(single->findEnabledObjectAfterThis(one.at(0).get()), nullptr);
    single->prepareToBeDeleted();
    // Asked again just before the teardown, so that the null answer after it can only come from
    // the teardown.
    EXPECT_EQ(chain->findEnabledObjectAfterThis(fx.at(0).get()).get(), fx.at(3).get());
    chain->prepareToBeDeleted();
    EXPECT_EQ(chain->findEnabledObjectAfterThis(fx.at(0).get()), nullptr) << "deleted";
}

TEST_F(VidFXChainTest, EveryEffectIsHandedThePassAndOnlyActiveOnesRender)
{
    const Effects fx = fill(3);
    // The frame below has no texture. Without this the active effect would have no input to work
    // on, and its render count would say nothing about the pass.
    for (const auto& e : fx)
        e->needsInput = false;
    fx.at(1)->enableButton()->setBoolValue(false, true);
    fx.at(2)->wetDrySlider()->setDoubleValue(0.0, true);
    const auto frame = PLFrame::createWithTexture(nullptr);
    VidFXChainMsgPtr message(frame, nullptr);
    chain->passPtrThruChain(&message);
    // A null message must reach no effect: the handed counts below are still 1 after both calls,
    // not 2.
    chain->passPtrThruChain(static_cast<VidFXChainMsgPtr*>(nullptr));
    // All three effects are handed the message, but only a renders; b is bypassed and c is fully
    // dry. Skipping is thus decided after the hand-over, not by leaving effects out of it.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fx.at(i)->handed.load(), 1);
        EXPECT_EQ(fx.at(i)->rendered.load(), i == 0 ? 1 : 0);
    }
    EXPECT_EQ(fx.at(2)->resized.load(), 0) << "a dry effect skips the size check";
    // A new effect measures 80 x 60, so reading 0 x 0 shows that the pass itself changed the size.
    EXPECT_EQ(fx.at(0)->size(), QSizeF(0, 0)) << "the active one follows the frame (no texture: 0 x 0)";
}

TEST_F(VidFXChainTest, TheLayerFilePathReachesOnlyEffectsThatReadIt)
{
    const Effects fx = fill(2);
    // Set before the path is given, as the chain is told the path only once and the effect has to
    // count as a reader at that moment.
    fx.at(1)->readsLayerFile = true;
    chain->setLayerFilePath(QStringLiteral("/media/clip.mov"));
    // A null path must not wipe the one handed over before; the reader is expected to hold the
    // clip's path still.
    chain->setLayerFilePath(QString());
    EXPECT_TRUE(fx.at(0)->layerFile.isNull());
    EXPECT_EQ(fx.at(1)->layerFile, QStringLiteral("/media/clip.mov"));
}

TEST_F(VidFXChainTest, WetDryGivesTheCompositeeOpacitiesOfTheCompositionMode)
{
    // For recipes and Core Image the top is min(1, 2 x wet) and the bottom min(1, 2 x (1 - wet)).
    // At 0.25 that is 0.5 and 1.0, at 0.75 it is 1.0 and 0.5, and both are full at one half. For
    // Quartz Composer the top is the wet value itself and the bottom stays at 1.0. Fully wet is a
    // case apart in which neither opacity is written.
    const struct Row {
        const char* name;
        qint64 mode;
        double wetDry, top, bottom;
    } rows[] = {
        {"recipe 0.25", CompModeKind::blendRecipe, 0.25, 0.5, 1.0},
        {"recipe 0.5", CompModeKind::blendRecipe, 0.5, 1.0, 1.0},
        {"recipe 0.75", CompModeKind::blendRecipe, 0.75, 1.0, 0.5},
        {"Core Image 0.25", CompModeKind::coreImage, 0.25, 0.5, 1.0},
        {"Core Image 0.75", CompModeKind::coreImage, 0.75, 1.0, 0.5},
        {"Quartz Composer 0.25", CompModeKind::quartzComposer, 0.25, 0.25, 1.0},
        {"Quartz Composer 0.75", CompModeKind::quartzComposer, 0.75, 0.75, 1.0},
        {"full wet changes nothing", CompModeKind::blendRecipe, 1.0, 0.3, 0.3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto fx = TintFXObject::make(QStringLiteral("#00ff00"));
        fx->topCompositee()->setCompMode(r.mode);
        // No other row expects 0.3, so a compositee still at 0.3 afterwards was not written to.
        // The last row relies on this.
        fx->topCompositee()->setOpacity(0.3);
        fx->bottomCompositee()->setOpacity(0.3);
        fx->wetDrySlider()->setDoubleValue(r.wetDry, true);
        // The qualified name calls the base class's version without virtual dispatch, and the null
        // message leaves no frame to draw, so only the opacity rule is exercised.
        fx->VidFXObject::processPassedPtr(nullptr);
        EXPECT_DOUBLE_EQ(fx->topCompositee()->opacity(), r.top);
        EXPECT_DOUBLE_EQ(fx->bottomCompositee()->opacity(), r.bottom);
    }
}

TEST_F(VidFXChainTest, ANewEffectIsEnabledFullyWetInAdditionAndTheModeFollowsThePopUp)
{
    const auto fx = TintFXObject::make(QStringLiteral("#00ff00"));
    EXPECT_FALSE(fx->bypass());
    EXPECT_TRUE(fx->enableButton()->boolValue());
    EXPECT_EQ(fx->opacity(), 1.0);
    EXPECT_EQ(fx->size(), QSizeF(80, 60));
    // The pop-up title keeps the ".metal" ending, while the compositee is given the bare name
    // "Addition".
    EXPECT_EQ(fx->compModeButton()->titleOfSelectedItem(), QStringLiteral("Addition.metal"));
    EXPECT_EQ(fx->topCompositee()->compMode(), CompModeKind::blendRecipe);
    EXPECT_EQ(fx->topCompositee()->glslCompName(), QStringLiteral("Addition"));
    EXPECT_EQ(fx->bottomCompositee()->compMode(), CompModeKind::blendRecipe);

    // Going to a Core Image entry and then back to a recipe shows that the mode is set again on
    // each choice, not only when it leaves its default.
    ASSERT_TRUE(chooseMode(*fx, 1, QStringLiteral("CIAdditionCompositing")));
    EXPECT_EQ(fx->topCompositee()->compMode(), CompModeKind::coreImage);
    ASSERT_TRUE(chooseMode(*fx, 11, QStringLiteral("Multiply")));
    EXPECT_EQ(fx->topCompositee()->compMode(), CompModeKind::blendRecipe);
    EXPECT_EQ(fx->topCompositee()->glslCompName(), QStringLiteral("Multiply"));

    PLLogCapture log;
    // The entry's represented object is an invalid QVariant, so no asset can be read from it.
    // Selecting it must log the error and leave the earlier Multiply in force.
    fx->compModeButton()->addItemWithTitle(QStringLiteral("Broken"), QVariant());
    fx->compModeButton()->selectItemWithTitle(QStringLiteral("Broken"), true);
    EXPECT_TRUE(log.has("ERR: asset ref's nil in")) << "an entry without an asset";
    EXPECT_EQ(fx->topCompositee()->glslCompName(), QStringLiteral("Multiply"));

    // The description given to the effect becomes a prefix, and it is passed on to the controls,
    // each of which adds its own part at the end.
    fx->setUIItemDescription(QStringLiteral("Layer 'L' FX Controls"));
    EXPECT_EQ(fx->uiItemDescription(), QStringLiteral("Layer 'L' FX Controls -> Vid. FX '#00ff00'"));
    EXPECT_EQ(fx->compModeButton()->uiItemDescription(), QStringLiteral("Layer 'L' FX Controls -> Vid. FX '#00ff00' -> Comp. Mode"));
    // With no outer description the prefix and its arrow are both dropped, so the text begins with
    // the effect's own part.
    fx->setUIItemDescription(QString());
    EXPECT_EQ(fx->wetDrySlider()->uiItemDescription(),
              QStringLiteral("Vid. FX '#00ff00' -> '%1' Slider").arg(fx->wetDrySlider()->sliderName()));

    fx->prepareToBeDeleted();
    // Two routes are tried after the teardown: the slider's output and a direct call of its
    // handler. The slider now stands at 0.5, so an opacity of 1.0 shows that neither route got
    // through.
    fx->wetDrySlider()->setDoubleValue(0.5, true);
    fx->wetDrySliderUsed(fx->wetDrySlider());
    EXPECT_EQ(fx->opacity(), 1.0) << "a deleted effect ignores its controls";
}

TEST_F(VidFXChainTest, ASnapshotRoundTripKeepsEffectsAndTheirSettings)
{
    const Effects fx = fill(3);
    // Each effect gets a different setting, so that items applied to the wrong effect would show
    // up.
    fx.at(0)->wetDrySlider()->setDoubleValue(0.25, true);
    fx.at(1)->enableButton()->setBoolValue(false, true);
    fx.at(1)->setCollapsed(true);
    ASSERT_TRUE(chooseMode(*fx.at(2), 11, QStringLiteral("Multiply")));
    chain->setChainName(QStringLiteral("Glow"));
    const QVariantMap snap = chain->createSnapshot();
    const QVariantList items = snap.value(QStringLiteral("itemArray")).toList();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(0).toMap().value(QStringLiteral("resourcePath")), QStringLiteral("a"));
    for (const char* key : {"className", "enableButton", "wetDrySlider", "compModeButton"})
        EXPECT_TRUE(items.at(0).toMap().contains(QString::fromLatin1(key))) << key;
    // The collapsed flag is written only when it is set; a is expanded, so its item has no such
    // key.
    EXPECT_FALSE(items.at(0).toMap().contains(QStringLiteral("colps")));

    // Into the same chain: every effect is kept and given its own item.
    chain->loadSnapshot(snap);
    EXPECT_EQ(chain->objects(), (QList<ObjectChainObject::Ptr>{fx.at(0), fx.at(1), fx.at(2)}));
    EXPECT_EQ(chain->createSnapshot(), snap);

    // Into a new chain: made again from the items, with their settings.
    const auto copy = VidFXChainManager::mainManager()->createChain();
    copy->loadSnapshot(snap);
    ASSERT_EQ(copy->count(), 3);
    const auto made = copy->objects();
    // A different pointer shows that the second chain made its own effects rather than sharing
    // those of the first.
    EXPECT_NE(made.at(0), fx.at(0));
    const auto first = std::dynamic_pointer_cast<TintFXObject>(made.at(0));
    const auto second = std::dynamic_pointer_cast<TintFXObject>(made.at(1));
    const auto third = std::dynamic_pointer_cast<TintFXObject>(made.at(2));
    // Checked as a fatal condition because the lines below dereference all three casts.
    ASSERT_TRUE(first && second && third);
    EXPECT_DOUBLE_EQ(first->opacity(), 0.25);
    EXPECT_TRUE(second->bypass());
    EXPECT_TRUE(second->collapsed());
    EXPECT_EQ(third->topCompositee()->glslCompName(), QStringLiteral("Multiply"));
    // Only the item lists are compared, so this makes no claim about the chain's name in the copy.
    EXPECT_EQ(copy->createSnapshot().value(QStringLiteral("itemArray")), snap.value(QStringLiteral("itemArray")));
    // An item without a control's key leaves that control as it is.
    QVariantMap bare = items.at(2).toMap();
    bare.remove(QStringLiteral("compModeButton"));
    bare.remove(QStringLiteral("wetDrySlider"));
    // The saved item had this effect fully wet. Moving it to 0.5 first means that falling back to
    // a default when the key is missing would be noticed.
    third->wetDrySlider()->setDoubleValue(0.5, true);
    third->loadSnapshot(bare);
    EXPECT_EQ(third->topCompositee()->glslCompName(), QStringLiteral("Multiply"));
    EXPECT_DOUBLE_EQ(third->opacity(), 0.5);
    copy->prepareToBeDeleted();
}

TEST_F(VidFXChainTest, ReloadingReusesMatchingEffectsAndTearsDownTheRest)
{
    const Effects fx = fill(3);   // a, b, c
    // The items follow chain order: index 0 is a, 1 is b and 2 is c.
    QVariantList items = chain->createSnapshot().value(QStringLiteral("itemArray")).toList();
    // c, a, and a new d: b is not listed.
    QVariantMap d = items.at(0).toMap();
    // Starting from a's item and changing only the resource gives an item that no present effect
    // matches, so a third one has to be made.
    d.insert(QStringLiteral("resourcePath"), QStringLiteral("d"));
    chain->loadSnapshot({{QStringLiteral("itemArray"), QVariantList{items.at(2), items.at(0), d}}});
    const auto now = chain->objects();
    ASSERT_EQ(now.size(), 3);
    // Effects are paired with items by what they are, not by position: c moves from last to first
    // and is still the same object.
    EXPECT_EQ(now.at(0), fx.at(2));
    EXPECT_EQ(now.at(1), fx.at(0));
    EXPECT_EQ(now.at(2)->name(), QStringLiteral("d"));
    // b had no item, so it is torn down and unlinked; the test's own list is what keeps it alive
    // to be asked.
    EXPECT_TRUE(fx.at(1)->deleted());
    EXPECT_EQ(fx.at(1)->chain(), nullptr);
    // A resource of another folder but the same file name: very similar, so reused.
    QVariantMap moved = chain->createSnapshot().value(QStringLiteral("itemArray")).toList().at(0).toMap();
    // The effect's own resource is "c", and the item's "/old/c" ends in the same file name.
    EXPECT_TRUE(fx.at(2)->verySimilarToSnap(QVariantMap{{QStringLiteral("className"), QStringLiteral("TintFXObject")},
                                                        {QStringLiteral("resourcePath"), QStringLiteral("/old/c")}}));
    // After the reload index 0 is c, so this is that effect's own item. Its class name still
    // agrees, which shows that the class alone is not enough for a match.
    moved.remove(QStringLiteral("resourcePath"));
    EXPECT_FALSE(fx.at(2)->matchesSnap(moved));
    EXPECT_FALSE(fx.at(2)->verySimilarToSnap(moved)) << "no resource path matches nothing";
}

TEST_F(VidFXChainTest, AnUnknownClassMakesNoEffectAndIsLogged)
{
    PLLogCapture log;
    const QVariantMap good{{QStringLiteral("className"), QStringLiteral("TintFXObject")},
                           {QStringLiteral("resourcePath"), QStringLiteral("#ff0000")}};
    // Only the second item can become an effect. The others name the base class, name a foreign
    // class, have no class, or have no resource. The first is already bad, so the good one also
    // shows that a failure does not end the load.
    const QVariantList items{QVariantMap{{QStringLiteral("className"), QStringLiteral("VidFXObject")},
                                         {QStringLiteral("resourcePath"), QStringLiteral("/fx/base.fs")}},
                             good,
                             QVariantMap{{QStringLiteral("className"), QStringLiteral("NSFileManager")}},
                             QVariantMap{{QStringLiteral("resourcePath"), QStringLiteral("/fx/nameless.fs")}},
                             QVariantMap{{QStringLiteral("className"), QStringLiteral("TintFXObject")}}};
    chain->loadSnapshot({{QStringLiteral("itemArray"), items}});
    ASSERT_EQ(chain->count(), 1);
    EXPECT_EQ(chain->objects().at(0)->name(), QStringLiteral("#ff0000"));
    EXPECT_TRUE(log.has("*****************ERR: SafeCustomVidFXClassFromString UNRECOGNZED VidFXObject"));
    EXPECT_TRUE(log.has("*****************ERR: SafeCustomVidFXClassFromString UNRECOGNZED NSFileManager"));
    EXPECT_TRUE(log.has("couldn't create from snap dict, resourcePath: /fx/base.fs"));
    EXPECT_TRUE(log.has("couldn't create from snap dict, resourcePath: /fx/nameless.fs"));
    // Two items carry no resource path, the NSFileManager one and the last, and each logs the path
    // as "(null)".
    EXPECT_EQ(log.count("couldn't create from snap dict, resourcePath: (null)"), 2)
        << "the unknown class, and the item whose resource the kind cannot find";
}

TEST_F(VidFXChainTest, ASnapshotLoadedOffMainWaitsForTheMainThread)
{
    fill(1);
    const QVariantMap snap = chain->createSnapshot();
    chain->prepAndRemoveAllObjects();
    // Joining before the count is read makes the zero reliable: the worker has finished, and the
    // main thread has not yet handled events, so the load can only be waiting.
    std::thread([&] { chain->loadSnapshot(snap); }).join();
    EXPECT_EQ(chain->count(), 0) << "queued, not run";
    EXPECT_TRUE(PLWaitFor([&] { return chain->count() == 1; }));

    // A load queued before the teardown does nothing when it arrives.
    const auto doomed = VidFXChainManager::mainManager()->createChain();
    // The order matters here: queue the load, tear the chain down, then deliver the events. The
    // local pointer keeps the chain alive throughout, so it is its deleted state that must stop
    // the load, not a vanished object.
    std::thread([&] { doomed->loadSnapshot(snap); }).join();
    doomed->prepareToBeDeleted();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(doomed->count(), 0);
}

TEST_F(VidFXChainTest, LibraryEntriesGiveSavedChainsInOrderOrOneDefaultEffect)
{
    auto& manager = *VidFXChainManager::mainManager();
    QVariantList saved;
    // Each saved item is collapsed, which a new effect is not, so the check below tells a loaded
    // item from an effect merely made from its class and resource.
    for (const char* c : {"#110000", "#002200", "#000033"})
        saved.append(QVariantMap{{QStringLiteral("className"), QStringLiteral("TintFXObject")},
                                 {QStringLiteral("resourcePath"), QString::fromLatin1(c)},
                                 {QStringLiteral("colps"), true}});
    // An entry of type 5 carries a whole saved chain, whose items sit in "itemArray" inside
    // "assetSnapDict"; one effect is made for each, in the same order.
    const auto three = manager.createObjectArrayFromAssetRef(QVariantMap{
        {QStringLiteral("type"), qint64(5)}, {QStringLiteral("assetSnapDict"), QVariantMap{{QStringLiteral("itemArray"), saved}}}});
    ASSERT_EQ(three.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(three.at(i)->resourcePath(), saved.at(i).toMap().value(QStringLiteral("resourcePath")));
        EXPECT_TRUE(three.at(i)->collapsed()) << "loaded from its item";
        // The manager only makes the effects. They belong to no chain until a caller inserts them.
        EXPECT_EQ(three.at(i)->chain(), nullptr);
    }
    // An entry of type 12 names a single resource instead, and the one effect made from it keeps
    // the defaults: fully wet and expanded.
    const auto one = manager.createObjectArrayFromAssetRef(
        QVariantMap{{QStringLiteral("type"), qint64(12)}, {QStringLiteral("resourceName"), QStringLiteral("#abcdef")}});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.at(0)->opacity(), 1.0);
    EXPECT_FALSE(one.at(0)->collapsed());

    // All four entries give an empty list and differ only in what they log; type 3 has to be
    // silent.
    const struct Row {
        const char* name;
        QVariant entry;
        const char* logged;   // null: nothing
    } rows[] = {
        {"no entry", QVariant(), "\t\terr, nil asset -[VidFXChainManager createObjectArrayFromAssetRef:]"},
        {"type 3", QVariantMap{{QStringLiteral("type"), qint64(3)}}, nullptr},
        {"empty saved chain", QVariantMap{{QStringLiteral("type"), qint64(5)}},
         "\t\terr: VIDFXChain-type asset ref, but its itemArray was empty!"},
        {"unknown type", QVariantMap{{QStringLiteral("type"), qint64(99)}},
         "\t\terr: -[VidFXChainManager createObjectArrayFromAssetRef:]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new capture for each row keeps the total of the silent row free of lines logged by the
        // rows before.
        PLLogCapture log;
        EXPECT_TRUE(manager.createObjectArrayFromAssetRef(r.entry).isEmpty());
        if (r.logged)
            EXPECT_TRUE(log.has(QByteArray(r.logged).trimmed().constData()));
        else
            EXPECT_EQ(log.total(), 0);
    }
}
