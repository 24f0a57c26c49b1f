#include "audio/PLAudioPeakLimiter.h"

#include "platform/audio/PLAudioPCMBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr uint32_t kHeld = PLAudioPeakLimiter::kMaxChunk + PLAudioPeakLimiter::kMaxLookahead;

uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}
} // namespace

uint32_t PLAudioPeakLimiter::lookaheadFramesForSampleRate(double sampleRate)
{
    const double l = std::round(sampleRate / 750.0);
    if (!std::isfinite(l))
        return 8;
    return uint32_t(std::clamp(l, 8.0, double(kMaxLookahead)));
}

std::unique_ptr<PLAudioPeakLimiter> PLAudioPeakLimiter::createWithChannelCount(uint32_t channelCount)
{
    if (channelCount < 1 || channelCount > kMaxChannels)
        return nullptr;
    return std::unique_ptr<PLAudioPeakLimiter>(new PLAudioPeakLimiter(channelCount));
}

PLAudioPeakLimiter::PLAudioPeakLimiter(uint32_t channelCount)
    : channelCount_(channelCount), pbuf_(kHeld), need_(kMaxChunk), ebuf_(kHeld), gain_(kMaxChunk)
{
    for (uint32_t c = 0; c < channelCount_; ++c)
        delay_[c].assign(kHeld, 0.0f);
    L_ = lookaheadFramesForSampleRate(48000);
    internalReset();
}

void PLAudioPeakLimiter::setCeiling(float ceiling)
{
    if (std::isfinite(ceiling) && ceiling > 0)
        ceiling_.store(ceiling);
}

void PLAudioPeakLimiter::setReleaseSeconds(double seconds)
{
    if (std::isfinite(seconds) && seconds > 0)
        release_.store(seconds);
}

void PLAudioPeakLimiter::internalReset()
{
    std::fill_n(pbuf_.begin(), L_, 0.0f);
    for (uint32_t c = 0; c < channelCount_; ++c)
        std::fill_n(delay_[c].begin(), L_, 0.0f);
    std::fill_n(ebuf_.begin(), L_ - 1, 1.0f);
    ePrev_ = 1;
    sinceHot_ = sinceDown_ = std::numeric_limits<uint64_t>::max();
}

void PLAudioPeakLimiter::processChannelData(float* const* channels, uint32_t channelCount, uint32_t stride,
                                            uint32_t frameCount, double sampleRate)
{
    if (!(sampleRate > 0) || stride == 0 || !channels || frameCount == 0)
        return;
    const uint32_t c = std::min(channelCount_, channelCount);
    bool any = false;
    for (uint32_t i = 0; i < c; ++i)
        any = any || channels[i];
    if (!any)
        return;
    if (sampleRate != sampleRate_) {
        sampleRate_ = sampleRate;
        L_ = lookaheadFramesForSampleRate(sampleRate);
        internalReset();
    }
    if (resetRequested_.exchange(false))
        internalReset();
    const bool on = enabled_.load();
    const float ceiling = ceiling_.load();
    const double release = release_.load();
    const float target = 0.9999f * ceiling;
    const float a = float(1.0 - std::exp(-1.0 / (sampleRate * release)));
    for (uint32_t done = 0; done < frameCount;) {
        const uint32_t n = std::min(kMaxChunk, frameCount - done);
        processChunk(channels, c, stride, done, n, on, ceiling, target, a);
        done += n;
    }
}

void PLAudioPeakLimiter::processDeviceBuffer(PLAudioPCMBuffer* buffer, const PLAudioRoutingMap* routingMap)
{
    if (!buffer || !routingMap || buffer->frameLength() == 0)
        return;
    const auto& sd = buffer->format().streamDescription;
    const uint32_t deviceChannels = std::min(buffer->channelCount(), PLAudioPCMBuffer::kMaxChannels);
    if (deviceChannels == 0 || !(sd.formatFlags & PLAudioStreamBasicDescription::kFlagIsFloat) || sd.bitsPerChannel != 32)
        return;
    if (!hasLastMap_ || !(*routingMap == lastMap_)) {
        lastMap_ = *routingMap;
        hasLastMap_ = true;
        internalReset();
    }
    const uint32_t m = std::min({std::max(routingMap->mixChannelCount, 1u), channelCount_, kMaxChannels});
    float* channels[kMaxChannels] = {};
    bool taken[PLAudioPCMBuffer::kMaxChannels] = {};
    for (uint32_t i = 0; i < m; ++i) {
        const int32_t d = routingMap->destChannels[i];
        if (d < 0 || uint32_t(d) >= deviceChannels || taken[d])
            continue;
        taken[d] = true;
        channels[i] = buffer->floatChannelData()[d];
    }
    processChannelData(channels, m, 1, buffer->frameLength(), sd.sampleRate);
}

