/*
 * Checks MutLockDict first on one thread, then with writers and readers at once. Values are
 * followed through set, replace, merge, remove and copy, as shared pointers and as weak holders.
 * One test stores values whose destructor locks the dictionary again, which shows that dropped
 * values die after the unlock.
 */
#include "platform/basics/MutLockDict.h"
#include "platform/basics/ObjectHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Value = std::shared_ptr<int>;

// Reads the dictionary it sits in when destroyed.
struct Touching {
    explicit Touching(MutLockDict<std::shared_ptr<Touching>>* d) : dict(d) {}
    // lockCount() takes the read lock, which is not recursive, so a release while this thread
    // still held the write lock could hang here instead of setting seen.
    ~Touching() { seen = dict->lockCount(); }
    MutLockDict<std::shared_ptr<Touching>>* dict;
    // Static, so it can be read after the object is gone; -1 is a value no count can give.
    static inline qsizetype seen = -1;
};

} // namespace

TEST(MutLockDict, SingleStepOperations)
{
    MutLockDict<Value> dict;
    EXPECT_EQ(dict.lockObjectForKey(QStringLiteral("missing")), nullptr);
    dict.lockSetObject(std::make_shared<int>(1), QStringLiteral("a"));
    dict.lockSetObject(std::make_shared<int>(2), QStringLiteral("b"));
    dict.lockSetObject(std::make_shared<int>(3), QStringLiteral("a"));   // replaces
    EXPECT_EQ(dict.lockCount(), 2);
    EXPECT_EQ(*dict.lockObjectForKey(QStringLiteral("a")), 3);

    QHash<QString, Value> copy = dict.lockCreateDictCopy();
    dict.lockRemoveObjectForKey(QStringLiteral("b"));
    dict.lockRemoveObjectForKey(QStringLiteral("never there"));
    EXPECT_EQ(copy.size(), 2);   // the copy is the caller's own
    EXPECT_EQ(dict.lockCount(), 1);

    dict.lockAddEntriesFromDictionary({{QStringLiteral("a"), std::make_shared<int>(5)},
                                       {QStringLiteral("c"), std::make_shared<int>(6)}});
    QList<QString> keys = dict.lockAllKeys();
    // QHash keeps no order, so the keys are sorted before comparing.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (QList<QString>{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(*dict.lockObjectForKey(QStringLiteral("a")), 5);

    int sum = 0;
    {
        auto g = dict.readGuard();
        for (auto it = dict.dict().begin(); it != dict.dict().end(); ++it)
            sum += *it.value();
        // The unlocked accessor, because this thread already holds the lock.
        EXPECT_EQ(*dict.objectForKey(QStringLiteral("c")), 6);
    }
    EXPECT_EQ(sum, 11);

    dict.lockRemoveAllObjects();
    EXPECT_EQ(dict.lockCount(), 0);
}

TEST(MutLockDict, WeakValuesThroughHolders)
{
    MutLockDict<ObjectHolder<int>, int> targets;
    auto t = std::make_shared<int>(4);
    targets.lockSetObject(ObjectHolder<int>{std::weak_ptr<int>(t)}, 7);
    EXPECT_EQ(targets.lockObjectForKey(7).object(), t);
    t.reset();
    EXPECT_EQ(targets.lockObjectForKey(7).object(), nullptr);
    // A missing key gives a default-made holder, which reads as null just like an expired one.
    EXPECT_EQ(targets.lockObjectForKey(8).object(), nullptr);
}

TEST(MutLockDict, ReplacedAndRemovedValuesAreReleasedOutsideTheLock)
{
    MutLockDict<std::shared_ptr<Touching>> dict;
    using Step = std::function<void()>;
    const QString k = QStringLiteral("k");
    const std::pair<const char*, Step> steps[] = {
        {"replace", [&] { dict.lockSetObject(nullptr, k); }},
        {"remove", [&] { dict.lockRemoveObjectForKey(k); }},
        {"merge", [&] { dict.lockAddEntriesFromDictionary({{k, nullptr}}); }},
        {"remove all", [&] { dict.lockRemoveAllObjects(); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        dict.lockRemoveAllObjects();
        dict.lockSetObject(std::make_shared<Touching>(&dict), k);
        // Reset after the set-up, so a new value can only come from step(). Replace and merge keep
        // k with a null value and record 1; the two removals record 0.
        Touching::seen = -1;
        step();
        EXPECT_GE(Touching::seen, 0);
    }
}

TEST(MutLockDict, ConcurrentWritersAndReaders)
{
    MutLockDict<Value> dict;
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < 3000; ++i) {
                // Each writer has 100 keys of its own, e.g. 100 to 199 for w = 1, and reuses them;
                // only the clears reach the other writers' keys.
                const QString key = QString::number(w * 100 + i % 100);
                dict.lockSetObject(std::make_shared<int>(i), key);
                if (i % 4 == 0)
                    dict.lockRemoveObjectForKey(key);
                if (i % 900 == 0)
                    dict.lockRemoveAllObjects();
                if (i % 600 == 1) {
                    auto g = dict.writeGuard();
                    // Leaves an unallocated table, which is swapped for an allocated one as the
                    // guard unlocks; otherwise the readers' non-const begin() would detach, a
                    // write under a shared lock.
                    dict.dict() = QHash<QString, Value>();   // a writer may drop the table
                }
            }
        });
    }
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&] {
            while (!stop) {
                {
                    auto g = dict.readGuard();
                    for (auto it = dict.dict().begin(); it != dict.dict().end(); ++it)   // non-const
                        if (!it.value() || *it.value() < 0)
                            ++bad;
                }
                const auto copy = dict.lockCreateDictCopy();
                for (const Value& v : copy)
                    if (!v)
                        ++bad;
                dict.lockObjectForKey(QStringLiteral("5"));
            }
        });
    }
    for (int w = 0; w < 3; ++w)
        threads[size_t(w)].join();
    // Set once the writers are joined, so the readers loop until all writes are done; joining the
    // readers before this would never return.
    stop = true;
    for (size_t t = 3; t < threads.size(); ++t)
        threads[t].join();
    EXPECT_EQ(bad.load(), 0);
}
