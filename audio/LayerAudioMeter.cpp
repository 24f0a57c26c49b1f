/*
 * Measures a layer's loudness on the audio side and turns it into display levels for readers.
 * ioMeasureBuffer adds each buffer's weighted channel products to running totals and publishes
 * them under the sequence counter seq_; readLevels takes the difference from the totals of its
 * previous read, divides by the frames between to get mean power, maps that to 0..1 and lets falls
 * fade. The io members belong to the one measuring thread and the rd members to whoever holds
 * reading_; a caller that finds it held gets the last result from shown_.
 */
#include "audio/LayerAudioMeter.h"

#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/basics/PLTime.h"

#include <algorithm>
#include <cmath>

namespace {

double dot(const float* a, uint32_t strideA, const float* b, uint32_t strideB, uint32_t frames)
{
    double sum = 0;
    uint32_t i = 0;
    // 10 frames put 8 into the lanes and leave 2 for the loop below; with any other stride that
    // loop takes the whole run.
    if (strideA == 1 && strideB == 1) {
        // Four sums of their own: one chain of additions would wait on each add in turn.
        double lanes[4] = {0, 0, 0, 0};
        for (; i + 4 <= frames; i += 4)
            for (uint32_t l = 0; l < 4; ++l)
                lanes[l] += double(a[i + l]) * double(b[i + l]);
        sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }
    for (; i < frames; ++i)
        sum += double(a[size_t(i) * strideA]) * double(b[size_t(i) * strideB]);
    return sum;
}

// The three products of two planar channels in one pass, each summed as dot() sums it.
void dotsOfTwo(const float* a, const float* b, uint32_t frames, double& aa, double& ab, double& bb)
{
    double laa[4] = {0, 0, 0, 0}, lab[4] = {0, 0, 0, 0}, lbb[4] = {0, 0, 0, 0};
    uint32_t i = 0;
    for (; i + 4 <= frames; i += 4)
        for (uint32_t l = 0; l < 4; ++l) {
            const double x = a[i + l], y = b[i + l];
            laa[l] += x * x;
            lab[l] += x * y;
            lbb[l] += y * y;
        }
    aa = (laa[0] + laa[1]) + (laa[2] + laa[3]);
    ab = (lab[0] + lab[1]) + (lab[2] + lab[3]);
    bb = (lbb[0] + lbb[1]) + (lbb[2] + lbb[3]);
    for (; i < frames; ++i) {
        const double x = a[i], y = b[i];
        aa += x * x;
        ab += x * y;
        bb += y * y;
    }
}

} // namespace

LayerAudioMeter::LayerAudioMeter(Clock clock) : clock_(clock ? std::move(clock) : Clock(&PLHostTimeSecondsNow)) {}

float LayerAudioMeter::levelForPower(double power)
{
    if (!(power > 0))
        return 0.0f;
    // -60 dB to 0 dB becomes 0..1: power 0.001 is -30 dB and gives 0.5, 1 gives 1, and 0.000001 or
    // less gives 0.
    return float(std::clamp((10.0 * std::log10(power) + 60.0) / 60.0, 0.0, 1.0));
}

void LayerAudioMeter::ioMeasureBuffer(const PLAudioPCMBuffer* buffer, const PLAudioRoutingMap* routingMap,
                                      const LayerAudioMeterWeights* weights)
{
    if (!buffer)
        return;
    const auto& sd = buffer->format().streamDescription;
    LayerAudioDeviceBuffer view = LayerAudioDeviceBuffer::planar(buffer->floatChannelData(), buffer->frameLength(),
                                                                 buffer->channelCount(), sd.sampleRate);
    view.isFloat32 = (sd.formatFlags & PLAudioStreamBasicDescription::kFlagIsFloat) && sd.bitsPerChannel == 32;
    ioMeasureBuffer(view, routingMap, weights);
}