void PLAudioPeakLimiter::processChunk(float* const* channels, uint32_t c, uint32_t stride, uint32_t offset,
                                      uint32_t n, bool on, float ceiling, float target, float a)
{
    const uint32_t L = L_;
    float M = 0;
    std::fill_n(pbuf_.begin() + L, n, 0.0f);
    for (uint32_t ch = 0; ch < c; ++ch) {
        if (!channels[ch])
            continue;
        const float* in = channels[ch] + size_t(offset) * stride;
        float* d = delay_[ch].data() + L;
        for (uint32_t j = 0; j < n; ++j) {
            d[j] = in[size_t(j) * stride];
            // Infinity would turn the gain into 0 and the output into NaN.
            if (!std::isfinite(d[j]))
                d[j] = std::isnan(d[j]) ? 0.0f : std::copysign(ceiling, d[j]);
            const float m = std::fabs(d[j]);
            pbuf_[L + j] = std::max(pbuf_[L + j], m);
            M = std::max(M, m);
        }
    }
    const auto keepDelays = [&] {
        for (uint32_t ch = 0; ch < c; ++ch)
            if (channels[ch])
                std::memmove(delay_[ch].data(), delay_[ch].data() + n, L * sizeof(float));
    };
    if (ePrev_ == 1.0f && sinceHot_ >= L && sinceDown_ >= L - 1 && (!on || M <= ceiling)) {
        for (uint32_t ch = 0; ch < c; ++ch) {
            if (!channels[ch])
                continue;
            float* out = channels[ch] + size_t(offset) * stride;
            const float* d = delay_[ch].data();
            for (uint32_t j = 0; j < n; ++j)
                out[size_t(j) * stride] = d[j];
        }
        keepDelays();
        std::fill_n(pbuf_.begin(), L, 0.0f);
        sinceHot_ = saturatingAdd(sinceHot_, n);
        sinceDown_ = saturatingAdd(sinceDown_, n);
        return;
    }
    if (on) {
        for (uint32_t j = 0; j < n; ++j) {
            const float peak = *std::max_element(pbuf_.begin() + j, pbuf_.begin() + j + L + 1);
            need_[j] = target / std::max(target, peak);
        }
    } else {
        std::fill_n(need_.begin(), n, 1.0f);
        std::fill_n(pbuf_.begin() + L, n, 0.0f);
    }
    float e = ePrev_;
    for (uint32_t j = 0; j < n; ++j) {
        float b = e + (1 - e) * a;
        if (b <= e || 1 - b < 1e-5f)
            b = 1;
        e = std::min(need_[j], b);
        ebuf_[L - 1 + j] = e;
        sinceDown_ = e < 1 ? 0 : saturatingAdd(sinceDown_, 1);
        sinceHot_ = pbuf_[L + j] > ceiling ? 0 : saturatingAdd(sinceHot_, 1);
    }
    ePrev_ = e;
    double sum = 0;
    for (uint32_t i = 0; i + 1 < L; ++i)
        sum += ebuf_[i];
    for (uint32_t j = 0; j < n; ++j) {
        sum += ebuf_[j + L - 1];
        gain_[j] = float(sum / L);
        sum -= ebuf_[j];
    }
    for (uint32_t ch = 0; ch < c; ++ch) {
        if (!channels[ch])
            continue;
        float* out = channels[ch] + size_t(offset) * stride;
        const float* d = delay_[ch].data();
        for (uint32_t j = 0; j < n; ++j) {
            float v = d[j] * gain_[j];
            if (on)
                v = std::clamp(v, -ceiling, ceiling);
            out[size_t(j) * stride] = v;
        }
    }
    keepDelays();
    std::memmove(pbuf_.data(), pbuf_.data() + n, L * sizeof(float));
    std::memmove(ebuf_.data(), ebuf_.data() + n, (L - 1) * sizeof(float));
}
