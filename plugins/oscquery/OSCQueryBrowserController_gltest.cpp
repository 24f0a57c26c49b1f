// The browser window over a mirror of a stand-in remote whose OSC port is a UDP socket of the
// test: the editors each value gets, what an edit sends, the filter, the server pop-up, drags,
// and the menu item.
#include "plugins/oscquery/OSCQueryBrowserController.h"

#include "control/input/tests/OSCQueryTestRemote.h"
#include "control/routing/DataSourceDrag.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/osc/OSCPacket.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/oscquery/OSCQueryBrowserDrops.h"
#include "plugins/oscquery/OSCQueryBrowserTableNodeView.h"
#include "plugins/oscquery/OSCQueryBrowserTableSimpleView.h"
#include "plugins/oscquery/OSCValueView.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "ui/controls/views/PLNSSearchField.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QSlider>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

using OSCQueryBrowserValueRules::Control;

using OSCQueryTestTree::leaf;
using OSCQueryTestTree::minMax;

// /ints/{toggle,slider,button}, /floats/level, /mode (string of two allowed values), /pair (a
// float and an int), /big (a 64-bit int on 0..1).
QJsonObject tree()
{
    // The bounds are chosen to tell the integer editors apart: 0..1 gives the toggle, equal bounds
    // 3..3 the button, and the wide 0..100 the text field.
    const QJsonObject ints{{"FULL_PATH", "/ints"},
                           {"CONTENTS", QJsonObject{{"toggle", leaf("/ints/toggle", "i", {0}, {minMax(0, 1)})},
                                                    {"slider", leaf("/ints/slider", "i", {50}, {minMax(0, 100)})},
                                                    {"button", leaf("/ints/button", "i", {3}, {minMax(3, 3)})}}}};
    const QJsonObject floats{{"FULL_PATH", "/floats"},
                             {"CONTENTS", QJsonObject{{"level", leaf("/floats/level", "f", {0.25}, {minMax(0, 1)})}}}};
    QJsonObject mode = leaf("/mode", "s", {"a"}, {QJsonObject{{"VALS", QJsonArray{"a", "b"}}}});
    // The description is added by hand on top of what leaf() built; the cell is later expected to
    // show it in quotes.
    mode.insert("DESCRIPTION", "the mode");
    // /pair has two type tags and no range, so it is the one node here that needs a row per value.
    // /big has the toggle's bounds but a 64-bit tag, which separates the type rule from the range
    // rule.
    return {{"FULL_PATH", "/"},
            {"CONTENTS", QJsonObject{{"ints", ints},
                                     {"floats", floats},
                                     {"mode", mode},
                                     {"pair", leaf("/pair", "fi", {0.5, 7})},
                                     {"big", leaf("/big", "h", {0}, {minMax(0, 1)})}}}};
}

