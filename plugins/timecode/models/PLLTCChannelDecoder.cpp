/*
 * Conditions one channel's samples and feeds them to libltc, keeping each decoded frame as a
 * record. Each sample waits d_ samples in a ring, so process() can still rewrite the recent past
 * when a dropout begins or ends. write() then passes the delayed samples on under their own file
 * positions, and drain() empties the decoder's queue. Ring slots come from the file position, so
 * blocks must follow one another without gaps, and flush() comes last.
 */
#include "plugins/timecode/models/PLLTCChannelDecoder.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kQueueSize = 128;

// libltc turns each sample into an 8-bit one: anything outside -1 … 1 (or not a number) must not
// reach that conversion.
float safe(float x)
{
    // NaN needs its own test: its comparisons all fail, so clamp alone would return it unchanged.
    // An infinity becomes 1 or -1.
    return std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f);
}
}

PLLTCChannelDecoder::PLLTCChannelDecoder(int64_t samplesPerFrame, double sampleRate, int64_t maxBlock)
    : spf_(std::max<int64_t>(1, samplesPerFrame)), sampleRate_(sampleRate)
{
    // An LTC frame has 80 bits, so 1600 samples per frame give spb_ 20, q_ 31, d_ 91 and a ring of
    // 93. d_ exceeds q_ by three bits, which keeps the start of a quiet run in the ring until the
    // dropout is recognised. decay_ halves the envelope once a second.
    spb_ = std::max<int64_t>(2, std::lround(double(spf_) / 80.0));
    q_ = int64_t(std::ceil(1.5 * double(spb_))) + 1;
    d_ = 3 * spb_ + int64_t(std::ceil(1.5 * double(spb_))) + 1;
    ringSize_ = d_ + 2;
    decay_ = std::pow(2.0, -1.0 / std::max(1.0, sampleRate));
    c_.ring.assign(std::size_t(ringSize_), 0.0f);
    decoder_ = ltc_decoder_create(int(std::min<int64_t>(spf_, 1 << 24)), kQueueSize);
    stallLimit_ = 3 * spf_;
    emitted_.reserve(std::size_t(std::max<int64_t>(maxBlock, 0) + 3 * d_ + 3 * spb_));
}

PLLTCChannelDecoder::~PLLTCChannelDecoder()
{
    if (decoder_)
        ltc_decoder_free(decoder_);
}

void PLLTCChannelDecoder::drain()
{
    if (!decoder_)
        return;
    LTCFrameExt f;
    while (ltc_decoder_read(decoder_, &f) > 0) {
        SMPTETimecode t;
        ltc_frame_to_time(&t, &f.ltc, 0);
        PLLTCFrameRecord r;
        r.hours = t.hours;
        r.minutes = t.mins;
        r.seconds = t.secs;
        r.frames = t.frame;
        r.dropFrameBit = f.ltc.dfbit ? 1 : 0;
        r.reverse = f.reverse ? 1 : 0;
        // libltc estimates where a frame began: for the first frames of a file that may lie before it.
        r.startSample = std::max<int64_t>(0, std::min<int64_t>(f.off_start, f.off_end));
        r.endSample = std::max<int64_t>({0, f.off_start, f.off_end});
        records_.push_back(r);
        lastFrameEnd_ = std::max(lastFrameEnd_, r.endSample);
        // Any decoded frame also ends the doubled waits that process() sets after a restart.
        stallLimit_ = std::max(3 * spf_, 3 * (r.endSample - r.startSample) + 3);
    }
}

void PLLTCChannelDecoder::write(int64_t pos)
{
    if (decoder_ && !emitted_.empty())
        ltc_decoder_write_float(decoder_, emitted_.data(), emitted_.size(), std::max<int64_t>(0, pos - d_));
    drain();
}

