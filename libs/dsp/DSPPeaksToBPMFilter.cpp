/*
 * Converts between BPM and beat length through 60 / duration, and rewrites channel 0 of the
 * working buffer with the same rule; if there is no channel 0, the buffer is returned as it is.
 */
#include "libs/dsp/DSPPeaksToBPMFilter.h"

#include <cmath>

double DSPPeaksToBPMFilter::bpmFromBeatDurationInSeconds(double seconds)
{
    return 60.0 / seconds;
}

double DSPPeaksToBPMFilter::bpmFromBeatDurationInSamples(double samples, double atSampleRate)
{
    return 60.0 / (samples / atSampleRate);
}

double DSPPeaksToBPMFilter::beatDurationInSecondsFromBPM(double bpm)
{
    return 60.0 / bpm;
}

std::uint64_t DSPPeaksToBPMFilter::beatDurationInSamplesFromBPM(double bpm, double atSampleRate)
{
    const double samples = atSampleRate * 60.0 / bpm;
    // A BPM of 0 gives infinity and is refused here. The upper limit lies just under 2^64, beyond
    // which the cast would be undefined.
    if (!std::isfinite(samples) || samples < 0.0 || samples >= 1.8e19)
        return 0;
    return static_cast<std::uint64_t>(samples);
}

std::shared_ptr<DSPSignalBuffer> DSPPeaksToBPMFilter::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    auto working = workingBuffer(buffer);
    const auto positions = working ? working->channelAtIndex(0) : nullptr;
    if (!positions)
        return working;
    float* x = positions->data();
    const std::uint64_t length = x ? positions->frameLength() : 0;
    const double beats = static_cast<double>(beatsPerMeasure());
    const double rate = positions->sampleRate();
    // One beat with a lag of 250 at 500 Hz lasts 0.5 s, giving 120.
    for (std::uint64_t i = 0; i < length; ++i)
        x[i] = static_cast<float>(beats * 60.0 / (x[i] / rate));
    return working;
}