// Each test gets its own registry, one remote named peer-synth and a controller that is already
// displaying. The widgets are driven directly, and what leaves the program is read back from
// oscIn.
class OSCQueryBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port. The bind has to come before addRemote, because
        // localPort() is the port the remote then announces for OSC.
        ASSERT_TRUE(oscIn.bind(QHostAddress::LocalHost, 0));
        remote = addRemote("peer", "synth", tree(), oscIn.localPort());
        controller = std::make_unique<OSCQueryBrowserController>(registry);
        menu = std::make_unique<QMenu>();
        controller->installMenuItem(menu.get(), [this] {
            // One action both opens and closes, depending on displaying(), so triggering the menu
            // item after a close opens the window again.
            controller->displaying() ? controller->endDisplaying() : controller->beginDisplaying();
        });
        controller->beginDisplaying();
        // Being listed does not yet mean that the tree is shown, so this waits for a row deep in
        // it. Test bodies can then look up rows without waiting; a failed assertion here skips the
        // body.
        ASSERT_TRUE(PLWaitFor([&] { return index("/ints/slider", OSCQueryOVObject::Node).isValid(); }));
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order of declaration, which would end the menu before
        // the controller that keeps its item. The reset ends the controller while the menu, the
        // registry and the socket still exist.
        controller.reset();
    }

    // Registers a remote that answers "/" with `root` and returns once the registry lists one more
    // server. The full name comes from the first two arguments: "rig" and "dmx" make "rig-dmx".
    std::shared_ptr<FakeRemote> addRemote(const QString& bonjour, const QString& osc, const QJsonObject& root,
                                          std::uint16_t oscPort = 0)
    {
        auto r = std::make_shared<FakeRemote>();
        r->bonjour = bonjour;
        r->osc = osc;
        r->oscAddress = "127.0.0.1";
        r->oscPort = oscPort;
        r->answer("/", root);
        // The count is taken before the registration, so a server listed during addRemote itself
        // is still seen as new.
        const int before = int(registry->servers().size());
        registry->addRemote(r);
        // An EXPECT, because the fatal ASSERT macros need a function that returns void.
        EXPECT_TRUE(PLWaitFor([&] { return int(registry->servers().size()) > before; }));
        return r;
    }

    // The shown row of the item with that address and type.
    QModelIndex index(const QString& address, std::int64_t type) const
    {
        // Walks the rows from top to bottom with indexBelow, which steps through shown rows only.
        // A node that is filtered out, or lies under a collapsed parent, therefore gives an
        // invalid index. Of several values at one address the first is returned. Look the index up
        // again after a reload, since a model index is not meant to be kept.
        PLNSOutlineView* ov = controller->outlineView();
        for (QModelIndex i = ov->model()->index(0, 0); i.isValid(); i = ov->indexBelow(i))
            if (const auto item = controller->itemAtIndex(i); item && item->address() == address && item->type() == type)
                return i;
        return {};
    }
    template <class Cell>
    Cell* cell(const QString& address, std::int64_t type = OSCQueryOVObject::Node) const
    {
        // Null both when the row has no cell and when its cell is of another class, so a non-null
        // result also proves which kind of row was made.
        return qobject_cast<Cell*>(controller->cellAtIndex(index(address, type)));
    }
    QList<OSCMessage::Ptr> received()
    {
        // Waits for the first datagram, then drains all that are pending, in order of arrival. An
        // empty list means that nothing came before the wait ran out. As each call empties the
        // socket, the next one sees only later messages.
        QList<OSCMessage::Ptr> out;
        PLWaitFor([&] { return oscIn.hasPendingDatagrams(); });
        while (oscIn.hasPendingDatagrams()) {
            const QByteArray d = oscIn.receiveDatagram().data();
            if (const auto msgs = OSCPacket::parseMessages(d.constData(), d.size(), 0, 0))
                out << *msgs;
        }
        return out;
    }

    // The remote's OSC input. It is the first data member, so it outlives the registry and the
    // controller.
    QUdpSocket oscIn;
    // Scheduled work (the first output look-up) runs at once.
    M5OSCQueryManager::Ptr registry = M5OSCQueryManager::create(
        {[] { return QStringList{"10.0.0.5"}; }, [] { return 3546; }}, [](double, std::function<void()> w) { w(); });
    // Kept so that a test can take this remote out of the registry again by its id.
    std::shared_ptr<FakeRemote> remote;
    std::unique_ptr<OSCQueryBrowserController> controller;
    std::unique_ptr<QMenu> menu;
};

