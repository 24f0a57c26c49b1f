// The local-preset inspector (echo check box, paste across preset types, the navigation tab with
// one or several items) and the local-preset view (its four buttons bound to the item's, paging
// as presets come and go).
#include "ui/items/views/LPInsp.h"

#include "control/routing/panels/CellInspSupport.h"
#include "ui/controls/UIItemRenderPass.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/views/LocalPresetControl.h"
#include "ui/items/views/tests/ItemInspFixture.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

using LPInspTest = ItemInspFixture<LPInspector, LocalPresetUIObject>;

TEST_F(LPInspTest, NamesAndTabs)
{
    // The index checks tie the order of the addTab calls in makeTabs to TabIndex. The navigation
    // tab is compared by pointer, which also shows that navController() hands out the very tab on
    // display.
    EXPECT_EQ(inspector->className(), QStringLiteral("LPInspector"));
    EXPECT_EQ(inspector->name(), QStringLiteral("Section Preset UI item Inspector"));
    ASSERT_EQ(inspector->tabCount(), 4);
    EXPECT_EQ(inspector->tabAt(LPInspector::PresetsTab)->tabKind(), CellInspectorTab::Kind::Presets);
    EXPECT_EQ(inspector->tabAt(LPInspector::NavTab), inspector->navController());
    EXPECT_EQ(inspector->tabAt(LPInspector::SendersTab)->tabKind(), CellInspectorTab::Kind::Senders);
    EXPECT_EQ(inspector->tabAt(LPInspector::EchoTab)->tabKind(), CellInspectorTab::Kind::Echo);
}

TEST_F(LPInspTest, EchoPresetsStateAndSwitch)
{
    EXPECT_EQ(LPInspector::echoPresetsState(*item), 0);   // no presets: off
    for (int i = 0; i < 3; ++i)
        item->createNewPreset();
    const auto presets = item->presets();
    // Only the middle of three receivers is on: the first sets the state to 0, the second differs,
    // and the result is -1.
    presets.at(1)->nodeReceiver()->setEchoEnabled(true);
    EXPECT_EQ(LPInspector::echoPresetsState(*item), -1);
    inspector->echoPresetsButtonUsed(1);
    EXPECT_EQ(LPInspector::echoPresetsState(*item), 1);
    // One undo step covers all three receivers and gives each its own former value back, not one
    // common value: the second stays on and the first goes off again.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(LPInspector::echoPresetsState(*item), -1);
    EXPECT_TRUE(presets.at(1)->nodeReceiver()->echoEnabled());
    EXPECT_FALSE(presets.at(0)->nodeReceiver()->echoEnabled());
}

TEST(LPInspPaste, OtherPresetTypesKeepThePresetsAndTakeTheirReceivers)
{
    const QVariantMap r1{{"src", "/a"}}, own{{"src", "/own"}};
    // Two pasted presets meet three current ones, so one merge covers a receiver taken over, a
    // receiver removed and a preset past the end of the pasted list. The differing "pts" values
    // keep it from returning early.
    const QVariantMap pasted{{"pts", "Gen"},
                             {"skpDupNvTr", false},
                             {"prsts", QVariantList{QVariantMap{{"nam", "p1"}, {"rcvr", r1}}, QVariantMap{{"nam", "p2"}}}}};
    const QVariantList mine{QVariantMap{{"nam", "c1"}, {"rcvr", own}}, QVariantMap{{"nam", "c2"}, {"rcvr", own}},
                            QVariantMap{{"nam", "c3"}, {"rcvr", own}}};
    const QVariantMap current{{"pts", "Bin"}, {"prsts", mine}};
    const QVariantMap merged = LPInspector::mergePastedSnapshot(pasted, current);
    const QVariantList prsts = merged.value("prsts").toList();
    // The current list sets the length; the pasted one would have given 2.
    ASSERT_EQ(prsts.size(), 3);
    EXPECT_EQ(prsts.at(0).toMap().value("nam").toString(), QStringLiteral("c1"));
    EXPECT_EQ(prsts.at(0).toMap().value("rcvr").toMap(), r1);
    EXPECT_FALSE(prsts.at(1).toMap().contains("rcvr"));   // the pasted preset had none
    EXPECT_EQ(prsts.at(2).toMap().value("rcvr").toMap(), own);   // past the pasted ones: kept
    EXPECT_EQ(merged.value("skpDupNvTr"), QVariant(false));   // the rest comes from the paste
    // The same type pastes as copied; a current item without presets takes none.
    EXPECT_EQ(LPInspector::mergePastedSnapshot(pasted, QVariantMap{{"pts", "Gen"}}), pasted);
    EXPECT_FALSE(LPInspector::mergePastedSnapshot(pasted, QVariantMap{{"pts", "Bin"}}).contains("prsts"));
}

