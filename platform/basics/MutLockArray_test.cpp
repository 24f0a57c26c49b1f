/*
 * Exercises the locked array from single steps up to six competing threads. The elements are
 * mostly shared pointers to ints, so a test can tell identity from equal value and can see when an
 * element is released; values() flattens a copy of the array into plain ints for comparison. The
 * single-threaded tests cover lookup, index limits, sorting, callbacks and guards, and one uses an
 * element whose destructor locks the array again. The last test has writers and readers share one
 * array and counts the bad reads.
 */
#include "platform/basics/MutLockArray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Item = std::shared_ptr<int>;

Item item(int v) { return std::make_shared<int>(v); }

// A null element shows up as -1, so expected lists can state where the nulls are.
QList<int> values(const QList<Item>& list)
{
    QList<int> out;
    for (const Item& i : list)
        out.append(i ? *i : -1);
    return out;
}

// Touches the array it sits in when destroyed: released under that array's lock, it would
// lock the array a second time on one thread.
struct SelfTouching {
    explicit SelfTouching(MutLockArray<std::shared_ptr<SelfTouching>>* owner) : owner(owner) {}
    ~SelfTouching() { seenCount = owner->lockCount(); }
    MutLockArray<std::shared_ptr<SelfTouching>>* owner;
    // No count can be -2, so a value still at -2 after a removal means the destructor has not run.
    static inline qsizetype seenCount = -2;
};

} // namespace

