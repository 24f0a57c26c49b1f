/*
 * Runs a clock receiver against a fake clock engine and checks what reaches its delegate. The
 * fixture swaps the two clock seams, so the plug-in list and the engine lookup come from the test,
 * and it sends times as OSC messages to nodes of the main address space. A changed list reaches
 * the menu only after the notification or a reloadMenu call. From then on a title can be selected,
 * and its Time messages arrive at the delegate.
 */
#include "plugins/timing/models/TimeCodeClockReceiver.h"

#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"

#include <gtest/gtest.h>

namespace {

// Elapsed measures and position stay 0, so a time such as 2.5 seen by the delegate can only come
// from an OSC message.
struct Tempo : MovieClockEngine {
    double measureDuration() const override { return 2.0; }
    qint64 beatsPerMeasure() const override { return 4; }
    qint64 measuresElapsed() const override { return 0; }
    double measurePosition() const override { return 0; }
};

struct Delegate : TimeCodeClockReceiverDelegate {
    void timeCodeClockReceiverChanged(TimeCodeClockReceiver*) override { ++changes; }
    void timeCodeClockReceiverBpmUpdated(TimeCodeClockReceiver*, double v) override { bpm = v; }
    void timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver*, double v) override { time = v; }
    int changes = 0;
    // The time starts at -1, a value no test sends, so an untouched delegate differs from one told
    // of time 0.
    double bpm = 0, time = -1;
};

class TimeCodeClockReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reads the fixture's list at each call, so a test changes the clocks by assigning to the
        // member.
        MovieClockSeams::clockPluginNames.set([this] { return clocks; });
        MovieClockSeams::clockEngineNamed.set([](const QString& name) -> std::shared_ptr<MovieClockEngine> {
            return name == QLatin1String("TCR Clock") ? std::make_shared<Tempo>() : nullptr;
        });
        // Both nodes must exist before a test runs: send() looks them up with false and asserts
        // that it finds them.
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/TCR Clock/Time"), true);
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/TCR Clock/BPM"), true);
    }
    void TearDown() override
    {
        // The names seam holds this fixture's pointer, which would dangle in the next test if it
        // were not reset.
        MovieClockSeams::clockPluginNames.reset();
        MovieClockSeams::clockEngineNamed.reset();
    }
    // A failed assertion leaves only this helper, not the calling test. Values travel as float, so
    // exact comparisons need numbers a float holds exactly, such as 2.5 or 3.5.
    void send(const QString& address, double v)
    {
        const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, false);
        ASSERT_TRUE(node);
        auto msg = OSCMessage::createWithAddress(address);
        msg->addFloat(float(v));
        node->dispatchMessage(msg);
    }
    QStringList clocks;
};

} // namespace

TEST_F(TimeCodeClockReceiverTest, FollowsAClockInMeasures)
{
    auto receiver = TimeCodeClockReceiver::create();
    auto delegate = std::make_shared<Delegate>();
    receiver->setDelegate(delegate);
    EXPECT_EQ(receiver->menuTitles(), QStringList{"-"});
    EXPECT_EQ(receiver->timeMode(), TimeCodeClockReceiver::TimeModeNone);

    clocks = {QStringLiteral("TCR Clock")};
    NotificationCenter::defaultCenter().post(PLClockPluginsChangedNotification);
    EXPECT_EQ(receiver->menuTitles(), (QStringList{"-", "TCR Clock"}));
    ASSERT_TRUE(receiver->selectItemWithTitle(QStringLiteral("TCR Clock")));
    EXPECT_EQ(receiver->timeMode(), TimeCodeClockReceiver::TimeModeClock);
    EXPECT_EQ(receiver->timeAddress(), QStringLiteral("/TCR Clock/Time"));
    // One change in all: the menu reload before the selection is not reported as one.
    EXPECT_EQ(delegate->changes, 1);
    EXPECT_DOUBLE_EQ(delegate->bpm, 120);   // 4 beats × 60 ÷ 2 s

    send(QStringLiteral("/TCR Clock/Time"), 2.5);
    EXPECT_DOUBLE_EQ(delegate->time, 2.5);

    // "-" stops following.
    ASSERT_TRUE(receiver->selectItemWithTitle(QStringLiteral("-")));
    send(QStringLiteral("/TCR Clock/Time"), 3.5);
    EXPECT_DOUBLE_EQ(delegate->time, 2.5);
    EXPECT_FALSE(receiver->selectItemWithTitle(QStringLiteral("No Such Clock")));
    receiver->prepareToBeDeleted();
}

TEST_F(TimeCodeClockReceiverTest, TheDesiredClockIsChosenWhenItAppears)
{
    auto receiver = TimeCodeClockReceiver::create();
    auto delegate = std::make_shared<Delegate>();
    receiver->setDelegate(delegate);
    // The wish is kept although no such clock exists yet, and it outlives the failed selection on
    // the next line.
    receiver->setDesiredPluginReceiverName(QStringLiteral("TCR Clock"));
    EXPECT_FALSE(receiver->selectItemWithTitle(QStringLiteral("TCR Clock")));
    clocks = {QStringLiteral("TCR Clock")};
    receiver->reloadMenu();
    EXPECT_EQ(receiver->selectedTitle(), QStringLiteral("TCR Clock"));
    EXPECT_EQ(receiver->timeMode(), TimeCodeClockReceiver::TimeModeClock);
    receiver->prepareToBeDeleted();
}
