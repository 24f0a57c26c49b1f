/*
 * Raises each routed signal in the test process itself and checks the count, number and thread of
 * the resulting calls, then that destroying the router restores the handlers set beforehand.
 */
#include "shell/TerminationSignals.h"

#include "platform/testing/PLWaitFor.h"

#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {
void ignoreSignal(int) {}
} // namespace

TEST(TerminationSignals, EachSignalReachesTheMainThreadOnceAndTheOldHandlersComeBack)
{
    // A recognisable handler goes in first, so the check after the scope can tell restored from
    // default.
    for (int sig : TerminationSignals::kSignals)
        std::signal(sig, &ignoreSignal);
    {
        QList<int> got;
        QList<bool> onMain;
        TerminationSignals routed([&](int sig) {
            got.append(sig);
            onMain.append(QThread::currentThread() == QCoreApplication::instance()->thread());
        });
        ASSERT_TRUE(routed.installed());
        TerminationSignals second([&](int) { ADD_FAILURE() << "a second router must not take the signals"; });
        EXPECT_FALSE(second.installed());

        for (int sig : TerminationSignals::kSignals) {
            SCOPED_TRACE(sig);
            const qsizetype before = got.size();
            ASSERT_EQ(std::raise(sig), 0);   // the process goes on: the handler only writes a byte
            ASSERT_TRUE(PLWaitFor([&] { return got.size() > before; }));
            // The condition never holds, so this waits out the 50 ms in which a duplicate call
            // would show.
            PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
            ASSERT_EQ(got.size(), before + 1) << "one call per signal";
            EXPECT_EQ(got.last(), sig);
            EXPECT_TRUE(onMain.last());
        }
        // A burst is not lost.
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        // Three calls came from the loop above, and the two raises add one byte each: 3 + 2 = 5.
        EXPECT_TRUE(PLWaitFor([&] { return got.size() == 5; }));
    }
    for (int sig : TerminationSignals::kSignals) {
        struct sigaction now {};
        ::sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, &ignoreSignal) << "signal " << sig << " has its old handler again";
        std::signal(sig, SIG_DFL);
    }
}
