#include "audio/PLAudioDeviceTapController.h"

#include "audio/PLAudioDevice.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<uint8_t> rowOf(const std::shared_ptr<PLTapSend>& tap)
{
    const auto image = tap ? tap->allocAndSafelyGetBuffer() : nullptr;
    const auto texture = image ? image->texture() : nullptr;
    const auto backing = texture ? texture->backingBuffer() : nullptr;
    if (!backing)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(backing->contents());
    return {bytes, bytes + size_t(texture->width())};
}

} // namespace

// A 2-channel 44.1 kHz device: its buffers are folded to mono and converted to 48 kHz, and each
// tick of the loop takes one block of 1024 samples for both taps.
TEST(PLAudioDeviceTapControllerGL, DeviceAudioBecomesTapRows)
{
    auto gpu = PLMTLDevice::createSystemDefaultDevice();
    ASSERT_TRUE(gpu && RenderProperties::global().configureWithDevice(gpu)) << "needs GL 4.5 under an X server";
    PLMTLPool::setGlobal(std::make_shared<PLMTLPool>(gpu));

    auto device = std::make_shared<PLAudioDevice>(QStringLiteral("Line In"), QStringLiteral("line-in"));
    device->setExpectedMaxInputFrameCount(512);
    PLAudioProcessingManager loop;
    auto controller = PLAudioDeviceTapController::create(device, QStringLiteral("Line In"), QString(), 1, QImage(), QString(), &loop);
    auto receiver = PLTapReceive::create(QStringLiteral("Line In-Wave"));
    ASSERT_TRUE(controller->running());

    struct Case {
        const char* what;
        float left, right;
        uint8_t byte;
    };
    const Case cases[] = {{"silence", 0, 0, 128}, {"full scale up", 1, 1, 255}, {"full scale down", -1, -1, 0},
                          {"opposite sides cancel", 1, -1, 128}};
    auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(44100, 2), 441);
    // The input thread builds no converter: the first buffer of a new format asks the loop for
    // one and is let go.
    buffer->setFrameLength(441);
    device->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
    loop.threadedCallback();
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 441; ++i)
            buffer->floatChannelData()[0][i] = c.left, buffer->floatChannelData()[1][i] = c.right;
        buffer->setFrameLength(441);
        for (int i = 0; i < 12; ++i)   // 5292 frames: more than four blocks at 48 kHz
            device->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
        for (int i = 0; i < 5; ++i)    // drain what is there; the last row is all this case
            loop.threadedCallback();
        const auto row = rowOf(controller->rawTap());
        ASSERT_EQ(row.size(), 1024u) << c.what;
        EXPECT_EQ(row[0], c.byte) << c.what;
        EXPECT_EQ(row[1023], c.byte) << c.what;
        const auto spectrum = rowOf(controller->fftTap());
        EXPECT_EQ(spectrum.size(), 256u) << c.what;
    }
    receiver->prepareToBeDeleted();
    EXPECT_FALSE(controller->running());
    controller->prepareToBeDeleted();
    device->prepareToBeDeleted();
    PLMTLPool::setGlobal(nullptr);
}
