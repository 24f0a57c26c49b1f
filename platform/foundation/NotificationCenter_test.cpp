#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/MainThread.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {
// Long enough that a removal returning early is caught in the act.
constexpr auto kBusy = std::chrono::milliseconds(50);

// The main thread's queue is made by its first user. Made on a worker, it would reach the main
// thread through Qt's event queue, which the thread sanitizer cannot see; so main makes it first.
void makeMainQueueOnMain()
{
    runOnMain([] {});
}
} // namespace

TEST(NotificationCenter, ObserversRemovedDuringAPostAreNotCalledAgain)
{
    NotificationCenter c;
    std::vector<int> calls;
    NotificationCenter::Token t1 = 0, t2 = 0, t3 = 0;
    t1 = c.addObserver(QStringLiteral("N"), nullptr, [&](const PLNotification&) {
        calls.push_back(1);
        c.removeObserver(t1);   // itself
        c.removeObserver(t3);   // one later in this post
    });
    t2 = c.addObserver(QStringLiteral("N"), nullptr, [&](const PLNotification&) {
        calls.push_back(2);
        c.addObserver(QStringLiteral("N"), nullptr, [&](const PLNotification&) { calls.push_back(4); });
    });
    t3 = c.addObserver(QStringLiteral("N"), nullptr, [&](const PLNotification&) { calls.push_back(3); });

    c.post(QStringLiteral("N"));
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));   // one added during the post waits for the next
    calls.clear();
    c.post(QStringLiteral("N"));
    EXPECT_EQ(calls, (std::vector<int>{2, 4}));
    c.removeObserver(t2);
}

// Removals leave gaps that are compacted in bulk: posts between and after reach exactly the
// observers still there, a token removed twice does nothing, and new ones keep coming last.
TEST(NotificationCenter, ManyRemovalsInAnyOrderLeaveExactlyTheRest)
{
    NotificationCenter c;
    constexpr int kCount = 300;
    std::vector<int> heard;
    std::vector<NotificationCenter::Token> tokens;
    for (int i = 0; i < kCount; ++i)
        tokens.push_back(c.addObserver(QStringLiteral("N"), nullptr, [&heard, i](const PLNotification&) { heard.push_back(i); }));
    std::vector<bool> live(kCount, true);
    auto expected = [&] {
        std::vector<int> e;
        for (int i = 0; i < kCount; ++i)
            if (live[i])
                e.push_back(i);
        return e;
    };
    // A fixed scatter: every index once, far from its neighbours.
    for (int step = 0; step < kCount * 3 / 4; ++step) {
        const int i = (step * 97) % kCount;
        c.removeObserver(tokens[i]);
        c.removeObserver(tokens[i]);
        live[i] = false;
        if (step % 40 == 0 || step + 1 == kCount * 3 / 4) {
            heard.clear();
            c.post(QStringLiteral("N"));
            ASSERT_EQ(heard, expected()) << "after " << step + 1 << " removals";
        }
    }
    const auto late = c.addObserver(QStringLiteral("N"), nullptr, [&](const PLNotification&) { heard.push_back(kCount); });
    EXPECT_GT(late, tokens.back());
    heard.clear();
    c.post(QStringLiteral("N"));
    std::vector<int> withLate = expected();
    withLate.push_back(kCount);
    EXPECT_EQ(heard, withLate);
    for (int i = 0; i < kCount; ++i)
        c.removeObserver(tokens[i]);
    EXPECT_TRUE(c.hasObservers(QStringLiteral("N")));
    c.removeObserver(late);
    EXPECT_FALSE(c.hasObservers(QStringLiteral("N")));
}

TEST(NotificationCenter, FiltersByNameAndObject)
{
    NotificationCenter c;
    int a = 0, b = 0;
    std::vector<QString> seen;
    c.addObserver(QStringLiteral("PresetDoneNotification"), &a, [&](const PLNotification& n) {
        seen.push_back(QStringLiteral("name+object:") + n.userInfo.value(QStringLiteral("k")).toString());
    });
    c.addObserver(QStringLiteral("PresetDoneNotification"), nullptr, [&](const PLNotification&) { seen.push_back(QStringLiteral("name")); });
    c.addObserver(QString(), nullptr, [&](const PLNotification& n) { seen.push_back(QStringLiteral("all:") + n.name); });

    c.post(QStringLiteral("PresetDoneNotification"), &a, {{QStringLiteral("k"), QStringLiteral("v")}});
    c.post(QStringLiteral("PresetDoneNotification"), &b);
    c.post(QStringLiteral("Other"), &a);
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("name+object:v"), QStringLiteral("name"),
                                          QStringLiteral("all:PresetDoneNotification"), QStringLiteral("name"),
                                          QStringLiteral("all:PresetDoneNotification"), QStringLiteral("all:Other")}));
}

