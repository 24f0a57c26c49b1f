/*
 * Checks the TouchOSC import at two levels. The first test feeds single item descriptions to the
 * builder and reads the nested maps it returns. The other two load a whole page into a view with a
 * fake owner, then send OSC messages through the main address space and look at the controls that
 * should react. Those two register the item classes and set the query server before creating the
 * view, and at the end they prepare the view for deletion and then clear the server pointer,
 * because the server is a local object.
 */
#include "plugins/control-surface/models/TouchOSCPageBuild.h"

#include "plugins/control-surface/models/CSButton.h"
#include "plugins/control-surface/models/CSItemsA.h"
#include "plugins/control-surface/models/CSItemsB.h"
#include "plugins/control-surface/models/CSMultiButtonElement.h"
#include "plugins/control-surface/models/CSMultiSliderElement.h"
#include "plugins/control-surface/models/CSSlider.h"
#include "plugins/control-surface/models/ControlSurfaceView.h"
#include "plugins/control-surface/models/TouchOSCParser.h"
#include "plugins/control-surface/models/tests/CSFakeItems.h"
#include "plugins/control-surface/models/tests/CSFakeOwner.h"

#include "control/routing/PLNodeReceiver.h"

#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace TouchOSCLayout;

namespace {

// The shared keys are inserted after the extras, so they win if a caller passes the same key. The
// frame is already in grid cells, as the parser would deliver it.
QVariantMap itemDesc(const QString& kind, const QString& name, QVariantMap extra = {})
{
    extra.insert(kItemType, kind);
    extra.insert(kItemName, name);
    extra.insert(kItemOSCAddress, QStringLiteral("/") + name);
    extra.insert(kItemFrame, QRectF(1, 2, 3, 1));
    return extra;
}

// Takes the first receiver's source of each child. A child without receivers adds an empty string,
// so the list keeps its length and a gap shows up in the comparison.
QStringList sources(const QVariantList& list)
{
    QStringList out;
    for (const QVariant& v : list)
        out << v.toMap().value(QStringLiteral("rcvrs")).toList().value(0).toMap().value(QStringLiteral("src")).toString();
    return out;
}

} // namespace

