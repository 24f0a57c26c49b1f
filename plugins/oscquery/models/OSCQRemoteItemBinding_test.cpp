/*
 * Checks key parsing, send addresses, flat indexing, rounding and the incoming gate without a
 * fixture, then the send node's lifetime and the feedback guard against a real address space. The
 * later tests depend on statement order, since each step changes the binding or gate that the next
 * one reads.
 */
#include "plugins/oscquery/models/OSCQRemoteItemBinding.h"

#include "plugins/oscquery/models/tests/OSCQItemsFixture.h"
#include "platform/testing/PLLogCapture.h"

// The rows cover a second underscore inside the name, a missing leading slash, and the ways a key
// can fail: no underscore, an empty part on either side, an empty key and a negative index.
TEST(OSCQRemoteItemBindingKeys, ParseSplitsAtTheLastUnderscore)
{
    struct Case {
        const char* key;
        bool parses;
        const char* address;
        int index;
    };
    const Case cases[] = {
        {"/a/b_c_2", true, "/a/b_c", 2},
        {"/synth/filter/cutoff_0", true, "/synth/filter/cutoff", 0},
        {"synth_12", true, "/synth", 12},
        {"/a/b", false, "", -1},
        {"/a/b_", false, "", -1},
        {"_3", false, "", -1},
        {"", false, "", -1},
        {"/a_-1", false, "", -1},
    };
    for (const Case& c : cases) {
        const auto parsed = OSCQRemoteItemBinding::parseKey(QString::fromLatin1(c.key));
        ASSERT_EQ(parsed.has_value(), c.parses) << c.key;
        // Address and index are compared for parsed keys alone, so the "" and -1 in the failing
        // rows are fillers.
        if (parsed) {
            EXPECT_EQ(parsed->address, QString::fromLatin1(c.address)) << c.key;
            EXPECT_EQ(parsed->index, c.index) << c.key;
        }
    }
}

TEST(OSCQRemoteItemBindingKeys, SendAddressJoinsThePluginNameAndTheKey)
{
    // Both spellings of the key, with a leading or a trailing slash, must end at the same address.
    EXPECT_EQ(OSCQRemoteItemBinding::sendAddressFor("OSCQ Client", "/synth/cutoff_0"), "/OSCQ Client/synth/cutoff_0");
    EXPECT_EQ(OSCQRemoteItemBinding::sendAddressFor("OSCQ Client", "synth/cutoff_0/"), "/OSCQ Client/synth/cutoff_0");
    // Pattern characters of a name never reach the address space as patterns.
    EXPECT_EQ(OSCQRemoteItemBinding::sendAddressFor("Client*", "/a_0"), "/Client_/a_0");
}

TEST(OSCQRemoteItemBindingValues, FlatIndexWalksArraysInPlace)
{
    auto msg = OSCMessage::createWithAddress("/n");
    msg->addFloat(1);
    auto array = OSCValue::createArray();
    array->addValue(OSCValue::createWithFloat(2));
    array->addValue(OSCValue::createWithFloat(3));
    msg->addValue(array);
    msg->addInt(4);
    // The message holds three top-level values but four flat ones: the array itself takes no
    // index, so the integer 4 after it sits at index 3.
    const QList<std::pair<int, double>> cases = {{0, 1}, {1, 2}, {2, 3}, {3, 4}};
    for (const auto& [index, expected] : cases) {
        const auto v = OSCQValueAtFlatIndex(*msg, index);
        ASSERT_NE(v, nullptr) << index;
        EXPECT_EQ(v->calculateDoubleValue(), expected) << index;
    }
    EXPECT_EQ(OSCQValueAtFlatIndex(*msg, 4), nullptr);
    EXPECT_EQ(OSCQValueAtFlatIndex(*msg, -1), nullptr);
}

TEST(OSCQRemoteItemBindingValues, RoundingTakesHalvesAwayFromZero)
{
    // 2.5 and -2.5 tell rounding away from zero apart from rounding up or to even. The 1e30 pair
    // lies far outside 64 bits and must stick at the limits.
    const QList<std::pair<double, std::int64_t>> cases = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {-0.4, 0}, {1e30, INT64_MAX}, {-1e30, INT64_MIN}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(OSCQRoundHalfAway(in), out) << in;
    EXPECT_EQ(OSCQRoundHalfAway(std::nan("")), 0);
}