TEST_F(OSCQueryBrowserTest, EachValueGetsTheEditorOfItsTypeAndRange)
{
    // `bounds` says whether the row also shows its minimum and maximum; /mode is limited by a list
    // of values and has neither.
    struct Case {
        const char* address;
        Control control;
        bool bounds;
    };
    const Case cases[] = {
        {"/ints/toggle", Control::Toggle, true},
        {"/ints/button", Control::Button, true},
        {"/ints/slider", Control::TextField, true},   // the slider is for floats
        {"/floats/level", Control::Slider, true},
        {"/big", Control::TextField, true},           // the toggle needs a 32-bit integer
        {"/mode", Control::PopUp, false},
    };
    for (const Case& c : cases) {
        auto* simple = cell<OSCQueryBrowserTableSimpleView>(c.address);
        ASSERT_NE(simple, nullptr) << c.address << ": a node of one value shares its row";
        EXPECT_EQ(simple->valueView()->visibleControl(), c.control) << c.address;
        // isVisibleTo asks whether the view would show if its row did, so the answer does not
        // depend on the window being on screen.
        EXPECT_EQ(simple->minView()->isVisibleTo(simple), c.bounds) << c.address;
        // The cell shows the last part of the path behind a slash: "/ints/toggle" becomes
        // "/toggle".
        EXPECT_EQ(simple->nameField()->text(), "/" + QString(c.address).section('/', -1));
    }
    auto* slider = cell<OSCQueryBrowserTableSimpleView>("/ints/slider");
    EXPECT_EQ(slider->minView()->textField()->text(), "0");
    EXPECT_EQ(slider->maxView()->textField()->text(), "100");
    // The bounds reuse the value editor, so they must be both disabled and read-only, or a user
    // could type into them.
    EXPECT_FALSE(slider->minView()->isEnabled());
    EXPECT_TRUE(slider->minView()->textField()->isReadOnly());
    EXPECT_EQ(slider->valueView()->textField()->text(), "50");
    auto* level = cell<OSCQueryBrowserTableSimpleView>("/floats/level");
    EXPECT_NEAR(level->valueView()->sliderValue(), 0.25, 1e-3) << "the slider spans the bounds 0..1";
    auto* mode = cell<OSCQueryBrowserTableSimpleView>("/mode");
    // Asserted rather than expected, because the next check reads the second entry.
    ASSERT_EQ(mode->valueView()->popUpButton()->count(), 2);
    // Entries are titled with the value's description(), not with the bare string, so the expected
    // text is built the same way.
    EXPECT_EQ(mode->valueView()->popUpButton()->itemText(1), OSCValue::createWithString("b")->description());
    EXPECT_EQ(mode->oscDescField()->text(), "\"the mode\"");
    EXPECT_EQ(mode->typeTagStringField()->text(), "s");

    // A node of two values is a node row with a value row per value, each 25 points high.
    EXPECT_NE(cell<OSCQueryBrowserTableNodeView>("/pair"), nullptr);
    EXPECT_EQ(cell<OSCQueryBrowserTableNodeView>("/ints")->nameField()->text(), "/ints");
    // The first of the two value rows; it lies below its node and is found only while that node is
    // expanded.
    const QModelIndex pairValue = index("/pair", OSCQueryOVObject::Value);
    ASSERT_TRUE(pairValue.isValid()) << "nodes start expanded";
    // The three heights are written as numbers on purpose of the check: a changed row constant in
    // the controller fails here.
    EXPECT_EQ(controller->heightOfRowByItem(controller->itemAtIndex(pairValue).get()), 25);
    EXPECT_EQ(controller->heightOfRowByItem(controller->itemAtIndex(index("/mode", OSCQueryOVObject::Node)).get()), 43);
    EXPECT_EQ(controller->heightOfRowByItem(controller->itemAtIndex(index("/ints", OSCQueryOVObject::Node)).get()), 17);
}

TEST_F(OSCQueryBrowserTest, AnEditSendsTheNodesWholeMessageAndTheMirrorKeepsIt)
{
    // Edits leave through the server's output port, which may appear later than the tree, so
    // nothing is sent before it exists.
    ASSERT_TRUE(PLWaitFor([&] { return registry->servers().first()->outPort() != nullptr; }));
    // The second allowed value, chosen.
    auto* mode = cell<OSCQueryBrowserTableSimpleView>("/mode");
    // QComboBox does not emit activated for an index set by code, so the handler is called by
    // hand. Exactly one message must follow.
    mode->valueView()->popUpButton()->setCurrentIndex(1);
    mode->valueView()->popUpButtonUsed();
    auto msgs = received();
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_EQ(msgs[0]->address(), "/mode");
    EXPECT_EQ(msgs[0]->valueAtIndex(0)->stringValue(), "b");
    EXPECT_EQ(mode->val()->currentValForIndex(0)->stringValue(), "b") << "the mirror holds the edit before any echo";

    // The first of two values, typed: the message keeps the second.
    QList<OSCQueryBrowserTableValueView*> pair;
    // Starts at the first value row, which leaves out the node row above, and stops at the first
    // row of another address. isValid() is tested before the item is read, which covers the end of
    // the outline.
    for (QModelIndex i = index("/pair", OSCQueryOVObject::Value); i.isValid() && controller->itemAtIndex(i)->address() == "/pair";
         i = controller->outlineView()->indexBelow(i))
        pair << qobject_cast<OSCQueryBrowserTableValueView*>(controller->cellAtIndex(i));
    ASSERT_EQ(pair.size(), 2);
    ASSERT_NE(pair[0], nullptr);
    pair[0]->valueView()->textField()->setText("0.75");
    // setText does not count as finished editing, so the text field's handler is also run
    // directly.
    pair[0]->valueView()->textFieldUsed();
    msgs = received();
    ASSERT_EQ(msgs.size(), 1);
    // OSC has no partial update of a message: changing 0.5 to 0.75 must still carry the untouched
    // 7, or the receiver would get one argument instead of two.
    ASSERT_EQ(msgs[0]->valueCount(), 2);
    EXPECT_FLOAT_EQ(msgs[0]->valueAtIndex(0)->floatValue(), 0.75f);
    EXPECT_EQ(msgs[0]->valueAtIndex(1)->intValue(), 7);

    // The toggle and the momentary button send 1.
    auto* toggle = cell<OSCQueryBrowserTableSimpleView>("/ints/toggle");
    // The toggle starts at 0, so one click makes it 1. The button sends 1 as well, although its
    // node's value and both bounds are 3.
    toggle->valueView()->toggle()->click();
    cell<OSCQueryBrowserTableSimpleView>("/ints/button")->valueView()->button()->click();
    msgs = received();
    ASSERT_EQ(msgs.size(), 2);
    EXPECT_EQ(msgs[0]->address(), "/ints/toggle");
    EXPECT_EQ(msgs[0]->valueAtIndex(0)->intValue(), 1);
    EXPECT_EQ(msgs[1]->address(), "/ints/button");
    EXPECT_EQ(msgs[1]->valueAtIndex(0)->intValue(), 1);

    // A cell whose server has gone drops the edit.
    OSCQueryBrowserTableValueView orphan;
    {
        // The block holds the one strong reference made here, and the scheduler drops its work, so
        // no pending task can keep the server alive. When the block ends, a cell that holds its
        // server weakly must find none.
        const auto gone = M5OSCQueryServer::createWithRemote(std::make_shared<FakeRemote>(), [](double, std::function<void()>) {});
        // The value reference and value come from a live cell, so the missing server is the one
        // reason left for the edit to be dropped.
        orphan.refreshWithValueRef(toggle->valRef(), toggle->val(), gone);
    }
    EXPECT_EQ(orphan.server(), nullptr);
    EXPECT_EQ(orphan._sendEdit(OSCValue::createWithInt(0)), nullptr);
}