TEST(TouchOSCPageBuild, EachKindGetsItsReceiversAndEcho)
{
    // The fields in order are createReceivers, ignoreIfHidden, enableEcho and echoOutputName. The
    // second set leaves echo on while receivers are off, to show that echo alone creates none.
    TouchOSCImportOptions echo{true, false, true, QStringLiteral("phone")};
    TouchOSCImportOptions none{false, true, true, QStringLiteral("phone")};

    // A 3 x 2 grid: column-row cells, or numbered ones under any grid naming.
    const auto grid = touchOSCItemBuild(itemDesc(kTypeMultiButton, "a", {{kItemColumns, 3}, {kItemRows, 2}}), echo);
    EXPECT_EQ(grid.classTag, "MultiButtonElement");
    const QVariantList btns = grid.snapshot.value("mbg").toMap().value("btns").toList();
    // The order is row by row: three columns of row 1, then three of row 2, with the column first
    // in each address.
    EXPECT_EQ(sources(btns), (QStringList{"/OSC/a/1/1", "/OSC/a/2/1", "/OSC/a/3/1", "/OSC/a/1/2", "/OSC/a/2/2", "/OSC/a/3/2"}));
    EXPECT_TRUE(btns.value(0).toMap().value("rcvrs").toList().value(0).toMap().value("echo").toBool());
    const auto named = touchOSCItemBuild(itemDesc(kTypeMultiButton, "a", {{kItemColumns, 3}, {kItemRows, 2}, {kItemGridNaming, "index"}}), echo);
    EXPECT_EQ(sources(named.snapshot.value("mbg").toMap().value("btns").toList()),
              (QStringList{"/OSC/a/1", "/OSC/a/2", "/OSC/a/3", "/OSC/a/4", "/OSC/a/5", "/OSC/a/6"}));

    // Banks: 0 gives 5, none 1; a horizontal 4 is one column of four.
    auto bankOf = [&](QVariantMap extra) { return touchOSCItemBuild(itemDesc(kTypeMultiSlider, "b", extra), echo).snapshot.value("msg").toMap(); };
    EXPECT_EQ(bankOf({{kItemSliderCount, 0}}).value("sldrs").toList().size(), 5);
    EXPECT_EQ(bankOf({}).value("sldrs").toList().size(), 1);
    const QVariantMap h = bankOf({{kItemSliderCount, 4}, {kItemOrientation, "h"}});
    // The text reads columns, then rows, so a horizontal bank stacks its four sliders in one
    // column.
    EXPECT_EQ(h.value("sldrCount").toString(), "{1, 4}");
    EXPECT_EQ(sources(h.value("sldrs").toList()), (QStringList{"/OSC/b/1", "/OSC/b/2", "/OSC/b/3", "/OSC/b/4"}));

    // Radio without a count: two choices.
    const auto radio = touchOSCItemBuild(itemDesc(kTypePopUpButton, "r", {{kItemPopUpItemCount, 0}}), echo);
    // The count of 0 is passed on purpose: it is below 1, so the builder falls back to two
    // generated names.
    EXPECT_EQ(radio.snapshot.value("PUB").toMap().value("itemNames").toStringList(), (QStringList{"Item 1", "Item 2"}));
    EXPECT_EQ(radio.snapshot.value("PUB").toMap().value("indexReceiver").toMap().value("src"), "/OSC/r");

    // An encoder: endless, normalised, never echoing, repeats not skipped.
    const QVariantMap enc = touchOSCItemBuild(itemDesc(kTypeSlider, "e", {{kItemEncoder, true}}), echo)
                                .snapshot.value("rcvrs").toList().value(0).toMap();
    EXPECT_TRUE(enc.value("endF").toBool());
    EXPECT_TRUE(enc.value("norm").toBool());
    EXPECT_FALSE(enc.value("skDp").toBool());
    // Echo is enabled in the options, yet the key must be missing altogether; the output name is
    // still written, as the next check shows.
    EXPECT_FALSE(enc.contains("echo"));
    EXPECT_EQ(enc.value("echNm2"), "phone");

    // XY: needs a range; Y inverted. Receivers off: none anywhere, whatever echo says.
    EXPECT_TRUE(touchOSCItemBuild(itemDesc(kTypeXYPad, "xy"), echo).classTag.isEmpty());
    // With a range of 0 to 1 the pad is built, and its width is the upper end, 1.
    const auto xy = touchOSCItemBuild(itemDesc(kTypeXYPad, "xy", {{kItemMinRange, 0}, {kItemMaxRange, 1}}), echo).snapshot;
    EXPECT_EQ(xy.value("width").toDouble(), 1.0);
    EXPECT_TRUE(xy.value("Y").toMap().value("rcvrs").toList().value(0).toMap().value("inv").toBool());
    const auto off = touchOSCItemBuild(itemDesc(kTypeSlider, "s"), none).snapshot;
    EXPECT_FALSE(off.contains("rcvrs"));
    EXPECT_TRUE(off.value("NoRcrNoVis").toBool());
    EXPECT_EQ(off.value("grdFrm"), "{{1, 2}, {3, 1}}");
}

// Loads a page that mixes good items with a repeated name, an entry that is no map and an unknown
// kind, to show that the bad entries do not stop the good ones.
TEST(TouchOSCPageBuild, APageReplacesTheSurfaceAndSwitchesToTheGrid)
{
    registerCSItemsA();
    registerCSItemsB();
    RecordingServer server;
    ControlSurfaceView::setOSCQueryServer(&server);
    auto owner = std::make_shared<CSFakeOwner>(QStringLiteral("CS"));
    auto view = ControlSurfaceView::create();
    view->setControlSurface(owner);
    // This button stands for what was on the surface before; after the load it must no longer be
    // found.
    view->createButtonForKey(QStringLiteral("old"));
    const QVariantMap page{{kPageName, "Mix"},
                           {kPageItems, QVariantList{itemDesc(kTypeSlider, "fader1", {{kItemMinRange, 0}, {kItemMaxRange, 1}}),
                                                     itemDesc(kTypeSlider, "fader1"), itemDesc(kTypeButton, "push1"), QVariant(7),
                                                     itemDesc("kCSImportTouchOSCItemType_Nope", "n")}}};
    loadTouchOSCImportLayoutPage(*view, page, {true, false, true, QStringLiteral("phone")});
    EXPECT_EQ(view->elementForKey("old"), nullptr);
    EXPECT_EQ(view->elementForKey("n"), nullptr);
    // The lookup returns a general element, so the cast also proves that the right class was
    // created. The assertion below stops the test before a null pointer is used.
    const auto fader = std::dynamic_pointer_cast<CSSlider>(view->elementForKey("fader1"));
    ASSERT_NE(fader, nullptr);
    const auto rx = fader->slider()->receivers();
    ASSERT_EQ(rx.size(), 1);
    EXPECT_EQ(rx.at(0)->srcString(), "/OSC/fader1");
    EXPECT_EQ(rx.at(0)->echoOutPortName(), "phone");
    {   // the phone's message moves the fader
        auto msg = OSCMessage::createWithAddress(QStringLiteral("/OSC/fader1"));
        msg->addValue(OSCValue::createWithFloat(0.25f));
        OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
        // Runs the events that are waiting, so that work queued by the message is done before the
        // value is read.
        QCoreApplication::processEvents();
        EXPECT_NEAR(fader->slider()->doubleValue(), 0.25, 1e-6);
        ASSERT_NE(fader->sendNode(), nullptr);
        // The outgoing address is made from the owner's name and the item's name, while the
        // incoming one is under "/OSC".
        EXPECT_EQ(fader->sendNode()->fullName(), "/CS/fader1");
    }
    EXPECT_NE(view->elementForKey("push1"), nullptr);
    EXPECT_TRUE(view->gridMode());
    EXPECT_EQ(fader->gridFrame(), QRectF(1, 2, 3, 1));
    // The view is torn down while the server still exists; only then is the pointer to the local
    // server cleared.
    view->prepareToBeDeleted();
    ControlSurfaceView::setOSCQueryServer(nullptr);
}

