/*
 * Plays camera sound through a running JACK server and checks what a separate client receives.
 * Both tests set up a listening client as the output, install a play-through backend before the
 * input is made, then start the input, listen, and stop it. One test picks a sine from another
 * JACK client as the camera's sound, the other relies on the sound a muxed camera brings along.
 * Without a server they fail; they do not skip.
 */
#include "io/video-in/CaptureInput.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "audio/PLAudioPassThru.h"
#include "audio/tests/JackSineClient.h"
#include "platform/audio/PLJackBackend.h"
#include "platform/audio/tests/PLAudioJackTestReader.h"
#include "platform/capture/PLTestCaptureBackend.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The process ID keeps client names apart when several runs share one server: role Source in
// process 1234 gives MirxCamSoundSource-1234.
QByteArray clientName(const char* role)
{
    return QStringLiteral("MirxCamSound%1-%2").arg(QLatin1String(role)).arg(getpid()).toUtf8();
}

} // namespace

// Another program plays a sine of amplitude 0.5 and is picked as the camera's sound; while the
// camera runs with an output set, a third program hears it at the input's volume.
TEST(CaptureInputJack, PlaysItsSoundThroughWhileItRuns)
{
    JackSineClient source(clientName("Source").constData(), 0.5f);
    if (!source.ok())
        GTEST_FAIL() << "no JACK server (JACK_DEFAULT_SERVER); run under runctest.sh or scripts/test";
    PLAudioJackTestReader heard(clientName("Listen").constData());
    ASSERT_TRUE(heard.ok());
    // Built from the name the client reports once connected, since JACK may hand out a different
    // name when the one asked for is taken.
    const QString sourceUID = QStringLiteral("jack:") + source.clientName();
    auto mic = std::make_shared<PLAudioDevice>(QStringLiteral("Sine"), sourceUID);
    mic->setMirxName(QStringLiteral("Sine"));
    PLAudioManager::defaultManager().addInputDevice(mic);

    // The backend is static and has to be in place when create runs: the input made below keeps
    // playing through it although it is cleared right afterwards, and inputs made later don't
    // inherit it.
    CaptureInput::setPassThruBackend(std::make_shared<PLJackBackend>(QString::fromUtf8(clientName("Thru"))));
    auto device = PLTestCaptureBackend::standardDevice(QStringLiteral("cam"), QStringLiteral("Cam"));
    auto backend = std::make_shared<PLTestCaptureBackend>(false);
    backend->plug(device);
    auto input = CaptureInput::create(device, backend);
    CaptureInput::setPassThruBackend(nullptr);
    input->setAudioChoice(CaptureInputAudioChoice::deviceWithUID(sourceUID, QStringLiteral("Sine")));
    input->setPlayThruVolume(0.5, false);
    input->setAudioOutputUID(QStringLiteral("jack:") + heard.clientName());
    EXPECT_FALSE(input->audioPassThru().isRunning());   // the camera isn't running yet
    input->start();
    ASSERT_TRUE(input->audioPassThru().isRunning());
    // Amplitude 0.5 at volume 0.5 has to arrive as 0.25, give or take 0.03. The wait covers the
    // time the sound needs to reach the listener.
    EXPECT_TRUE(PLWaitFor([&] { return heard.hears(0.25f, 0.03f); })) << heard.peak(0) << " " << heard.peak(1);
    input->stop();
    EXPECT_FALSE(input->audioPassThru().isRunning());
    input->prepareToBeDeleted();
    PLAudioManager::defaultManager().removeDevice(mic);
}

// A muxed camera's own sound, its "Camera Audio", is heard through the play-through while the
// camera runs, though the audio system doesn't list it.
TEST(CaptureInputJack, PlaysAMuxedCamerasOwnSoundThrough)
{
    PLAudioJackTestReader heard(clientName("Own").constData());
    if (!heard.ok())
        GTEST_FAIL() << "no JACK server (JACK_DEFAULT_SERVER); run under runctest.sh or scripts/test";
    CaptureInput::setPassThruBackend(std::make_shared<PLJackBackend>(QString::fromUtf8(clientName("OwnThru"))));
    auto device = PLTestCaptureBackend::standardDevice(QStringLiteral("muxed-cam"), QStringLiteral("Muxed Cam"));
    device.muxed = true;
    auto backend = std::make_shared<PLTestCaptureBackend>(true);
    backend->plug(device);
    auto input = CaptureInput::create(device, backend);
    CaptureInput::setPassThruBackend(nullptr);
    ASSERT_TRUE(input->audioDevice());
    // No audio choice was made here, so the sound has to resolve to the camera's own ID by itself.
    EXPECT_EQ(input->resolvedAudioInputUID(), device.uniqueID);
    input->setAudioOutputUID(QStringLiteral("jack:") + heard.clientName());
    input->start();
    ASSERT_TRUE(input->audioPassThru().isRunning());
    EXPECT_TRUE(input->audioPassThru().hasInput());
    EXPECT_TRUE(PLWaitFor([&] { return heard.hears(float(PLTestCaptureBackend::kSinePeak), 0.02f); }))
        << heard.peak(0) << " " << heard.peak(1);
    input->stop();
    // Stopping has to bring the device's input count back to zero, or it would stay in use after
    // the camera stopped.
    EXPECT_EQ(input->audioDevice()->totalInputs(), 0u);
    input->prepareToBeDeleted();
}
