// Echo and learn of PLNodeReceiver, against the real input managers (MIDI over a virtual backend,
// OSC over loopback UDP).
#include "control/routing/PLNodeReceiver.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCInPort.h"
#include "platform/osc/OSCOutPort.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/ReceiverTestSupport.h"

#include <limits>

namespace {

// Collects what arrives at a loopback OSC input.
struct OSCCollector : OSCInPortDelegateProtocol {
    void receivedOSCMessage(const OSCMessage::Ptr& msg) override
    {
        std::lock_guard g(lock);
        messages << msg;
    }
    QList<OSCMessage::Ptr> copy()
    {
        std::lock_guard g(lock);
        return messages;
    }
    std::mutex lock;
    QList<OSCMessage::Ptr> messages;
};

class PLNodeReceiverEchoTest : public ReceiverTest {
protected:
    void SetUp() override
    {
        ReceiverTest::SetUp();
        collector = std::make_shared<OSCCollector>();
        in = OSCInPort::createWithPort(0, QStringLiteral("echo test in"));
        ASSERT_TRUE(in);
        in->setDelegate(collector);
        in->start();
    }
    void TearDown() override
    {
        in->prepareToBeDeleted();
        ReceiverTest::TearDown();
    }
    OSCOutPort::Ptr makeOutput(const QString& label) { return osc->createNewOutputToAddress("127.0.0.1", in->port(), label); }

    std::shared_ptr<OSCCollector> collector;
    OSCInPort::Ptr in;
};

// The text of an echo message: "/address tags value", or "" for none.
QString describe(const OSCMessage::Ptr& m)
{
    if (!m)
        return {};
    QString text = m->address() + QLatin1Char(' ') + m->typeTagString();
    for (const auto& v : m->valueArray())
        text += QLatin1Char(' ') + v->lengthyDescription();
    return text;
}

QString describe(const PLMIDIMessage::Ptr& m)
{
    return m ? QString::fromLatin1(m->bytes().toHex()) : QString();
}

} // namespace

