// The image fields a pass reads many times per frame, read without a lock: what was set, never
// half of one rectangle and half of another, and never held up by a writer stopped mid-write.
#include "platform/gpu/PLMTLTextureImage.h"

#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <thread>
#include <time.h>

TEST(PLMTLTextureImageFields, ReadsGiveWhatWasSetAndCopiesCarryIt)
{
    PLMTLTextureImage image(nullptr);
    image.setSrcRect(QRectF(1, 2, 30, 40));
    image.setFlipH(true);
    image.setDuration(0.5);
    image.setSrcRect(QRectF(1, 2, std::nan(""), 40));   // refused
    const QRectF r = image.srcRect();
    const bool h = image.flipH(), v = image.flipV();
    const double d = image.duration();
    PLMTLTextureImageStruct s{};
    image.populateStruct(&s);
    EXPECT_EQ(r, QRectF(1, 2, 30, 40));
    EXPECT_TRUE(h);
    EXPECT_FALSE(v);
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(s.srcRect[2], 30.0f);
    EXPECT_EQ(s.flips[0], 1.0f);

    const auto c = image.copy();
    EXPECT_EQ(c->srcRect(), r);
    EXPECT_TRUE(c->flipH());
    EXPECT_EQ(c->duration(), 0.5);
}

TEST(PLMTLTextureImageFields, AReaderNeverSeesHalfOfTwoRectangles)
{
    PLMTLTextureImage image(nullptr);
    const QRectF a(0, 0, 10, 10), b(5, 6, 70, 80);
    image.setSrcRect(a);
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            image.setSrcRect(i % 2 ? a : b);
            writes.fetch_add(1);
        }
    });
    while (writes.load() == 0)
        std::this_thread::yield();
    // Read until both were seen often (a single core switches rarely), checking every read.
    int torn = 0, sawA = 0, sawB = 0;
    for (long i = 0; i < 50000000 && (sawA < 1000 || sawB < 1000); ++i) {
        const QRectF r = image.srcRect();
        if (r == a)
            ++sawA;
        else if (r == b)
            ++sawB;
        else
            ++torn;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(sawB, 0) << "the writer never ran while the reader read";
}

TEST(PLMTLTextureImageFields, TwoWritersAtOnceStillLeaveWholeRectangles)
{
    PLMTLTextureImage image(nullptr);
    // Fractions: every double differs from the others in both its halves, so that a read mixing
    // halves of two doubles shows as well as one mixing two rectangles' fields.
    const QRectF rects[4] = {{0.1, 0.2, 10.3, 10.4}, {5.5, 6.6, 70.7, 80.8}, {1.01, 1.02, 2.03, 2.04},
                             {9.09, 8.08, 7.07, 6.06}};
    // Bit for bit: QRectF's == is fuzzy, and would pass a value a few bits off.
    const auto same = [](const QRectF& a, const QRectF& b) {
        const double x[4] = {a.x(), a.y(), a.width(), a.height()}, y[4] = {b.x(), b.y(), b.width(), b.height()};
        return std::memcmp(x, y, sizeof x) == 0;
    };
    image.setSrcRect(rects[0]);
    std::atomic<bool> stop{false};
    std::atomic<int> writes[2] = {0, 0};
    const auto writing = [&](int w) {
        for (int i = 0; !stop.load(); ++i) {
            image.setSrcRect(rects[2 * w + i % 2]);
            writes[w].fetch_add(1);
        }
    };
    std::thread first(writing, 0), second(writing, 1);
    int torn = 0, seen[4] = {};
    QRectF firstTorn;
    // Counted from the first read: on a busy machine both writers may be far along before the
    // reader runs at all, and only reads made while both write prove anything.
    const int from[2] = {writes[0].load(), writes[1].load()};
    const auto readWhileBothWrote = [&] {
        return writes[0].load() - from[0] >= 10000 && writes[1].load() - from[1] >= 10000 && seen[0] + seen[1] > 0
            && seen[2] + seen[3] > 0;
    };
    for (long i = 0; i < 20000000 && !readWhileBothWrote(); ++i) {
        const QRectF r = image.srcRect();
        int k = 0;
        while (k < 4 && !same(r, rects[k]))
            ++k;
        if (k < 4)
            ++seen[k];
        else if (torn++ == 0)
            firstTorn = r;
    }
    stop = true;
    first.join();
    second.join();
    // A failure says what was read, to tell which fields or halves came from where.
    EXPECT_EQ(torn, 0) << "first: " << std::hexfloat << firstTorn.x() << ", " << firstTorn.y() << ", "
                       << firstTorn.width() << ", " << firstTorn.height() << std::defaultfloat << "; whole ones seen "
                       << seen[0] << ", " << seen[1] << ", " << seen[2] << ", " << seen[3];
    EXPECT_GT(writes[0].load() - from[0] + writes[1].load() - from[1], 0) << "no write while the reader read";
    EXPECT_GT(seen[0] + seen[1] + seen[2] + seen[3], 0);
}

namespace {
// A writer thread stopped by a signal wherever it is, its write maybe half done, until let go.
std::atomic<bool> gWriterHeld{false};
std::atomic<bool> gLetWriterGo{false};
void holdWriter(int)
{
    gWriterHeld.store(true);
    const timespec pause{0, 100000};
    while (!gLetWriterGo.load())
        nanosleep(&pause, nullptr);
    gWriterHeld.store(false);
}
} // namespace

TEST(PLMTLTextureImageFields, AReaderDoesNotWaitForAWriterStoppedMidWrite)
{
    static_assert(std::atomic<bool>::is_always_lock_free);
    PLMTLTextureImage image(nullptr);
    const QRectF a(0, 0, 10, 10), b(5, 6, 70, 80);
    image.setSrcRect(a);
    std::atomic<bool> stop{false};
    std::atomic<long> writes{0};
    struct sigaction hold{}, before{};
    hold.sa_handler = holdWriter;
    sigemptyset(&hold.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &hold, &before), 0);
    std::thread writer([&] {
        for (long i = 0; !stop.load(); ++i) {
            image.setSrcRect(i % 2 ? a : b);
            writes.fetch_add(1);
        }
    });
    ASSERT_TRUE(PLWaitFor([&] { return writes.load() > 0; }));

    // The writer spends most of its time inside a write: stopped often enough, it is caught in
    // one. Each time, a reader on its own thread must come back with a whole rectangle.
    int stuck = 0, torn = 0;
    for (int round = 0; round < 200 && stuck == 0; ++round) {
        gLetWriterGo.store(false);
        ASSERT_EQ(pthread_kill(writer.native_handle(), SIGUSR2), 0);
        ASSERT_TRUE(PLWaitFor([] { return gWriterHeld.load(); }));
        std::atomic<bool> read{false};
        QRectF r;
        std::thread reader([&] {
            r = image.srcRect();
            read.store(true);
        });
        if (!PLWaitFor([&] { return read.load(); }, std::chrono::seconds(5)))
            ++stuck;
        gLetWriterGo.store(true);
        reader.join();
        if (r != a && r != b)
            ++torn;
        ASSERT_TRUE(PLWaitFor([] { return !gWriterHeld.load(); }));
    }
    stop = true;
    writer.join();
    sigaction(SIGUSR2, &before, nullptr);
    EXPECT_EQ(stuck, 0) << "a read waited for the stopped writer";
    EXPECT_EQ(torn, 0);
}
