/*
 * Runs the picker end to end against a test Pulse server: a playing process must appear as a
 * source, be chosen by name through the controller, reach the input tap at its own loudness, and
 * be marked lost once killed.
 */
#include "audio/picker/MultiAudioSourceAppHandler.h"
#include "audio/picker/MultiAudioSourceController.h"

#include "audio/PLAppAudioCapture.h"
#include "platform/audio/tests/PLAudioPulseTestServer.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLPulseBackend.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// pacat's sine reaches the controller's tap through the picker's program kind.
TEST(MultiAudioSourceAppHandlerAudio, StreamsAProgramChosenByName)
{
    PLAudioPulseTestServer pulse;
    if (const QString why = pulse.start(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const qint64 pacat = pulse.playSine(0.25f);
    ASSERT_GT(pacat, 0);
    auto service = PLAppAudioCaptureService::create(std::make_shared<PLPulseBackend>(QStringLiteral("MirxPickerTest"), pulse.address));
    auto apps = MultiAudioSourceAppHandler::create(service);
    auto controller = MultiAudioSourceController::create();
    // Sample peaks are never negative, so -1 means that no buffer has come yet. It is atomic
    // because the tap writes it on the capture thread.
    std::atomic<float> peak{-1};
    controller->setInputTapBlock([&](const std::shared_ptr<PLAudioPCMBuffer>& b, const PLAudioTime*) {
        float p = 0;
        for (std::uint32_t f = 0; f < b->frameLength(); ++f)
            p = std::max(p, std::fabs(b->floatChannelData()[0][f]));
        peak = p;
    });
    controller->addHandlers({apps});

    MultiAudioSourceDescriptionPtr entry;
    // The entry is looked up by process id, and repeatedly, since the program is listed only once
    // its stream is known.
    ASSERT_TRUE(PLWaitFor([&] {
        for (const auto& d : apps->sourceDescriptions())
            if (d->srcID() == pacat)
                entry = d;
        return entry != nullptr;
    }));
    auto partial = MultiAudioSourceDescription::create();
    // The partial description has no process id; matching must supply it, as checked below.
    partial->setSrcTypeName(QStringLiteral("Apps"));
    partial->setSrcName(entry->srcName());
    const auto chosen = controller->switchToAudioSourceWithDescription(partial);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->srcID(), pacat);
    EXPECT_EQ(controller->status(), MultiAudioSourceStatusStreaming);
    // Any single buffer peaking between 0.20 and 0.30 is enough.
    EXPECT_TRUE(PLWaitFor([&] { return std::fabs(peak.load() - 0.25f) < 0.05f; })) << peak.load();

    pulse.player.kill();
    pulse.player.waitForFinished();
    EXPECT_TRUE(PLWaitFor([&] { return apps->status() == MultiAudioSourceStatusSourceLost; }));
}

} // namespace