TEST_F(LPInspTest, PasteOntoAnotherPresetTypeKeepsThePresets)
{
    // Different type strings on the two items send the paste through the merge rather than the
    // plain load.
    item->setPresetTypeString(QStringLiteral("Gen"));
    item->createNewPreset()->nodeReceiver()->setSrcString(QStringLiteral("/OSC/one"));
    // `other` starts with this option on, as the last check shows, so turning it off here makes
    // the pasted value visible.
    item->setSkipDupNavTriggers(false);
    inspector->copyFirstInspectedObject();
    other->setPresetTypeString(QStringLiteral("Bin"));
    other->createNewPreset()->setPresetName(QStringLiteral("mine"));
    other->createNewPreset();
    inspector->inspectThisObject(other);
    inspector->pasteFirstInspectedObject();
    // Still its own two presets: the copied item had one, so a plain load would not leave this
    // count and the name "mine".
    ASSERT_EQ(other->presetArrayCount(), 2);
    EXPECT_EQ(other->presetAtIndex(0)->presetName(), QStringLiteral("mine"));
    EXPECT_EQ(other->presetAtIndex(0)->nodeReceiver()->srcString(), QStringLiteral("/OSC/one"));
    EXPECT_FALSE(other->skipDupNavTriggers());
    // Undo loads the snapshot taken before the paste, which brings the option back as well.
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(other->skipDupNavTriggers());
}

TEST_F(LPInspTest, NavigationTabShowsNothingForSeveralItems)
{
    const auto nav = inspector->navController();
    // Row 3 is the receiver that floatPosReceiver() returns, which the write check below relies
    // on.
    EXPECT_EQ(nav->objectValue(ItemNavReceiversTab::NameColumn, 3).toString(), QStringLiteral("Choose by float"));
    // The base keeps one item; the table reads only a single item anyway.
    inspector->InspectorObject::inspectThisObjectToo(other);
    // With two objects inspected onlyItem() is null, so the table has no receivers to name and
    // returns an invalid value.
    EXPECT_FALSE(nav->objectValue(ItemNavReceiversTab::NameColumn, 3).isValid());
    // A write must not slip through to the first item either while the table is empty.
    nav->setObjectValue(QStringLiteral("/x"), ItemNavReceiversTab::PathColumn, 3);
    EXPECT_NE(item->navigationReceivers()->floatPosReceiver()->srcString(), QStringLiteral("/x"));
    // At start the latent row is -1 and row 0 is selected.
    EXPECT_EQ(nav->latentTableSelectionIndex(), -1);
    // The latent row is -1 here, and popping it still ends on row 0 rather than on no selection.
    nav->popLatentTableSelectionIndex();
    EXPECT_EQ(nav->selectedRow(), 0);
}

TEST_F(LPInspTest, SkipDuplicatesOptionIsUndoable)
{
    inspector->selectTab(LPInspector::NavTab);
    // The option starts on, so passing false is a real change and leaves something to undo.
    inspector->navController()->optionButtonUsed(false);
    EXPECT_FALSE(item->skipDupNavTriggers());
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(item->skipDupNavTriggers());
}

TEST(LocalPresetControlTest, ButtonsBindAndPagesFollowThePresets)
{
    auto* window = new QWidget;
    auto* control = new LocalPresetControl(window);
    // At 200 x 20 the "+" button belongs at 200 - 40 - 1 = 159, which the geometry check below
    // expects.
    control->setGeometry(0, 0, 200, 20);
    window->show();
    const auto item = control->localPresetUIObject();
    ASSERT_TRUE(item);
    // The view's buttons must be bound to the button objects the item owns, not to objects of
    // their own.
    EXPECT_EQ(control->plusButtonControl()->myUIObject(), std::dynamic_pointer_cast<PLUIObjectProtocol>(item->plusButtonObject()));
    EXPECT_EQ(control->editButtonControl()->myUIObject(), std::dynamic_pointer_cast<PLUIObjectProtocol>(item->editButtonObject()));
    EXPECT_EQ(control->plusButtonControl()->geometry(), QRect(159, 0, 20, 20));
    // Passes are run by hand here, so the page count is read after a known render instead of
    // whenever one happens to come.
    UIItemRenderPass::renderAllNow();
    EXPECT_EQ(control->presetSpritePages(), 1);
    EXPECT_TRUE(control->prevPageControl()->isHidden());

    // Presets with long names overflow the row: the view pages, and "+" shows the new one's page.
    for (int i = 0; i < 6; ++i) {
        // Goes through the item's own "+" handler, so the view has to follow changes it did not
        // start.
        item->plusButtonUsed();
        item->presets().last()->setPresetName(QStringLiteral("A long preset name %1").arg(i));
    }
    // The names were changed after each preset was made, so the views are marked once more before
    // the pass that lays out the final widths.
    item->setViewsNeedUpdate();
    UIItemRenderPass::renderAllNow();
    // Lets events still waiting in the queue run before the pages and the button's visibility are
    // checked.
    QApplication::processEvents();
    ASSERT_GT(control->presetSpritePages(), 1);
    EXPECT_FALSE(control->prevPageControl()->isHidden());
    // Returns to a known page first, because adding presets has moved the view on.
    control->showPageWithPresetAtIndex(0);
    UIItemRenderPass::renderAllNow();
    EXPECT_EQ(control->presetSpriteCurrentPage(), 0);
    control->prevPageButtonUsed();   // nothing before page 0
    EXPECT_EQ(control->presetSpriteCurrentPage(), 0);
    item->nextPageButtonUsed();      // the item's ">" reaches every view
    EXPECT_EQ(control->presetSpriteCurrentPage(), 1);
    // Triggering the last preset turns to the last page.
    item->presetTriggered(item->presets().last().get());
    UIItemRenderPass::renderAllNow();
    EXPECT_EQ(control->presetSpriteCurrentPage(), control->presetSpritePages() - 1);
    // Deleting the window deletes its child control, whose destructor tears the item down. The
    // shared pointer held by the test keeps the object itself alive, so deleted() can still be
    // asked.
    delete window;
    EXPECT_TRUE(item->deleted());
}

} // namespace
