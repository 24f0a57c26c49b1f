/*
 * Builds pair weights that give the power of a stereo fold without folding a sample: it picks a
 * left and a right gain per channel, then expands each squared sum (Σ gain × sample)² into one
 * weight per pair i <= j. Pairs are packed from index 0 and pairCount ends them.
 */
#include "audio/LayerAudioMeterWeights.h"

#include "audio/LayerAudioTap.h"
#include "platform/audio/PLAudioChannelFold.h"

#include <algorithm>
#include <cmath>
#include <cstring>

LayerAudioMeterWeights* LayerAudioMeterWeightsMake(LayerAudioMeterWeights* weights, uint32_t layoutTag,
                                                   uint32_t channelCount)
{
    if (!weights)
        return nullptr;
    *weights = LayerAudioMeterWeights();
    const uint32_t n = channelCount == 0 ? 1 : std::min<uint32_t>(channelCount, 8);
    weights->layoutTag = layoutTag;
    weights->channelCount = n;

    float gL[8] = {}, gR[8] = {};
    if (n == 1) {
        gL[0] = gR[0] = 1;
    } else if (n == 2) {
        gL[0] = gR[1] = 1;
    } else {
        const auto fold = LayerAudioTap::stereoFoldForMixChannelCount(n, layoutTag);
        if (fold && uint32_t(fold->sourceChannelCount()) == n && fold->mixChannelCount() == 2) {
            for (uint32_t i = 0; i < n; ++i) {
                gL[i] = fold->gainFromSourceChannel(int(i), 0);
                gR[i] = fold->gainFromSourceChannel(int(i), 1);
            }
        } else {
            // No fold of n sources to two sides: channels 0 and 1 stand for left and right, the
            // others weigh nothing.
            gL[0] = gR[1] = 1;
        }
    }
    float sumL = 0, sumR = 0;
    for (uint32_t i = 0; i < n; ++i)
        sumL += std::fabs(gL[i]), sumR += std::fabs(gR[i]);
    // std::max returns its first argument when the comparison meets a NaN, so a NaN left sum would
    // win.
    weights->peakGain = std::isnan(sumL) ? sumR : std::max(sumL, sumR);

    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = i; j < n; ++j) {
            // A cross term occurs twice in the square, as i·j and j·i. For stereo the mono gains
            // of 0.5 give 0.25, 2 × 0.25 = 0.5 and 0.25.
            const float f = i == j ? 1.0f : 2.0f;
            const float l = f * gL[i] * gL[j];
            const float r = f * gR[i] * gR[j];
            const float m = f * ((gL[i] + gR[i]) / 2) * ((gL[j] + gR[j]) / 2);
            if (l == 0 && r == 0 && m == 0)
                continue;
            weights->firstChannel[count] = uint8_t(i);
            weights->secondChannel[count] = uint8_t(j);
            weights->leftWeight[count] = l;
            weights->rightWeight[count] = r;
            weights->monoWeight[count] = m;
            ++count;
        }
    }
    weights->pairCount = count;
    return weights;
}
