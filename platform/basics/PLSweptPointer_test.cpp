// A pointer that a real-time thread stores and reads: no value it replaced, nor a copy a reader
// took, is ever let go on a storing or reading thread. (A pass's counted case is the file
// player's, media/players.)
#include "platform/basics/PLSweptPointer.h"

#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Tells which thread let it go. The counts are each test's own, and outlive its values.
struct Counts {
    std::atomic<long> made{0}, gone{0}, goneOnWatched{0};
};
struct Tracked {
    static inline thread_local bool watched = false;
    Counts& counts;
    int id;
    Tracked(Counts& c, int i) : counts(c), id(i) { counts.made.fetch_add(1); }
    ~Tracked()
    {
        counts.gone.fetch_add(1);
        if (watched)
            counts.goneOnWatched.fetch_add(1);
    }
};

} // namespace

TEST(PLSweptPointer, LoadsGiveTheLastStoreAndNullClears)
{
    PLSweptPointer<int, 4> p;
    EXPECT_FALSE(p.holds());
    EXPECT_EQ(p.load(), nullptr);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(p.store(std::make_shared<int>(i)));
        ASSERT_TRUE(p.holds());
        EXPECT_EQ(*p.load(), i);
    }
    EXPECT_TRUE(p.store(nullptr));
    EXPECT_FALSE(p.holds());
    EXPECT_EQ(p.load(), nullptr);
}

TEST(PLSweptPointer, ReplacedValuesAreLetGoOffTheStoringThread)
{
    Counts n;
    {
        PLSweptPointer<Tracked> p;
        std::vector<std::shared_ptr<Tracked>> made;
        for (int i = 0; i < 64; ++i)
            made.push_back(std::make_shared<Tracked>(n, i));
        std::shared_ptr<Tracked> copy;
        Tracked::watched = true;
        for (int i = 0; i < 64; ++i) {
            p.store(made[std::size_t(i)]);
            made[std::size_t(i)].reset();   // not the last: the pointer holds it
            copy = p.load();
            copy.reset();
        }
        Tracked::watched = false;
        EXPECT_EQ(n.goneOnWatched.load(), 0);
        EXPECT_EQ(p.refused(), 0);
        EXPECT_EQ(p.load()->id, 63);
        // Each replaced one was the pointer's alone to let go: the sweeping thread did.
        EXPECT_TRUE(PLWaitFor([&] {
            p.sweep();
            return n.gone.load() == 63;
        }));
    }
    EXPECT_TRUE(PLWaitFor([&] { return n.gone.load() == n.made.load(); }));
}

// A looping player stores the pictures it keeps again and again: once it lets them go, the
// pointer's copies of them go too.
TEST(PLSweptPointer, ValuesStoredAgainWhileKeptElsewhereAreLetGoOnceTheKeeperIs)
{
    Counts n;
    PLSweptPointer<Tracked> p;
    std::vector<std::shared_ptr<Tracked>> loop;
    for (int i = 0; i < 3; ++i)
        loop.push_back(std::make_shared<Tracked>(n, i));
    for (int round = 0; round < 20; ++round) {
        for (const auto& picture : loop)
            p.store(picture);
        p.sweep();
    }
    p.store(nullptr);
    loop.clear();
    EXPECT_TRUE(PLWaitFor([&] {
        p.sweep();
        return n.gone.load() == 3;
    }));
}

TEST(PLSweptPointer, ACopyAReaderHeldIsNeverTheLast)
{
    // A storer (a pass) replaces values only it made, readers copy them and drop their copies, and
    // another thread clears the pointer now and then (an eject): none of the readers or the storer
    // lets a value go.
    Counts n;
    {
        PLSweptPointer<Tracked> p;
        std::atomic<bool> stop{false};
        std::atomic<long> loads{0};
        std::thread storer([&] {
            Tracked::watched = true;
            std::vector<std::shared_ptr<Tracked>> refused;   // let go after the watch
            for (int i = 0; i < 200000 && !stop.load(); ++i) {
                auto v = std::make_shared<Tracked>(n, i);
                if (!p.store(v))
                    refused.push_back(std::move(v));
                if (i % 64 == 0)
                    std::this_thread::yield();
            }
            Tracked::watched = false;
        });
        std::vector<std::thread> readers;
        for (int r = 0; r < 2; ++r)
            readers.emplace_back([&] {
                Tracked::watched = true;
                while (!stop.load()) {
                    auto c = p.load();
                    if (c)
                        loads.fetch_add(1);
                    std::this_thread::yield();   // hold the copy across the storer's stores
                }
                Tracked::watched = false;
            });
        for (int i = 0; i < 2000; ++i) {
            p.store(nullptr);
            std::this_thread::yield();
        }
        storer.join();
        stop = true;
        for (auto& t : readers)
            t.join();
        EXPECT_GT(loads.load(), 0);
        EXPECT_EQ(n.goneOnWatched.load(), 0);
    }
    EXPECT_TRUE(PLWaitFor([&] { return n.gone.load() == n.made.load(); }));
}