// Observers of a name and of every name are called in the order they were added, whichever kind
// each is, also after removals have compacted one kind's list and after a name lost all of its.
TEST(NotificationCenter, ObserversOfANameAndOfEveryNameKeepTheOrderAdded)
{
    NotificationCenter c;
    std::vector<int> heard;
    std::vector<NotificationCenter::Token> tokens;
    std::vector<QString> names;
    const auto add = [&](const QString& name) {
        const int i = int(tokens.size());
        tokens.push_back(c.addObserver(name, nullptr, [&heard, i](const PLNotification&) { heard.push_back(i); }));
        names.push_back(name);
    };
    const QString n = QStringLiteral("N"), m = QStringLiteral("M"), every;
    for (int i = 0; i < 120; ++i)
        add(i % 3 == 0 ? n : i % 3 == 1 ? every : m);
    std::vector<bool> live(tokens.size(), true);
    const auto expect = [&](const QString& name) {
        std::vector<int> e;
        for (size_t i = 0; i < tokens.size(); ++i)
            if (live[i] && (names[i].isEmpty() || names[i] == name))
                e.push_back(int(i));
        heard.clear();
        c.post(name);
        EXPECT_EQ(heard, e) << qPrintable(name);
    };
    expect(n);
    expect(m);
    // Most of N's go (its list is compacted on the way), then every one of M's.
    for (size_t i = 0; i < tokens.size(); ++i) {
        if ((names[i] == n && i % 5 != 0) || names[i] == m) {
            c.removeObserver(tokens[i]);
            live[i] = false;
        }
    }
    expect(n);
    expect(m);
    EXPECT_TRUE(c.hasObservers(m));   // the every-name ones
    add(m);
    add(n);
    live.resize(tokens.size(), true);
    expect(n);
    expect(m);
}

// A poster that skips posts nobody observes asks again when the change count moves: every
// addition and removal moves it, and an every-name observer counts for any name.
TEST(NotificationCenter, TellsWhetherANameHasObserversAndCountsTheirChanges)
{
    NotificationCenter c;
    int object = 0;
    const auto asked = [&](const char* name) { return c.hasObservers(QString::fromLatin1(name)); };
    EXPECT_FALSE(asked("N"));
    std::uint64_t changes = c.observersChanged();
    const auto moved = [&] {
        const std::uint64_t now = c.observersChanged();
        const bool m = now != changes;
        changes = now;
        return m;
    };
    const NotificationCenter::Token byObject = c.addObserver(QStringLiteral("N"), &object, [](const PLNotification&) {});
    EXPECT_TRUE(moved());
    EXPECT_TRUE(asked("N"));   // from one object only, but it may be the one posting
    EXPECT_FALSE(asked("M"));
    c.removeObserver(byObject);
    EXPECT_TRUE(moved());
    EXPECT_FALSE(asked("N"));
    const NotificationCenter::Token every = c.addObserver(QString(), nullptr, [](const PLNotification&) {});
    EXPECT_TRUE(moved());
    EXPECT_TRUE(asked("N"));
    EXPECT_TRUE(asked("M"));
    c.post(QStringLiteral("N"));
    EXPECT_FALSE(moved());   // posts change nothing
    c.removeObserver(every);
    EXPECT_TRUE(moved());
    EXPECT_FALSE(asked("M"));
}

TEST(NotificationCenter, TokenRemovesItsObserverFromTheDefaultCenter)
{
    NotificationCenter& c = NotificationCenter::defaultCenter();
    int calls = 0;
    {
        PLObserverToken t(c.addObserver(QStringLiteral("TokenTest"), nullptr, [&](const PLNotification&) { ++calls; }));
        c.post(QStringLiteral("TokenTest"));
        PLObserverToken moved = std::move(t);
        EXPECT_EQ(t.token(), 0u);
        c.post(QStringLiteral("TokenTest"));
    }
    c.post(QStringLiteral("TokenTest"));
    EXPECT_EQ(calls, 2);
}

// Posts, adds and removes from several threads at once (run under ThreadSanitizer too).
TEST(NotificationCenter, IsSafeAcrossThreads)
{
    NotificationCenter c;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                const auto token = c.addObserver(QStringLiteral("T"), nullptr, [&](const PLNotification&) { ++calls; });
                c.post(QStringLiteral("T"));
                c.removeObserver(token);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_GE(calls.load(), 2000);   // each thread sees at least its own observer
}

