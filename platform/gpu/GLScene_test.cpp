#include "platform/gpu/GLScene.h"

#include <gtest/gtest.h>

TEST(GLScene, SoftwareRendererThreadsFollowTheCoresUnlessTheUserChose)
{
    const struct {
        int cores;
        const char* userSet;
        const char* expected;   // empty: the variable is left as it is
    } cases[] = {
        {15, "", "12"},  // two kept free, and one for the first eight cores
        {16, "", "12"},
        {8, "", "5"},
        {64, "", "54"},
        {4, "", "2"},
        {3, "", "1"},    // never fewer than one
        {2, "", "1"},
        {1, "", ""},     // a single core: nothing to share out
        {0, "", ""},     // the core count unknown
        {-1, "", ""},
        {15, "14", ""},  // the user's own count, more or fewer, is kept
        {15, "1", ""},
        {2, "8", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GLScene::softwareRendererThreads(c.cores, QByteArray(c.userSet)), QByteArray(c.expected))
            << c.cores << " cores, LP_NUM_THREADS \"" << c.userSet << "\"";
}
