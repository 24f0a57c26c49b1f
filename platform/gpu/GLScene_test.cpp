#include "platform/gpu/GLScene.h"

#include <gtest/gtest.h>

TEST(GLScene, SoftwareRendererThreadsAreCappedUnlessTheUserChose)
{
    const struct {
        int cores;
        const char* userSet;
        const char* expected;   // empty: the variable is left as it is
    } cases[] = {
        {15, "", "4"},   // a thread a core by default: capped
        {64, "", "4"},
        {5, "", "4"},
        {4, "", ""},     // no more than the cap anyway
        {1, "", ""},
        {0, "", ""},     // the core count unknown
        {15, "12", ""},  // the user's own count, more or fewer, is kept
        {15, "1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GLScene::softwareRendererThreads(c.cores, QByteArray(c.userSet)), QByteArray(c.expected))
            << c.cores << " cores, LP_NUM_THREADS \"" << c.userSet << "\"";
}