void LayerAudioMeter::ioMeasureBuffer(const LayerAudioDeviceBuffer& buffer, const PLAudioRoutingMap* routingMap,
                                      const LayerAudioMeterWeights* weights)
{
    if (!routingMap || !weights || weights->pairCount == 0)
        return;
    const uint32_t frames = buffer.frames;
    if (frames == 0 || buffer.channels == 0 || !buffer.isFloat32)
        return;
    // No one reads: the sums wait for the next read.
    if (!ioWanted())
        return;
    // A read since the last buffer starts the unread time again; otherwise it grows by each
    // buffer's length, 480 frames at 48000 Hz adding 0.01 s.
    if (const uint64_t reads = reads_.load(std::memory_order_relaxed); reads != ioReadsSeen_) {
        ioReadsSeen_ = reads;
        ioUnreadSeconds_ = 0;
    }
    ioUnreadSeconds_ += buffer.sampleRate > 0 ? frames / buffer.sampleRate : 0.0;
    if (buffer.planes == nullptr) {
        if (!buffer.interleaved || buffer.interleavedBytes < uint64_t(frames) * buffer.channels * sizeof(float))
            return;
    }
    const uint32_t m = std::min(routingMap->mixChannelCount, PLAudioRoutingMap::kMaxChannels);
    const float* start[PLAudioRoutingMap::kMaxChannels] = {};
    uint32_t stride[PLAudioRoutingMap::kMaxChannels] = {};
    for (uint32_t k = 0; k < m; ++k) {
        const int32_t d = routingMap->destChannels[k];
        // A mix channel routed to -1 or past the device's channels keeps a null start, and pairs
        // that use it are skipped.
        if (d >= 0 && uint32_t(d) < buffer.channels)
            start[k] = buffer.channelStart(uint32_t(d), stride[k]);
    }
    // Two planar channels (stereo, the common case): every product of them in one pass.
    const bool two = m == 2 && start[0] && start[1] && stride[0] == 1 && stride[1] == 1;
    double products[2][2] = {};
    if (two)
        dotsOfTwo(start[0], start[1], frames, products[0][0], products[0][1], products[1][1]);
    products[1][0] = products[0][1];
    double left = 0, right = 0, mono = 0;
    const uint32_t pairs = std::min(weights->pairCount, LayerAudioMeterWeights::kMaxPairs);
    for (uint32_t p = 0; p < pairs; ++p) {
        const uint32_t i = weights->firstChannel[p], j = weights->secondChannel[p];
        if (i >= m || j >= m || !start[i] || !start[j])
            continue;
        const double d = two ? products[i][j] : dot(start[i], stride[i], start[j], stride[j], frames);
        left += weights->leftWeight[p] * d;
        right += weights->rightWeight[p] * d;
        mono += weights->monoWeight[p] * d;
    }
    // One NaN in the totals would spoil every later difference, so such a buffer counts as
    // silence; its frames are still added.
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(mono))
        left = right = mono = 0;
    // A negative weight can push a sum below zero; the clamp keeps the totals from falling, so a
    // read never gets negative power.
    ioLeft_ += std::max(left, 0.0);
    ioRight_ += std::max(right, 0.0);
    ioMono_ += std::max(mono, 0.0);
    ioFrames_ += frames;

    // The one writer: plain stores, ordered by the fence (no locked instruction per buffer).
    const uint64_t seq = seq_.load(std::memory_order_relaxed);
    seq_.store(seq + 1, std::memory_order_relaxed);   // odd: writing
    // Keeps the odd count ahead of the totals: a reader that sees a new total also finds the count
    // changed and tries again.
    std::atomic_thread_fence(std::memory_order_release);
    totalLeft_.store(ioLeft_, std::memory_order_release);
    totalRight_.store(ioRight_, std::memory_order_release);
    totalMono_.store(ioMono_, std::memory_order_release);
    totalFrames_.store(ioFrames_, std::memory_order_release);
    peakGain_.store(weights->peakGain, std::memory_order_release);
    seq_.store(seq + 2, std::memory_order_release);   // even: published
}

