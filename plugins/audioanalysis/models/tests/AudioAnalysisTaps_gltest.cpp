// The Wave and FFT taps' rows as a reader of the taps sees them: the analysed block's samples,
// clamped after the gain, the spectrum's points, and once off a mid-grey wave and a black FFT row.
#include "plugins/audioanalysis/models/AudioAnalysisEngine.h"

#include "plugins/audioanalysis/models/tests/AATestSupport.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "control/routing/PLTapSend.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace aatest;

namespace {

// Copies the first row of the tap's current image, one byte per pixel. If the tap, image, texture
// or backing buffer is null the row is empty, so the caller's size check fails instead of a null
// pointer being read.
std::vector<std::uint8_t> rowOf(const std::shared_ptr<PLTapSend>& tap)
{
    const auto image = tap ? tap->allocAndSafelyGetBuffer() : nullptr;
    const auto texture = image ? image->texture() : nullptr;
    const auto backing = texture ? texture->backingBuffer() : nullptr;
    if (!backing)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(backing->contents());
    // Copied while the image is still held, so the row does not depend on the buffer afterwards.
    return {bytes, bytes + size_t(texture->width())};
}

} // namespace

TEST(AudioAnalysisTapsGL, RowsOfToneGainAndSilence)
{
    auto gpu = PLMTLDevice::createSystemDefaultDevice();
    ASSERT_TRUE(gpu && RenderProperties::global().configureWithDevice(gpu)) << "needs GL 4.5 under an X server";
    // The pool is in place before the engine exists and is reset only after the engine has ended.
    PLMTLPool::setGlobal(std::make_shared<PLMTLPool>(gpu));

    const QString dn = uniqueName("Line In");
    auto device = std::make_shared<PLAudioDevice>(dn, dn + "-uid");
    device->setMirxName(dn);
    device->setInputFormat(PLAudioPCMBuffer::standardFormat(48000, 1));
    PLAudioManager::defaultManager().addInputDevice(device);
    auto engine = AudioAnalysisEngine::create(uniqueName("Audio Analysis"), false);
    engine->setInputWithDeviceUID(device->deviceUID(), QString());
    engine->setOn(true);
    const auto block = sineBlock(1000, 0.5);
    device->pushAudioBufferToInputDelegates(block.get(), nullptr);   // asks for converters
    engine->dsThreadProc();

    struct Case {
        const char* what;
        double gain;
    };
    for (const Case& c : {Case{"gain 1", 1.0}, Case{"gain 4: clamped, not wrapped", 4.0}}) {
        SCOPED_TRACE(c.what);
        engine->setGain(c.gain);
        // One push is exactly one block, so the rows read after the tick belong to this gain.
        device->pushAudioBufferToInputDelegates(block.get(), nullptr);
        engine->dsThreadProc();
        const auto wave = rowOf(engine->rawTap());
        ASSERT_EQ(wave.size(), 1024u);
        std::vector<float> gained(1024);
        for (int i = 0; i < 1024; ++i)
            gained[size_t(i)] = float(block->floatChannelData()[0][i] * c.gain);
        std::vector<std::uint8_t> expected(1024);
        // The expected row comes from the engine's own conversion of the gained samples, which
        // leaves the path through the converter and the tap to be tested.
        AudioAnalysisEngine::waveformRow(gained.data(), 1024, expected.data());
        int off = 0;
        for (size_t i = 0; i < 1024; ++i)
            off = std::max(off, std::abs(int(wave[i]) - int(expected[i])));
        // One step of difference is allowed, since a tiny change in a sample can move it across a
        // whole-number boundary.
        EXPECT_LE(off, 1);
        // At 48 samples per period, sample 12 hits the crest exactly: 0.5 gives 191. With gain 4
        // it is 2.0, which must stay at 255.
        EXPECT_EQ(*std::max_element(wave.begin(), wave.end()), c.gain > 1 ? 255 : 191);
        const auto spectrum = rowOf(engine->fftTap());
        // 1000 / 93.75 is 10.67, so the tone falls between points 10 and 11. Point 100 lies at
        // 9375 Hz; raising it to at least 1 keeps an all-black row from passing.
        ASSERT_EQ(spectrum.size(), 256u);
        // The tone's bins (10 and 11 of 93.75 Hz) stand out of the highs.
        EXPECT_GT(std::max(spectrum[10], spectrum[11]), 2 * std::max(spectrum[100], std::uint8_t(1)));
    }

    engine->setOn(false);
    engine->dsThreadProc();
    // Silence is drawn, not left out: both rows keep their size, and the last tone must not remain
    // visible.
    EXPECT_EQ(rowOf(engine->rawTap()), std::vector<std::uint8_t>(1024, 127));
    EXPECT_EQ(rowOf(engine->fftTap()), std::vector<std::uint8_t>(256, 0));

    engine->prepareToBeDeleted();
    PLAudioManager::defaultManager().removeDevice(device);
    device->prepareToBeDeleted();
    PLMTLPool::setGlobal(nullptr);
}