TEST_F(OSCQueryBrowserTest, FilterReloadsOnlyWhenItChanges)
{
    // Reloads are counted from here, as opening the window and loading the tree have already
    // caused some.
    const int start = controller->reloadCount();
    controller->searchField()->setText("level");
    // Checked without waiting: a filter change reloads within the call and does not go through the
    // throttle.
    EXPECT_EQ(controller->reloadCount(), start + 1);
    EXPECT_TRUE(index("/floats/level", OSCQueryOVObject::Node).isValid());
    EXPECT_FALSE(index("/ints/toggle", OSCQueryOVObject::Node).isValid());
    controller->searchField()->setText("");
    EXPECT_EQ(controller->reloadCount(), start + 2);
    // An emptied field is stored as a null string, not as an empty one, which lets the next call
    // compare equal to "no filter".
    EXPECT_TRUE(controller->filterString().isNull());
    controller->_setFilterString(QString());
    EXPECT_EQ(controller->reloadCount(), start + 2) << "none over none reloads nothing";
    controller->searchField()->setText("   ");
    EXPECT_TRUE(index("/ints/toggle", OSCQueryOVObject::Node).isValid()) << "spaces only are no words: no filter";

    // A collapsed node stays collapsed through a reload; a new opening expands it again.
    const QModelIndex ints = index("/ints", OSCQueryOVObject::Node);
    controller->outlineView()->collapse(ints);
    // The default is true, so a missing entry would fail; the collapse must have stored an
    // explicit false.
    EXPECT_EQ(controller->expandStates().value("/ints", true), false);
    controller->_reloadData();
    // The row is looked up anew, because the reload rebuilt the items behind the earlier index.
    EXPECT_FALSE(controller->outlineView()->isExpanded(index("/ints", OSCQueryOVObject::Node)));
    controller->endDisplaying();
    controller->beginDisplaying();
    EXPECT_TRUE(controller->outlineView()->isExpanded(index("/ints", OSCQueryOVObject::Node)));
}

