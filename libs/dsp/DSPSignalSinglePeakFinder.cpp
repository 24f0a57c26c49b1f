/*
 * Scans one channel for its largest value and then copies the sample at that position from each
 * channel into a one-sample output. The result has as many channels as the input even when nothing
 * is picked, so callers must check frame lengths.
 */
#include "libs/dsp/DSPSignalSinglePeakFinder.h"

std::shared_ptr<DSPSignalBuffer> DSPSignalSinglePeakFinder::processSignalBuffer(
    const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    if (!buffer)
        return nullptr;
    const DSPSignalBuffer::Channels inputs = buffer->channels();
    auto result = reusableBuffer(output_, inputs.size(), [](qsizetype) { return 1; });
    const std::uint64_t which = magnitudesChannel();
    if (which >= static_cast<std::uint64_t>(inputs.size()))
        return result;
    const auto& magnitudes = inputs[static_cast<qsizetype>(which)];
    const float* m = magnitudes->data();
    const std::uint64_t length = m ? magnitudes->frameLength() : 0;
    std::uint64_t best = 0;
    float bestValue = 0.0f;
    bool found = false;
    for (std::uint64_t i = 0; i < length; ++i) {
        // Until a first number is found the test is "not NaN"; afterwards a strict comparison
        // keeps the earlier of equal values and is false for NaN. For {NaN, 2, 2} best is 1.
        if (!found ? m[i] == m[i] : m[i] > bestValue) {   // NaN never wins
            best = i;
            bestValue = m[i];
            found = true;
        }
    }
    if (!found || !(bestValue > 0.0f))
        return result;
    const DSPSignalBuffer::Channels outputs = result->channels();
    for (qsizetype k = 0; k < inputs.size(); ++k) {
        const float* x = inputs[k]->data();
        float* out = outputs[k]->data();
        if (!x || !out || best >= inputs[k]->frameLength())
            continue;
        out[0] = x[best];
        outputs[k]->setFrameLength(1);
    }
    return result;
}
