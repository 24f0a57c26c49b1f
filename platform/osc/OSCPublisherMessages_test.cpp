#include "platform/osc/OSCPublisherMessages.h"

#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"

#include <limits>

#include <gtest/gtest.h>

// A publisher's pooled messages: refilled only once nobody else holds them, and then holding
// exactly what was set, whatever they held before.
TEST(OSCMessagePooled, APublisherReusesOnlyWhatNobodyHolds)
{
    EXPECT_EQ(OSCPublisherMessages::take(QByteArray()), nullptr);
    EXPECT_EQ(OSCPublisherMessages::take("no slash"), nullptr);

    auto a = OSCPublisherMessages::take("/pub/a");
    ASSERT_TRUE(a);
    OSCPublisherMessages::setOnlyFloat(*a, 0.25f);
    const OSCMessage* raw = a.get();
    auto held = a;   // a reader keeps it
    a.reset();
    auto b = OSCPublisherMessages::take("/pub/b");
    ASSERT_TRUE(b);
    EXPECT_NE(b.get(), raw);
    OSCPublisherMessages::setOnlyFloat(*b, 0.5f);
    EXPECT_EQ(held->address(), QStringLiteral("/pub/a"));
    EXPECT_EQ(held->valueCount(), 1);
    EXPECT_EQ(held->value()->floatValue(), 0.25f);

    held.reset();   // back to this thread's pool
    auto c = OSCPublisherMessages::take("/pub/*");
    ASSERT_EQ(c.get(), raw);
    EXPECT_EQ(c->address(), QStringLiteral("/pub/*"));
    EXPECT_TRUE(c->wildcardsInAddress());
    EXPECT_TRUE(c->msgInfo().isNull());

    const OSCValue* value = c->value().get();
    OSCPublisherMessages::setOnlyDouble(*c, 2.5);   // refilled in place
    EXPECT_EQ(c->value().get(), value);
    EXPECT_EQ(c->value()->type(), OSCValDouble);
    EXPECT_EQ(c->value()->doubleValue(), 2.5);
    const auto kept = c->value();   // a reader keeps the value: it is replaced, not refilled
    OSCPublisherMessages::setOnlyFloat(*c, 3.0f);
    EXPECT_EQ(kept->doubleValue(), 2.5);
    EXPECT_EQ(c->value()->floatValue(), 3.0f);
    c->addFloat(4.0f);
    OSCPublisherMessages::setOnlyValue(*c, OSCValue::createWithString(QStringLiteral("x")));
    ASSERT_EQ(c->valueCount(), 1);
    EXPECT_EQ(c->value()->stringValue(), QStringLiteral("x"));
    OSCPublisherMessages::setOnlyFloat(*c, 1.0f);   // a string is no number to refill
    EXPECT_EQ(c->typeTagString(), QStringLiteral("f"));
    OSCPublisherMessages::setOnlyValue(*c, nullptr);
    EXPECT_EQ(c->valueCount(), 0);
}

// A publisher's kept address of a node follows the tree: a rename (to text beyond ASCII), another
// node, a node taken out of the tree; what it sends goes to the node under that address.
TEST(OSCMessagePooled, APublishersNodeAddressFollowsTheTree)
{
    const auto& space = OSCAddressSpace::mainAddressSpace();
    const auto node = space->findNodeForAddress(QStringLiteral("/pub/x"), true);
    const auto other = space->findNodeForAddress(QStringLiteral("/pub/y"), true);
    ASSERT_TRUE(node && other);
    OSCPublisherMessages::NodeAddress address;
    EXPECT_EQ(address.of(*node), QByteArray("/pub/x"));
    const QString renamed = QString::fromUtf8("/pub/\xC3\xA9t\xC3\xA9");
    ASSERT_TRUE(space->renameAddress(QStringLiteral("/pub/x"), renamed));
    EXPECT_EQ(address.of(*node), renamed.toUtf8());

    OSCPublisherMessages::sendFloat(*node, address.of(*node), 0.5);
    auto heard = node->lastReceivedMessage();
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->address(), renamed);
    EXPECT_EQ(heard->typeTagString(), QStringLiteral("f"));
    EXPECT_EQ(heard->value()->floatValue(), 0.5f);
    OSCPublisherMessages::sendFloat(*node, address.of(*node), std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(node->lastReceivedMessage(), heard);

    EXPECT_EQ(address.of(*other), QByteArray("/pub/y"));
    space->setNode(nullptr, QStringLiteral("/pub/y"));
    EXPECT_TRUE(address.of(*other).isNull());
    OSCPublisherMessages::sendFloat(*other, address.of(*other), 1.0);
    EXPECT_EQ(other->lastReceivedMessage(), nullptr);
    space->setNode(nullptr, QStringLiteral("/pub"));
}

// A pooled message taken with an address and values already made (a grid's cells): exactly those,
// whatever the message held before, the list shared when it has no null in it.
TEST(OSCMessagePooled, AMessageTakenWithItsValuesHoldsExactlyThose)
{
    const OSCValue::Ptr on = OSCValue::createWithBool(true), half = OSCValue::createWithFloat(0.5f);
    EXPECT_EQ(OSCPublisherMessages::take(QString(), {on}), nullptr);
    EXPECT_EQ(OSCPublisherMessages::take(QStringLiteral("no slash"), {on}), nullptr);
    struct Case {
        const char* what;
        QString address;
        QList<OSCValue::Ptr> values;
        QString tags;
        bool wildcards;
    };
    const Case cases[] = {
        {"one value", QStringLiteral("/g/1/1"), {on}, QStringLiteral("T"), false},
        {"two values", QStringLiteral("/g/1/2"), {half, on}, QStringLiteral("fT"), false},
        {"a null among them", QStringLiteral("/g/{1,2}"), {half, nullptr, on}, QStringLiteral("fT"), true},
        {"none", QString::fromUtf8("/g/\xC3\xA9"), {}, QString(), false},
    };
    const OSCMessage* reused = nullptr;
    for (const Case& c : cases) {
        auto m = OSCPublisherMessages::take(c.address, c.values);
        ASSERT_TRUE(m) << c.what;
        if (reused)
            EXPECT_EQ(m.get(), reused) << c.what << ": the pool's message, let go by the case before";
        reused = m.get();
        EXPECT_EQ(m->address(), c.address) << c.what;
        EXPECT_EQ(m->address().constData(), c.address.constData()) << c.what << ": the address is shared";
        EXPECT_EQ(m->wildcardsInAddress(), c.wildcards) << c.what;
        EXPECT_EQ(m->typeTagString(), c.tags) << c.what;
        EXPECT_TRUE(m->msgInfo().isNull()) << c.what;
        m->setMsgInfo(QStringLiteral("from a peer"));   // gone at the next take
        m->setTxPort(9000);
    }
    const QList<OSCValue::Ptr> list{on};
    auto last = OSCPublisherMessages::take(QStringLiteral("/g/last"), list);
    EXPECT_EQ(last->txPort(), 0);
    EXPECT_EQ(last->valueArray().constData(), list.constData()) << "the list is shared";
}
