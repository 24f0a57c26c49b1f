/*
 * Runs the element against real nodes in the shared OSC address space, not a stub. A test builds
 * nodes with makeNode, chooses by address or through the pop-up, and reads the result back from
 * createOSCValDict, chosenNodeAddress or a snapshot. Since the space outlives a test, the nodes
 * sit under one root that TearDown removes, and expectations on the pop-up look at titles under
 * that root alone.
 */
#include "ui/builder/models/OSCNodeElement.h"

#include "platform/osc/OSCAddressSpace.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <gtest/gtest.h>

namespace {
// Nodes of the application-wide space under one test's own root, removed after it.
class OSCNodeElementTest : public ::testing::Test {
protected:
    // Taking the root away takes the nodes below it too, so the next test starts from an empty
    // branch.
    void TearDown() override
    {
        // Looked up without creating: the snapshot test makes no nodes, so there may be no root to
        // delete.
        if (const auto root = space()->findNodeForAddress(QStringLiteral("/nodeElementTest"), false))
            root->prepareToBeDeleted();
        element->prepareToBeDeleted();
    }
    static const OSCAddressSpace::Ptr& space() { return OSCAddressSpace::mainAddressSpace(); }
    // A value reaches the node the way incoming OSC would, as a dispatched message with one float;
    // the type is set before that.
    static OSCNode::Ptr makeNode(const QString& address, int type, std::optional<float> value = std::nullopt)
    {
        const auto node = space()->findNodeForAddress(address, true);
        node->setNodeType(type);
        if (value) {
            auto msg = OSCMessage::createWithAddress(address);
            msg->addFloat(*value);
            node->dispatchMessage(msg);
        }
        return node;
    }
    // gtest builds a new fixture for each test, so every test starts with an element that has no
    // choice.
    std::shared_ptr<OSCNodeElement> element = OSCNodeElement::create();
};
} // namespace

TEST_F(OSCNodeElementTest, GivesTheValuesBelowTheChosenNodeWhileItExists)
{
    EXPECT_FALSE(element->createOSCValDict().has_value());   // nothing chosen

    const QString address = QStringLiteral("/nodeElementTest/struct");
    makeNode(address, OSCNodeDirectory);
    makeNode(address + QStringLiteral("/a"), OSCNodeTypeFloat, 0.5f);
    element->oscNodeChosen(address);
    // Keys are relative to the chosen node, so /a below it becomes "a". 0.5 is exact in both float
    // and double, which lets the comparison be exact.
    EXPECT_EQ(element->createOSCValDict(), (QVariantMap{{QStringLiteral("a"), 0.5}}));

    // Deleting the node leaves the element with an address that leads nowhere: no dictionary at
    // all, as opposed to the empty one expected further down.
    space()->findNodeForAddress(address, false)->prepareToBeDeleted();
    EXPECT_FALSE(element->createOSCValDict().has_value());
    EXPECT_EQ(element->chosenNodeAddress(), address);   // the choice stays

    makeNode(address, OSCNodeDirectory);
    makeNode(address + QStringLiteral("/odd"), 7, 1.0f);
    EXPECT_EQ(element->createOSCValDict(), QVariantMap());   // children of other kinds: empty
}

TEST_F(OSCNodeElementTest, ThePopUpListsContainersPointsAndColoursAndChoosesByAddress)
{
    makeNode(QStringLiteral("/nodeElementTest/dir"), OSCNodeDirectory);
    makeNode(QStringLiteral("/nodeElementTest/dir/point"), OSCNodeType2DPoint);
    makeNode(QStringLiteral("/nodeElementTest/dir/colour"), 4);
    makeNode(QStringLiteral("/nodeElementTest/dir/level"), OSCNodeTypeFloat);
    // Hiding the container has to hide what lies below it as well: its point is of a listed kind
    // and still must not appear.
    makeNode(QStringLiteral("/nodeElementTest/hidden"), OSCNodeDirectory)->setHiddenInMenu(true);
    makeNode(QStringLiteral("/nodeElementTest/hidden/point"), OSCNodeType2DPoint);

    element->refreshNodeMenu();
    const auto popUp = element->popUpButton();
    QStringList ours;
    // Other code may have nodes in the shared space, so their titles are left out before
    // comparing.
    for (const QString& t : popUp->leafTitles())
        if (t.startsWith(QStringLiteral("/nodeElementTest")))
            ours.append(t);
    // The root was never made by name; it came into being as the parent of the others and is
    // listed as a container. The float node "level" is not of a listed kind.
    EXPECT_EQ(ours, (QStringList{"/nodeElementTest", "/nodeElementTest/dir", "/nodeElementTest/dir/point",
                                 "/nodeElementTest/dir/colour"}));
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);

    // Passing true lets the selection reach the element as a use of the pop-up would.
    popUp->selectItemWithTitle(QStringLiteral("/nodeElementTest/dir/point"), true);
    EXPECT_EQ(element->chosenNodeAddress(), QStringLiteral("/nodeElementTest/dir/point"));
    // A choice whose node is gone stays listed and shown.
    element->oscNodeChosen(QStringLiteral("/nodeElementTest/gone"));
    element->refreshNodeMenu();
    EXPECT_EQ(popUp->titleOfSelectedItem(), QStringLiteral("/nodeElementTest/gone"));
}

TEST_F(OSCNodeElementTest, SnapshotsCarryTheAddressAndALoadWithoutOneClearsIt)
{
    element->oscNodeChosen(QStringLiteral("/nodeElementTest/x"));
    const QVariantMap snap = element->createSnapshot();
    EXPECT_EQ(snap.value(QStringLiteral("address")), QStringLiteral("/nodeElementTest/x"));

    const struct {
        QVariantMap snapshot;
        QString expected;
    } cases[] = {
        {snap, QStringLiteral("/nodeElementTest/x")},
        {QVariantMap(), QString()},
        {QVariantMap{{QStringLiteral("address"), 5}}, QString()},
    };
    auto target = OSCNodeElement::create();
    for (const auto& c : cases) {
        // Starting from a non-null choice shows that a missing or non-string address really clears
        // it, where a fresh element would be null anyway.
        target->oscNodeChosen(QStringLiteral("/before"));
        target->loadSnapshot(c.snapshot);
        EXPECT_EQ(target->chosenNodeAddress(), c.expected);
    }
    // Relies on the last case having cleared the choice.
    EXPECT_FALSE(target->createSnapshot().contains(QStringLiteral("address")));

    target->setKey(QStringLiteral("data_KeltStruct"));
    target->setUIItemDescription(QStringLiteral("QC"));
    EXPECT_EQ(target->uiItemDescription(), QStringLiteral("QC -> OSC Node UI 'data_KeltStruct'"));
    target->prepareToBeDeleted();
    // After deletion a choice is ignored, and the snapshot comes back without even the key set
    // above.
    target->oscNodeChosen(QStringLiteral("/after"));
    EXPECT_TRUE(target->chosenNodeAddress().isNull());
    EXPECT_TRUE(target->createSnapshot().isEmpty());
}
