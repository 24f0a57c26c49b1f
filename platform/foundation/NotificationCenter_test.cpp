#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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