// Follows a button grid and a slider bank from description to live group, then drives one cell or
// slider of each by its own address.
TEST(TouchOSCPageBuild, GridsAndBanksBecomeGroupItemsThePhoneDrives)
{
    registerCSItemsA();
    registerCSItemsB();
    RecordingServer server;
    ControlSurfaceView::setOSCQueryServer(&server);
    auto owner = std::make_shared<CSFakeOwner>(QStringLiteral("CS"));
    auto view = ControlSurfaceView::create();
    view->setControlSurface(owner);
    // Four columns by two rows give eight buttons. The bank has three sliders and a range of 0 to
    // 10, so that raw and normalised values differ.
    const QVariantMap page{
        {kPageName, "Mix"},
        {kPageItems, QVariantList{itemDesc(kTypeMultiButton, "a", {{kItemColumns, 4}, {kItemRows, 2}, {kItemExclusive, true}}),
                                  itemDesc(kTypeMultiSlider, "b", {{kItemSliderCount, 3}, {kItemMinRange, 0}, {kItemMaxRange, 10}})}}};
    loadTouchOSCImportLayoutPage(*view, page, {true, false, true, QStringLiteral("phone")});

    const auto grid = std::dynamic_pointer_cast<CSMultiButtonElement>(view->elementForKey("a"));
    ASSERT_NE(grid, nullptr);
    const auto buttons = grid->mbg()->buttons();
    ASSERT_EQ(buttons.size(), 8);
    EXPECT_EQ(buttons.at(0)->receivers().value(0)->srcString(), "/OSC/a/1/1");
    // The last button, index 7, is column 4 of row 2.
    EXPECT_EQ(buttons.at(7)->receivers().value(0)->srcString(), "/OSC/a/4/2");
    EXPECT_EQ(buttons.at(0)->receivers().value(0)->echoOutPortName(), "phone");
    EXPECT_EQ(grid->publishTypeDS(), 2);
    EXPECT_EQ(grid->buttonNodes().size(), 8);

    // Sends one float the way an incoming message would arrive, then runs waiting events so that
    // the caller can check the result at once.
    const auto phone = [](const QString& address, float v) {
        auto msg = OSCMessage::createWithAddress(address);
        msg->addValue(OSCValue::createWithFloat(v));
        OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
        QCoreApplication::processEvents();
    };
    // The radio grid: the phone's second cell lights it and puts out the first.
    phone("/OSC/a/1/1", 1);
    phone("/OSC/a/2/1", 1);
    // The grid was described as exclusive, so the second message sets index 1 and resets index 0,
    // which the first message had set.
    EXPECT_EQ(grid->mbg()->normalizedValArray(), (QList<double>{0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(grid->mbg()->doubleValue(), 1);

    const auto bank = std::dynamic_pointer_cast<CSMultiSliderElement>(view->elementForKey("b"));
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(bank->msg()->sliders().size(), 3);
    EXPECT_DOUBLE_EQ(bank->msg()->maxRange(), 10);
    phone("/OSC/b/2", 5);   // the phone sends in the bank's range
    // Address "/2" is index 1, and 5 in a range of 0 to 10 reads back as 0.5.
    EXPECT_NEAR(bank->msg()->sliders().at(1)->doubleValue(), 0.5, 1e-6);
    // With no orientation given the bank is three columns by one row, which fits names where only
    // the first number changes.
    EXPECT_EQ(bank->expressionVariableNames(), (QStringList{"b_0_0", "b_1_0", "b_2_0"}));
    view->prepareToBeDeleted();
    ControlSurfaceView::setOSCQueryServer(nullptr);
}
