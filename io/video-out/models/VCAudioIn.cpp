/*
 * Passes device buffers to the current exporter and lets setExporter swap that exporter without a
 * lock, by counting the buffer calls in progress.
 */
#include "io/video-out/models/VCAudioIn.h"

#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/export/PLAVFExporter.h"

#include <algorithm>
#include <limits>
#include <thread>

void VCAudioIn::audioDeviceDidReceiveAudioBuffer(PLAudioDevice*, const PLAudioPCMBuffer& buffer, const PLAudioTime* atTime)
{
    // Counted before the pointer is read: setExporter swaps first and reads the count second, so a
    // call that got the old exporter is seen and waited for.
    inUse_.fetch_add(1);
    if (PLAVFExporter* exporter = live_.load()) {
        // NaN tells the exporter that the buffer has no usable host time.
        const double host = atTime && atTime->isHostTimeValid() ? atTime->hostTime() : std::numeric_limits<double>::quiet_NaN();
        exporter->exportAudioBuffer(buffer.floatChannelData(), int(std::min(buffer.channelCount(), PLAudioPCMBuffer::kMaxChannels)),
                                    int(buffer.frameLength()), buffer.format().streamDescription.sampleRate, host);
        recorded_.fetch_add(1, std::memory_order_relaxed);
    }
    inUse_.fetch_sub(1);
}

void VCAudioIn::setExporter(PLAVFExporter* exporter)
{
    if (!live_.exchange(exporter))
        return;   // nothing a buffer in flight could still be using
    while (inUse_.load() != 0)
        std::this_thread::yield();
}
