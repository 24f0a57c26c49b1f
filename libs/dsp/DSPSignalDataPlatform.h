#pragma once
// Views of host audio buffers that DSPSignalData can be filled from. The kit links no audio
// framework; the host describes its buffer with one of these and keeps the memory alive for the
// call. Only the first buffer (first channel of a deinterleaved buffer) is read.
#include <cstdint>

// A PCM buffer: frame capacity and length, and the first audio buffer's bytes.
struct DSPPCMBufferView {
    std::uint64_t frameCapacity = 0;
    std::uint64_t frameLength = 0;
    const void* firstBufferData = nullptr;
    std::uint64_t firstBufferByteSize = 0;
};

// A media sample buffer: its kind, its sample count and the first audio buffer's bytes.
struct DSPSampleBufferView {
    bool isSound = false;           // media type is sound
    bool hasAudioFormat = false;    // the format description yields an audio format
    std::uint64_t sampleCount = 0;
    const void* firstBufferData = nullptr;
    std::uint64_t firstBufferByteSize = 0;
};
