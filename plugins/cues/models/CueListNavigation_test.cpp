/*
 * Checks the jumps mainly by comparing the engine's current time with the start of the expected
 * cue. Values are passed straight to the delegate methods together with the real receiver pointer,
 * since the navigation tells the requests apart by that pointer. Fixture cue i starts at 10 + i.
 */
#include "plugins/cues/models/CueListNavigation.h"

#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/StringNodeReceiver.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A list of `n` cues one second apart from 10 s, and its navigation.
struct Fixture {
    CuesEngine::Ptr list;
    CueListNavigation::Ptr nav;
    explicit Fixture(int n = 10)
    {
        CuesEngineSettings s;
        s.starterContent = false;
        list = CuesEngine::create(QStringLiteral("Cue List"), {}, s);
        for (int i = 0; i < n; ++i)
            list->createCueAtTime(10 + i);
        list->resortAndFilterCuesArray();
        nav = CueListNavigation::create(list);
    }
    ~Fixture()
    {
        nav->prepareToBeDeleted();
        list->prepareToBeDeleted();
    }
    double at(int position) const { return list->cues().at(position)->startTime(); }
};

TEST(CueListNavigation, RemoteReceiversJumpByShareIndexAndName)
{
    Fixture f;
    auto byFloat = f.nav->setByFloatReceiver();
    byFloat->setNormalizedFlag(true);
    f.nav->floatReceiverValueReceived(byFloat.get(), 0.5);
    EXPECT_EQ(f.list->currentTime(), f.at(5));
    f.nav->floatReceiverValueReceived(byFloat.get(), 1.0);   // past the end: nothing
    EXPECT_EQ(f.list->currentTime(), f.at(5));
    // NaN is not finite, 1e300 is above the limit and -0.5 times 10 cues is -5, below it: none may
    // move the list.
    for (double bad : {std::nan(""), 1e300, -0.5})
        f.nav->floatReceiverValueReceived(byFloat.get(), bad);
    EXPECT_EQ(f.list->currentTime(), f.at(5));

    f.nav->floatReceiverValueReceived(f.nav->setByIndexReceiver().get(), 2.9);
    EXPECT_EQ(f.list->currentTime(), f.at(2));

    f.list->cues().at(7)->setCueName("Finale");
    f.nav->stringReceiverValueReceived(f.nav->setByNameReceiver().get(), "Finale");
    EXPECT_EQ(f.list->currentTime(), f.at(7));
    // No cue carries this name, so the number form applies: 3 - 1 is index 2.
    f.nav->stringReceiverValueReceived(f.nav->setByNameReceiver().get(), "Cue 3");
    EXPECT_EQ(f.list->currentTime(), f.at(2));
    f.nav->stringReceiverValueReceived(f.nav->setByNameReceiver().get(), "Nobody");
    EXPECT_EQ(f.list->currentTime(), f.at(2));
}

TEST(CueListNavigation, NamedSubCueJumpsToItsGroup)
{
    Fixture f(3);
    const auto group = f.list->createCueAtTime(20);
    // The type must be set first, as insertSubCue() refuses to add to a cue that is not a group.
    group->setType(1);
    const auto sub = CueValue::createAtStartTime(0);
    sub->setCueName("Inside");
    group->insertSubCue(sub);
    f.list->resortAndFilterCuesArray();
    // The name is found only inside the group, so the group's start, 20, is expected.
    f.nav->jumpToCueWithName("Inside");
    EXPECT_EQ(f.list->currentTime(), 20);
}

TEST(CueListNavigation, OwnAddressesAreRefused)
{
    Fixture f;
    // Only a whole first part equal to the list's name is refused; an empty address has no parts
    // and passes.
    for (auto [address, safe] : std::initializer_list<std::pair<const char*, bool>>{
             {"/Cue List/Float 1", false}, {"/Cue List", false}, {"/Cue Lists/x", true}, {"/Other/Cue List", true}, {"", true}}) {
        EXPECT_EQ(f.nav->floatReceiverIsPathSafe(f.nav->setByFloatReceiver().get(), address), safe) << address;
        EXPECT_EQ(f.nav->stringReceiverIsPathSafe(f.nav->setByNameReceiver().get(), address), safe) << address;
    }
}

TEST(CueListNavigation, PreviousNextAndRandomSkipDisabledCues)
{
    Fixture f(5);   // 10 … 14
    f.list->cues().at(3)->setEnabled(false);
    f.list->jumpToTime(11.5);
    f.nav->jumpToNextCue();
    EXPECT_EQ(f.list->currentTime(), 12);
    f.nav->jumpToNextCue();   // 13 is off
    EXPECT_EQ(f.list->currentTime(), 14);
    // Nothing starts after 14, and a mode other than 2 does not go round.
    f.list->setLoopMode(1);
    f.nav->jumpToNextCue();   // at the end, not looping: stays
    EXPECT_EQ(f.list->currentTime(), 14);
    f.list->setLoopMode(2);
    f.nav->jumpToNextCue();   // looping: the first cue
    EXPECT_EQ(f.list->currentTime(), 10);

    // The draw is random, so it is repeated; the cue at 13 is the disabled one and must not come
    // up.
    for (int i = 0; i < 20; ++i) {
        f.nav->jumpToRandomCue();
        EXPECT_NE(f.list->currentTime(), 13);
    }
}

// Jumps from receiver threads while the tick runs: each publish runs alone (TSan watches).
TEST(CueListNavigation, JumpsFromOtherThreadsDuringTicks)
{
    Fixture f;
    std::atomic<bool> stop{false};
    std::thread tick([&] {
        while (!stop.load())
            f.list->threadProc();
    });
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t)
        senders.emplace_back([&, t] {
            // The remainder stays within the ten cues, so every value asks for a real jump.
            for (int i = 0; i < 200; ++i)
                f.nav->floatReceiverValueReceived(f.nav->setByIndexReceiver().get(), (i + t) % 10);
        });
    for (auto& s : senders)
        s.join();
    // Set after the senders have finished, so that ticks can overlap their whole run. Both kinds
    // of thread must be joined before the Fixture goes.
    stop = true;
    tick.join();
    SUCCEED();
}

} // namespace
