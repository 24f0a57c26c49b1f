/*
 * Checks a lock-guarded registry that holds its members weakly, from one thread and from several.
 * The first test follows a member from its death, through the empty holder it leaves, to the purge
 * that removes the holder. The second lets a member's last owner go in the middle of a broadcast,
 * and the third runs three writers against three readers. Methods named lock... are called bare,
 * while array(), removeIdenticalPtr() and purgeEmptyHolders() are called with a guard held.
 */
#include "platform/basics/MutNRLockArray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Node {
    explicit Node(int v) : value(v) {}
    int value;
};

// Reads through each pointer with no null check, so it also relies on the copied list leaving dead
// members out.
QList<int> values(const QList<std::shared_ptr<Node>>& list)
{
    QList<int> out;
    for (const auto& n : list)
        out.append(n->value);
    return out;
}

// Cleans up its registry when destroyed, as registered objects do.
struct Registered {
    explicit Registered(MutNRLockArray<Registered>* r) : registry(r) {}
    // By the time a destructor runs, weak references to the object have expired, so this purge can
    // drop the object's own holder too. The registry must outlive its members, which the test
    // ensures by declaring it before the owner.
    ~Registered() { registry->lockPurgeEmptyHolders(); }
    MutNRLockArray<Registered>* registry;
};

} // namespace

TEST(MutNRLockArray, DeadMembersDropOut)
{
    MutNRLockArray<Node> arr;
    arr.setZwrFlag(true);
    auto a = std::make_shared<Node>(1), b = std::make_shared<Node>(2), c = std::make_shared<Node>(3);
    arr.lockAddObject(a);
    arr.lockAddObject(b);
    // Inserting at 0 makes the order c, a, b, so the expected values are 3, 1 and the holder that
    // b leaves is at index 2.
    arr.lockInsertObject(c, 0);
    // Kept for comparing only; after the reset nothing may read through it.
    const void* deadAddr = b.get();
    b.reset();

    EXPECT_EQ(arr.lockCount(), 3);   // the empty holder stays until purged
    EXPECT_EQ(values(arr.lockCreateArrayCopyFromObjects()), (QList<int>{3, 1}));
    EXPECT_EQ(arr.lockObjectAtIndex(2), nullptr);
    // The last holder is b's empty one, and the answer is null rather than the nearest living
    // member.
    EXPECT_EQ(arr.lockLastObject(), nullptr);
    EXPECT_FALSE(arr.lockContainsIdenticalPtr(deadAddr));
    EXPECT_EQ(arr.lockIndexOfIdenticalPtr(a), 1);
    EXPECT_EQ(arr.lockIndexOfIdenticalPtr(nullptr), MutNRLockArray<Node>::NotFound);

    int performed = 0;
    arr.lockMakeObjectsPerform([&](const std::shared_ptr<Node>& n) { performed += n->value; });
    EXPECT_EQ(performed, 4);

    {
        auto g = arr.writeGuard();
        EXPECT_TRUE(arr.removeIdenticalPtr(c.get()));
        EXPECT_FALSE(arr.removeIdenticalPtr(c.get()));
        arr.purgeEmptyHolders();
    }
    EXPECT_EQ(arr.lockCount(), 1);
    EXPECT_EQ(arr.lockObjectAtIndex(0), a);

    // Never retains, even with the flag off.
    arr.setZwrFlag(false);
    auto d = std::make_shared<Node>(4);
    std::weak_ptr<Node> watch = d;
    arr.lockAddObject(d);
    d.reset();
    EXPECT_TRUE(watch.expired());
    arr.lockRemoveAllObjects();
    EXPECT_EQ(arr.lockCount(), 0);
}

// The broadcast holds the read lock; a member whose last owner lets go during it is destroyed
// after the lock is released, so its destructor may write-lock the registry.
TEST(MutNRLockArray, MemberReleasedDuringBroadcastDiesAfterUnlock)
{
    MutNRLockArray<Registered> registry;
    auto owner = std::make_shared<Registered>(&registry);
    registry.lockAddObject(owner);
    // The temporary dies when this statement ends, after the add has returned. Its destructor
    // purges the holder just added, so the broadcast meets one member.
    registry.lockAddObject(std::make_shared<Registered>(&registry));   // gone at once
    int calls = 0;
    registry.lockBruteForceMakeObjectsPerform([&](const std::shared_ptr<Registered>&) {
        ++calls;
        // Drops the owner's reference while the broadcast still has the object in use, so the
        // object outlives this statement.
        owner.reset();
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(registry.lockCount(), 0);   // purged by the destructor after the broadcast
}

TEST(MutNRLockArray, ConcurrentRegistry)
{
    MutNRLockArray<Node> arr;
    arr.setZwrFlag(true);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w) {
        threads.emplace_back([&, w] {
            // Belongs to the writer's thread function, so whatever is left dies when the thread
            // ends. Each writer keeps 1000 nodes (odd i) and removes 399 (i = 5, 10, ... 1995),
            // which leaves 601 to die then.
            std::vector<std::shared_ptr<Node>> mine;
            for (int i = 0; i < 2000; ++i) {
                auto n = std::make_shared<Node>(w * 10000 + i);
                arr.lockAddObject(n);
                if (i % 2)
                    mine.push_back(n);   // the others die at once, leaving empty holders
                if (i % 5 == 0 && !mine.empty()) {
                    auto g = arr.writeGuard();
                    // The removal must succeed: this thread still owns the node and no other
                    // thread removes it, and a purge by another writer takes empty holders, not
                    // this one.
                    if (!arr.removeIdenticalPtr(mine.back().get()))
                        ++bad;
                    arr.purgeEmptyHolders();
                    mine.pop_back();
                }
            }
        });
    }
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&] {
            while (!stop) {
                for (const auto& n : arr.lockCreateArrayCopyFromObjects())
                    if (!n || n->value < 0)
                        ++bad;
                {
                    // Walking the holders themselves needs the guard for the whole loop, unlike
                    // the copied list above, which owns its nodes.
                    auto g = arr.readGuard();
                    for (auto& h : arr.array())
                        if (auto n = h.object(); n && n->value < 0)
                            ++bad;
                }
                arr.lockBruteForceMakeObjectsPerform([&](const std::shared_ptr<Node>& n) {
                    if (n->value < 0)
                        ++bad;
                });
            }
        });
    }
    // Writers are threads 0 to 2 and must be joined first: readers loop until stop is set, so
    // joining one before that would never return.
    for (int w = 0; w < 3; ++w)
        threads[size_t(w)].join();
    stop = true;
    for (size_t t = 3; t < threads.size(); ++t)
        threads[t].join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_TRUE(arr.lockCreateArrayCopyFromObjects().isEmpty());   // every writer's nodes are gone
    arr.lockPurgeEmptyHolders();
    EXPECT_EQ(arr.lockCount(), 0);
}
