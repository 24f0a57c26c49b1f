// Drops on the button and pop-up views over the real items: what a pop-up takes (data sources of
// text, an index or a float; OSCQuery values of one integer, decimal or text value), the refusals
// every view shares, and a data source dragged from one item binding another. The button's
// contextual menu and the source it picks.
#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "ui/controls/ButtonUIObjectControl.h"
#include "ui/controls/PopUpButtonUIObjectControl.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/views/ItemViewHandOffs.h"
#include "ui/items/views/UIItemInsp.h"
#include "ui/items/views/UIItemViewsSetUp.h"
#include "control/routing/panels/CellInspPresetsController.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/models/InspSeams.h"

#include <QApplication>
#include <QMenu>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

// A drag as an item would start it: the keys of `dict` are receiver class names, the values their
// snapshots. It goes through the same archiveDragDict() that the control class provides for its
// drags.
std::unique_ptr<QMimeData> dataSourceMime(const QVariantMap& dict)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setData(PLUIObjectControl::kDataSourceDragType, PLUIObjectControl::archiveDragDict(dict));
    return mime;
}

// `index` says which value of the remote address is dragged. The server name must be "srv", the
// only one the fixture's resolver answers for.
std::unique_ptr<QMimeData> oscSendMime(qint32 index)
{
    auto mime = std::make_unique<QMimeData>();
    const QVariantMap dict{{"serverName", "srv"}, {"snap", QVariantMap{{"a", "/remote"}, {"i", index}}}};
    mime->setData(PLUIObjectControl::kOSCSendDragValueType, PLUIObjectControl::archiveDragDict(dict));
    return mime;
}

class ButtonPopUpDropsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        UIItemViewsSetUp::setUp();
        // Reads valType and valueCount at each drop, not when it is installed, so a test can
        // change them between two drops and get another target.
        UIItemsSeams::resolveOSCSendDrop.set([this](const QString& server, const QVariantMap&) -> std::optional<PLUIObjectOSCSendTarget> {
            if (server != "srv")
                return std::nullopt;
            PLUIObjectOSCSendTarget t;
            t.address = "/remote";
            t.valType = valType;
            t.valueCount = valueCount;
            t.port = 9000;
            return t;
        });
        popUp->addItemWithTitle("One");
        popUp->addItemWithTitle("Two");
        popUp->addView(&popUpView);
        button->addView(&buttonView);
        popUpView.resize(120, 20);
        buttonView.resize(60, 20);
    }
    void TearDown() override
    {
        // The resolver captured `this`, so it must not stay installed once the fixture is gone.
        UIItemsSeams::resolveOSCSendDrop.set(nullptr);
        popUp->removeView(&popUpView);
        button->removeView(&buttonView);
        popUp->prepareToBeDeleted();
        button->prepareToBeDeleted();
    }

    // Together with a count of 1 this is the decimal value that the pop-up accepts; the refusal
    // checks change one of the two at a time.
    qint32 valType = 2;
    qint32 valueCount = 1;
    std::shared_ptr<PopUpButtonUIObject> popUp = PopUpButtonUIObject::create();
    std::shared_ptr<ButtonUIObject> button = ButtonUIObject::create();
    PopUpButtonUIObjectControl popUpView;
    ButtonUIObjectControl buttonView;
};

} // namespace

