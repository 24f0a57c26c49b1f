/*
 * Drives a TimeCodeClockReceiver from both of its ends: the plugin lists and readings it pulls
 * through the time-source seams, and the values it gets from nodes in the main address space. A
 * fixture test fills clocks or timecodes, then posts the matching notification or calls
 * reloadMenu, because the assignment alone tells the receiver nothing. It then picks a title,
 * dispatches messages at the nodes and reads what the delegate recorded. The fixture tests end
 * with prepareToBeDeleted, while the seams still answer. The last test covers the static title
 * helpers, which need no set-up.
 */
#include "control/routing/TimeCodeClockReceiver.h"

#include "control/routing/TimeSourceSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"

#include <gtest/gtest.h>

namespace {

// Just the two tempo readings matter to the checks. The position readings stay at 0, since the
// times checked below arrive through the clock's Time node.
struct Tempo : MovieClockEngine {
    double measureDuration() const override { return 2.0; }
    qint64 beatsPerMeasure() const override { return 4; }
    qint64 measuresElapsed() const override { return 0; }
    double measurePosition() const override { return 0; }
};

// Keeps the last value of each kind. time starts at -1 so that a delivered 0 could be told from no
// delivery at all. The receiver takes it as a weak_ptr, so a test has to hold the shared_ptr for
// as long as it expects calls.
struct Delegate : TimeCodeClockReceiverDelegate {
    void timeCodeClockReceiverChanged(TimeCodeClockReceiver*) override { ++changes; }
    void timeCodeClockReceiverBpmUpdated(TimeCodeClockReceiver*, double v) override { bpm = v; }
    void timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver*, double v) override { fps = v; }
    void timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver*, double v) override { time = v; }
    int changes = 0;
    double bpm = 0, fps = 0, time = -1;
};

// The headers stay in the menu when their groups are empty, so with no plugins the titles are "-"
// followed by exactly these three.
const QStringList kHeaders = {"Clock Plugins", "Timecode Plugins", "Time Since Last Reference"};

class TimeCodeClockReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list is read at each call, so a test's later assignment to clocks shows up at the
        // next menu rebuild.
        MovieClockSeams::clockPluginNames.set([this] { return clocks; });
        MovieClockSeams::clockEngineNamed.set([](const QString& name) -> std::shared_ptr<MovieClockEngine> {
            return name == QLatin1String("TCR Clock") ? std::make_shared<Tempo>() : nullptr;
        });
        // The nodes are made up front because send() looks them up with false and asserts that it
        // found one.
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/TCR Clock/Time"), true);
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/TCR Clock/BPM"), true);
        TimecodePluginSeams::timecodePluginNames.set([this] { return timecodes; });
        // TC A alone has a frame rate; TC B is in the list without one and serves to check the
        // order of titles.
        TimecodePluginSeams::timecodeFPSNamed.set([](const QString& name) -> std::optional<double> {
            if (name == QLatin1String("TC A"))
                return 25.0;
            return std::nullopt;
        });
        for (const char* node : {"/TC A/FPS", "/TC A/Timecode", "/TC A/Time since last ref"})
            OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QString::fromLatin1(node), true);
    }
    // The seams are global and two of the lambdas capture this fixture, so they must be unset
    // before it is destroyed or a later call would read freed lists.
    void TearDown() override
    {
        MovieClockSeams::clockPluginNames.reset();
        MovieClockSeams::clockEngineNamed.reset();
        TimecodePluginSeams::timecodePluginNames.reset();
        TimecodePluginSeams::timecodeFPSNamed.reset();
    }
    void send(const QString& address, double v)
    {
        // A failed ASSERT in this helper returns from the helper only; the calling test carries
        // on.
        const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, false);
        ASSERT_TRUE(node);
        auto msg = OSCMessage::createWithAddress(address);
        // The value passes through a float. The tests send numbers a float holds exactly, such as
        // 2.5 or 1.25, so EXPECT_DOUBLE_EQ holds; 0.1 would come back slightly different.
        msg->addFloat(float(v));
        node->dispatchMessage(msg);
    }
    QStringList clocks;
    QStringList timecodes;
};

} // namespace

