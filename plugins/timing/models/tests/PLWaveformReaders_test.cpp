#include "plugins/timing/models/PLWaveformReaders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct List {
    int id;
};

TEST(PLWaveformReaders, APinAnswersThePublishedListAndHoldsItInASlot)
{
    // The same list again (the quick path), a return to one still in a slot, and more lists than
    // slots, so that the oldest pins go: whatever pin() answers is the list published then, and a
    // slot of the record holds it (an editor frees only a list no slot holds).
    List lists[6] = {{0}, {1}, {2}, {3}, {4}, {5}};
    const int order[] = {0, 0, 1, 0, 1, 2, 3, 4, 4, 5, 0, 0, 2, 3};
    std::atomic<const List*> published{nullptr};
    const PLWaveformReaders::Reader reader;
    PLWaveformReaders::Record* record = reader.record();
    ASSERT_NE(record, nullptr);
    for (const int i : order) {
        SCOPED_TRACE(i);
        published.store(&lists[i]);
        const List* got = record->pin(published);
        EXPECT_EQ(got, &lists[i]);
        EXPECT_TRUE(PLWaveformReaders::pinned(got));
        EXPECT_EQ(record->pin(published), got) << "pinned again unchanged";
    }
    // The last kPins lists pinned stay; one pinned before them is free to go.
    EXPECT_TRUE(PLWaveformReaders::pinned(&lists[2]));
    EXPECT_FALSE(PLWaveformReaders::pinned(&lists[4]));
    EXPECT_FALSE(PLWaveformReaders::pinned(&lists[1]));
}

TEST(PLWaveformReaders, AThreadsPinsGoWhenItEnds)
{
    List list{7};
    std::atomic<const List*> published{&list};
    std::thread([&] {
        const PLWaveformReaders::Reader reader;
        ASSERT_NE(reader.record(), nullptr);
        EXPECT_EQ(reader.record()->pin(published), &list);
        EXPECT_TRUE(PLWaveformReaders::pinned(&list));
    }).join();
    EXPECT_FALSE(PLWaveformReaders::pinned(&list));
}

}  // namespace
