#include "platform/basics/PLJackErrorLog.h"

#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

TEST(PLJackErrorLog, QuietWhileItLivesNestedScopesRestore)
{
    PLLogCapture log;
    {
        PLJackQuiet quiet;
        PLJackErrorLine("while looking");
        {
            PLJackQuiet loud(false);
            PLJackErrorLine("a real error");
        }
        PLJackErrorLine("quiet again");
    }
    EXPECT_FALSE(log.has("while looking"));
    EXPECT_TRUE(log.hasLine("JACK: a real error"));
    EXPECT_FALSE(log.has("quiet again"));
}
