/*
 * Drives a WiiMoteEngine against a scripted backend and checks what comes out: values at OSC
 * nodes, status texts, LEDs, retries and snapshots. The fixture makes the backend the default
 * before it creates the engine, and listeners attached to nodes by address suffix record what
 * arrives. Tests that plug a remote in get their results from another thread, so they poll with a
 * bounded wait. Tests that call the engine directly read the results as soon as the call returns.
 */
#include "plugins/wiimote/models/WiiMoteEngine.h"

#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Records the float value of every message. Delivery may happen on the kit's thread while the test
// thread polls, so both sides take the mutex.
struct Listener : OSCNodeDelegateProtocol {
    std::mutex mutex;
    QList<float> values;
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& m) override
    {
        std::lock_guard lock(mutex);
        values.append(m->calculateFloatValue());
    }
    // Returns a copy made under the lock, so the caller can index it while more values come in.
    QList<float> taken()
    {
        std::lock_guard lock(mutex);
        return values;
    }
};

// The kit delivers on its own thread: wait (bounded) for what it does.
bool eventually(const std::function<bool()>& pred)
{
    // 5000 sleeps of at least 1 ms give a limit of roughly five seconds or somewhat more.
    for (int i = 0; i < 5000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look, so that a condition which came true during the final sleep still counts.
    return pred();
}

WKEvent event(int source, int type, double x = 0, double y = 0, double z = 0)
{
    WKEvent e;
    e.source = source;
    e.type = type;
    e.x = x;
    e.y = y;
    e.z = z;
    return e;
}

// A button event is type 0; the button is given as a bit, and a press has up = false.
WKEvent button(int source, uint32_t bit, bool up)
{
    WKEvent e = event(source, 0);
    e.button = bit;
    e.buttonIsUp = up;
    return e;
}

// A status event is type 6 from source 0. Subtype 3 carries a battery reading in value.
WKEvent status(int subtype, unsigned value = 0)
{
    WKEvent e = event(0, 6);
    e.subtype = subtype;
    e.status = value;
    return e;
}

struct WiiMoteEngineTest : ::testing::Test {
    WKScriptedBackend::Ptr backend = WKScriptedBackend::create();
    WiiMoteEngine::Ptr engine;
    QString name = QStringLiteral("Wii T");

    void SetUp() override
    {
        // The engine is handed no backend, so the scripted one has to be the default before create
        // runs.
        WKUseDefaultBackend(backend);
        engine = WiiMoteEngine::create(name);
        // A 1 ms pause and a limit of three closes keep the busy tests short; their expected
        // counts depend on the 3.
        engine->setBusyRetry(1, 3);
    }
    void TearDown() override
    {
        // Some tests have already made this call themselves, so it has to bear being made twice.
        engine->prepareToBeDeleted();
        WKUseDefaultBackend(nullptr);
    }
    // Builds the address from the current name, for example "/Wii T/WiiMote/Button/A". A test that
    // renames the engine must change name too, or lookups go to the old address.
    OSCNode::Ptr node(const QString& suffix) const
    {
        return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/%1/%2").arg(name, suffix));
    }
    // A missing node is recorded as a failure with its suffix, but a listener is still returned,
    // so callers never get a null pointer.
    std::shared_ptr<Listener> listen(const QString& suffix)
    {
        auto l = std::make_shared<Listener>();
        const auto n = node(suffix);
        EXPECT_TRUE(n) << qPrintable(suffix);
        if (n)
            n->addDelegate(l);
        return l;
    }
    // Detect, then a remote comes up and connects.
    void connectRemote(const QString& id = QStringLiteral("r1"), int extension = 0)
    {
        // Starts the search first, so the remote turns up while the engine is looking for one.
        engine->detectButtonUsed();
        backend->plug(id, QStringLiteral("00:1f:32:aa"), extension);
        ASSERT_TRUE(eventually([&] { return engine->statusText() == QLatin1String("Wiimote connected: 00:1f:32:aa"); }))
            << qPrintable(engine->statusText());
    }
    // An event through the kit thread; `last` waits for its value on that node.
    void send(const WKEvent& e, const std::shared_ptr<Listener>& l, qsizetype count)
    {
        // The event always goes to "r1", and count is the total since the listener was attached,
        // not the number of new values: a press waits for 1 and the release after it for 2.
        backend->send(QStringLiteral("r1"), e);
        ASSERT_TRUE(eventually([&] { return l->taken().size() >= count; })) << l->taken().size();
    }
};

TEST(WiiMoteOrientation, NormalisesAnglesWithOffsetInvertAndClip)
{
    // A full turn maps to 0..1, the offset is added as a part of a turn, and low..high is then
    // stretched to 0..1. For 180 degrees with 0.25..0.75 that is (0.5 - 0.25) / 0.5 = 0.5; for 288
    // degrees it is 0.55 / 0.5 = 1.1, which clips to 1.
    struct Case {
        double degrees, offset;
        bool invert;
        double low, high, expected;
    } cases[] = {
        {180, 0, false, 0, 1, 0.5},
        {270, 0.6, false, 0, 1, 0.35},      // 0.75 + 0.6 wraps once
        {180, 0, false, 0.25, 0.75, 0.5},
        {288, 0, false, 0.25, 0.75, 1},      // 0.8 clips to the top
        {90, 0, true, 0, 1, 0.75},
        {-90, 0, false, 0, 1, 0},            // below 0 is not wrapped, it clips
        {180, 0, false, 0.5, 0.5, 0},        // low = high
        {180, 0, false, 0.75, 0.25, 0},      // low > high
        {180, std::nan(""), false, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const double v = WMNormaliseAngle(c.degrees, c.offset, c.invert, c.low, c.high);
        // Stretching an empty range would divide by zero, and a NaN offset would spread through
        // the sum; both must come out as a plain 0.
        EXPECT_FALSE(std::isnan(v));
        EXPECT_NEAR(v, c.expected, 1e-6) << c.degrees << " " << c.offset << " " << c.low << ".." << c.high;
    }
}

TEST_F(WiiMoteEngineTest, RestingReadingsGiveHalfPitchQuarterRollHalfYaw)
{
    const auto pitch = listen(QStringLiteral("WiiMote/Orientation/Pitch"));
    const auto roll = listen(QStringLiteral("WiiMote/Orientation/Roll"));
    const auto yaw = listen(QStringLiteral("WiiMote/Orientation/Yaw"));
    const auto accelY = listen(QStringLiteral("WiiMote/Accel/Y"));
    // Called on the test thread, so the nodes have their values when it returns. Accel/Y passes
    // the raw 0.75 on, while the orientation nodes get values computed from the reading.
    engine->accelerationChanged(0, 0.5, 0.75, 0.5);
    ASSERT_EQ(pitch->taken().size(), 1);
    EXPECT_NEAR(pitch->taken()[0], 0.5, 1e-6);
    EXPECT_NEAR(roll->taken()[0], 0.25, 1e-6);
    EXPECT_NEAR(yaw->taken()[0], 0.5, 1e-6);
    EXPECT_FLOAT_EQ(accelY->taken()[0], 0.75f);
    // Another source reaches no remote node; the Nunchuk's nodes do not exist yet.
    engine->accelerationChanged(1, 0.5, 0.75, 0.5);
    engine->accelerationChanged(2, 0.5, 0.75, 0.5);
    EXPECT_EQ(pitch->taken().size(), 1);
}

TEST_F(WiiMoteEngineTest, OrientationIsTheMeanOfTheLastFiveAndClipsApplyFromTheNextEvent)
{
    const auto pitch = listen(QStringLiteral("WiiMote/Orientation/Pitch"));
    WMOrientationOptions o;
    o.clipLow[WMPitch] = 0.9;   // the resting 0.5 clips to 0
    o.clipHigh[WMPitch] = 0.95;
    engine->setOptions(0, o);
    // Fills the whole history of five with zeros.
    for (int i = 0; i < 5; ++i)
        engine->accelerationChanged(0, 0.5, 0.75, 0.5);
    o.clipLow[WMPitch] = 0.1;   // and now to 1
    o.clipHigh[WMPitch] = 0.2;
    // Changing the options must not clear the history or recompute it: the five zeros stay and
    // drop out one by one.
    engine->setOptions(0, o);
    for (int i = 0; i < 6; ++i)
        engine->accelerationChanged(0, 0.5, 0.75, 0.5);
    const QList<float> v = pitch->taken();
    ASSERT_EQ(v.size(), 11);
    // After the change each event puts a 1 in place of a 0, so the mean climbs 1/5, 2/5, 3/5, 4/5
    // to 5/5, and the sixth event leaves it at 1.
    const float expected[] = {0, 0, 0, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f, 1, 1};
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(v[i], expected[i], 1e-6) << i;
    // The Nunchuk's options and history are its own.
    EXPECT_DOUBLE_EQ(engine->options(1).clipLow[WMPitch], 0);
}

TEST_F(WiiMoteEngineTest, AConnectedRemotesEventsReachTheirNodes)
{
    // Atomic because the notification can be posted from the thread that delivers the events.
    std::atomic<int> learned{0};
    PLObserverToken learn(NotificationCenter::defaultCenter().addObserver(
        PLNodeReceiver::kButtonDetectNotification, nullptr, [&](const PLNotification& n) {
            const auto node = n.userInfo.value(PLNodeReceiver::kDetectNodeKey).value<OSCNode::Ptr>();
            if (node && node->fullName() == QStringLiteral("/%1/WiiMote/Button/A").arg(name))
                ++learned;
        }));
    engine->setLedState(5);
    connectRemote();
    // The LEDs were set before a remote was there, so connecting has to send the stored state.
    EXPECT_EQ(backend->leds(QStringLiteral("r1")), 5);
    EXPECT_TRUE(engine->batteryShown());

    const auto a = listen(QStringLiteral("WiiMote/Button/A"));
    const auto two = listen(QStringLiteral("WiiMote/Button/2"));
    send(button(0, 8, false), a, 1);
    send(button(0, 8, true), a, 2);
    EXPECT_EQ(a->taken(), (QList<float>{1, 0}));
    // Press and release each announce the button's node, hence two.
    EXPECT_EQ(learned.load(), 2);
    send(button(0, 1, false), two, 1);   // bit 1 is button 2
    EXPECT_EQ(a->taken().size(), 2);

    const auto irX = listen(QStringLiteral("WiiMote/IR/X"));
    const auto irY = listen(QStringLiteral("WiiMote/IR/Y"));
    // -1.1 maps to 0 and 1.1 to 1; values further out, such as 5 and -7, clip to 1 and 0.
    send(event(0, 2, -1.1, 1.1), irX, 1);
    send(event(0, 2, 5, -7), irX, 2);
    EXPECT_EQ(irX->taken(), (QList<float>{0, 1}));
    EXPECT_EQ(irY->taken(), (QList<float>{1, 0}));

    // The level is the reading divided by 192 and limited to 1: 96 gives 0.5 and 400 gives 1.
    struct { unsigned reading; double level; } battery[] = {{192, 1}, {96, 0.5}, {400, 1}, {0, 0}};
    for (const auto& b : battery) {
        backend->send(QStringLiteral("r1"), status(3, b.reading));
        EXPECT_TRUE(eventually([&] { return std::abs(engine->batteryLevel() - b.level) < 1e-9; })) << b.reading;
    }

    // LEDs follow at once while connected.
    engine->setLedState(0x1a);
    // Only the low four bits reach the remote: 0x1a is 11010 in binary, which leaves 1010, or 0xa.
    EXPECT_EQ(backend->leds(QStringLiteral("r1")), 0xa);
}

TEST_F(WiiMoteEngineTest, DuringAPresetRestoreNoValueReachesANode)
{
    backend->plug(QStringLiteral("r1"), {});
    // Made by hand and not through a search, so the events below run on the test thread and the
    // empty lists can be checked without waiting.
    const auto remote = WiiRemote::initWithDevice(std::make_shared<WKDevice>(backend, QStringLiteral("r1"), 1), nullptr);
    ASSERT_TRUE(remote);
    const auto a = listen(QStringLiteral("WiiMote/Button/A"));
    const auto irX = listen(QStringLiteral("WiiMote/IR/X"));
    auto& center = NotificationCenter::defaultCenter();
    center.post(QStringLiteral("PresetStartNotification"));
    engine->wiimoteSendEvent(*remote, button(0, 8, false));
    engine->wiimoteSendEvent(*remote, event(0, 2, 0, 0));
    center.post(QStringLiteral("PresetDoneNotification"));
    EXPECT_TRUE(a->taken().isEmpty());
    EXPECT_TRUE(irX->taken().isEmpty());
    engine->wiimoteSendEvent(*remote, button(0, 8, true));
    // Only the release is there: the press held back during the restore is dropped, not delivered
    // afterwards.
    EXPECT_EQ(a->taken(), (QList<float>{0}));
}

TEST_F(WiiMoteEngineTest, ExtensionsBringTheirNodesAndSwapping)
{
    connectRemote(QStringLiteral("r1"), 1);
    // The extension's nodes may appear later than the connected status, so they need a wait of
    // their own.
    ASSERT_TRUE(eventually([&] { return node(QStringLiteral("Nunchuk/Button/Z")) != nullptr; }));
    EXPECT_TRUE(node(QStringLiteral("Nunchuk/Button"))->hiddenInMenu());
    EXPECT_EQ(node(QStringLiteral("Nunchuk/Joystick"))->nodeType(), 3);
    const auto stickX = listen(QStringLiteral("Nunchuk/Joystick/X"));
    WKEvent stick = event(1, 3, -0.4, 0.3);
    send(stick, stickX, 1);
    EXPECT_FLOAT_EQ(stickX->taken()[0], -0.4f);

    backend->setExtension(QStringLiteral("r1"), 2);
    ASSERT_TRUE(eventually([&] { return node(QStringLiteral("Classic/Button/X")) != nullptr; }));
    // Checked without another wait: the Nunchuk's subtree has to be gone by the time the Classic
    // nodes can be found.
    EXPECT_FALSE(node(QStringLiteral("Nunchuk")));
    EXPECT_FALSE(node(QStringLiteral("Classic/Button"))->hiddenInMenu());
    EXPECT_EQ(engine->currentExpansion(), 2);
    const auto x = listen(QStringLiteral("Classic/Button/X"));
    const auto right = listen(QStringLiteral("Classic/R Joystick/Y"));
    // The meaning of a bit depends on the source: 8 is button A on the remote but X on the
    // Classic.
    send(button(2, 8, false), x, 1);
    stick = event(2, 3, 0.1, 0.9);
    // The subtype tells the Classic's sticks apart; 2 is the right one.
    stick.subtype = 2;
    send(stick, right, 1);
    EXPECT_FLOAT_EQ(right->taken()[0], 0.9f);
}

TEST_F(WiiMoteEngineTest, ConnectionStatesAndAReturningRemote)
{
    backend->setAdapterPresent(false);
    engine->detectButtonUsed();
    EXPECT_EQ(engine->statusText(), QStringLiteral("No bluetooth hardware powered on/connected"));
    backend->setAdapterPresent(true);
    engine->detectButtonUsed();
    EXPECT_EQ(engine->statusText(), QStringLiteral("Searching..."));
    backend->plug(QStringLiteral("r1"), QStringLiteral("00:1f:32:aa"));
    ASSERT_TRUE(eventually([&] { return engine->hasRemote() && engine->batteryShown(); }));

    backend->unplug(QStringLiteral("r1"));
    ASSERT_TRUE(eventually([&] { return !engine->hasRemote(); }));
    EXPECT_EQ(engine->statusText(), QStringLiteral("Wiimote Disconnected"));
    EXPECT_FALSE(engine->batteryShown());
    // The manager stays open: the remote comes back by itself.
    backend->plug(QStringLiteral("r1"), QStringLiteral("00:1f:32:aa"));
    ASSERT_TRUE(eventually([&] { return engine->statusText().startsWith(QLatin1String("Wiimote connected")); }));

    // With a remote connected, the same button disconnects instead of searching.
    engine->detectButtonUsed();
    EXPECT_EQ(engine->statusText(), QStringLiteral("Manually Disconnected"));
    EXPECT_FALSE(engine->hasRemote());
    EXPECT_FALSE(engine->batteryShown());
}

TEST_F(WiiMoteEngineTest, ABusyDeviceIsClosedAgainABoundedNumberOfTimes)
{
    // With a busy count of 2 the third close succeeds and no error is logged. With 2000000 the
    // limit of three from SetUp ends the attempts, and the error is logged.
    struct Case {
        int busy;
        int expectedCloses;
        bool staysBusy;
    } cases[] = {{2, 3, false}, {2000000, 3, true}};
    int n = 0;
    for (const Case& c : cases) {
        PLLogCapture log;
        // A new id for each case makes its count of closes start at zero.
        const QString id = QStringLiteral("busy%1").arg(++n);
        engine->detectButtonUsed();
        backend->plug(id, QStringLiteral("aa"), 0, c.busy);
        // Also waits until no retry is running, so no late close can change the exact count
        // checked next.
        ASSERT_TRUE(eventually([&] { return backend->closeCalls(id) >= c.expectedCloses && engine->busyRetriesRunning() == 0; }));
        EXPECT_EQ(backend->closeCalls(id), c.expectedCloses);
        EXPECT_EQ(engine->statusText(), QStringLiteral("Device busy"));
        EXPECT_FALSE(engine->hasRemote());
        EXPECT_EQ(log.has("error: Wii Remote device stayed busy"), c.staysBusy);
        backend->unplug(id);
    }
}

TEST_F(WiiMoteEngineTest, AWaitingBusyCloseLeavesTheKitThreadFreeAndEndsWithThePlugin)
{
    // The pause is in milliseconds, so the second close would be due only after a minute.
    engine->setBusyRetry(60000, 5);
    engine->detectButtonUsed();
    backend->plug(QStringLiteral("stuck"), QStringLiteral("aa"), 0, 2000000);
    ASSERT_TRUE(eventually([&] { return backend->closeCalls(QStringLiteral("stuck")) == 1; }));
    // The retry waits its minute elsewhere: another remote still connects meanwhile.
    backend->plug(QStringLiteral("r1"), QStringLiteral("00:1f:32:aa"));
    ASSERT_TRUE(eventually([&] { return engine->statusText() == QLatin1String("Wiimote connected: 00:1f:32:aa"); }));
    EXPECT_EQ(engine->busyRetriesRunning(), 1);
    const std::weak_ptr<WiiMoteEngine> weak = engine;
    engine->prepareToBeDeleted();
    // The wait gives up long before the minute is over, so it passes only if deletion cuts the
    // pause short.
    EXPECT_TRUE(eventually([&] { return weak.expired() || engine->busyRetriesRunning() == 0; }));
    // The outstanding close is dropped, not carried out early.
    EXPECT_EQ(backend->closeCalls(QStringLiteral("stuck")), 1);
}

TEST_F(WiiMoteEngineTest, SnapshotsKeepLedsAndOptionsAndOldOnesKeepDefaults)
{
    WMOrientationOptions o;
    o.offset[WMYaw] = 0.1;
    o.clipHigh[WMRoll] = 0.75;
    o.invert[WMPitch] = true;
    engine->setOptions(1, o);
    engine->setLedState(5);
    QVariantMap s;
    engine->addToSnapshot(s);
    EXPECT_EQ(s.value("chukOptions").toMap().value("rollHigh").typeId(), QMetaType::Float);

    const auto other = WiiMoteEngine::create(QStringLiteral("Wii U"));
    other->loadFromSnapshot(s);
    EXPECT_EQ(other->ledState(), 5);
    // The snapshot stores floats, so 0.1 comes back slightly changed and needs a tolerance; 0.75
    // is exact in a float and can be compared directly.
    EXPECT_NEAR(other->options(1).offset[WMYaw], 0.1, 1e-6);
    EXPECT_DOUBLE_EQ(other->options(1).clipHigh[WMRoll], 0.75);
    EXPECT_TRUE(other->options(1).invert[WMPitch]);
    EXPECT_DOUBLE_EQ(other->options(0).clipHigh[WMRoll], 1);

    // Absent keys keep what is there.
    other->loadFromSnapshot({{"chukOptions", QVariantMap{{"yawOff", 0.3}}}});
    EXPECT_EQ(other->ledState(), 5);
    EXPECT_NEAR(other->options(1).offset[WMYaw], 0.3, 1e-9);
    EXPECT_DOUBLE_EQ(other->options(1).clipHigh[WMRoll], 0.75);
    // TearDown only knows the fixture's engine, so this one is ended here.
    other->prepareToBeDeleted();
}

TEST_F(WiiMoteEngineTest, RenameMovesTheSubtreeAndDeletionRemovesIt)
{
    EXPECT_TRUE(node(QStringLiteral("WiiMote/Button"))->hiddenInMenu());
    EXPECT_EQ(node(QStringLiteral("WiiMote/IR"))->nodeType(), 3);
    // node() and listen() build their addresses from this member, so it changes together with the
    // engine's name.
    name = QStringLiteral("Wii R");
    engine->setPluginName(name);
    const auto a = listen(QStringLiteral("WiiMote/Button/A"));
    engine->parseButtonEvent(button(0, 8, false), true);
    EXPECT_EQ(a->taken(), (QList<float>{1}));
    engine->prepareToBeDeleted();
    EXPECT_FALSE(node(QString()));
    EXPECT_FALSE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/Wii R")));
}

} // namespace
