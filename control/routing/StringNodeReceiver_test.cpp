/*
 * Checks the string receiver from the outside: which dispatched values reach the owner, what a
 * snapshot holds and restores, and how the owner, a reset and the teardown affect the settings. A
 * recording owner stands in as the delegate, and its lists and counters are what the tests
 * compare.
 */
#include "control/routing/StringNodeReceiver.h"

#include "tests/ReceiverTestSupport.h"

namespace {

class StringNodeReceiverTest : public ReceiverTest {};

OSCValue::Ptr str(const char* s)
{
    return OSCValue::createWithString(QString::fromUtf8(s));
}

} // namespace

TEST_F(StringNodeReceiverTest, DeliversOnlyStringValues)
{
    // One dispatched message and the strings the owner must have received; an empty list means
    // that nothing was delivered.
    struct Case {
        const char* name;
        QString src;
        std::int32_t listItem;
        QList<OSCValue::Ptr> values;
        QStringList delivered;
    };
    // The index counts from 0, so 1 picks "b" out of three. With a single value the index does not
    // matter, and out of range nothing is delivered rather than the nearest value.
    const QList<Case> cases = {
        {"second of three strings", "/OSC/s", 1, {str("a"), str("b"), str("c")}, {"b"}},
        {"past the last value: nothing", "/OSC/s", 3, {str("a"), str("b"), str("c")}, {}},
        {"negative index: nothing", "/OSC/s", -1, {str("a"), str("b")}, {}},
        {"one value whatever the index", "/OSC/s", 7, {str("only")}, {"only"}},
        {"an empty string is a string", "/OSC/s", 0, {str("")}, {""}},
        {"the index picks a number: nothing", "/OSC/s", 1, {str("a"), OSCValue::createWithFloat(1)}, {}},
        {"a float", "/OSC/s", 0, {OSCValue::createWithFloat(0.5f)}, {}},
        {"an integer", "/OSC/s", 0, {OSCValue::createWithInt(3)}, {}},
        {"a boolean", "/OSC/s", 0, {OSCValue::createWithBool(true)}, {}},
        {"a MIDI value", "/OSC/s", 0, {OSCValue::createWithMIDI(0, 0xB0, 7, 100)}, {}},
        {"a MIDI control never delivers", "/MIDI/ch. 1/ctrl [7]", 0, {OSCValue::createWithFloat(0.5f)}, {}},
        {"MIDI sources ignore the index", "/MIDI/ch. 1/ctrl [7]", 1, {str("x"), str("y")}, {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new owner for each case, so strings recorded by an earlier one cannot count here.
        owner = std::make_shared<RecordingOwner>();
        const auto r = StringNodeReceiver::createWithSrc(c.src, true, space);
        r->setDelegate(asDelegate(owner));
        r->setListItemIndex(c.listItem);
        dispatch(msgWith(c.src, c.values));
        EXPECT_EQ(owner->strings, c.delivered);
        r->prepareToBeDeleted();
    }
}

TEST_F(StringNodeReceiverTest, SnapshotAlwaysHoldsTheListItemIndex)
{
    const auto r = StringNodeReceiver::createWithSrc("/OSC/s", false, space);
    // The index is saved even at its default of 0.
    EXPECT_EQ(r->createSnapshot(), (QVariantMap{{"src", "/OSC/s"}, {"LII", 0}}));
    r->setListItemIndex(4);
    r->loadSnapshot({{"src", "/OSC/t"}});
    EXPECT_EQ(r->listItemIndex(), 4);   // kept without "LII"
    r->loadSnapshot({{"LII", "two"}});
    EXPECT_EQ(r->listItemIndex(), 4);   // a wrong type is ignored
    r->loadSnapshot({{"LII", 2}});
    EXPECT_EQ(r->listItemIndex(), 2);
    EXPECT_EQ(r->createSnapshot().value("LII"), QVariant(qint64(2)));
    EXPECT_EQ(StringNodeReceiver::createGenericSnapshot(), (QVariantMap{{"wantsEnbl", true}, {"src", "/<No Src Chosen>"}}));
}

TEST_F(StringNodeReceiverTest, OwnerDecidesAddressesResetAndEchoNotices)
{
    const auto r = StringNodeReceiver::createWithSrc("/OSC/s", false, space);
    r->setDelegate(asDelegate(owner));
    // The owner refuses this path, so the receiver must keep its old source.
    owner->refusedPaths << "/OSC/forbidden";
    r->setSrcString("/OSC/forbidden");
    EXPECT_EQ(r->srcString(), "/OSC/s");

    // Every echo change is told, also one that changes nothing.
    r->setEchoEnabled(false);
    r->setEchoEnabled(false);
    EXPECT_EQ(owner->enableChanges, 2);

    int blocks = 0;
    // A non-default index shows which reset ran: with a block set, only the block is called and 3
    // stays; with an empty block the receiver resets itself to 0.
    r->setListItemIndex(3);
    r->setResetToDefaultBlock([&blocks](PLNodeReceiver*) { ++blocks; });
    r->resetToDefault();
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(r->listItemIndex(), 3);
    r->setResetToDefaultBlock({});
    r->resetToDefault();
    EXPECT_EQ(r->listItemIndex(), 0);
    EXPECT_EQ(r->srcString(), PLNodeReceiver::kNoSrcChosen);
    EXPECT_TRUE(r->defaultState());

    // After teardown the setter is ignored, so the index stays at the 0 left by the reset, and the
    // class list no longer holds the receiver.
    r->prepareToBeDeleted();
    r->setListItemIndex(9);
    EXPECT_EQ(r->listItemIndex(), 0);
    EXPECT_FALSE(StringNodeReceiver::_stringNodeArray().lockContainsIdenticalPtr(r.get()));
}
