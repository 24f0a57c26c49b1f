#include "platform/osc/OSCPublisherMessages.h"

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