void PLLTCChannelDecoder::process(const float* in, int64_t n, int64_t pos)
{
    PLLTCChannelConditioner& c = c_;
    emitted_.clear();
    for (int64_t j = 0; j < n; ++j) {
        const int64_t i = pos + j;
        const float x = safe(in[j]);
        if (i >= d_)
            emitted_.push_back(c.ring[std::size_t((i - d_) % ringSize_)]);
        c.ring[std::size_t(i % ringSize_)] = x;
        // Before the first signal and inside a dropout the floor is a hundred times higher, so
        // faint noise doesn't count as the signal coming back.
        const double floor = (c.inDropout || !c.signalSeen) ? 0.01 : 0.0001;
        c.envelope *= decay_;
        const float ax = std::fabs(x);
        if (std::max(0.1 * c.envelope, floor) > ax) {
            ++c.quietRun;
            if (!c.inDropout && c.quietRun == q_) {
                c.inDropout = true;
                if (c.signalSeen) {
                    // One half-bit that closes the last bit cell.
                    const float v = float(0.8 * c.envelope) * (c.lastLoudValue <= 0 ? 1.0f : -1.0f);
                    // Samples before i + 1 - d_ have already left for the decoder, so rewriting
                    // starts no earlier than that.
                    const int64_t from = std::max({i + 1 - d_, i - q_ + 1, int64_t(0)});
                    const int64_t to = std::min(i - q_ + 1 + spb_, i + 1);
                    for (int64_t p = from; p < to; ++p)
                        c.ring[std::size_t(p % ringSize_)] = v;
                }
            }
        } else {
            // The two extra bits of quiet keep this edge clear of the closing one written at the
            // start of the same quiet run.
            if (c.inDropout && c.quietRun >= q_ + 2 * spb_) {
                // A leading edge where the signal comes back after a long dropout.
                const float v = 0.8f * ax * (x > 0 ? -1.0f : 1.0f);
                for (int64_t p = std::max({i + 1 - d_, i - spb_, int64_t(0)}); p < i; ++p)
                    c.ring[std::size_t(p % ringSize_)] = v;
            }
            if (c.inDropout || !c.signalSeen)
                c.signalStartPosition = i;
            c.quietRun = 0;
            c.signalSeen = true;
            c.inDropout = false;
            c.lastLoudValue = x;
            c.envelope = std::max(c.envelope, double(ax));
        }
    }
    write(pos);
    // A decoder that lost sync starts afresh: after three frames of signal without a frame, then
    // waiting twice as long each time, up to a second.
    const int64_t emittedTo = std::max<int64_t>(0, pos + n - d_);
    if (c.signalSeen && !c.inDropout && emittedTo - std::max(lastFrameEnd_, c.signalStartPosition) > stallLimit_) {
        if (decoder_)
            ltc_decoder_free(decoder_);
        decoder_ = ltc_decoder_create(int(std::min<int64_t>(spf_, 1 << 24)), kQueueSize);
        lastFrameEnd_ = emittedTo;
        // At 48 kHz with 1600 samples per frame the waits run 4800, 9600, 19200, 38400, then
        // 48000. Records already made are kept.
        stallLimit_ = std::min<int64_t>(2 * stallLimit_, int64_t(std::ceil(sampleRate_)));
    }
}

void PLLTCChannelDecoder::flush(int64_t pos)
{
    emitted_.clear();
    // In a file shorter than the delay nothing has been emitted yet, so all of it comes out here.
    const int64_t m = std::min(pos, d_);
    for (int64_t p = pos - m; p < pos; ++p)
        emitted_.push_back(c_.ring[std::size_t(p % ringSize_)]);
    if (c_.signalSeen && !c_.inDropout)
        emitted_.insert(emitted_.end(), std::size_t(spb_), float(0.8 * c_.envelope) * (c_.lastLoudValue <= 0 ? 1.0f : -1.0f));
    emitted_.insert(emitted_.end(), std::size_t(2 * spb_), 0.0f);
    write(pos);
}
