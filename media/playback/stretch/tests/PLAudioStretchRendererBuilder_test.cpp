/*
 * Checks which kernel and renderer come out of PLAudioStretchRendererBuilder for each pitch mode,
 * first by calling build directly and then through the track source seam that install fills. The
 * handle holds the renderer by a base type, so the tests cast down to look at its kernel.
 */
#include "media/playback/stretch/PLAudioStretchRendererBuilder.h"

#include "media/playback/audio/PLAudioSampleCache.h"
#include "media/playback/stretch/PLAudioOverlapAddKernel.h"
#include "media/playback/stretch/PLAudioPhaseVocoderKernel.h"
#include "media/playback/stretch/PLAudioTimeStretchRenderer.h"

#include <gtest/gtest.h>

TEST(PLAudioStretchRendererBuilder, EachPitchModeGetsItsKernelAtTheKernelRate)
{
    struct Case {
        int64_t mode;
        bool built;
        bool overlapAdd;
        int32_t fftSize;   // spectral only
    } cases[] = {
        {0, false, false, 0}, {1, true, true, 0}, {2, true, false, 2048}, {3, true, false, 4096}, {4, false, false, 0},
    };
    auto cache = std::make_shared<PLAudioSampleCache>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The track is at 44.1 kHz and the kernel at 48 kHz, so a mix-up of the two rates can
        // show.
        const PLAudioStretchRendererHandle h = PLAudioStretchRendererBuilder::build(c.mode, cache, 44100, 2, 48000);
        ASSERT_EQ(bool(h), c.built);
        if (!c.built)
            continue;
        auto* renderer = dynamic_cast<PLAudioTimeStretchRenderer*>(h.renderer.get());
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->kernel()->channelCount(), 2u);
        if (c.overlapAdd) {
            auto* kernel = dynamic_cast<PLAudioOverlapAddKernel*>(renderer->kernel().get());
            ASSERT_NE(kernel, nullptr);
            // 1920 frames at the kernel's rate; the track's rate would give 1764. The window sizes
            // below can't tell, being equal at both rates.
            EXPECT_EQ(kernel->grainFrames(), int32_t(0.04 * 48000));
        } else {
            auto* kernel = dynamic_cast<PLAudioSpectralKernel*>(renderer->kernel().get());
            ASSERT_NE(kernel, nullptr);
            EXPECT_EQ(kernel->fftSize(), c.fftSize);
        }
        ASSERT_TRUE(h.setPitchShiftCents);
        // The setter in the handle must act on this very renderer.
        h.setPitchShiftCents(-200);
        EXPECT_EQ(renderer->pitchShiftCents(), -200);
    }
    // Mode 1 is valid, so the missing cache alone leaves the handle empty.
    EXPECT_FALSE(PLAudioStretchRendererBuilder::build(1, nullptr, 44100, 2, 48000));
}

TEST(PLAudioStretchRendererBuilder, InstallAnswersTheTrackSourceSeam)
{
    PLAudioStretchRendererBuilder::install();
    const auto h = PLAudioTrackSourceSeams::makeStretchRenderer(2, std::make_shared<PLAudioSampleCache>(), 48000, 1,
                                                                48000);
    ASSERT_TRUE(h);
    // The first check is that the seam answered at all, this one that the handle it gave holds a
    // renderer.
    EXPECT_TRUE(*h);
    // The seam is shared by the whole process, so it is emptied again for the tests that run
    // later.
    PLAudioTrackSourceSeams::makeStretchRenderer.reset();
}
