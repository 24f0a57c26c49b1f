/*
 * Drives a DMX sender against real output ports and compares the whole universe byte by byte. Most
 * tests share a fixture whose manager is never started, so the bytes and the changed flag stay as
 * the sender left them. The byte tables refill the port with a marker, apply the row's settings,
 * send one value and check all 512 channels. Other tests cover clamping, port selection by
 * position, snapshots and teardown. The last one does without the fixture and follows a value
 * through a started manager into a received Art-Net packet.
 */
#include "control/routing/DMXSender.h"

#include "control/input/M5DMXManager.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/lighting/tests/ArtNetTestPeer.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Differs from every byte the tables expect, so a written 0 can be told from a channel that was
// never written.
constexpr std::uint8_t kUntouched = 0xAA;
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

using Bytes = QList<std::pair<int, int>>;   // (channel, byte) expected; every other channel untouched

// Counts the reports a sender makes to its delegate. The fixture's own setup may already report,
// so tests compare with a count taken beforehand rather than with a fixed number.
class Reports : public MIDIOSCDMXSenderDelegateProtocol {
public:
    void senderDetailsChanged(MirxObject*) override { ++count; }
    int count = 0;
};

// A manager (not started) with three dedicated outputs and a sender on the first.
class DMXSenderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = M5DMXManager::create(PLLightingSettings{0, 0});
        for (int i = 0; i < 3; ++i)
            ports.append(manager->createNewDedicatedOutput());
        sender = std::make_shared<DMXSender>(manager);
        reports = std::make_shared<Reports>();
        sender->setDelegate(reports);
        sender->switchToOutPortAtIndex(0);
    }
    // Clearing the flag comes last, so a changed flag seen after a send was raised by that send
    // and not by the filling.
    void fill(const DMXPort::Ptr& p)
    {
        for (int i = 0; i < DMXPort::kChannelCount; ++i)
            p->channels()[i].store(kUntouched);
        p->setChanged(false);
    }
    // Checks the listed channels and also that the others still hold the marker, which catches
    // stray writes. Channels count from 1 and the port's array from 0, hence c - 1. An empty list
    // demands that nothing was written.
    void expectBytes(const DMXPort::Ptr& p, const Bytes& expected)
    {
        for (int c = 1; c <= DMXPort::kChannelCount; ++c) {
            int want = kUntouched;
            for (const auto& [ch, b] : expected)
                if (ch == c)
                    want = b;
            EXPECT_EQ(p->channels()[c - 1].load(), want) << "channel " << c;
        }
    }

    M5DMXManager::Ptr manager;
    QList<M5DMXOutputPort::Ptr> ports;
    DMXSender::Ptr sender;
    std::shared_ptr<Reports> reports;
};

