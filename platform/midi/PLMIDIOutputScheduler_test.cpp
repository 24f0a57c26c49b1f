/*
 * Runs the scheduler against the real clock, with targets that record what arrived, when, and on
 * which thread. One test checks the order and timing of immediate and stamped messages; the other
 * checks refusals and the removal of a target.
 */
#include "platform/midi/PLMIDIOutputScheduler.h"

#include "platform/testing/PLWaitFor.h"

#include <QList>
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr std::uint64_t kMs = 1000000;

// What reached the targets: target, bytes, when, on which thread.
struct Log {
    struct Entry {
        char target;
        QByteArray bytes;
        std::uint64_t at;
        bool onCaller;
    };
    std::mutex lock;
    QList<Entry> entries;
    // Taken when the Log is built, so a Log has to be made on the thread that will call sendAt.
    const std::thread::id caller = std::this_thread::get_id();

    PLMIDIOutputScheduler::Send target(char name)
    {
        // Runs on the test's thread or on the scheduler's, hence the lock. It captures this, so
        // the Log is declared before the scheduler in each test and outlives its worker.
        return [this, name](const unsigned char* b, std::size_t n) {
            std::lock_guard g(lock);
            entries.append({name, QByteArray(reinterpret_cast<const char*>(b), qsizetype(n)),
                            PLMIDIOutputScheduler::nowNanoseconds(), std::this_thread::get_id() == caller});
            return true;
        };
    }
    QList<Entry> take(int count)
    {
        PLWaitFor([&] {
            std::lock_guard g(lock);
            return entries.size() >= count;
        });
        std::lock_guard g(lock);
        return std::exchange(entries, {});
    }
};

bool send(PLMIDIOutputScheduler& s, std::uint64_t target, char byte, std::uint64_t at)
{
    const unsigned char b = static_cast<unsigned char>(byte);
    return s.sendAt(target, &b, 1, at);
}

} // namespace

TEST(PLMIDIOutputScheduler, StampedMessagesGoAtTheirTimeInStampOrder)
{
    Log log;
    PLMIDIOutputScheduler s;
    const std::uint64_t a = s.addTarget(log.target('A')), b = s.addTarget(log.target('B'));
    // Read once, so that all offsets below share one base.
    const std::uint64_t now = PLMIDIOutputScheduler::nowNanoseconds();
    ASSERT_TRUE(send(s, a, '1', 0));   // nothing waits: at once, on the caller's thread
    ASSERT_TRUE(send(s, a, '2', now - kMs));
    ASSERT_TRUE(send(s, a, '3', now + 60 * kMs));
    ASSERT_TRUE(send(s, a, '4', now + 20 * kMs));
    ASSERT_TRUE(send(s, a, '5', 0));   // at once, though others wait
    ASSERT_TRUE(send(s, b, 'x', now + 30 * kMs));
    ASSERT_TRUE(send(s, b, 'y', now + 30 * kMs));   // the same stamp: in the order given
    const QList<Log::Entry> got = log.take(7);
    QByteArray order;
    for (const Log::Entry& e : got)
        order += QByteArray(1, e.target) + e.bytes;
    // 1, 2 and 5 go during their own calls; then come 4 at 20 ms, x and y at 30 ms and 3 at 60 ms,
    // although 3 was queued first.
    EXPECT_EQ(order, "A1A2A5A4BxByA3");
    ASSERT_EQ(got.size(), 7);
    // 0 marks the messages that went at once.
    const std::uint64_t due[] = {0, 0, 0, now + 20 * kMs, now + 30 * kMs, now + 30 * kMs, now + 60 * kMs};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(got[i].onCaller, due[i] == 0) << i;
        EXPECT_GE(got[i].at, due[i]) << i << ": never before its time";
    }
    // The worker takes a message off the queue before sending it, so seven logged entries mean an
    // empty queue.
    EXPECT_EQ(s.waiting(), 0u);
}

TEST(PLMIDIOutputScheduler, ARemovedTargetGetsNothingMoreAndRefusalsAreReported)
{
    Log log;
    PLMIDIOutputScheduler s;
    const std::uint64_t a = s.addTarget(log.target('A'));
    // One hour ahead, so nothing queued falls due while the test runs.
    const std::uint64_t later = PLMIDIOutputScheduler::nowNanoseconds() + 3600 * 1000 * kMs;
    ASSERT_TRUE(send(s, a, '1', later));
    EXPECT_EQ(s.waiting(), 1u);
    s.removeTarget(a);
    EXPECT_EQ(s.waiting(), 0u);
    EXPECT_FALSE(send(s, a, '2', 0)) << "no such target";
    // The target is a valid new one, so the refusal comes from the missing bytes.
    EXPECT_FALSE(s.sendAt(s.addTarget(log.target('B')), nullptr, 0, 0));

    const std::uint64_t c = s.addTarget(log.target('C'));
    // Removing the first target emptied the queue, so exactly kMaxWaiting messages fit.
    for (std::size_t i = 0; i < PLMIDIOutputScheduler::kMaxWaiting; ++i)
        ASSERT_TRUE(send(s, c, 'z', later));
    EXPECT_FALSE(send(s, c, 'z', later)) << "the queue is full";
    // A count of 0 is met at once; this checks that no target has been called so far.
    EXPECT_TRUE(log.take(0).isEmpty());
}