TEST(MutLockArray, IdentityNotEquality)
{
    // Three objects with the same value: a lookup that compared the ints would find a for each of
    // them.
    const Item a = item(7), b = item(7), stranger = item(7);
    const int raw = 0;
    MutLockArray<Item> arr(QList<Item>{a, b, nullptr});

    struct Case {
        const char* name;
        const void* ptr;
        qsizetype index;
    };
    const Case cases[] = {
        {"first by identity", a.get(), 0},
        {"equal value, other object", b.get(), 1},
        {"equal value, absent", stranger.get(), MutLockArray<Item>::NotFound},
        {"unrelated pointer", &raw, MutLockArray<Item>::NotFound},
        {"null never matches a null element", nullptr, MutLockArray<Item>::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(arr.lockIndexOfIdenticalPtr(c.ptr), c.index);
        EXPECT_EQ(arr.lockContainsIdenticalPtr(c.ptr), c.index != MutLockArray<Item>::NotFound);
    }
    EXPECT_EQ(arr.lockIndexOfIdenticalPtr(b), 1);               // by smart pointer too
    EXPECT_EQ(arr.lockIndexOfIdenticalPtr(nullptr), MutLockArray<Item>::NotFound);
    // Equality of shared_ptr compares the pointers, not the ints, so the answer is 1 although
    // element 0 also holds 7.
    EXPECT_EQ(arr.lockIndexOfObject(b), 1);                     // equality of the shared_ptr

    EXPECT_FALSE(arr.lockRemoveIdenticalPtr(stranger));
    EXPECT_EQ(arr.lockCount(), 3);
    EXPECT_TRUE(arr.lockRemoveIdenticalPtr(a.get()));
    // Only a has gone: b gives 7 and the null element gives -1.
    EXPECT_EQ(values(arr.lockCreateArrayCopy()), (QList<int>{7, -1}));
    EXPECT_EQ(arr.lockObjectAtIndex(0), b);
}

TEST(MutLockArray, IndexesOutsideTheArrayAreSafe)
{
    MutLockArray<Item> arr;
    EXPECT_EQ(arr.lockObjectAtIndex(0), nullptr);
    EXPECT_EQ(arr.lockLastObject(), nullptr);
    arr.lockRemoveObjectAtIndex(0);

    // Indexes are clamped to 0..size. On the empty array 5 becomes 0; then -3 becomes 0 and puts 0
    // before 2; index 1 lands between them.
    arr.lockInsertObject(item(2), 5);     // past the end: appended
    arr.lockInsertObject(item(0), -3);    // before the start: first
    arr.lockInsertObject(item(1), 1);
    arr.lockAddObjectsFromArray({item(3), item(4)});
    EXPECT_EQ(values(arr.lockCreateArrayCopy()), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(arr.lockObjectAtIndex(-1), nullptr);
    EXPECT_EQ(arr.lockObjectAtIndex(5), nullptr);
    EXPECT_EQ(*arr.lockLastObject(), 4);

    // The indexes are sorted downwards and made unique: 99, 4, 0, -1. Taking 4 before 0 matters,
    // since removing the front first would shift the later elements. 99 and -1 are skipped.
    arr.lockRemoveObjectsAtIndexes({4, 0, 4, 99, -1});
    EXPECT_EQ(values(arr.lockCreateArrayCopy()), (QList<int>{1, 2, 3}));
    // Three elements remain, so index 3 is just past the end and nothing is removed.
    arr.lockRemoveObjectAtIndex(3);
    EXPECT_EQ(arr.lockCount(), 3);
}

TEST(MutLockArray, CopiesAndSortAndPerform)
{
    MutLockArray<Item> arr(QList<Item>{item(3), item(1), item(2), item(1)});
    const QList<Item> before = arr.lockCreateArrayCopy();
    arr.lockSortUsing([](const Item& x, const Item& y) { return *x < *y; });
    arr.lockAddObject(item(9));
    EXPECT_EQ(values(before), (QList<int>{3, 1, 2, 1}));   // the copy is the caller's own
    const QList<Item> sorted = arr.lockCreateArrayCopy();
    EXPECT_EQ(values(sorted), (QList<int>{1, 1, 2, 3, 9}));
    // The two 1s came from positions 1 and 3; comparing the pointers shows that they did not
    // change places.
    EXPECT_EQ(sorted[0], before[1]);                        // stable: equal keys keep their order
    EXPECT_EQ(sorted[1], before[3]);

    // Performing on a copy lets the callback change the array.
    int seen = 0;
    arr.lockMakeObjectsPerform([&](const Item&) {
        ++seen;
        arr.lockAddObject(item(0));
    });
    // The copy had five elements, so the five additions made meanwhile are not visited, and the
    // array ends with ten.
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(arr.lockCount(), 10);

    int sum = 0;
    arr.lockBruteForceMakeObjectsPerform([&](const Item& v) {
        sum += *v;
        // This uses count(), because lockCount() would take the non-recursive lock a second time
        // on this thread.
        EXPECT_EQ(arr.count(), 10);   // the unlocked reads are fine under the broadcast's lock
    });
    // 1 + 1 + 2 + 3 + 9 is 16; the five added elements are zeros.
    EXPECT_EQ(sum, 16);

    arr.lockReplaceWithObjectsFromArray({item(5)});
    EXPECT_EQ(values(arr.lockCreateArrayCopy()), (QList<int>{5}));
    arr.lockRemoveAllObjects();
    EXPECT_EQ(arr.lockCount(), 0);
}

TEST(MutLockArray, RemovedElementsAreReleasedOutsideTheLock)
{
    using Arr = MutLockArray<std::shared_ptr<SelfTouching>>;
    Arr arr;
    struct Step {
        const char* name;
        std::function<void(Arr&, const SelfTouching*)> remove;
    };
    // One entry for each self-locking way to drop an element. Each step leaves the array empty, so
    // the next victim sits at index 0 again.
    const Step steps[] = {
        {"remove by identity", [](Arr& a, const SelfTouching* p) { EXPECT_TRUE(a.lockRemoveIdenticalPtr(p)); }},
        {"remove at index", [](Arr& a, const SelfTouching*) { a.lockRemoveObjectAtIndex(0); }},
        {"remove indexes", [](Arr& a, const SelfTouching*) { a.lockRemoveObjectsAtIndexes({0}); }},
        {"remove all", [](Arr& a, const SelfTouching*) { a.lockRemoveAllObjects(); }},
        {"replace", [](Arr& a, const SelfTouching*) { a.lockReplaceWithObjectsFromArray({}); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        SelfTouching::seenCount = -2;
        auto victim = std::make_shared<SelfTouching>(&arr);
        // A raw pointer identifies the victim without owning it; a shared pointer kept here would
        // put off the destructor.
        const SelfTouching* p = victim.get();
        arr.lockAddObject(victim);
        victim.reset();   // the array is the last owner
        s.remove(arr, p);
        // A count of 0 shows two things: the destructor ran during the removal call, and the
        // element had already left the array by then.
        EXPECT_EQ(SelfTouching::seenCount, 0);   // it could lock the array: gone already
    }
}

TEST(MutLockArray, GuardedLockingAndTryGuards)
{
    MutLockArray<Item> arr;
    {
        auto w = arr.writeGuard();
        arr.array() = QList<Item>{item(1), item(2)};   // a writer may swap in another list
        arr.addObject(item(3));
        // objectAtIndex() returns a copy, which keeps the element alive until the end of the
        // statement while it is taken out of the array. The list 1, 2, 3 becomes 1, 3.
        EXPECT_TRUE(arr.removeIdenticalPtr(arr.objectAtIndex(1)));
        EXPECT_FALSE(arr.tryReadGuard());
    }
    {
        auto r1 = arr.tryReadGuard();
        ASSERT_TRUE(r1);
        EXPECT_TRUE(arr.tryReadGuard());   // readers share
        EXPECT_FALSE(arr.tryWriteGuard());
    }
    // The temporary guard is released at the end of this statement, so the copy below can take the
    // lock.
    EXPECT_TRUE(arr.tryWriteGuard());
    EXPECT_EQ(values(arr.lockCreateArrayCopy()), (QList<int>{1, 3}));
}

// Writers add, remove, replace and swap lists in while readers walk array() under the read
// lock through the non-const accessor (starting from an empty array) and others copy.
TEST(MutLockArray, ConcurrentWritersAndReaders)
{
    MutLockArray<Item> arr;
    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
    constexpr int rounds = 3000;

    auto checkCopy = [&](const QList<Item>& list) {
        for (const Item& v : list)
            if (!v || *v < 0)
                ++badReads;
    };

    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < rounds; ++i) {
                // Each writer has its own range: 0 to 2999, 3000 to 5999 and 6000 to 8999. No
                // value is negative, so a null or negative element counts as a bad read.
                Item v = item(w * rounds + i);
                arr.lockAddObject(v);
                // Another writer may have cleared or halved the array already, so the result is
                // not checked.
                if (i % 3 == 0)
                    arr.lockRemoveIdenticalPtr(v);
                if (i % 500 == 499) {
                    auto g = arr.writeGuard();
                    arr.array() = arr.array().mid(0, arr.count() / 2);   // shares with a temporary
                }
                if (i % 700 == 0)
                    arr.lockRemoveAllObjects();
            }
        });
    }
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&] {
            while (!stop) {
                {
                    auto g = arr.readGuard();
                    qsizetype n = 0;
                    // Non-const iteration makes a QList detach if its data is shared, which would
                    // be a write under a mere read lock. The lists the writers swap in put this to
                    // the test.
                    for (Item& v : arr.array()) {   // non-const on purpose
                        if (!v || *v < 0)
                            ++badReads;
                        ++n;
                    }
                    // No writer can get in while the guard is held, so the walk and the count must
                    // agree.
                    if (n != arr.count())
                        ++badReads;
                }
                checkCopy(arr.lockCreateArrayCopy());
                arr.lockObjectAtIndex(0);
                arr.lockLastObject();
            }
        });
    }
    // The writers were added first, at positions 0 to 2. The stop flag is set only after they
    // finish, so the readers keep going for as long as there are changes to meet.
    for (int w = 0; w < 3; ++w)
        threads[size_t(w)].join();
    stop = true;
    for (size_t t = 3; t < threads.size(); ++t)
        threads[t].join();
    EXPECT_EQ(badReads.load(), 0);
    for (const Item& v : arr.lockCreateArrayCopy())
        EXPECT_TRUE(v && *v >= 0);
}