TEST_F(DMXSenderFixture, NumbersLandInTheChannelsMostSignificantByteFirst)
{
    struct Row {
        const char* name;
        qint64 bitDepth;
        int channel;
        bool isFloat;
        double value;
        Bytes expected;
    };
    // Halves round up here: 0.5 × 255 = 127.5 gives 128, and 0.5 × 65535 = 32767.5 gives 32768,
    // which is 0x80 then 0x00. Integers are not scaled or clamped at the top but cut to their low
    // bits: 300 is 0x12C, so 8 bits keep 0x2C = 44. A number running past channel 512 still writes
    // the bytes that fit and does not wrap round to channel 1.
    const Row rows[] = {
        {"8 bits, 0.5", 0, 1, true, 0.5, {{1, 128}}},
        {"8 bits, 0.1 rounds up", 0, 1, true, 0.1, {{1, 26}}},
        {"8 bits, 1.0", 0, 1, true, 1.0, {{1, 255}}},
        {"8 bits, below 0 clamps", 0, 1, true, -0.3, {{1, 0}}},
        {"8 bits, above 1 clamps", 0, 1, true, 2.0, {{1, 255}}},
        {"8 bits, +infinity clamps", 0, 1, true, Inf, {{1, 255}}},
        {"8 bits, -infinity clamps", 0, 1, true, -Inf, {{1, 0}}},
        {"16 bits at 10, 0.5", 1, 10, true, 0.5, {{10, 0x80}, {11, 0x00}}},
        {"24 bits at 10, 0.5", 2, 10, true, 0.5, {{10, 0x80}, {11, 0x00}, {12, 0x00}}},
        {"16 bits, 1.0", 1, 1, true, 1.0, {{1, 0xFF}, {2, 0xFF}}},
        {"16 bits at 511, integer", 1, 511, false, 0x1234, {{511, 0x12}, {512, 0x34}}},
        {"16 bits at 512: the low byte falls off", 1, 512, false, 0x1234, {{512, 0x12}}},
        {"24 bits at 510: the last three channels", 2, 510, false, 0x123456, {{510, 0x12}, {511, 0x34}, {512, 0x56}}},
        {"24 bits at 511: two of three bytes", 2, 511, false, 0x123456, {{511, 0x12}, {512, 0x34}}},
        {"8 bits, integer: its lowest 8 bits", 0, 3, false, 300, {{3, 44}}},
        {"8 bits, negative integer writes 0", 0, 3, false, -5, {{3, 0}}},
        {"unknown depth writes nothing", 3, 1, false, 7, {}},
        {"unknown depth writes nothing (float)", 3, 1, true, 0.5, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fill(ports[0]);
        // Both settings are applied for each row because the sender is shared and keeps them from
        // the row before.
        sender->setBitDepth(row.bitDepth);
        sender->setChannel(row.channel);
        if (row.isFloat)
            sender->sendFloat(row.value);
        else
            sender->sendInt(std::int32_t(row.value));
        expectBytes(ports[0], row.expected);
        // Holds for the unknown depth as well: no byte is written there, yet the port is still
        // marked changed.
        EXPECT_TRUE(ports[0]->changed());
    }
}

// Unlike an unknown bit depth, these values must be turned away before the port is marked, so the
// manager has no reason to send the universe again.
TEST_F(DMXSenderFixture, WhatWritesNothingAndLeavesThePortUnchanged)
{
    fill(ports[0]);
    sender->sendFloat(NaN);
    sender->sendColor(QColor());
    sender->sendBOOL(true);
    sender->sendBOOL(false, true);
    expectBytes(ports[0], {});
    EXPECT_FALSE(ports[0]->changed());
}

TEST_F(DMXSenderFixture, ColoursBecomeTheirLayouts)
{
    struct Row {
        const char* name;
        qint64 colorMode, alphaMode, rgbwMode, bitDepth;
        int channel;
        QColor color;
        Bytes expected;
    };
    const QColor orange = QColor::fromRgbF(1, 0.5f, 0, 0.5f);
    const QColor warm = QColor::fromRgbF(1, 0.5f, 0.25f, 1);
    const QColor warmHalf = QColor::fromRgbF(1, 0.5f, 0.25f, 0.5f);
    // Worked values for warm (1, 0.5, 0.25): white is the smallest component, 0.25, or 64 in 8
    // bits. White mode 1 subtracts it, leaving 0.75, 0.25 and 0, so 191, 64 and 0; mode 2 keeps
    // the colour and adds white. Hue is a fraction of the circle: green is 120/360, and 255 / 3 =
    // 85. At the end of the universe a colour component is written whole or not at all: with 16
    // bits at 510, green's high byte would fit in 512 but that channel stays untouched.
    const Row rows[] = {
        {"grey: the mean", 0, 0, 1, 0, 1, QColor::fromRgbF(1, 0.5f, 0), {{1, 128}}},
        {"grey, multiplied by alpha", 0, 2, 1, 0, 1, orange, {{1, 64}}},
        {"RGB, alpha first", 1, 1, 1, 0, 1, orange, {{1, 128}, {2, 255}, {3, 128}, {4, 0}}},
        {"RGB, alpha ignored", 1, 0, 1, 0, 1, orange, {{1, 255}, {2, 128}, {3, 0}}},
        {"RGB, multiplied by alpha", 1, 2, 1, 0, 1, orange, {{1, 128}, {2, 64}, {3, 0}}},
        {"RGB, 16 bits", 1, 0, 1, 1, 1, warm, {{1, 0xFF}, {2, 0xFF}, {3, 0x80}, {4, 0x00}, {5, 0x40}, {6, 0x00}}},
        {"HSB of red", 2, 0, 1, 0, 1, QColor::fromRgbF(1, 0, 0), {{1, 0}, {2, 255}, {3, 255}}},
        {"HSB of green", 2, 0, 1, 0, 1, QColor::fromRgbF(0, 1, 0), {{1, 85}, {2, 255}, {3, 255}}},
        {"HSB of grey: no hue", 2, 0, 1, 0, 1, QColor::fromRgbF(0.5f, 0.5f, 0.5f), {{1, 0}, {2, 0}, {3, 128}}},
        {"HSB of red multiplied by alpha", 2, 2, 1, 0, 1, QColor::fromRgbF(1, 0, 0, 0.5f), {{1, 0}, {2, 255}, {3, 128}}},
        {"CMYK of red", 3, 0, 1, 0, 1, QColor::fromRgbF(1, 0, 0), {{1, 0}, {2, 255}, {3, 255}, {4, 0}}},
        {"CMYK of black", 3, 0, 1, 0, 1, QColor::fromRgbF(0, 0, 0), {{1, 0}, {2, 0}, {3, 0}, {4, 255}}},
        {"CMYK of grey", 3, 0, 1, 0, 1, QColor::fromRgbF(0.4f, 0.4f, 0.4f), {{1, 0}, {2, 0}, {3, 0}, {4, 153}}},
        {"CMYK of orange", 3, 0, 1, 0, 1, QColor::fromRgbF(1, 0.6f, 0), {{1, 0}, {2, 102}, {3, 255}, {4, 0}}},
        {"RGBW 1: white taken out", 4, 0, 1, 0, 1, warm, {{1, 191}, {2, 64}, {3, 0}, {4, 64}}},
        {"RGBW 1 is never multiplied by alpha", 4, 2, 1, 0, 1, warmHalf, {{1, 191}, {2, 64}, {3, 0}, {4, 64}}},
        {"RGBW 2: white added", 4, 0, 2, 0, 1, warm, {{1, 255}, {2, 128}, {3, 64}, {4, 64}}},
        {"RGBW 2 multiplied: white of the colour as given", 4, 2, 2, 0, 1, warmHalf, {{1, 128}, {2, 64}, {3, 32}, {4, 64}}},
        {"RGBW 3: no white", 4, 0, 3, 0, 1, warm, {{1, 255}, {2, 128}, {3, 64}, {4, 0}}},
        {"RGBW 4: white is alpha", 4, 0, 4, 0, 1, warmHalf, {{1, 255}, {2, 128}, {3, 64}, {4, 128}}},
        {"RGBW of another white mode acts as 1", 4, 0, 9, 0, 1, warm, {{1, 191}, {2, 64}, {3, 0}, {4, 64}}},
        {"an unknown layout writes nothing", 9, 0, 1, 0, 1, warm, {}},
        {"RGB at 511: blue falls off", 1, 0, 1, 0, 511, warm, {{511, 255}, {512, 128}}},
        {"RGB, 16 bits at 510: only red fits", 1, 0, 1, 1, 510, warm, {{510, 0xFF}, {511, 0xFF}}},
        {"alpha first, 16 bits at 511: alpha fits, red does not", 1, 1, 1, 1, 511, orange, {{511, 0x80}, {512, 0x00}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fill(ports[0]);
        sender->setColorMode(row.colorMode);
        sender->setColorAlphaMode(row.alphaMode);
        sender->setColorRGBWMode(row.rgbwMode);
        sender->setBitDepth(row.bitDepth);
        sender->setChannel(row.channel);
        sender->sendColor(row.color);
        expectBytes(ports[0], row.expected);
        // An unknown layout writes no byte but still marks the port, just as an unknown bit depth
        // does for numbers.
        EXPECT_TRUE(ports[0]->changed());
    }
}

// The sender's own mode stays 0 while the default changes between sends, so a value cached by the
// sender would fail from the second row on.
TEST_F(DMXSenderFixture, WhiteModeZeroFollowsTheUserDefaultAtEveryWrite)
{
    struct Row {
        const char* name;
        QVariant rgbwMode;   // invalid: unset
        Bytes expected;
    };
    const Row rows[] = {
        {"unset: mode 1", QVariant(), {{1, 191}, {2, 64}, {3, 0}, {4, 64}}},
        {"3", qint64(3), {{1, 255}, {2, 128}, {3, 64}, {4, 0}}},
        {"4", qint64(4), {{1, 255}, {2, 128}, {3, 64}, {4, 255}}},
        {"out of range: mode 1", qint64(0), {{1, 191}, {2, 64}, {3, 0}, {4, 64}}},
    };
    auto& defaults = UserDefaults::standardUserDefaults();
    sender->setColorMode(4);
    sender->setColorRGBWMode(0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        defaults.setObject(row.rgbwMode, QStringLiteral("rgbwMode"));
        fill(ports[0]);
        sender->sendColor(QColor::fromRgbF(1, 0.5f, 0.25f));
        expectBytes(ports[0], row.expected);
    }
    // The defaults object is shared by the process, so a value left here could change what later
    // tests see. The checks above are non-fatal, so this line is reached even when a row fails.
    defaults.removeObjectForKey(QStringLiteral("rgbwMode"));
}

TEST_F(DMXSenderFixture, SettersClampOrRefuse)
{
    EXPECT_EQ(sender->highIntVal(), 255);
    sender->setBitDepth(1);
    EXPECT_EQ(sender->highIntVal(), 65535);
    sender->setHighIntVal(70000);
    EXPECT_EQ(sender->highIntVal(), 65535);
    sender->setLowIntVal(-4);
    EXPECT_EQ(sender->lowIntVal(), 0);
    // Going back to depth 0 also lowers the upper limit to 255, so the 300 below is clamped to
    // 255.
    sender->setBitDepth(0);
    sender->setLowIntVal(300);
    EXPECT_EQ(sender->lowIntVal(), 255);

    sender->setChannel(7);
    // Taken after the earlier setters, which have reported already. The three refused channels and
    // the repeated bit depth must add nothing to it, while the flag setter reports even though
    // false was already stored.
    const int before = reports->count;
    sender->setChannel(0);
    sender->setChannel(513);
    sender->setChannel(-1);
    EXPECT_EQ(sender->channel(), 7);
    sender->setBitDepth(0);
    EXPECT_EQ(reports->count, before) << "refused and unchanged values report nothing";
    sender->setIntInvertFlag(false);
    EXPECT_EQ(reports->count, before + 1) << "a stored value reports, changed or not";
}

TEST_F(DMXSenderFixture, OwnersSpreadTheirValuesOverTheRange)
{
    struct Row {
        const char* name;
        bool scale, invert;
        double v, own;
        std::optional<std::int32_t> sent;
    };
    // Scaled rows compute low + v × (high - low) and cut the fraction: 0.99 gives 19.9, so 19.
    // Inverted, the way runs down from the top: 20 - 0.25 × 10 = 17.5, so 17. The own value 99 in
    // those rows is a decoy that must not show up in the result.
    const Row rows[] = {
        {"the middle of 10..20", true, false, 0.5, 99, 15},
        {"truncated", true, false, 0.99, 99, 19},
        {"the top", true, false, 1.0, 99, 20},
        {"inverted", true, true, 0.25, 99, 17},
        {"the owner's own value", false, false, 0.5, 7.9, 7},
        {"the owner's own value, not inverted here", false, true, 0.5, 7.9, 7},
        {"NaN", true, false, NaN, 99, std::nullopt},
        {"the owner's NaN", false, false, 0.5, NaN, std::nullopt},
        {"an own value beyond 32 bits is held in range", false, false, 0.5, 1e20, std::numeric_limits<std::int32_t>::max()},
    };
    sender->setLowIntVal(10);
    sender->setHighIntVal(20);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sender->setIntNormalizeAndScaleFlag(row.scale);
        sender->setIntInvertFlag(row.invert);
        EXPECT_EQ(sender->intForValue(row.v, row.own), row.sent);
    }
}

TEST_F(DMXSenderFixture, PortsAreChosenByPositionAndIndexesOutsideTheListAreRefused)
{
    EXPECT_EQ(sender->portNumber(), 0);
    EXPECT_EQ(sender->outPort(), ports[0]);

    // The largest qint64 is kNoPort itself, the sender's mark for no port, and is handled like any
    // other index outside the list.
    for (qint64 bad : {qint64(3), qint64(-1), std::numeric_limits<qint64>::max()}) {
        SCOPED_TRACE(bad);
        sender->switchToOutPortAtIndex(bad);
        EXPECT_FALSE(sender->outPort()) << "no port";
        EXPECT_EQ(sender->portNumber(), 0) << "the position is kept";
        fill(ports[0]);
        sender->sendFloat(1.0);
        expectBytes(ports[0], {});
    }

    // A setup change finds the port again by position: deleting an earlier port moves the sender
    // to the one that takes its place.
    sender->switchToOutPortAtIndex(1);
    EXPECT_EQ(sender->outPort(), ports[1]);
    // The manager's list becomes ports[1], ports[2], so position 1 now means ports[2]. The test's
    // own list keeps its old numbering. The check follows at once, so the sender has to find its
    // port again before deletePort returns.
    manager->deletePort(ports[0]);
    EXPECT_EQ(sender->outPort(), ports[2]);
    EXPECT_EQ(sender->portNumber(), 1);

    // Creating a port drops the port first, then finds it again.
    manager->createNewDedicatedOutput();
    EXPECT_EQ(sender->outPort(), ports[2]);
}

TEST_F(DMXSenderFixture, NotificationsOfAnotherManagerAreIgnored)
{
    auto other = M5DMXManager::create(PLLightingSettings{0, 0});
    other->createNewDedicatedOutput();
    EXPECT_EQ(sender->outPort(), ports[0]);
}

TEST_F(DMXSenderFixture, SnapshotsRoundTrip)
{
    const auto fresh = std::make_shared<DMXSender>(manager);
    EXPECT_FALSE(fresh->outPort());
    const QVariantMap first = fresh->createSnapshot();
    // Inside the sender no port is kNoPort, a huge number; only the snapshot spells it as -1.
    EXPECT_EQ(first.value("portNumber").toLongLong(), -1);
    EXPECT_EQ(first,
              (QVariantMap{{"senderType", qint64(0)}, {"channel", qint64(1)}, {"portNumber", qint64(-1)},
                           {"bitDepth", qint64(0)}, {"lowIntVal", qint64(0)}, {"highIntVal", qint64(255)},
                           {"intInvertFlag", false}, {"intNormalizeAndScaleFlag", true}, {"colorMode", qint64(1)},
                           {"colorAlphaMode", qint64(0)}, {"colorRGBWMode", qint64(0)}}));
    fresh->loadSnapshot(first);
    EXPECT_FALSE(fresh->outPort()) << "a stored -1 chooses no port";

    // The settings from here to the snapshot move all eleven keys off their defaults, so a key
    // lost in saving or loading shows up. The upper limit needs no setter of its own: bit depth 2
    // raises it to 16777215.
    sender->setSenderType(DMXSender::TypeColor);
    sender->setChannel(100);
    sender->setBitDepth(2);
    sender->setLowIntVal(5);
    sender->setColorMode(3);
    sender->setColorAlphaMode(2);
    sender->setColorRGBWMode(4);
    sender->setIntInvertFlag(true);
    sender->setIntNormalizeAndScaleFlag(false);
    sender->switchToOutPortAtIndex(2);
    const QVariantMap saved = sender->createSnapshot();

    const auto loaded = std::make_shared<DMXSender>(manager);
    loaded->loadSnapshot(saved);
    EXPECT_EQ(loaded->createSnapshot(), saved);
    EXPECT_EQ(loaded->outPort(), ports[2]);

    // Outside input: wrong types and ranges are passed over key by key.
    loaded->loadSnapshot({{"channel", qint64(600)}, {"bitDepth", "2"}, {"portNumber", NaN}, {"lowIntVal", 1e12}});
    EXPECT_EQ(loaded->createSnapshot(), saved);
    loaded->loadSnapshot({{"portNumber", qint64(-1)}});
    EXPECT_FALSE(loaded->outPort()) << "loading no port drops the port in use";
}

TEST_F(DMXSenderFixture, ADeletedSenderIgnoresEverything)
{
    sender->prepareToBeDeleted();
    // The fixture still owns the port, so a write slipping through after teardown would be visible
    // in its bytes.
    fill(ports[0]);
    sender->sendFloat(1.0);
    sender->sendInt(9);
    sender->sendColor(Qt::red);
    expectBytes(ports[0], {});
    sender->setChannel(9);
    sender->switchToOutPortAtIndex(1);
    EXPECT_EQ(sender->channel(), 1);
    EXPECT_FALSE(sender->outPort());
}

TEST(DMXSender, AWrittenUniverseArrivesAsArtDmx)
{
    // Fatal and first, so that no packet leaves the machine when the loopback restriction is not
    // in force.
    ASSERT_TRUE(PLNetworkLoopbackOnly()) << "this test runs with MIRX_NETWORK=loopback";
    ArtNetTestPeer peer;
    ASSERT_TRUE(peer.isOpen());
    // The peer has to be open before this, because its port number is where the manager will send.
    const auto manager = M5DMXManager::create(PLLightingSettings{0, peer.port()});
    manager->createNewDedicatedOutput();   // 0:0
    manager->createNewDedicatedOutput();   // 0:1
    const auto sender = std::make_shared<DMXSender>(manager);
    sender->switchToOutPortAtIndex(1);
    sender->setBitDepth(1);
    sender->setChannel(100);
    sender->sendFloat(0.5);
    // The value was written before the start, so it waits in the port, marked as changed, until
    // the running manager sends it.
    ASSERT_TRUE(manager->start());

    QByteArray raw;
    const auto got = peer.receiveOpcode(ArtNetWire::kOpDmx, &raw);
    // Stops before the fatal check below, which would otherwise leave the test with the manager
    // still running if nothing arrived.
    manager->stop();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->dmx.universe, 1) << "only the changed port is sent";
    ASSERT_EQ(got->dmx.length, 512);
    // Fatal because the lambda below indexes into these bytes. Channel c sits at the header size +
    // c - 1.
    ASSERT_EQ(raw.size(), ArtNetWire::kDmxHeaderSize + 512);
    const auto channel = [&raw](int c) { return std::uint8_t(raw[ArtNetWire::kDmxHeaderSize + c - 1]); };
    // The neighbours read 0, not the marker, since nothing has filled this port; they show that
    // the two bytes landed on 100 and 101 alone.
    EXPECT_EQ(channel(99), 0);
    EXPECT_EQ(channel(100), 0x80);
    EXPECT_EQ(channel(101), 0x00);
    EXPECT_EQ(channel(102), 0);
}

} // namespace