TEST(OSCQIncomingGateTest, SkipsMissingOwnAndUnindexedMessages)
{
    OSCQIncomingGate gate;
    auto msg = OSCMessage::createWithAddress("/n");
    // These fractions are exact in binary, so the float comparisons below can use plain equality.
    msg->addFloat(0.25f);
    msg->addFloat(0.75f);
    msg->addFloat(0.5f);
    EXPECT_EQ(gate.valueFor(msg), nullptr) << "no index yet";
    gate.setValIndex(0);
    EXPECT_EQ(gate.valueFor(nullptr), nullptr);
    ASSERT_NE(gate.valueFor(msg), nullptr);
    EXPECT_EQ(gate.valueFor(msg)->floatValue(), 0.25f) << "index 0 reads the first value however many come";
    gate.setValIndex(2);
    EXPECT_EQ(gate.valueFor(msg)->floatValue(), 0.5f);
    // The index is still 2, which worked just above, so the refusal can come only from the message
    // being the published one.
    gate.setLastPublishedOSCQMsg(msg);
    EXPECT_EQ(gate.valueFor(msg), nullptr) << "the item's own message";
}

class OSCQBindingTest : public OSCQItemsTest {};

TEST_F(OSCQBindingTest, SendNodeIsDroppedWithItsAddressAndReadsAsNoneOnceRemovedElsewhere)
{
    OSCQRemoteItemBinding binding;
    binding.setCs(owner);
    // `made` keeps the node alive past the drop, so the null sendNode() below shows that the
    // binding forgot it, not merely that it was destroyed.
    const auto made = binding.ensureSendNode("/synth/cutoff_0", true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->fullName(), "/OSCQ Client/synth/cutoff_0");
    EXPECT_EQ(made->nodeType(), OSCQItemNodeSingle);
    binding.setSendNode(nullptr);
    EXPECT_EQ(node("/OSCQ Client/synth/cutoff_0"), nullptr);
    EXPECT_EQ(binding.sendNode(), nullptr);

    // The result is deliberately not kept: with a strong reference here, removing the parent would
    // not free the node and the weak reference would still lock.
    binding.ensureSendNode("/synth/cutoff_0", true);
    space()->setNode(nullptr, "/OSCQ Client");
    EXPECT_EQ(binding.sendNode(), nullptr) << "held weakly";
}

TEST_F(OSCQBindingTest, GuardRefusesTheSendNodeAndBelowOnly)
{
    PLLogCapture log;
    OSCQRemoteItemBinding binding;
    binding.setCs(owner);
    EXPECT_TRUE(binding.isPathSafe("/OSCQ Client/synth/cutoff_0", false, "guard")) << "no send node yet";
    binding.ensureSendNode("/synth/cutoff_0", true);
    struct Case {
        const char* source;
        bool safe;
    };
    // "cutoff_00" shares the send address as a text prefix without being below it, and the parent
    // "/OSCQ Client/synth" is above it; both must pass.
    const Case cases[] = {
        {"/OSCQ Client/synth/cutoff_0", false},
        {"/OSCQ Client/synth/cutoff_0/x", false},
        {"/OSCQ Client/synth", true},
        {"/OSCQ Client/synth/cutoff_00", true},
        {"/MIDI/ch. 1/ctrl [7]", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(binding.isPathSafe(QString::fromLatin1(c.source), false, "guard"), c.safe) << c.source;
    // One line for each of the two refused rows. The earlier call without a send node logged
    // nothing.
    EXPECT_EQ(log.count("detected feedback loop, preventing receiver sync in guard"), 2);
    // Neither a null source nor a deleted item gets as far as the address comparison.
    EXPECT_FALSE(binding.isPathSafe(QString(), false, "guard"));
    EXPECT_FALSE(binding.isPathSafe("/x", true, "guard")) << "a deleted item takes nothing";
}
