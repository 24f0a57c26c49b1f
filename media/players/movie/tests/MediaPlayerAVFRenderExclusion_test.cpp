/*
 * Checks the exclusion between threads that hold a Scope and a render pass that must not wait. A
 * Pass tries to enter and reports at once whether it got in, staying out while a Scope is held or
 * another Pass is in flight. A Scope is a recursive lock that does wait, for other holders and for
 * a Pass in flight. The tests use real threads, and each makes its own exclusion so no state
 * carries over.
 */
#include "media/players/movie/MediaPlayerAVFRenderExclusion.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using Exclusion = MediaPlayerAVFRenderExclusion;

// Whether a pass begun on another thread (as the render thread's) gets in.
bool passEntersElsewhere(const Exclusion& exclusion)
{
    bool entered = false;
    // The temporary Pass ends with its statement, so it has already left when join returns, and
    // the join makes the plain bool readable here.
    std::thread([&] { entered = Exclusion::Pass(exclusion).entered(); }).join();
    return entered;
}

} // namespace

TEST(MediaPlayerAVFRenderExclusion, APassStaysOutWhileAnyScopeIsHeldAndGetsInOnceTheLastLeaves)
{
    struct Case {
        const char* name;
        std::function<void(const Exclusion&)> whileHeld;   // runs with one Scope held by this thread
    };
    const Case cases[] = {
        {"one scope", [](const Exclusion&) {}},
        {"a scope inside it let go first", [](const Exclusion& e) { Exclusion::Scope inner(e); }},
        {"a tried scope inside it", [](const Exclusion& e) {
             Exclusion::Scope tried(e, std::try_to_lock);
             EXPECT_TRUE(tried.owns_lock());   // the lock is recursive
         }},
        {"a scope unlocked by hand and taken again", [](const Exclusion& e) {
             Exclusion::Scope s(e);
             s.unlock();
             s.lock();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exclusion exclusion;
        {
            Exclusion::Scope outer(exclusion);
            c.whileHeld(exclusion);
            // The inner scope of the case is gone by now, but the outer one must still keep the
            // pass out.
            EXPECT_FALSE(passEntersElsewhere(exclusion));
        }
        EXPECT_TRUE(passEntersElsewhere(exclusion));
    }
}

TEST(MediaPlayerAVFRenderExclusion, ATriedScopeThatFailsLeavesThePassFreeOnceTheHolderGoes)
{
    const Exclusion exclusion;
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        Exclusion::Scope s(exclusion);
        held = true;
        while (!release)
            std::this_thread::yield();
    });
    // Waits until the other thread really holds the scope; otherwise the try below could succeed.
    while (!held)
        std::this_thread::yield();
    {
        Exclusion::Scope tried(exclusion, std::try_to_lock);
        EXPECT_FALSE(tried.owns_lock());
    }
    // Still out because of the holder thread; the check after the join shows that the failed try
    // left nothing behind.
    EXPECT_FALSE(passEntersElsewhere(exclusion));
    release = true;
    holder.join();
    EXPECT_TRUE(passEntersElsewhere(exclusion));
}

TEST(MediaPlayerAVFRenderExclusion, ASecondPassWhileOneIsInFlightStaysOutAndLeavesTheFirstInFlight)
{
    const Exclusion exclusion;
    {
        const Exclusion::Pass first(exclusion);
        ASSERT_TRUE(first.entered());
        { const Exclusion::Pass nested(exclusion); EXPECT_FALSE(nested.entered()); }
        // The one that stayed out must not have lowered the first one's flag.
        EXPECT_FALSE(passEntersElsewhere(exclusion));
    }
    EXPECT_TRUE(passEntersElsewhere(exclusion));
}

TEST(MediaPlayerAVFRenderExclusion, AScopeWaitsForThePassInFlightToLeave)
{
    const Exclusion exclusion;
    std::atomic<bool> taken{false};
    // Declared outside the block because the join must come after the pass has left; joined
    // inside, the writer would wait for the pass and the pass for the writer.
    std::thread writer;
    {
        const Exclusion::Pass pass(exclusion);
        ASSERT_TRUE(pass.entered());
        writer = std::thread([&] {
            Exclusion::Scope s(exclusion);
            taken = true;
        });
        // Gives the writer time to reach its Scope. A slow start cannot fail the check, since
        // taken is false then too.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(taken.load());
    }
    writer.join();
    EXPECT_TRUE(taken.load());
}

TEST(MediaPlayerAVFRenderExclusion, APassNeitherAllocatesNorLocks)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "the sanitizers own malloc and the locks";
    const Exclusion exclusion;
    bool entered = false, keptOff = true;
    // Results are kept in plain variables and checked afterwards, so the test framework's own
    // allocations are not counted.
    const auto free = dsptest::realTimeCountsDuring([&] { entered = Exclusion::Pass(exclusion).entered(); });
    // Held by this same thread: recursion lets further scopes in, but not a pass.
    Exclusion::Scope held(exclusion);
    const auto skipped = dsptest::realTimeCountsDuring([&] { keptOff = !Exclusion::Pass(exclusion).entered(); });
    EXPECT_TRUE(entered);
    EXPECT_TRUE(keptOff);
    EXPECT_EQ(free.allocations, 0);
    EXPECT_EQ(free.locks, 0);
    EXPECT_EQ(skipped.allocations, 0);
    EXPECT_EQ(skipped.locks, 0);
}
