#include "media/playback/avf/PLAVFCacheBudget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
constexpr qint64 kMiB = qint64(1) << 20;
}

// The item's own bounds: bytes make frames (three times as many in reverse, which climbs a group
// of pictures a block), within the frame count and never below the fewest.
TEST(PLAVFCacheBudget, OwnBoundsInBothDirections)
{
    struct Case {
        const char* name;
        qint64 ownBytes;
        int ownFrames, forward, reverse;
    };
    const Case cases[] = {
        {"bytes bound", 16 * kMiB, 64, 16, 48},
        {"fewest frames", 2 * kMiB, 64, 6, 6},
        {"frames bound", 64 * kMiB, 10, 10, 10},
        {"frames below the fewest", 64 * kMiB, 2, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PLAVFCacheBudget b(kMiB, c.ownBytes, c.ownFrames, 6, 0);
        EXPECT_EQ(b.capacity(false), c.forward);
        EXPECT_EQ(b.capacity(true), c.reverse);
        EXPECT_EQ(b.itemsSharing(), 1);
    }
}

// Seated items split the shared budget evenly; one that leaves takes its frames' bytes with it
// and counts no more.
TEST(PLAVFCacheBudget, SeatsShareTheBudgetAndLeaveIt)
{
    const qint64 shared = 40 * kMiB + 1;   // a budget no other test uses
    std::vector<PLAVFCacheBudget> seats;
    seats.emplace_back(kMiB, 16 * kMiB, 64, 6, shared);
    EXPECT_EQ(seats[0].capacity(false), 16);
    EXPECT_EQ(seats[0].capacity(true), 40);
    seats.emplace_back(kMiB, 16 * kMiB, 64, 6, shared);
    EXPECT_EQ(seats[0].capacity(true), 20);
    for (int i = 0; i < 8; ++i)
        seats.emplace_back(kMiB, 16 * kMiB, 64, 6, shared);
    EXPECT_EQ(seats[0].itemsSharing(), 10);
    EXPECT_EQ(seats[0].capacity(true), 6) << "never below the fewest";

    seats[0].framesAdded(3);
    seats[1].framesAdded(2);
    seats[1].framesDropped(1);
    EXPECT_EQ(PLAVFCacheBudget::bytesInUse(shared), 4 * kMiB);
    EXPECT_TRUE(seats[0].leave(3));
    EXPECT_FALSE(seats[0].leave(3)) << "left twice";
    seats[0].framesAdded(5);
    EXPECT_EQ(PLAVFCacheBudget::bytesInUse(shared), 1 * kMiB);
    for (size_t i = 1; i < seats.size(); ++i)
        seats[i].leave(i == 1 ? 1 : 0);
    EXPECT_EQ(PLAVFCacheBudget::bytesInUse(shared), 0);
    EXPECT_EQ(PLAVFCacheBudget().capacity(false), 8) << "an item not opened";
}