TEST_F(TimeCodeClockReceiverTest, FollowsAClockInMeasures)
{
    auto receiver = TimeCodeClockReceiver::create();
    auto delegate = std::make_shared<Delegate>();
    receiver->setDelegate(delegate);
    EXPECT_EQ(receiver->menuTitles(), QStringList{"-"} + kHeaders);
    EXPECT_EQ(receiver->timeMode(), TimeCodeClockReceiver::TimeModeNone);

    clocks = {QStringLiteral("TCR Clock")};
    // The checks follow at once with no event loop run, so the rebuild has to happen within
    // post().
    NotificationCenter::defaultCenter().post(PLClockPluginsChangedNotification);
    EXPECT_EQ(receiver->menuTitles(), (QStringList{"-", "Clock Plugins", "TCR Clock", "Timecode Plugins",
                                                   "Time Since Last Reference"}));
    EXPECT_EQ(delegate->changes, 1);   // the list changed
    // Zeroed so that the count below covers the choice alone and not the list change.
    delegate->changes = 0;
    ASSERT_TRUE(receiver->selectItemWithTitle(QStringLiteral("TCR Clock")));
    EXPECT_EQ(receiver->timeMode(), TimeCodeClockReceiver::TimeModeClock);
    EXPECT_EQ(receiver->timeAddress(), QStringLiteral("/TCR Clock/Time"));
    EXPECT_EQ(delegate->changes, 1);
    EXPECT_DOUBLE_EQ(delegate->bpm, 120);   // 4 beats × 60 ÷ 2 s

    send(QStringLiteral("/TCR Clock/Time"), 2.5);
    EXPECT_DOUBLE_EQ(delegate->time, 2.5);

    // "-" stops following.
    ASSERT_TRUE(receiver->selectItemWithTitle(QStringLiteral("-")));
    // The node still gets 3.5, but the delegate has to stay at the 2.5 from before.
    send(QStringLiteral("/TCR Clock/Time"), 3.5);
    EXPECT_DOUBLE_EQ(delegate->time, 2.5);
    EXPECT_FALSE(receiver->selectItemWithTitle(QStringLiteral("No Such Clock")));
    EXPECT_FALSE(receiver->selectItemWithTitle(QStringLiteral("Clock Plugins")));   // a header
    receiver->prepareToBeDeleted();
}

TEST_F(TimeCodeClockReceiverTest, TheDesiredClockIsChosenWhenItAppears)
{
    auto receiver = TimeCodeClockReceiver::create();
    auto delegate = std::make_shared<Delegate>();
    receiver->setDelegate(delegate);
    receiver->setDesiredPluginReceiverName(QStringLiteral("TCR Clock"));
    // Setting the desired name selects nothing while no such clock is listed, and a direct choice
    // fails too. The name has to survive until the reload below finds it.
    EXPECT_FALSE(receiver->selectItemWithTitle(QStringLiteral("TCR Clock")));
    clocks = {QStringLiteral("TCR Clock")};
    receiver->reloadMenu();
    EXPECT_EQ(receiver->selectedTitle(), QStringLiteral("TCR Clock"));
    EXPECT_EQ(receiver->timeMode(), TimeCodeClockReceiver::TimeModeClock);
    receiver->prepareToBeDeleted();
}

