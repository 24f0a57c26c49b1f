#include "platform/foundation/PLExitWork.h"

#include <QStringList>

#include <gtest/gtest.h>

using Order = PLExitWork::Order;

// A program's subsystems add their exit work in whatever order they are first made; it runs in
// the fixed order (the loads stop before the passes end, the device goes last), the latest added
// first within one, and once.
TEST(PLExitWork, RunsByOrderThenLatestFirstAndOnce)
{
    QStringList log;
    const auto note = [&log](const char* what) { return [&log, what] { log << QString::fromLatin1(what); }; };
    PLExitWork::add(Order::CloseDevice, note("device"));
    PLExitWork::add(Order::EndPasses, note("passes of the first outputs"));
    PLExitWork::add(Order::EndLoadsOrTheProcess, note("loads for good"));
    PLExitWork::add(Order::StopLoads, note("loads"));
    PLExitWork::add(Order::EndPasses, note("passes of the later outputs"));
    PLExitWork::add(Order::StopLoads, {});   // nothing to run
    PLExitWork::runBeforeTheApplicationGoes();
    EXPECT_EQ(log, (QStringList{"loads", "passes of the later outputs", "passes of the first outputs", "loads for good",
                                "device"}));

    log.clear();
    PLExitWork::runBeforeTheApplicationGoes();
    EXPECT_TRUE(log.isEmpty()) << "each piece of work runs once";
    PLExitWork::add(Order::EndPasses, note("made after the first exit"));
    {
        const PLExitWork::BeforeTheApplicationGoes exitWork;
    }
    EXPECT_EQ(log, QStringList{"made after the first exit"});
}
