// A published value swapped out while a reader holds it is kept, and said to be kept, until a
// sweep after the reader finds it free; never released by the reader itself. The main thread
// looks again by itself shortly after, so a holder published once lets it go too.
#include "platform/basics/PLPublished.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <new>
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

namespace {
// A reader on a thread of its own that holds a borrow or a copy until told to let go.
class HoldingReader {
public:
    HoldingReader(PLPublished<Tracked>& published, bool borrowed)
        : thread_([this, &published, borrowed] {
              if (borrowed) {
                  const auto borrow = published.borrow();
                  holdUntilLetGo();
              } else {
                  auto copy = published.load();
                  holdUntilLetGo();
              }
          })
    {
        while (!holding_.load())
            std::this_thread::yield();
    }
    ~HoldingReader() { letGo(); }
    void letGo()
    {
        go_.store(true);
        if (thread_.joinable())
            thread_.join();
    }

private:
    void holdUntilLetGo()
    {
        holding_.store(true);
        while (!go_.load())
            std::this_thread::yield();
    }
    std::atomic<bool> holding_{false}, go_{false};
    std::thread thread_;
};
} // namespace

TEST(PLPublished, AValueKeptForAReaderIsLetGoOnTheMainThreadAfterItWithNoFurtherPublish)
{
    for (const bool borrowed : {true, false}) {
        SCOPED_TRACE(borrowed ? "borrowed" : "copied");
        std::thread::id freedOn;
        PLPublished<Tracked> published(std::make_shared<Tracked>(&freedOn));
        std::weak_ptr<Tracked> old = published.load();
        HoldingReader reader(published, borrowed);
        published.publish(std::make_shared<Tracked>(&freedOn));
        ASSERT_TRUE(published.hasRetired());
        // Looks while the reader still holds it keep it.
        PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_FALSE(old.expired()) << "let go while still read";

        reader.letGo();
        EXPECT_TRUE(PLWaitFor([&] { return old.expired(); })) << "kept after its reader, for want of a publish";
        EXPECT_EQ(freedOn, std::this_thread::get_id());
        EXPECT_FALSE(published.hasRetired());
    }
}

// A holder that keeps a value and then goes before the main thread looks at it is never touched
// again: it lives in a page that is made unreadable once it is destroyed.
TEST(PLPublished, AHolderGoneBeforeItsLookIsNeverTouched)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    ASSERT_GE(page, sizeof(PLPublished<Tracked>));
    void* mem = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);

    std::thread::id freedOn;
    auto* gone = new (mem) PLPublished<Tracked>(std::make_shared<Tracked>(&freedOn));
    auto goneCopy = gone->load();
    gone->publish(std::make_shared<Tracked>(&freedOn));
    ASSERT_TRUE(gone->hasRetired());
    const std::weak_ptr<Tracked> goneCurrent = gone->load();
    // Another holder kept at the same time shows the look came after the first one's end.
    PLPublished<Tracked> staying(std::make_shared<Tracked>(&freedOn));
    auto stayingCopy = staying.load();
    staying.publish(std::make_shared<Tracked>(&freedOn));
    const std::weak_ptr<Tracked> stayingOld = stayingCopy;

    gone->~PLPublished<Tracked>();
    EXPECT_TRUE(goneCurrent.expired()) << "its state went with it, a look due or not";
    ASSERT_EQ(mprotect(mem, page, PROT_NONE), 0);
    stayingCopy.reset();
    EXPECT_TRUE(PLWaitFor([&] { return stayingOld.expired(); }));

    goneCopy.reset();   // its own last copy: the holder went with its reference
    munmap(mem, page);
}

// Holders that keep values and end on another thread while the main thread's looks run: a look
// that took a holder's state before its end finishes with it; one after passes it over.
TEST(PLPublished, HoldersEndingOnAnotherThreadWhileTheLooksRunAreSafe)
{
    std::atomic<bool> done{false};
    std::atomic<int> kept{0};
    std::thread ending([&] {
        for (int i = 0; i < 200; ++i) {
            auto holder = std::make_unique<PLPublished<int>>(std::make_shared<int>(i));
            auto copy = holder->load();
            holder->publish(std::make_shared<int>(-i));
            kept += holder->hasRetired() ? 1 : 0;
            if (i % 2)
                copy.reset();   // free for a look; else held past the holder's end
            // Some end about when their first look is due (20 ms after the publish).
            std::this_thread::sleep_for(std::chrono::milliseconds(i % 4 ? 1 : 15 + i % 10));
            holder.reset();
        }
        done = true;
    });
    EXPECT_TRUE(PLWaitFor([&] { return done.load(); }, std::chrono::seconds(30)));
    ending.join();
    EXPECT_EQ(kept.load(), 200);
}
