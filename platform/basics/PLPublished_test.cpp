// A published value swapped out while a reader holds it is kept, and said to be kept, until a
// sweep after the reader finds it free; never released by the reader itself.
#include "platform/basics/PLPublished.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
struct Tracked {
    explicit Tracked(std::thread::id* freedOn) : freedOn_(freedOn) {}
    ~Tracked() { *freedOn_ = std::this_thread::get_id(); }
    std::thread::id* freedOn_;
};
} // namespace

TEST(PLPublished, AValueSwappedOutUnderAReaderWaitsForASweepAfterIt)
{
    // Held by a borrow (a pass walking it) or by a copy (load): both keep the old value.
    for (const bool borrowed : {true, false}) {
        SCOPED_TRACE(borrowed ? "borrowed" : "copied");
        std::thread::id freedOn;
        PLPublished<Tracked> published(std::make_shared<Tracked>(&freedOn));
        std::weak_ptr<Tracked> old = published.load();
        EXPECT_FALSE(published.hasRetired());

        const auto swapAndSweep = [&] {
            published.publish(std::make_shared<Tracked>(&freedOn));
            EXPECT_TRUE(published.hasRetired());
            published.sweep();
            EXPECT_FALSE(old.expired()) << "let go while still read";
        };
        std::thread reader([&] {
            if (borrowed) {
                const auto borrow = published.borrow();
                swapAndSweep();
            } else {
                const auto copy = published.load();
                swapAndSweep();
            }
        });
        reader.join();   // the copy went with the reader's thread
        EXPECT_FALSE(old.expired()) << "the reader released it";
        EXPECT_TRUE(published.hasRetired());

        published.sweep();
        EXPECT_TRUE(old.expired());
        EXPECT_EQ(freedOn, std::this_thread::get_id());
        EXPECT_FALSE(published.hasRetired());
    }
}
