#include "platform/basics/LockObjectHolder.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/MutLockDict.h"
#include "platform/basics/MutLockIndexSet.h"
#include "platform/basics/MutNRLockArray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>

namespace {

// Whether another thread could take the lock right now (never waits). A thread may not probe a
// lock it holds itself, so the probe runs elsewhere.
template <class C> bool readerCouldEnter(const C& c)
{
    bool got = false;
    std::thread([&] { got = bool(c.tryReadGuard()); }).join();
    return got;
}
template <class C> bool writerCouldEnter(const C& c)
{
    bool got = false;
    std::thread([&] { got = bool(c.tryWriteGuard()); }).join();
    return got;
}

template <bool Write, class C> auto guardOf(const C& c)
{
    if constexpr (Write)
        return c.writeGuard();
    else
        return c.readGuard();
}

// Holds c's lock on a thread of its own from construction to destruction.
class HeldElsewhere {
public:
    template <class C>
    HeldElsewhere(const C& c, bool write)
        : thread_([this, &c, write] {
              if (write) {
                  auto g = c.writeGuard();
                  hold();
              } else {
                  auto g = c.readGuard();
                  hold();
              }
          })
    {
        taken_.wait();
    }
    ~HeldElsewhere()
    {
        letGo_.count_down();
        thread_.join();
    }

private:
    void hold()
    {
        taken_.count_down();
        letGo_.wait();
    }

    std::latch taken_{1};
    std::latch letGo_{1};
    std::thread thread_;
};

// Ways out of a guard's scope; each must leave the lock free.
template <bool Write, class C> void endOfScope(const C& c)
{
    auto g = guardOf<Write>(c);
    EXPECT_FALSE(writerCouldEnter(c));
}
template <bool Write, class C> int earlyReturn(const C& c, bool bail)
{
    auto g = guardOf<Write>(c);
    if (bail)
        return 1;
    ADD_FAILURE() << "not reached";
    return 2;
}
template <bool Write, class C> void exceptionThrough(const C& c)
{
    try {
        auto g = guardOf<Write>(c);
        throw std::runtime_error("out");
    } catch (const std::runtime_error&) {
    }
}
template <bool Write, class C> void resetEarly(const C& c)
{
    auto g = guardOf<Write>(c);
    g.reset();
    EXPECT_FALSE(g);
    EXPECT_TRUE(writerCouldEnter(c));   // free while the guard is still in scope
    g.reset();                          // a second reset lets go of nothing
}
// The hold moves into a guard of a shorter scope; the emptied one must not unlock again.
template <bool Write, class C> void movedOut(const C& c)
{
    auto g = guardOf<Write>(c);
    {
        auto h = std::move(g);
        EXPECT_FALSE(g);
        EXPECT_TRUE(h);
        EXPECT_FALSE(writerCouldEnter(c));
    }
    EXPECT_TRUE(writerCouldEnter(c));
}
template <bool Write, class C> void assignedOver(const C& c)
{
    auto g = guardOf<Write>(c);
    g = decltype(g)();
    EXPECT_TRUE(writerCouldEnter(c));
}

template <class C> class LockedContainerGuards : public ::testing::Test {
protected:
    C c;
};

using Containers = ::testing::Types<MutLockArray<int>, MutNRLockArray<int>, MutLockDict<int>, MutLockIndexSet,
                                    LockObjectHolder<int>>;
TYPED_TEST_SUITE(LockedContainerGuards, Containers);

} // namespace

TYPED_TEST(LockedContainerGuards, GuardsLetGoOnEveryWayOut)
{
    using C = TypeParam;
    struct Case {
        const char* name;
        void (*write)(const C&);
        void (*read)(const C&);
    };
    const Case cases[] = {
        {"end of scope", &endOfScope<true, C>, &endOfScope<false, C>},
        {"early return", [](const C& c) { EXPECT_EQ(earlyReturn<true>(c, true), 1); },
         [](const C& c) { EXPECT_EQ(earlyReturn<false>(c, true), 1); }},
        {"exception", &exceptionThrough<true, C>, &exceptionThrough<false, C>},
        {"reset", &resetEarly<true, C>, &resetEarly<false, C>},
        {"moved out", &movedOut<true, C>, &movedOut<false, C>},
        {"assigned over", &assignedOver<true, C>, &assignedOver<false, C>},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.write(this->c);
        EXPECT_TRUE(writerCouldEnter(this->c)) << "after a write guard";
        k.read(this->c);
        EXPECT_TRUE(writerCouldEnter(this->c)) << "after a read guard";
    }
}