void LayerAudioMeter::readLevels(float* levels, double gain, double channelPeak, float* gainedLevels)
{
    reads_.fetch_add(1, std::memory_order_relaxed);
    // The flag is the turn to use the rd members; a second reader at the same moment copies the
    // last result instead of waiting.
    if (reading_.exchange(true)) {
        readShown(levels, gainedLevels);
        return;
    }
    if (restartWanted_.exchange(false))
        restartNow();
    double tl = 0, tr = 0, tm = 0;
    uint64_t tf = 0;
    float pg = 1.0f;
    bool valid = false;
    // A try is good only if the count was even and equal on both sides. If all 32 fail, the stored
    // totals and time stay, and the next read covers the longer span.
    for (int attempt = 0; attempt < 32 && !valid; ++attempt) {   // two reads of seq each: 64 in all
        const uint64_t s1 = seq_.load(std::memory_order_acquire);
        tl = totalLeft_.load(std::memory_order_acquire);
        tr = totalRight_.load(std::memory_order_acquire);
        tm = totalMono_.load(std::memory_order_acquire);
        tf = totalFrames_.load(std::memory_order_acquire);
        pg = peakGain_.load(std::memory_order_acquire);
        std::atomic_thread_fence(std::memory_order_acquire);
        const uint64_t s2 = seq_.load(std::memory_order_acquire);
        valid = s1 == s2 && (s1 & 1) == 0;
    }
    const double now = clock_();
    if (valid) {
        // The first read after a start or restart only records the totals, so audio from before it
        // does not show; levels come from the second on.
        if (!rdStarted_) {
            rdStarted_ = true;
        } else {
            // Ceiling for the gained power: with a peak gain of 1 and a channel peak of 0.5 it is
            // 0.25, whatever the gain; a negative or non-finite peak means no ceiling.
            const double cap = std::isfinite(channelPeak) && channelPeak >= 0
                ? (double(pg) * channelPeak) * (double(pg) * channelPeak)
                : INFINITY;
            // No new frames can just mean that reads come faster than buffers, so the last power
            // holds for 0.25 s before it becomes silence; the test also avoids a division by zero.
            if (tf != rdFrames_) {
                const double frames = double(tf - rdFrames_);
                rdPower_[0] = (tl - rdLeft_) / frames;
                rdPower_[1] = (tr - rdRight_) / frames;
                rdPower_[2] = (tm - rdMono_) / frames;
                rdLastAudio_ = now;
            } else if (now - rdLastAudio_ > 0.25) {
                rdPower_[0] = rdPower_[1] = rdPower_[2] = 0;
            }
            const double g2 = std::isfinite(gain) && gain >= 0 ? gain * gain : 0.0;
            float target[6];
            for (int i = 0; i < 3; ++i) {
                target[i] = levelForPower(rdPower_[i]);
                double gained = rdPower_[i] * g2;
                if (cap < gained || std::isnan(gained))
                    gained = cap;
                target[3 + i] = levelForPower(gained);
            }
            // Share of the gap to the target that is left: 60 ms after the last read it is about
            // 0.37, so a fall from 1 to 0 shows 0.37.
            const double k = std::exp(-std::max(now - rdLastRead_, 0.0) / 0.06);
            for (int i = 0; i < 6; ++i) {
                if (target[i] >= rdValue_[i]) {
                    rdValue_[i] = target[i];
                } else {
                    float next = float((rdValue_[i] - target[i]) * k + target[i]);
                    // An exponential fall only nears its target; the last 0.001 is dropped so that
                    // it gets there.
                    if (next - target[i] < 0.001f)
                        next = target[i];
                    rdValue_[i] = next;
                }
            }
        }
        rdLastRead_ = now;
        rdLeft_ = tl, rdRight_ = tr, rdMono_ = tm, rdFrames_ = tf;
    }
    if (levels)
        std::copy(rdValue_, rdValue_ + 3, levels);
    if (gainedLevels)
        std::copy(rdValue_ + 3, rdValue_ + 6, gainedLevels);
    show();
    reading_.store(false);
}

void LayerAudioMeter::restartReading()
{
    // Both in the one order of all such operations: a read that takes the turn after this one
    // failed to sees the wish.
    restartWanted_.store(true);
    if (reading_.exchange(true))
        return;   // the read under way, or the next one, restarts
    if (restartWanted_.exchange(false)) {
        restartNow();
        // Readers that miss the turn get zeros from here on rather than the levels from before the
        // restart.
        show();
    }
    reading_.store(false);
}

void LayerAudioMeter::restartNow()
{
    // Called with the turn held. The old totals can stay: the next good read replaces them before
    // they are used.
    rdStarted_ = false;
    std::fill(rdPower_, rdPower_ + 3, 0.0);
    std::fill(rdValue_, rdValue_ + 6, 0.0f);
}

void LayerAudioMeter::show()
{
    Shown shown;
    std::copy(rdValue_, rdValue_ + 6, shown.value);
    shown_.store(shown);
}

void LayerAudioMeter::readShown(float* levels, float* gainedLevels) const
{
    const Shown shown = shown_.load();
    const float* v = shown.value;
    if (levels)
        std::copy(v, v + 3, levels);
    if (gainedLevels)
        std::copy(v + 3, v + 6, gainedLevels);
}
