// Objects made from recycled blocks on several threads at once, each freeing what others made:
// no block is handed to two live objects, and an object's bytes stay its own until it goes.
#include "platform/gpu/PLRecyclingAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Stamp {
    explicit Stamp(std::uint64_t v) : value(v), check(~v) {}
    ~Stamp() { value = check = 0; }
    bool intact(std::uint64_t v) const { return value == v && check == ~v; }
    std::uint64_t value;
    std::uint64_t check;
};

} // namespace

TEST(PLRecyclingAllocator, BlocksSharedByManyThreadsAreNeverHandedToTwoLiveObjects)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    constexpr int kHeld = 50;   // each thread keeps a few alive, so blocks pass between threads
    // A ring of slots the threads swap objects through: each takes another's and frees it.
    std::vector<std::atomic<std::shared_ptr<Stamp>>> exchange(16);
    std::atomic<int> broken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<std::pair<std::shared_ptr<Stamp>, std::uint64_t>> held;
            for (int i = 0; i < kRounds; ++i) {
                const std::uint64_t v = (std::uint64_t(t) << 32) | std::uint64_t(i);
                auto made = std::allocate_shared<Stamp>(PLRecyclingAllocator<Stamp>(), v);
                if (i % 3 == 0) {
                    auto theirs = exchange[size_t(i) % exchange.size()].exchange(made);
                    if (theirs && theirs->check != ~theirs->value)
                        broken.fetch_add(1);
                } else {
                    held.emplace_back(std::move(made), v);
                }
                if (held.size() > size_t(kHeld)) {
                    for (const auto& [p, value] : held)
                        if (!p->intact(value))
                            broken.fetch_add(1);
                    held.erase(held.begin(), held.begin() + kHeld / 2);
                }
            }
            for (const auto& [p, value] : held)
                if (!p->intact(value))
                    broken.fetch_add(1);
        });
    for (auto& t : threads)
        t.join();
    for (auto& e : exchange) {
        const auto p = e.load();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->check, ~p->value);
    }
    EXPECT_EQ(broken.load(), 0);
}