TEST_F(TimeCodeClockReceiverTest, FollowsATimecodeInSecondsOrItsTimeSinceTheLastReference)
{
    auto receiver = TimeCodeClockReceiver::create();
    auto delegate = std::make_shared<Delegate>();
    receiver->setDelegate(delegate);
    send(QStringLiteral("/TC A/Timecode"), 12.5);   // a value the node holds before the choice
    // Both names go in at once, so the check below also shows that each group keeps list order,
    // with the Ref titles in a group of their own.
    timecodes = {QStringLiteral("TC A"), QStringLiteral("TC B")};
    NotificationCenter::defaultCenter().post(PLTimecodePluginsChangedNotification);
    EXPECT_EQ(receiver->menuTitles(), (QStringList{"-", "Clock Plugins", "Timecode Plugins", "TC A", "TC B",
                                                   "Time Since Last Reference", "Ref: TC A", "Ref: TC B"}));

    ASSERT_TRUE(receiver->selectItemWithTitle(QStringLiteral("TC A")));
    EXPECT_EQ(receiver->timeMode(), TimeCodeClockReceiver::TimeModeTimecode);
    EXPECT_EQ(receiver->timecodeSource(), TimeCodeClockReceiver::TimecodeSourceTimecode);
    EXPECT_EQ(receiver->bpmAddress(), QStringLiteral("/TC A/FPS"));
    EXPECT_EQ(receiver->timeAddress(), QStringLiteral("/TC A/Timecode"));
    EXPECT_DOUBLE_EQ(delegate->fps, 25);     // at once, from the plugin
    EXPECT_DOUBLE_EQ(delegate->time, 12.5);  // where the timecode stands now
    send(QStringLiteral("/TC A/Timecode"), 13.0);
    EXPECT_DOUBLE_EQ(delegate->time, 13.0);
    send(QStringLiteral("/TC A/FPS"), 30);
    EXPECT_DOUBLE_EQ(delegate->fps, 30);
    EXPECT_DOUBLE_EQ(delegate->bpm, 0);      // a frame rate is never a tempo

    ASSERT_TRUE(receiver->selectItemWithTitle(QStringLiteral("Ref: TC A")));
    EXPECT_EQ(receiver->timecodeSource(), TimeCodeClockReceiver::TimecodeSourceSinceLastRef);
    EXPECT_EQ(receiver->timeAddress(), QStringLiteral("/TC A/Time since last ref"));
    EXPECT_EQ(receiver->selectedPluginName(), QStringLiteral("TC A"));
    send(QStringLiteral("/TC A/Time since last ref"), 1.25);
    // Sent after the Ref value on purpose: were the earlier address still followed, 99 would
    // replace the 1.25.
    send(QStringLiteral("/TC A/Timecode"), 99);
    EXPECT_DOUBLE_EQ(delegate->time, 1.25);

    // The plugin going away keeps the choice until it comes back.
    timecodes.clear();
    NotificationCenter::defaultCenter().post(PLTimecodePluginsChangedNotification);
    EXPECT_EQ(receiver->selectedTitle(), QStringLiteral("Ref: TC A"));
    receiver->prepareToBeDeleted();
    // Teardown drops the choice, in contrast to the vanished plugin above, which left it standing.
    EXPECT_TRUE(receiver->selectedPluginName().isNull());
}

TEST(TimeCodeClockReceiverTitles, RefTitlesNameTheirPlugin)
{
    // Starts at a value that is neither source, so the first check proves that the helper wrote to
    // it.
    std::int64_t source = -1;
    EXPECT_EQ(TimeCodeClockReceiver::pluginNameForTitle(QStringLiteral("Ref: Show TC"), &source), "Show TC");
    EXPECT_EQ(source, 1);
    // The prefix with nothing after it names no plugin, so the whole title counts as a plain name
    // and the source goes back to 0.
    EXPECT_EQ(TimeCodeClockReceiver::pluginNameForTitle(QStringLiteral("Ref: "), &source), "Ref: ");
    EXPECT_EQ(source, 0);
    EXPECT_EQ(TimeCodeClockReceiver::pluginNameForTitle(QStringLiteral("Show TC"), &source), "Show TC");
    EXPECT_EQ(TimeCodeClockReceiver::titleForTimecodePluginName(QStringLiteral("X"), 1), "Ref: X");
    EXPECT_EQ(TimeCodeClockReceiver::titleForTimecodePluginName(QStringLiteral("X"), 0), "X");
    // A null name stays null even with source 1, instead of turning into a bare "Ref: ".
    EXPECT_TRUE(TimeCodeClockReceiver::titleForTimecodePluginName(QString(), 1).isNull());
}
