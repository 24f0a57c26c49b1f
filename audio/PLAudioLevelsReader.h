#pragma once
// What a level display asks for numbers: it follows one audio device. A layer's published device
// is read from the layer's own pre- or post-fader levels (no second measurement); any other device
// through a device level meter the reader makes on first need and keeps. Also the theme colours of
// the preview level displays.
// Threads: following and teardown on any thread but an audio one; reads from drawing threads (a
// small lock for the state copy; the layer is held weakly); the colours on the main thread (the
// theme dictionaries are the main thread's).
#include "audio/LayerAudioMeter.h"

#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class MirxObject;
class PLAudioDevice;
class PLAudioDeviceLevelMeter;

class PLAudioLevelsReader {
public:
    enum Source : int32_t { Nothing = 0, LayerLevels = 1, DeviceMeter = 2 };

    // Reads nothing. `meterClock` goes to the device meter it makes (tests pass their own).
    explicit PLAudioLevelsReader(LayerAudioMeter::Clock meterClock = {});
    // Tears down when that was not done.
    ~PLAudioLevelsReader();
    PLAudioLevelsReader(const PLAudioLevelsReader&) = delete;
    PLAudioLevelsReader& operator=(const PLAudioLevelsReader&) = delete;

    // Once: reads nothing from then on and retires the device meter.
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // Follows `device`, shown for `fromSource` (the object the view follows; may be null): a
    // layer's published device reads that layer (the source itself when it publishes the device,
    // else the first live layer that does; nothing when none does); any other device is metered.
    void useAudioDevice(const std::shared_ptr<PLAudioDevice>& device, const std::shared_ptr<MirxObject>& fromSource);

    // Two levels to draw; answers how many channels to draw: 1 (both hold the mono level), 2, or
    // 0 when there is nothing to read. Nothing and 0 for a null array.
    int readLevelsForDrawing(float* levels);

    Source source() const;
    // The device meter, once made.
    std::shared_ptr<PLAudioDeviceLevelMeter> meter() const;

    // RGBA of the preview level displays' level and background, from the level views' theme
    // entry "previewLevelView", or the defaults; either output may be null. Main thread.
    static void getLevelColorVals(double* levelColorVals, double* backgroundColorVals);
    // The same from a given level-view colour dictionary.
    static void getLevelColorVals(double* levelColorVals, double* backgroundColorVals, const QVariantMap& levelViewColors);

private:
    const LayerAudioMeter::Clock meterClock_;
    std::atomic<bool> deleted_{false};
    mutable std::mutex lock_;   // everything below
    Source source_ = Nothing;
    std::weak_ptr<MirxObject> layer_;
    bool preFader_ = true;
    std::shared_ptr<PLAudioDeviceLevelMeter> meter_;
};