TYPED_TEST(LockedContainerGuards, WriterExcludesEveryoneAndReadersShare)
{
    const auto& c = this->c;
    {
        HeldElsewhere reader(c, false);
        EXPECT_TRUE(readerCouldEnter(c));
        EXPECT_FALSE(writerCouldEnter(c));
        auto mine = c.tryReadGuard();   // this thread reads alongside
        EXPECT_TRUE(mine);
    }
    {
        HeldElsewhere writer(c, true);
        EXPECT_FALSE(readerCouldEnter(c));
        EXPECT_FALSE(writerCouldEnter(c));
    }
    EXPECT_TRUE(writerCouldEnter(c));

    // A waiting writer gets in once the reader lets go, not before.
    std::atomic<bool> entered{false};
    std::thread writer;
    {
        HeldElsewhere reader(c, false);
        writer = std::thread([&] {
            auto g = c.writeGuard();
            entered = true;
        });
        EXPECT_FALSE(entered);
    }
    writer.join();
    EXPECT_TRUE(entered);
}

// A try that fails holds nothing, so dropping it must leave another thread's hold in place.
TYPED_TEST(LockedContainerGuards, FailedTryLetsGoOfNothing)
{
    const auto& c = this->c;
    {
        HeldElsewhere writer(c, true);
        {
            auto r = c.tryReadGuard();
            auto w = c.tryWriteGuard();
            EXPECT_FALSE(r);
            EXPECT_FALSE(w);
            r.reset();
        }
        EXPECT_FALSE(readerCouldEnter(c));   // still the writer's
        EXPECT_FALSE(writerCouldEnter(c));
    }
    {
        HeldElsewhere reader(c, false);
        {
            auto w = c.tryWriteGuard();
            EXPECT_FALSE(w);
        }
        EXPECT_FALSE(writerCouldEnter(c));   // the reader still holds it
        EXPECT_TRUE(readerCouldEnter(c));
    }
    EXPECT_TRUE(writerCouldEnter(c));
}

// A writer that leaves its Qt contents shared with an outside copy gets them made private again
// when it lets go, whichever way it let go, so a reader's non-const walk never detaches.
TEST(LockedContainerGuards, WritersLeaveQtContentsPrivate)
{
    struct Case {
        const char* name;
        void (*write)(MutLockArray<int>&, QList<int>& outside);
    };
    const Case cases[] = {
        {"write guard",
         [](MutLockArray<int>& a, QList<int>& outside) {
             auto g = a.writeGuard();
             a.array().append(1);
             outside = a.array();
         }},
        {"try write guard",
         [](MutLockArray<int>& a, QList<int>& outside) {
             auto g = a.tryWriteGuard();
             ASSERT_TRUE(g);
             outside = a.array();
         }},
        {"raw write lock",
         [](MutLockArray<int>& a, QList<int>& outside) {
             a.wrlock();
             outside = a.array();
             a.unlock();
         }},
        {"emptied by swap",
         [](MutLockArray<int>& a, QList<int>& outside) {
             auto g = a.writeGuard();
             outside.swap(a.array());
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MutLockArray<int> arr;
        QList<int> outside;
        k.write(arr, outside);
        auto g = arr.readGuard();
        EXPECT_TRUE(arr.array().isDetached());
    }

    MutLockDict<int> dict;
    QHash<QString, int> outside;
    {
        auto g = dict.writeGuard();
        dict.setObject(1, QStringLiteral("a"));
        outside = dict.dict();
    }
    auto g = dict.readGuard();
    EXPECT_TRUE(dict.dict().isDetached());
}
