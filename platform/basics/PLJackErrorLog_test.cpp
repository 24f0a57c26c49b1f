#include "platform/basics/PLJackErrorLog.h"

#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <pthread.h>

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
    PLJackErrorLogFlush();
    EXPECT_FALSE(log.has("while looking"));
    EXPECT_TRUE(log.hasLine("JACK: a real error"));
    EXPECT_FALSE(log.has("quiet again"));
}

namespace {

pthread_t reporter;
std::atomic<bool> reporterKnown{false};
std::atomic<bool> loggedOnReporter{false};

// As libjack's threads run: cancelled asynchronously, here while the line may be on its way to
// the log from this very thread.
void* reportLikeLibjack(void*)
{
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    while (!reporterKnown.load()) {
    }
    PLJackErrorLine("Cannot read socket fd = 17 err = Success");
    return nullptr;
}

void reportFromACancelledThread()
{
    PLLogSetSink([](const QByteArray& line) {
        if (!pthread_equal(pthread_self(), reporter))
            return line.contains("Cannot read socket") ? std::_Exit(0) : void();
        loggedOnReporter.store(true);
        pthread_cancel(reporter);   // libjack closing the client just then
    });
    pthread_create(&reporter, nullptr, &reportLikeLibjack, nullptr);
    reporterKnown.store(true);
    void* result = nullptr;
    pthread_join(reporter, &result);
    PLJackErrorLogFlush();
    std::_Exit(loggedOnReporter.load() ? 2 : 3);   // 3: the line never reached the log
}

} // namespace

// A thread of libjack's cancelled while it reports an error is not in our log's locks or frames
// then: the line is logged later, from a thread of ours.
TEST(PLJackErrorLogDeathTest, ALineFromACancelledLibjackThreadIsLoggedByUs)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(reportFromACancelledThread(), ::testing::ExitedWithCode(0), "");
}