TEST_F(OSCQueryBrowserTest, ChoosingAnotherServerShowsItsTreeExpanded)
{
    QComboBox* pub = controller->serverPickerPUB();
    ASSERT_EQ(pub->count(), 1);
    EXPECT_EQ(pub->currentText(), "peer-synth");
    // Leaves a stored state for /ints that the change of server has to clear.
    controller->outlineView()->collapse(index("/ints", OSCQueryOVObject::Node));

    const QJsonObject other{{"FULL_PATH", "/"},
                            {"CONTENTS", QJsonObject{{"lights", QJsonObject{{"FULL_PATH", "/lights"},
                                                                            {"CONTENTS", QJsonObject{{"dim", leaf("/lights/dim", "f", {0.1})}}}}}}}};
    addRemote("rig", "dmx", other);
    ASSERT_TRUE(PLWaitFor([&] { return pub->count() == 2; }));
    EXPECT_EQ(pub->currentText(), "peer-synth") << "the holder keeps its server";
    // Each entry carries the server's full name as its data, so the choice does not depend on the
    // order of the list.
    pub->setCurrentIndex(pub->findData("rig-dmx"));
    controller->serverPickerPUBUsed();
    // Both outcomes are accepted: no stored states at all, or an entry for /lights that expanding
    // the new tree has set to true.
    EXPECT_TRUE(controller->expandStates().isEmpty() || controller->expandStates().value("/lights"));
    EXPECT_FALSE(controller->expandStates().contains("/ints")) << "the expansion states are emptied";
    // No wait is needed, since a change of server bypasses the throttle.
    EXPECT_TRUE(index("/lights/dim", OSCQueryOVObject::Node).isValid()) << "the new tree shows expanded";
    EXPECT_EQ(controller->serverHolder()->desiredFullName(), "rig-dmx");
}

TEST_F(OSCQueryBrowserTest, BurstsOfTreeChangesCostOneReloadAndNoneWhileHidden)
{
    const M5OSCQueryServer::Ptr server = registry->servers().first();
    const int start = controller->reloadCount();
    for (int i = 0; i < 5; ++i)
        server->informDelegatesOfAddressSpaceChange();
    EXPECT_EQ(controller->reloadCount(), start) << "throttled, not at once";
    ASSERT_TRUE(PLWaitFor([&] { return controller->reloadCount() > start; }));
    // A condition that stays false turns the wait into a plain pause of 3 * 250 = 750 ms, long
    // enough for a second throttled reload to show up if one were queued.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(3 * OSCQueryBrowserController::kThrottleMs));
    EXPECT_EQ(controller->reloadCount(), start + 1) << "one reload for the burst";

    controller->endDisplaying();
    // Read after the window has closed, so a reload made by closing would not be counted against
    // the notification.
    const int hidden = controller->reloadCount();
    server->informDelegatesOfAddressSpaceChange();
    PLWaitFor([] { return false; }, std::chrono::milliseconds(3 * OSCQueryBrowserController::kThrottleMs));
    EXPECT_EQ(controller->reloadCount(), hidden);
}

TEST_F(OSCQueryBrowserTest, AServerThatGoesLeavesTheDefaultOne)
{
    // This remote has a root without contents, so any row still shown after the switch would
    // belong to the old tree.
    addRemote("rig", "dmx", QJsonObject{{"FULL_PATH", "/"}});
    QComboBox* pub = controller->serverPickerPUB();
    ASSERT_TRUE(PLWaitFor([&] { return pub->count() == 2; }));
    controller->outlineView()->collapse(index("/ints", OSCQueryOVObject::Node));
    // Makes sure there is a state to lose; otherwise the emptiness checked below would prove
    // nothing.
    ASSERT_FALSE(controller->expandStates().isEmpty());

    registry->removeRemote(remote->id());
    ASSERT_TRUE(PLWaitFor([&] { return pub->count() == 1; })) << "the pop-up is refilled";
    EXPECT_EQ(pub->currentText(), "rig-dmx");
    EXPECT_EQ(controller->serverHolder()->server()->fullName(), "rig-dmx") << "the holder takes the default server";
    EXPECT_TRUE(controller->expandStates().isEmpty());
    // Waits until the removed server's rows have left the outline.
    ASSERT_TRUE(PLWaitFor([&] { return !index("/ints", OSCQueryOVObject::Node).isValid(); }));
}