// Removal on one thread while a post runs on another: once removal returns, neither the observer
// being called nor one later in the same post runs.
TEST(NotificationCenter, RemovalWaitsForACallRunningOnAnotherThread)
{
    for (const bool removeTheRunningOne : {true, false}) {
        SCOPED_TRACE(removeTheRunningOne ? "the running observer" : "an observer later in the post");
        NotificationCenter c;
        std::atomic<bool> entered{false}, removed{false}, ranAfterRemoval{false};
        const NotificationCenter::Token running = c.addObserver(QStringLiteral("N"), nullptr, [&](const PLNotification&) {
            entered = true;
            std::this_thread::sleep_for(kBusy);
            if (removed && removeTheRunningOne)
                ranAfterRemoval = true;
        });
        const NotificationCenter::Token later = c.addObserver(QStringLiteral("N"), nullptr, [&](const PLNotification&) {
            if (removed && !removeTheRunningOne)
                ranAfterRemoval = true;
        });
        std::thread poster([&] { c.post(QStringLiteral("N")); });
        ASSERT_TRUE(PLWaitFor([&] { return entered.load(); }));
        c.removeObserver(removeTheRunningOne ? running : later);
        removed = true;
        poster.join();
        EXPECT_FALSE(ranAfterRemoval);
        c.removeObserver(removeTheRunningOne ? later : running);
    }
}

// Removal never waits for its own thread: an observer running in an outer call may be removed from
// an inner one (here by another observer), and is not called again.
TEST(NotificationCenter, RemovalInsideANestedPostOnTheSameThreadReturns)
{
    NotificationCenter c;
    int outerCalls = 0;
    NotificationCenter::Token outer = 0;
    outer = c.addObserver(QStringLiteral("Outer"), nullptr, [&](const PLNotification&) {
        ++outerCalls;
        c.post(QStringLiteral("Inner"));
    });
    c.addObserver(QStringLiteral("Inner"), nullptr, [&](const PLNotification&) { c.removeObserver(outer); });
    c.post(QStringLiteral("Outer"));
    c.post(QStringLiteral("Outer"));
    EXPECT_EQ(outerCalls, 1);
}

// A post on the main thread calls main-thread observers at once, in order with the others.
TEST(NotificationCenter, MainThreadObserversAreCalledAtOnceForAPostOnTheMainThread)
{
    ASSERT_TRUE(isMainThread());
    NotificationCenter c;
    std::vector<int> calls;
    c.addObserver(QStringLiteral("N"), nullptr, [&](const PLNotification&) { calls.push_back(1); });
    c.addMainThreadObserver(QStringLiteral("N"), nullptr, [&](const PLNotification&) { calls.push_back(2); });
    c.addObserver(QStringLiteral("N"), nullptr, [&](const PLNotification&) { calls.push_back(3); });
    c.post(QStringLiteral("N"));
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
}

// A post from a worker reaches main-thread observers later, on the main thread; one removed while
// its call is still queued is never called.
TEST(NotificationCenter, MainThreadObserversGetWorkerPostsOnTheMainThread)
{
    makeMainQueueOnMain();
    NotificationCenter c;
    int kept = 0, dropped = 0, last = 0;
    bool keptOnMain = false;
    QVariant info;
    c.addMainThreadObserver(QStringLiteral("N"), nullptr, [&](const PLNotification& n) {
        ++kept;
        keptOnMain = isMainThread();
        info = n.userInfo.value(QStringLiteral("k"));
    });
    const auto drop = c.addMainThreadObserver(QStringLiteral("N"), nullptr, [&](const PLNotification&) { ++dropped; });
    c.addMainThreadObserver(QStringLiteral("N"), nullptr, [&](const PLNotification&) { ++last; });
    std::thread([&] { c.post(QStringLiteral("N"), nullptr, {{QStringLiteral("k"), 7}}); }).join();
    EXPECT_EQ(kept, 0);   // queued, the main thread has not run its events yet
    c.removeObserver(drop);
    ASSERT_TRUE(PLWaitFor([&] { return last == 1; }));   // queued after the dropped one
    EXPECT_EQ(kept, 1);
    EXPECT_TRUE(keptOnMain);
    EXPECT_EQ(info, QVariant(7));
    EXPECT_EQ(dropped, 0);
}

// A worker removing a main-thread observer while its call runs on the main thread waits for it.
TEST(NotificationCenter, RemovalFromAWorkerWaitsForTheMainThreadCall)
{
    makeMainQueueOnMain();
    NotificationCenter c;
    std::atomic<bool> entered{false}, removed{false}, ranAfterRemoval{false}, onMain{false};
    const auto token = c.addMainThreadObserver(QStringLiteral("N"), nullptr, [&](const PLNotification&) {
        onMain = isMainThread();
        entered = true;
        std::this_thread::sleep_for(kBusy);
        if (removed)
            ranAfterRemoval = true;
    });
    std::thread worker([&] {
        c.post(QStringLiteral("N"));
        if (PLWaitFor([&] { return entered.load(); }))
            c.removeObserver(token);
        removed = true;
    });
    EXPECT_TRUE(PLWaitFor([&] { return removed.load(); }));   // runs the queued call meanwhile
    worker.join();
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(ranAfterRemoval);
}