TEST_F(PLNodeReceiverEchoTest, EchoMessagesFollowTheSourceKind)
{
    struct Case {
        const char* name;
        QString src;
        std::function<void(PLNodeReceiver&)> echo;
        QString osc;    // the OSC message built
        QString midi;   // the MIDI bytes built
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QString note = "/MIDI/ch. 1/note [60]", ctrl = "/MIDI/ch. 1/ctrl [7]", cut = "/OSC/synth/cutoff";
    const QList<Case> cases = {
        {"OSC bool", cut, [](PLNodeReceiver& r) { r.echoBoolVal(true); }, "/synth/cutoff T Bool YES", {}},
        {"OSC normalised", cut, [](PLNodeReceiver& r) { r.echoNormalizedDouble(0.5); }, "/synth/cutoff f Float 0.5", {}},
        {"OSC non-normalised", cut, [](PLNodeReceiver& r) { r.echoNonNormalizedDouble(200); }, "/synth/cutoff f Float 200", {}},
        {"OSC string", cut, [](PLNodeReceiver& r) { r.echoStringVal("hi"); }, "/synth/cutoff s String hi", {}},
        {"OSC colour", cut, [](PLNodeReceiver& r) { r.echoColorVals(1, 0, 0, 1); }, "/synth/cutoff r", {}},
        {"note bool on with the defaults", note, [](PLNodeReceiver& r) { r.echoBoolVal(true); }, {}, "903c7f"},
        {"note bool off is a note-on of velocity 0", note, [](PLNodeReceiver& r) { r.echoBoolVal(false); }, {}, "903c00"},
        {"note bool with the owner's velocities", note, [](PLNodeReceiver& r) { r.echoBoolVal(true, 10, 100); }, {}, "903c64"},
        {"note above zero", note, [](PLNodeReceiver& r) { r.echoNormalizedDouble(0.2); }, {}, "903c7f"},
        {"note at zero is a note-off", note, [](PLNodeReceiver& r) { r.echoNormalizedDouble(0); }, {}, "803c00"},
        {"controller 0.5 is 63", ctrl, [](PLNodeReceiver& r) { r.echoNormalizedDouble(0.5); }, {}, "b0073f"},
        {"controller value 64 sent as a 32-bit float", ctrl, [](PLNodeReceiver& r) { r.echoNormalizedDouble(64.0f / 127.0f); }, {}, "b00740"},
        {"controller above the range is clamped", ctrl, [](PLNodeReceiver& r) { r.echoNormalizedDouble(3); }, {}, "b0077f"},
        {"controller non-normalised", ctrl, [](PLNodeReceiver& r) { r.echoNonNormalizedDouble(100.7); }, {}, "b00764"},
        {"controller non-normalised below zero", ctrl, [](PLNodeReceiver& r) { r.echoNonNormalizedDouble(-5); }, {}, "b00700"},
        {"controller bool", ctrl, [](PLNodeReceiver& r) { r.echoBoolVal(true, 0, 90); }, {}, "b0075a"},
        {"channel 16", "/MIDI/ch. 16/ctrl [1]", [](PLNodeReceiver& r) { r.echoBoolVal(true); }, {}, "bf017f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = PLNodeReceiver::createWithSrc(c.src, true, space);
        c.echo(*r);
        EXPECT_EQ(describe(r->lastEchoOSCMessage()).left(c.osc.size()), c.osc);
        EXPECT_EQ(describe(r->lastEchoMIDIMessage()), c.midi);
        r->prepareToBeDeleted();
    }

    // Values and sources that have no echo.
    struct None {
        const char* name;
        QString src;
        std::function<void(PLNodeReceiver&)> echo;
    };
    const QList<None> none = {
        {"NaN", ctrl, [nan](PLNodeReceiver& r) { r.echoNormalizedDouble(nan); }},
        {"string to MIDI", note, [](PLNodeReceiver& r) { r.echoStringVal("x"); }},
        {"colour to MIDI", ctrl, [](PLNodeReceiver& r) { r.echoColorVals(1, 1, 1, 1); }},
        {"channel pressure", "/MIDI/ch. 1/channel pressure", [](PLNodeReceiver& r) { r.echoNormalizedDouble(0.5); }},
        {"channel 0 has no MIDI form", "/MIDI/ch. 0/ctrl [1]", [](PLNodeReceiver& r) { r.echoNormalizedDouble(0.5); }},
        {"controller 300 has no MIDI form", "/MIDI/ch. 1/ctrl [300]", [](PLNodeReceiver& r) { r.echoNormalizedDouble(0.5); }},
        {"key", "/Key/a", [](PLNodeReceiver& r) { r.echoBoolVal(true); }},
        {"DMX", "/DMX/1/1", [](PLNodeReceiver& r) { r.echoNormalizedDouble(0.5); }},
        {"other", "/plugin/x", [](PLNodeReceiver& r) { r.echoNormalizedDouble(0.5); }},
    };
    for (const None& c : none) {
        SCOPED_TRACE(c.name);
        const auto r = PLNodeReceiver::createWithSrc(c.src, true, space);
        c.echo(*r);
        EXPECT_FALSE(r->lastEchoOSCMessage());
        EXPECT_FALSE(r->lastEchoMIDIMessage());
        EXPECT_EQ(r->echoCapable(), r->srcType() == PLNodeReceiver::SrcMIDI);
        r->prepareToBeDeleted();
    }
}

TEST_F(PLNodeReceiverEchoTest, EchoGoesOutOnlyWhenOnEnabledAndResolved)
{
    const auto r = PLNodeReceiver::createWithSrc("/MIDI/ch. 1/ctrl [7]", true, space);
    r->echoNormalizedDouble(0.5);   // echo off: built, not sent
    EXPECT_TRUE(r->lastEchoMIDIMessage());
    r->setEchoOutPortName("Nobody:Here");
    r->setEchoEnabled(true);
    r->echoNormalizedDouble(1.0);   // no such destination: silent
    EXPECT_TRUE(sentToSynth().isEmpty());

    // A destination that resolves gets the message built meanwhile at once.
    r->setEchoOutPortName(kSynth);
    EXPECT_EQ(sentToSynth(), QList<QByteArray>{QByteArray::fromHex("b0077f")});
    r->echoNormalizedDouble(0);
    EXPECT_EQ(sentToSynth().size(), 2);

    // Not enabled: nothing goes out, neither a new echo nor a resend.
    r->setEnabled(false);
    r->echoNormalizedDouble(0.5);
    r->resendLastEchoMsg();
    EXPECT_EQ(sentToSynth().size(), 2);
    r->setEnabled(true);
    r->resendLastEchoMsg();
    EXPECT_EQ(sentToSynth().size(), 3);
    EXPECT_EQ(sentToSynth().last(), QByteArray::fromHex("b0073f"));
}

TEST_F(PLNodeReceiverEchoTest, EchoThatIsNotAllowedChangesNothing)
{
    const auto r = PLNodeReceiver::createWithSrc("/MIDI/ch. 1/ctrl [7]", true, space);
    r->setEchoAllowed(false);
    r->setEchoEnabled(true);
    r->setEchoOutPortName(kSynth);
    EXPECT_FALSE(r->echoEnabled());
    EXPECT_TRUE(r->echoOutPortName().isNull());
    EXPECT_FALSE(r->createSnapshot().contains("echo"));
    r->echoNormalizedDouble(0.5);
    EXPECT_FALSE(r->lastEchoMIDIMessage());
    // A snapshot cannot turn it on either.
    r->loadSnapshot({{"src", "/MIDI/ch. 1/ctrl [7]"}, {"wantsEnbl", true}, {"echo", true}, {"echNm2", kSynth}});
    EXPECT_FALSE(r->echoEnabled());
    EXPECT_TRUE(sentToSynth().isEmpty());
}

TEST_F(PLNodeReceiverEchoTest, ChangingTheSourceKindForgetsTheEchoOutput)
{
    const auto out = makeOutput("Surface");
    const auto r = PLNodeReceiver::createWithSrc("/OSC/fader", true, space);
    r->setEchoOutPortName("Surface");
    r->setEchoEnabled(true);
    r->echoNormalizedDouble(0.25);
    ASSERT_TRUE(r->lastEchoOSCMessage());
    ASSERT_TRUE(PLWaitFor([&] { return collector->copy().size() == 1; }));
    EXPECT_EQ(describe(collector->copy().first()), "/fader f Float 0.25");

    r->setSrcString("/MIDI/ch. 2/note [1]");
    EXPECT_TRUE(r->echoOutPortName().isNull());
    EXPECT_FALSE(r->lastEchoOSCMessage());
    // Another MIDI address keeps the name.
    r->setEchoOutPortName(kSynth);
    r->setSrcString("/MIDI/ch. 3/note [2]");
    EXPECT_EQ(r->echoOutPortName(), kSynth);
}

TEST_F(PLNodeReceiverEchoTest, AnOutputThatAppearsLaterGetsTheEchoBuiltMeanwhile)
{
    const auto r = PLNodeReceiver::createWithSrc("/OSC/x", false, space);
    r->loadSnapshot({{"src", "/OSC/lamp"}, {"wantsEnbl", true}, {"echo", true}, {"echNm2", "Later"}});
    EXPECT_EQ(r->echoOutPortName(), "Later");
    r->echoBoolVal(true);
    EXPECT_EQ(r->createSnapshot().value("echNm2"), QVariant("Later"));

    // Made by the OSC manager: it tells every receiver, which finds the output by its label.
    const auto out = makeOutput("Later");
    ASSERT_TRUE(out);
    ASSERT_TRUE(PLWaitFor([&] { return collector->copy().size() == 1; }));
    EXPECT_EQ(describe(collector->copy().first()), "/lamp T Bool YES");

    // Taken away and back: the output is found again and the echo resent.
    osc->removeOutput(out);
    r->echoBoolVal(false);
    makeOutput("Later");
    ASSERT_TRUE(PLWaitFor([&] { return collector->copy().size() == 2; }));
    EXPECT_EQ(describe(collector->copy().last()), "/lamp F Bool NO");
}

TEST_F(PLNodeReceiverEchoTest, TheFirstMessageNamesTheEchoOutput)
{
    // MIDI: the destination of the source the message came from.
    const auto r = PLNodeReceiver::createWithSrc("/MIDI/ch. 1/ctrl [7]", true, space);
    r->setEchoEnabled(true);
    r->setDelegate(asDelegate(owner));
    ASSERT_TRUE(backend->sendFromSource(synthIn, QByteArray::fromHex("b00740")));
    ASSERT_TRUE(PLWaitFor([&] { return owner->rawMessages == 1; }));
    // The base kind leaves it to its owner; kinds derive it themselves (see the float receiver).
    EXPECT_TRUE(r->echoOutPortName().isNull());
    r->refreshEchoOutPortName();
    EXPECT_EQ(r->echoOutPortName(), kSynth);

    // OSC: the output at the sender's address.
    makeOutput("Back");
    const auto f = FloatNodeReceiver::createWithSrc("/OSC/knob", true, space);
    f->setEchoEnabled(true);
    auto m = floatMsg("/knob", 0.5f);
    m->setTxAddress(0x7F000001);
    m->setTxPort(in->port());
    osc->receivedOSCMessage(m);
    EXPECT_EQ(f->echoOutPortName(), "Back");
}

TEST_F(PLNodeReceiverEchoTest, MIDISetupChangesResolveTheDestinationAgain)
{
    const auto r = PLNodeReceiver::createWithSrc("/MIDI/ch. 1/note [1]", true, space);
    r->setEchoOutPortName(kSynth);
    r->setEchoEnabled(true);
    r->echoBoolVal(true);
    ASSERT_EQ(sentToSynth().size(), 1);
    PLNodeReceiver::sendMIDISetupAboutToChangeNotification();
    r->echoBoolVal(false);
    EXPECT_EQ(sentToSynth().size(), 1);   // no destination in between
    PLNodeReceiver::sendMIDISetupChangedNotification();
    EXPECT_EQ(sentToSynth().size(), 2);   // found again: the last echo goes out
    EXPECT_EQ(sentToSynth().last(), QByteArray::fromHex("900100"));
}

// ---------------------------------------------------------------- learn

TEST_F(PLNodeReceiverEchoTest, LearnAdoptsTheNextInputOnceWithoutHardwareLearn)
{
    const auto r = BoolNodeReceiver::createWithSrc("/OSC/old", false, space);
    r->startMIDIDetect();
    EXPECT_TRUE(r->detectFlag());
    EXPECT_EQ(r->detectState(), PLNodeReceiver::DetectMIDI);

    // A detect notification without a node leaves learn armed; another kind is not watched.
    NotificationCenter::defaultCenter().post(PLNodeReceiver::kMIDIDetectNotification);
    NotificationCenter::defaultCenter().post(PLNodeReceiver::kKeyDetectNotification, nullptr,
                                             {{PLNodeReceiver::kDetectNodeKey, QVariant::fromValue(space->findNodeForAddress("/Key/a", true))}});
    EXPECT_TRUE(r->detectFlag());
    EXPECT_EQ(r->srcString(), "/OSC/old");

    ASSERT_TRUE(backend->sendFromSource(synthIn, QByteArray::fromHex("903c64")));
    // Learn runs on the MIDI input thread; enabling is its last step.
    ASSERT_TRUE(PLWaitFor([&] { return r->enabled(); }));
    EXPECT_FALSE(r->detectFlag());
    EXPECT_EQ(r->srcString(), "/MIDI/ch. 1/note [60]");
    EXPECT_EQ(r->srcType(), PLNodeReceiver::SrcMIDI);
    EXPECT_EQ(r->echoOutPortName(), kSynth);
    EXPECT_TRUE(r->enabled());

    // Learned once: the next input does not re-target it.
    ASSERT_TRUE(backend->sendFromSource(synthIn, QByteArray::fromHex("b00101")));
    ASSERT_TRUE(PLWaitFor([&] { return space->findNodeForAddress("/MIDI/ch. 1/ctrl [1]") != nullptr; }));
    EXPECT_EQ(r->srcString(), "/MIDI/ch. 1/note [60]");
}

TEST_F(PLNodeReceiverEchoTest, HardwareLearnRetargetsInspectedReceiversUntilTurnedOff)
{
    makeOutput("Surface");
    const auto inspected = FloatNodeReceiver::createWithSrc("/OSC/a", false, space);
    const auto other = FloatNodeReceiver::createWithSrc("/OSC/b", false, space);
    inspected->setInspected(true);
    EXPECT_FALSE(inspected->detectFlag());

    PLHardwareLearn::setHardwareLearnFlag(true);
    EXPECT_TRUE(inspected->detectFlag());
    EXPECT_FALSE(other->detectFlag());

    for (const char* address : {"/first", "/second"}) {
        auto m = floatMsg(address, 1);
        m->setTxAddress(0x7F000001);
        osc->receivedOSCMessage(m);
        EXPECT_EQ(inspected->srcString(), QStringLiteral("/OSC") + address);
        EXPECT_TRUE(inspected->detectFlag());
    }
    EXPECT_EQ(inspected->echoOutPortName(), "Surface");
    EXPECT_TRUE(inspected->enabled());
    EXPECT_EQ(other->srcString(), "/OSC/b");

    PLHardwareLearn::setHardwareLearnFlag(false);
    EXPECT_FALSE(inspected->detectFlag());
    osc->receivedOSCMessage(floatMsg("/third", 1));
    EXPECT_EQ(inspected->srcString(), "/OSC/second");

    // Inspected while the mode is on: learns; uninspected: stops.
    PLHardwareLearn::setHardwareLearnFlag(true);
    other->setInspected(true);
    EXPECT_TRUE(other->detectFlag());
    other->setInspected(false);
    EXPECT_FALSE(other->detectFlag());
}

TEST_F(PLNodeReceiverEchoTest, KeyButtonAndDMXLearnSetOnlyTheAddress)
{
    struct Case {
        const char* name;
        std::function<void(PLNodeReceiver&)> start;
        QString notification;
        QString address;
    };
    const QList<Case> cases = {
        {"key", [](PLNodeReceiver& r) { r.startKeyDetect(); }, PLNodeReceiver::kKeyDetectNotification, "/Key/space"},
        {"button", [](PLNodeReceiver& r) { r.startButtonDetect(); }, PLNodeReceiver::kButtonDetectNotification, "/Button/pad 1"},
        {"DMX", [](PLNodeReceiver& r) { r.startAllDetects(); }, PLNodeReceiver::kDMXDetectNotification, "/DMX/1/12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = PLNodeReceiver::createWithSrc("/OSC/old", false, space);
        c.start(*r);
        const auto node = space->findNodeForAddress(c.address, true);
        NotificationCenter::defaultCenter().post(c.notification, nullptr, {{PLNodeReceiver::kDetectNodeKey, QVariant::fromValue(node)}});
        EXPECT_EQ(r->srcString(), c.address);
        EXPECT_TRUE(r->enabled());
        EXPECT_TRUE(r->echoOutPortName().isNull());
        EXPECT_FALSE(r->detectFlag());
    }
}
