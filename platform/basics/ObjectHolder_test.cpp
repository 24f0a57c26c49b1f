/*
 * Follows one holder of each kind through the death of its object, then switches a single holder
 * from weak to strong and back. The order of the resets matters, as each one decides who the last
 * owner is.
 */
#include "platform/basics/ObjectHolder.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ObjectHolder, StrongKeepsAliveAndWeakZeroes)
{
    auto obj = std::make_shared<int>(5);
    const void* addr = obj.get();
    ObjectHolder<int> strong(obj);
    // Braces are needed here: with parentheses the line would declare a function.
    ObjectHolder<int> weak{std::weak_ptr<int>(obj)};
    EXPECT_FALSE(strong.isZWR());
    EXPECT_TRUE(weak.isZWR());
    EXPECT_TRUE(weak.isIdenticalTo(addr));

    obj.reset();
    ASSERT_TRUE(strong.object());   // the strong holder is the last owner
    EXPECT_EQ(*strong.object(), 5);
    EXPECT_EQ(weak.object(), strong.object());

    // Lets the last owner go, so the weak holder empties although nobody touched it.
    strong.setObject(nullptr);
    EXPECT_EQ(weak.object(), nullptr);
    EXPECT_TRUE(weak.isEmpty());
    EXPECT_FALSE(weak.isIdenticalTo(addr));   // a gone object is identical to nothing
    EXPECT_FALSE(ObjectHolder<int>().isIdenticalTo(nullptr));

    // Switching kinds.
    auto other = std::make_shared<int>(8);
    weak.setObject(other);
    other.reset();
    EXPECT_EQ(*weak.object(), 8);
    auto third = std::make_shared<int>(9);
    weak.setZWRObject(third);
    EXPECT_EQ(*weak.object(), 9);
    third.reset();
    EXPECT_EQ(weak.object(), nullptr);
}
