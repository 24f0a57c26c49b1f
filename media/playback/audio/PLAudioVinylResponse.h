#pragma once
// A speed-dependent tone and level colouring that makes scratching sound like a turntable: the
// treble tilts with speed (RIAA-style shelves whose corner follows the speed), the bass below
// 50 Hz moves with (speed - 1), and the level fades out near standstill. Transparent at unit speed.
// Thread affinity: processChannelData and reset on the audio thread of its renderer; enabled,
// maxSpeed and coefficientStepFrames are atomic and may be set from any thread. No allocation
// after creation.
#include "media/playback/audio/PLAudioOnePoleFilter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class PLAudioVinylResponse {
public:
    static constexpr uint32_t kChunkFrames = 4096;

    // Null outside 1..8 channels.
    static std::unique_ptr<PLAudioVinylResponse> create(uint32_t channelCount);
    explicit PLAudioVinylResponse(uint32_t channelCount);

    bool enabled() const { return _enabled.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) { _enabled.store(enabled, std::memory_order_relaxed); }
    bool isIdle() const { return _idle.load(std::memory_order_relaxed); }
    double maxSpeed() const { return _maxSpeed.load(std::memory_order_relaxed); }
    // Accepted when finite and at least 1.
    void setMaxSpeed(double maxSpeed);
    uint64_t coefficientStepFrames() const { return _stepFrames.load(std::memory_order_relaxed); }
    // Accepted for 1 to 4096.
    void setCoefficientStepFrames(uint64_t frames);
    // Forgets the last rate and the filter histories.
    void reset();
    // In place over strided float channels (null pointers skipped), the rate ramping from the
    // previous call's end rate to endRate across the frames.
    void processChannelData(float* const* channelData, uint32_t channelCount, uint64_t stride, uint32_t frameCount,
                            double endRate, double sampleRate);

private:
    void resetFilters();

    uint32_t _channelCount = 0;
    std::atomic<bool> _enabled{false};
    std::atomic<bool> _idle{true};
    std::atomic<double> _maxSpeed{1.4};
    std::atomic<uint64_t> _stepFrames{64};
    float _amount = 0.0f;
    double _lastRate = 0.0;
    bool _hasLastRate = false;
    double _sampleRate = 0.0;
    double _k2 = 0.0;
    std::unique_ptr<PLAudioOnePoleFilter> _speedShelf;
    std::unique_ptr<PLAudioOnePoleFilter> _fixedShelf;
    std::unique_ptr<PLAudioOnePoleFilter> _bassLowPass;
    // Two samples of head-room in front of frame 0 for the filters' history.
    std::vector<float> _x, _y2, _y3, _lp1;
    std::vector<float> _speedVec, _amountVec, _seM1Vec, _restVec, _tmpVec;
};
