// The image fields a pass reads many times per frame, read without a lock: what was set, and
// never half of one rectangle and half of another.
#include "platform/gpu/PLMTLTextureImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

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