TEST_F(ButtonPopUpDropsTest, WhatAPopUpTakes)
{
    // All receiver cases share this snapshot, so only the key can make the difference between
    // taken and refused.
    const QVariantMap rx{{"src", "/OSC/x"}, {"enabled", true}};
    struct Case {
        const char* what;
        std::function<std::unique_ptr<QMimeData>()> mime;
        bool accepted;
        // Counts only for accepted drops. A refused one must show neither highlight, whatever is
        // written here.
        bool dataSource;   // which highlight
    };
    const Case cases[] = {
        {"a float receiver", [&] { return dataSourceMime({{"FloatNodeReceiver", rx}}); }, true, true},
        {"an index receiver", [&] { return dataSourceMime({{"IndexNodeReceiver", rx}}); }, true, true},
        {"a string receiver", [&] { return dataSourceMime({{"StringNodeReceiver", rx}}); }, true, true},
        {"only a colour receiver", [&] { return dataSourceMime({{"ColorNodeReceiver", rx}}); }, false, false},
        {"a bad archive", [] {
             auto m = std::make_unique<QMimeData>();
             m->setData(PLUIObjectControl::kDataSourceDragType, "not an archive");
             return m;
         }, false, false},
        {"an OSCQuery decimal", [] { return oscSendMime(0); }, true, false},
        {"not the first value", [] { return oscSendMime(1); }, false, false},
        {"neither type", [] { return std::make_unique<QMimeData>(); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto mime = c.mime();
        EXPECT_EQ(popUpView.dropEntered(mime.get()), c.accepted);
        EXPECT_EQ(popUpView.targetOfDataSourceDrop(), c.accepted && c.dataSource);
        EXPECT_EQ(popUpView.targetOfOSCSendDrop(), c.accepted && !c.dataSource);
        // Ends this case's drag before the next payload enters.
        popUpView.dropExited();
    }
    // A data-source payload that fits no key refuses without trying the OSCQuery payload.
    auto both = dataSourceMime({{"ColorNodeReceiver", rx}});
    // The added OSCQuery payload is the one accepted on its own in the table above, so the refusal
    // can only come from the data source.
    both->setData(PLUIObjectControl::kOSCSendDragValueType, oscSendMime(0)->data(PLUIObjectControl::kOSCSendDragValueType));
    EXPECT_FALSE(popUpView.dropEntered(both.get()));

    valType = 8;   // colour: not in the pop-up's senders
    // The temporary mime data lives until the end of the whole expression, long enough for the
    // call.
    EXPECT_FALSE(popUpView.dropEntered(oscSendMime(0).get()));
    valType = 2;
    valueCount = 2;   // a list
    EXPECT_FALSE(popUpView.dropEntered(oscSendMime(0).get()));
    // Back to an accepted value, so that the refusals below do not rest on the OSCQuery settings.
    valueCount = 1;

    // Refusals every view shares.
    const auto fits = dataSourceMime({{"FloatNodeReceiver", rx}});
    // Each of the three conditions is switched on alone and undone before the next. The same
    // payload is accepted at the end, which shows that the refusals came from the conditions and
    // not from the payload.
    popUpView.setPreventClickInspect(true);
    EXPECT_FALSE(popUpView.dropEntered(fits.get()));
    popUpView.setPreventClickInspect(false);
    popUp->setActingAsDSDragSource(true);
    EXPECT_FALSE(popUpView.dropEntered(fits.get()));
    popUp->setActingAsDSDragSource(false);
    popUp->setEnabled(false);
    EXPECT_FALSE(popUpView.dropEntered(fits.get()));
    popUp->setEnabled(true);
    EXPECT_TRUE(popUpView.dropEntered(fits.get()));
    popUpView.dropExited();
}

TEST_F(ButtonPopUpDropsTest, ADataSourceDraggedFromOneItemBindsAnother)
{
    // The drag source: a slider whose receiver listens to a fader.
    auto slider = SliderUIObject::create();
    // The snapshots are set directly; the slider needs no live receiver for this. The second call
    // adds its key beside the first, so a single drag offers both a float and a bool source.
    slider->setDSDragSourceSnapshot(QVariantMap{{"src", "/MIDI/ch. 1/ctrl [7]"}, {"enabled", true}}, "FloatNodeReceiver");
    slider->setDSDragSourceSnapshot(QVariantMap{{"src", "/MIDI/ch. 1/note [36]"}, {"enabled", true}}, "BoolNodeReceiver");
    const auto mime = dataSourceMime(slider->dsDragSourceSnapshotsDict());

    // Asserted, because the drop is concluded only after the view has accepted it. From the same
    // payload the pop-up picks the float snapshot, and the button below the bool one.
    ASSERT_TRUE(popUpView.dropEntered(mime.get()));
    popUpView.dropConcluded(mime.get(), QPointF(100, 10));
    popUpView.dropExited();
    EXPECT_EQ(popUp->floatPosReceiver()->srcString(), "/MIDI/ch. 1/ctrl [7]");

    ASSERT_TRUE(buttonView.dropEntered(mime.get()));
    buttonView.dropConcluded(mime.get(), QPointF(50, 10));
    // Stops the test before receivers()[0] would read from an empty list.
    ASSERT_EQ(button->receivers().size(), 1);
    EXPECT_EQ(button->receivers()[0]->srcString(), "/MIDI/ch. 1/note [36]");
    slider->prepareToBeDeleted();
}

// Covers the menu entry and the effect of a choice separately: useDataSource() is called directly,
// without triggering an action.
TEST_F(ButtonPopUpDropsTest, TheButtonMenuPicksADataSource)
{
    QMenu* menu = ItemViewHandOffs::makeButtonContextualMenu(button);
    ASSERT_TRUE(menu);
    // Found by its title, not by its position, so other entries may be added or moved. It stays
    // null when there is no such entry.
    QAction* use = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == ItemViewHandOffs::kUseDataSourceTitle)
            use = a;
    ASSERT_TRUE(use);
    EXPECT_TRUE(use->menu());
    // The test owns the menu. `use` is one of its actions and must not be touched after this.
    delete menu;

    ItemViewHandOffs::useDataSource(button, "/OSC/go");
    ASSERT_EQ(button->receivers().size(), 1);
    EXPECT_EQ(button->receivers()[0]->srcString(), "/OSC/go");
    EXPECT_TRUE(button->receivers()[0]->wantsToBeEnabled());
    // A null string takes the source away but keeps the receiver: the count stays 1, the source
    // becomes kNoSrcChosen and the receiver no longer wants to be enabled.
    ItemViewHandOffs::useDataSource(button, QString());
    ASSERT_EQ(button->receivers().size(), 1);
    EXPECT_EQ(button->receivers()[0]->srcString(), PLNodeReceiver::kNoSrcChosen);
    EXPECT_FALSE(button->receivers()[0]->wantsToBeEnabled());
}

TEST_F(ButtonPopUpDropsTest, TheViewsForwardToTheirItemAndAnswerDefaultsWithout)
{
    popUpView.selectItemAtIndex(1, false);
    EXPECT_EQ(popUpView.indexOfSelectedItem(), 1);
    EXPECT_EQ(popUpView.titleOfSelectedItem(), "Two");
    EXPECT_EQ(popUpView.menuItemCount(), 2);
    buttonView.setButtonType(1);
    // 3 stands for any value other than 0: boolValue() must read it as true.
    buttonView.setIntValue(3, false);
    EXPECT_TRUE(buttonView.boolValue());
    buttonView.setTitle("lock");
    EXPECT_EQ(button->title(), "lock");

    // Without an item the getters answer defaults, and a setter has nowhere to store its value:
    // setBoolValue(true) is followed by false.
    PopUpButtonUIObjectControl unboundPopUp;
    EXPECT_EQ(unboundPopUp.indexOfSelectedItem(), PopUpButtonUIObjectControl::NotFound);
    EXPECT_EQ(unboundPopUp.menuItemCount(), 0);
    EXPECT_FALSE(unboundPopUp.selectedItem());
    ButtonUIObjectControl unboundButton;
    unboundButton.setBoolValue(true);
    EXPECT_FALSE(unboundButton.boolValue());
    EXPECT_TRUE(unboundButton.title().isNull());
}

namespace {
// A small inspector with two tabs, enough to follow a jump to a tab and a row. It carries the name
// that the test's lookup answers to.
class TabbedInspector : public UIItemInspector {
public:
    TabbedInspector() : UIItemInspector(QStringLiteral("ButtonInspector")) {}
    // Null until makeTabs() has run; public so that the test can read the rows and the selection.
    std::shared_ptr<CellInspectorPresetsController> presets;

protected:
    void makeTabs() override
    {
        // At index 0 and without a controller, so the jump to "Receiving" also covers a tab that
        // has no table.
        addTab(QStringLiteral("Receiving"), nullptr);
        presets = std::make_shared<CellInspectorPresetsController>(*this);
        addTab(QStringLiteral("Presets"), presets);
    }
};
} // namespace

TEST_F(ButtonPopUpDropsTest, ALearnPressBringsTheInspectorsTabAndPresetRowForward)
{
    const auto inspector = std::make_shared<TabbedInspector>();
    // Replaces the lookup for the whole process and captures a local by reference, so it has to be
    // undone before the test returns.
    InspectionSeams::inspectorNamed.set([&](const QString& name) -> std::shared_ptr<InspectorPaneProtocol> {
        return name == "ButtonInspector" ? inspector : nullptr;
    });
    // Called for its effect: the tabs, and with them `presets`, must exist before the rows are
    // read. The view it returns is deleted at the end.
    inspector->inspectorView();
    for (int i = 0; i < 3; ++i)
        button->createNewPreset();
    inspector->inspectThisObject(button);
    inspector->refresh();
    // Three presets give rows 0 to 2, so 2 is the last valid row and 7 lies outside.
    ASSERT_EQ(inspector->presets->numberOfRows(), 3);

    ItemViewHandOffs::showInspectorTab(button, "Presets", 2);
    EXPECT_EQ(inspector->tabView()->tabText(inspector->selectedTab()), "Presets");
    EXPECT_EQ(inspector->presets->selectedRow(), 2);
    ItemViewHandOffs::showInspectorTab(button, "Presets", 7);   // no such row: the selection stays
    EXPECT_EQ(inspector->presets->selectedRow(), 2);
    // Row -1 asks for the tab alone.
    ItemViewHandOffs::showInspectorTab(button, "Receiving", -1);
    EXPECT_EQ(inspector->selectedTab(), 0);

    // The inspector lets go of the button and is prepared for deletion while its view still
    // exists; only then is the view deleted.
    inspector->uninspectAll();
    inspector->prepareToBeDeleted();
    delete inspector->inspectorView();
    InspectionSeams::inspectorNamed.set(nullptr);
    // Clearing the lookup would leave later tests without one, so the regular seams are installed
    // again.
    InspectorChainManager::installInspectionSeams();
}
