#pragma once
// Sample conversions for device streams: integer and float samples to and from float, and a
// linear sample-rate converter. The converter keeps one frame of history and its phase between
// calls, so a stream cut into blocks of any size converts as one. Made off the audio thread;
// convert/reset neither allocate nor lock.
#include <cstddef>
#include <cstdint>
#include <vector>

enum class PLAudioSampleFormat { Float32, Int16, Int32 };

// `samples` samples (frames × channels) into float in [-1, 1].
void PLAudioSamplesToFloat(const void* source, PLAudioSampleFormat format, std::size_t samples, float* target);
// Float into `format`; values past [-1, 1] are clipped.
void PLAudioSamplesFromFloat(const float* source, std::size_t samples, PLAudioSampleFormat format, void* target);

class PLAudioRateConverter {
public:
    PLAudioRateConverter(double inputRate, double outputRate, int channels);

    double inputRate() const { return inRate_; }
    double outputRate() const { return outRate_; }
    int channels() const { return channels_; }
    bool passThrough() const { return step_ == 1.0; }

    // The most frames one convert of `inputFrames` frames can give.
    std::size_t maxOutputFrames(std::size_t inputFrames) const;
    // Takes all input frames; writes at most `outputCapacity` frames and returns how many. Frames
    // past the capacity are lost (the stream's timing stays).
    std::size_t convert(const float* input, std::size_t inputFrames, float* output, std::size_t outputCapacity);
    void reset();
    // Another input rate for a stream that starts anew; neither allocates nor locks.
    void setInputRate(double inputRate);

private:
    double inRate_, outRate_, step_;
    int channels_;
    std::vector<float> history_;   // the last input frame of the previous call
    double position_ = -1;         // of the next output frame, in input frames after the history frame
    bool primed_ = false;
};
