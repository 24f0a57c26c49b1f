/*
 * Watches the learn flag through an observer on the default center, which counts the notifications
 * while a table of steps sets the flag and checks flag and count after each one.
 */
#include "control/routing/PLHardwareLearn.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

TEST(PLHardwareLearn, PostsOnlyWhenTheFlagChanges)
{
    int posts = 0;
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(PLHardwareLearn::kChangedNotification, nullptr,
                                                                           [&](const PLNotification& n) {
                                                                               EXPECT_EQ(n.object, nullptr);
                                                                               EXPECT_TRUE(n.userInfo.isEmpty());
                                                                               ++posts;
                                                                           }));
    EXPECT_FALSE(PLHardwareLearn::hardwareLearnFlag());
    // Here posts is the running total since the observer was added, not the count of one step:
    // {true, 1} twice in a row means that the repeat posted nothing. The last step leaves the flag
    // off, as the test found it.
    const struct {
        bool set;
        int posts;
    } steps[] = {{false, 0}, {true, 1}, {true, 1}, {false, 2}, {false, 2}, {true, 3}, {false, 4}};
    for (const auto& s : steps) {
        PLHardwareLearn::setHardwareLearnFlag(s.set);
        EXPECT_EQ(PLHardwareLearn::hardwareLearnFlag(), s.set);
        EXPECT_EQ(posts, s.posts);
    }
    EXPECT_EQ(PLHardwareLearn::hlmColor(), QColor::fromRgbF(0, 0, 0.75f, 1));
}
