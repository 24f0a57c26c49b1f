#pragma once
// One channel of an audio file decoded into LTC frame records: a short delay line that holds the
// last polarity through dropouts and adds the bit edges a cut lost (noise during a dropout makes
// false edges; a cut inside a bit loses the frame's last one), then libltc's decoder, restarted
// when it loses sync. Samples go in block after block at their file positions; nothing is
// allocated per sample. One thread.
#include "plugins/timecode/models/PLLTCFrameRecord.h"

#include <ltc.h>

#include <cstdint>
#include <vector>

struct PLLTCChannelConditioner {
    std::vector<float> ring;
    double envelope = 0;
    bool signalSeen = false;
    bool inDropout = false;
    int64_t quietRun = 0;
    float lastLoudValue = 0;
    int64_t signalStartPosition = 0;
};

class PLLTCChannelDecoder {
public:
    // `maxBlock`: the largest block process() is given.
    PLLTCChannelDecoder(int64_t samplesPerFrame, double sampleRate, int64_t maxBlock);
    ~PLLTCChannelDecoder();
    PLLTCChannelDecoder(const PLLTCChannelDecoder&) = delete;
    PLLTCChannelDecoder& operator=(const PLLTCChannelDecoder&) = delete;

    // The samples at file positions pos .. pos + n - 1 (n <= maxBlock).
    void process(const float* samples, int64_t n, int64_t pos);
    // After the last block, which ended at `pos`: what the delay line holds, and a closing edge.
    void flush(int64_t pos);
    std::vector<PLLTCFrameRecord>& records() { return records_; }

private:
    void write(int64_t pos);
    void drain();

    int64_t spf_, spb_, q_, d_, ringSize_;
    double sampleRate_, decay_;
    PLLTCChannelConditioner c_;
    LTCDecoder* decoder_ = nullptr;
    int64_t lastFrameEnd_ = 0;
    int64_t stallLimit_ = 0;
    std::vector<float> emitted_;
    std::vector<PLLTCFrameRecord> records_;
};