TEST_F(OSCQueryBrowserTest, DragsCarryANodeOrAValueAndDropsFindTheValueAgain)
{
    // Takes ownership of the returned data and gives none when there is no payload. Otherwise it
    // pairs the list of formats with the decoded content of the first one.
    const auto payload = [&](const QString& address) {
        std::unique_ptr<QMimeData> mime(controller->writeItemsToPasteboard({controller->itemAtIndex(index(address, OSCQueryOVObject::Node))}));
        return mime ? std::optional(std::pair(mime->formats(), DataSourceDrag::decodeOSCSendPayload(mime->data(mime->formats().value(0)))))
                    : std::nullopt;
    };
    const auto node = payload("/ints");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->first, QStringList{"OSCSendDrag_Node"}) << "a node with children";
    std::unique_ptr<QMimeData> nodeMime(controller->writeItemsToPasteboard({controller->itemAtIndex(index("/ints", OSCQueryOVObject::Node))}));
    // Unarchived directly, without the value decoder, to compare the whole dictionary: an extra
    // key would fail as well as a missing one.
    const QVariantMap nodeDict = PLKeyedArchive::unarchiveObjectWithData(nodeMime->data("OSCSendDrag_Node")).toMap();
    EXPECT_EQ(nodeDict, (QVariantMap{{"address", "/ints"}, {"serverName", "peer-synth"}}));

    // The row is a node row, but the node has one value and no children, so it is dragged as that
    // value.
    const auto value = payload("/ints/slider");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->first, QStringList{"com.palund.OSCSendDrag_Value"});
    ASSERT_TRUE(value->second);
    EXPECT_EQ(value->second->value("serverName").toString(), "peer-synth");
    // In the snapshot "a" is the node's address; "i", used below, is the index of the value within
    // the node.
    const QVariantMap snap = value->second->value("snap").toMap();
    EXPECT_EQ(snap.value("a").toString(), "/ints/slider");

    // A drop resolves only once the server has an output port, because the target includes it.
    ASSERT_TRUE(PLWaitFor([&] { return registry->servers().first()->outPort() != nullptr; }));
    const auto target = OSCQueryBrowserDrops::resolveOSCSendDrop(*registry, "peer-synth", snap);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->address, "/ints/slider");
    EXPECT_EQ(target->valType, OSCValInt);
    EXPECT_EQ(target->minimum, 0.0);
    EXPECT_EQ(target->maximum, 100.0);
    EXPECT_EQ(target->port, oscIn.localPort());
    EXPECT_EQ(target->valueCount, 1);
    // What a drop target cannot find: another server, a missing node, an index past the values.
    EXPECT_FALSE(OSCQueryBrowserDrops::resolveOSCSendDrop(*registry, "nobody-x", snap));
    EXPECT_FALSE(OSCQueryBrowserDrops::resolveOSCSendDrop(*registry, "peer-synth", {{"a", "/nope"}, {"i", 0}}));
    EXPECT_FALSE(OSCQueryBrowserDrops::resolveOSCSendDrop(*registry, "peer-synth", {{"a", "/ints/slider"}, {"i", 1}}));
    // A number in place of the address, and no index: a malformed reference must give no target
    // either.
    EXPECT_FALSE(OSCQueryBrowserDrops::resolveOSCSendDrop(*registry, "peer-synth", {{"a", 5}}));
}

TEST_F(OSCQueryBrowserTest, TheMenuItemFollowsTheWindow)
{
    QAction* item = controller->browserMenuItem();
    EXPECT_TRUE(item->isChecked());
    // Closes the widget itself instead of calling endDisplaying, so the controller has to notice
    // the close on its own.
    controller->browserWindow()->close();
    EXPECT_FALSE(controller->displaying());
    EXPECT_FALSE(item->isChecked()) << "the close button turns the item off";
    // Runs the action given to installMenuItem; as displaying() is now false, it takes the opening
    // branch.
    item->trigger();
    EXPECT_TRUE(controller->displaying());
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(controller->browserWindow()->isVisible());
    EXPECT_TRUE(controller->searchField()->text().isEmpty());
}

TEST(OSCQueryBrowserNoServers, ThePopUpSaysSo)
{
    // Without the fixture, whose set-up waits for a remote. The scheduler discards its work, so no
    // server can turn up later.
    const auto empty = M5OSCQueryManager::create({[] { return QStringList(); }, [] { return 0; }}, [](double, std::function<void()>) {});
    OSCQueryBrowserController c(empty);
    c.beginDisplaying();
    // The notice is itself an entry, so the count is 1 and not 0 although there is nothing to
    // choose.
    EXPECT_EQ(c.serverPickerPUB()->count(), 1);
    EXPECT_EQ(c.serverPickerPUB()->currentText(), "No servers found!");
    EXPECT_EQ(c.data(), nullptr);
    EXPECT_EQ(c.outlineView()->model()->rowCount(), 0);
}

} // namespace
