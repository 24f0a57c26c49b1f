/*
 * Derives the coefficients of one second-order section from its settings and filters blocks with
 * them. processSignalData takes over the block's sample rate, calls precomputeCoefficients if that
 * rate is new or a refresh is due, and then filters into a copy. The last two inputs and outputs
 * are kept so that the next block continues smoothly. Coefficients, delays and the output block
 * have no lock, so only the processing thread may touch them.
 */
#include "libs/dsp/DSPBiquadFilterChannel.h"

#include <cmath>
#include <numbers>

void DSPBiquadFilterChannel::resetParametersToDefault()
{
    setMode(0);
    setFrequency(10000.0f);
    setQ(0.99f);
    setSampleRate(24000.0f);
    setCoeffsNeedRefresh(true);
    setAlwaysCopy(false);
    for (float& d : delays_)
        d = 0.0f;
}

void DSPBiquadFilterChannel::precomputeCoefficients()
{
    const double rate = sampleRate();
    const double hz = frequency();
    const double quality = q();
    // These defaults make y[n] = x[n], which is what unusable settings and unknown modes fall back
    // to.
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    // The frequency must stay below half the rate: exactly there the sine is 0, alpha vanishes and
    // the poles reach the unit circle. The finite checks also catch NaN.
    const bool usable = std::isfinite(rate) && std::isfinite(hz) && std::isfinite(quality) && rate > 0.0 &&
                        hz > 0.0 && hz < rate / 2.0 && quality > 0.0;
    const std::int64_t kind = mode();
    if (usable && kind >= 0 && kind <= 2) {
        const double w0 = 2.0 * std::numbers::pi * hz / rate;
        const double cosW = std::cos(w0);
        const double alpha = std::sin(w0) / (2.0 * quality);
        a0 = 1.0 + alpha;
        a1 = -2.0 * cosW;
        a2 = 1.0 - alpha;
        // Example for mode 0 at a quarter of the rate with Q 0.5: cosW is 0 and alpha 1, so b is
        // 0.5, 1, 0.5 and a0 is 2. Divided by a0 that gives 0.25, 0.5, 0.25, which sums to 1 at
        // DC.
        if (kind == 0) {
            b0 = (1.0 - cosW) / 2.0;
            b1 = 1.0 - cosW;
            b2 = b0;
        } else if (kind == 1) {
            b0 = (1.0 + cosW) / 2.0;
            b1 = -(1.0 + cosW);
            b2 = b0;
        } else {
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
        }
    }
    coefficients_[0] = b0 / a0;
    coefficients_[1] = b1 / a0;
    coefficients_[2] = b2 / a0;
    coefficients_[3] = a1 / a0;
    coefficients_[4] = a2 / a0;
    setCoeffsNeedRefresh(false);
    // The old state belongs to the old coefficients, so each recalculation starts from rest.
    for (float& d : delays_)
        d = 0.0f;
}

std::shared_ptr<DSPSignalData> DSPBiquadFilterChannel::processSignalData(const std::shared_ptr<DSPSignalData>& block)
{
    if (!block || !block->data() || block->frameLength() <= 1)
        return block;
    // A count of 1 means that no caller still holds the last result. Otherwise its samples would
    // be overwritten, so a new copy is made.
    if (!(output_ && output_.use_count() == 1 && output_->copyContentsFrom(*block)))
        output_ = block->copy();
    std::shared_ptr<DSPSignalData> result = output_;

    if (block->sampleRate() != sampleRate()) {
        setSampleRate(block->sampleRate());
        precomputeCoefficients();
    } else if (coeffsNeedRefresh()) {
        precomputeCoefficients();
    }

    const double b0 = coefficients_[0], b1 = coefficients_[1], b2 = coefficients_[2];
    const double a1 = coefficients_[3], a2 = coefficients_[4];
    double x1 = delays_[0], x2 = delays_[1], y1 = delays_[2], y2 = delays_[3];
    const float* in = block->data();
    float* out = result->data();
    const std::uint64_t length = result->frameLength();
    for (std::uint64_t i = 0; i < length; ++i) {
        const double x0 = in[i];
        const double y0 = b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        out[i] = static_cast<float>(y0);
        x2 = x1;
        x1 = x0;
        y2 = y1;
        y1 = y0;
    }
    // A non-finite sample must not ring in the state for ever: start again from rest.
    if (std::isfinite(x1) && std::isfinite(x2) && std::isfinite(y1) && std::isfinite(y2)) {
        delays_[0] = static_cast<float>(x1);
        delays_[1] = static_cast<float>(x2);
        delays_[2] = static_cast<float>(y1);
        delays_[3] = static_cast<float>(y2);
    } else {
        for (float& d : delays_)
            d = 0.0f;
    }
    return result;
}
