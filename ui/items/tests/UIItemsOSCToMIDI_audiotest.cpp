// End to end: an OSC message from another program (oscsend, over loopback UDP) moves a slider
// through its receiver, and the slider's MIDI sender puts the value out on JACK, where another
// JACK client hears it. The JACK server is the one scripts/test starts (JACK_DEFAULT_SERVER).
#include "ui/items/slider/SliderUIObject.h"

#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"
#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/SliderFloatNodeReceiver.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/midi/tests/PLMIDIJackTestPeer.h"
#include "platform/testing/PLWaitFor.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kAddress = QStringLiteral("/uiItemsE2E/fader");

class UIItemsOSCToMIDI : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer = std::make_unique<PLMIDIJackTestPeer>("monitor");
        ASSERT_TRUE(peer->ok()) << "this test needs a running JACK server (JACK_DEFAULT_SERVER="
                                << qgetenv("JACK_DEFAULT_SERVER").constData() << "); scripts/test starts one";
        oscsend = QStandardPaths::findExecutable(QStringLiteral("oscsend"));
        ASSERT_FALSE(oscsend.isEmpty()) << "this test needs oscsend (liblo-tools)";
        osc = M5OSCManager::create(OSCAddressSpace::mainAddressSpace(), &defaults);
        in = osc->createNewInputForPort(0, QStringLiteral("e2e"));
        ASSERT_TRUE(in);
    }
    void TearDown() override
    {
        if (slider)
            slider->prepareToBeDeleted();
        if (osc)
            osc->prepareToBeDeleted();
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/OSC/uiItemsE2E"));
    }

    // What another program does: one float to our input port.
    void oscSend(double v) const
    {
        const int rc = QProcess::execute(oscsend, {QStringLiteral("127.0.0.1"), QString::number(in->port()), kAddress,
                                                   QStringLiteral("f"), QString::number(v)});
        EXPECT_EQ(rc, 0) << "oscsend failed";
    }

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("Defaults.plist"))};
    std::unique_ptr<PLMIDIJackTestPeer> peer;
    QString oscsend;
    M5OSCManager::Ptr osc;
    OSCInPort::Ptr in;
    std::shared_ptr<SliderUIObject> slider;
};

} // namespace

TEST_F(UIItemsOSCToMIDI, OscsendMovesASliderWhoseMIDISenderIsHeardOnJack)
{
    // The application's MIDI manager, as the sliders' senders use it; it sees the peer's input.
    const auto midi = M5MIDIManager::mainManager();
    ASSERT_TRUE(midi);
    ASSERT_TRUE(PLWaitFor([&] { return midi->destNodeFullNameArray().contains(peer->inPort()); }))
        << qPrintable(midi->destNodeFullNameArray().join(", "));

    slider = SliderUIObject::create();
    slider->setDoubleValue(0.0, false);   // away from 0.5, so that 0.5 is a change that goes out
    auto receiver = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(slider->createNewReceiver());
    ASSERT_TRUE(receiver);
    receiver->setSrcString(QStringLiteral("/OSC") + kAddress);
    receiver->setEnabled(true);

    const auto sender = slider->createNewSender();
    ASSERT_TRUE(sender);
    sender->useMIDI();
    ASSERT_TRUE(sender->midiSender());
    EXPECT_EQ(sender->midiSender()->senderType(), MIDISender::TypeController);
    sender->midiSender()->setChannel(2);
    sender->midiSender()->setCtrl(7);
    sender->midiSender()->switchToOutPortAtIndex(midi->destNodeFullNameArray().indexOf(peer->inPort()));
    ASSERT_EQ(sender->midiSender()->outputLabel(), peer->inPort());

    // 0.5 is controller value 63 (truncated), on channel 3, controller 7.
    const QByteArray want = QByteArray::fromHex("b2073f");
    QList<QByteArray> got;
    EXPECT_TRUE(PLMIDIDeliver([&] { oscSend(0.5); },
                              [&] {
                                  got += peer->takeReceived();
                                  return got.contains(want);
                              },
                              [&] {
                                  // A lost cycle took the message: start again from 0.
                                  slider->setDoubleValue(0.0, false);
                                  PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
                                  got.clear();
                              }))
        << got.size() << " messages reached the peer";
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.5);
}
