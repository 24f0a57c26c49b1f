#pragma once
// The settings of one cue list and its search text: each setter clamps or ignores what cannot be
// meant (non-finite numbers, a negative start) and then does what follows from it (the timer's
// rate, the outline reloaded, the inspector refreshed, the cues or data sources told, a resort).
// Also the two figures the time mode and the tempo give: the own timer's rate and the step cues of
// one target keep apart. The engine owns one and forwards its setting calls; it reaches the engine
// through its public calls and the span and the outside time through the engine's parts.
//
// Threads: setters on main (also while a snapshot is applied); getters from any thread (the tick
// reads them). The values sit behind lock_, a leaf held only for copies.
#include <QString>

#include <cstdint>
#include <mutex>

class CuesClockFollow;
class CuesEngine;
class CuesTransport;

class CuesListSettings {
public:
    // All three own this object through the engine and outlive it (non-owning).
    CuesListSettings(CuesEngine& engine, CuesTransport& transport, CuesClockFollow& follow)
        : engine_(engine), transport_(transport), follow_(follow)
    {
    }
    CuesListSettings(const CuesListSettings&) = delete;
    CuesListSettings& operator=(const CuesListSettings&) = delete;

    double startTime() const;
    void setStartTime(double t);                 // negative and non-finite ignored
    std::int64_t timeSignatureMode() const;
    void setTimeSignatureMode(std::int64_t mode);
    std::int64_t timeDisplayMode() const;
    void setTimeDisplayMode(std::int64_t mode);
    bool useClockTime() const;
    void setUseClockTime(bool v);
    double syncOffset() const;
    void setSyncOffset(double v);                // non-finite ignored
    bool slaveToSync() const;
    void setSlaveToSync(bool v);
    bool autoFollowTime() const;
    void setAutoFollowTime(bool v);
    bool preloadMedia() const;
    void setPreloadMedia(bool v);
    std::int32_t clipDisplayMode() const;
    void setClipDisplayMode(std::int32_t v);
    bool autoPauseAtCues() const;
    void setAutoPauseAtCues(bool v);
    std::int64_t colorMode() const;
    void setColorMode(std::int64_t v);           // handed to every data source
    QString descriptionTextString() const;
    void setDescriptionTextString(const QString& text);
    bool takeDescriptionTextChanged();           // answers and clears the flag
    double displayFPS() const;
    void setDisplayFPS(double fps);              // 1 … 100
    // A timecode source's frame rate: kept up to 100; the outline and inspector told when changed.
    void setSourceDisplayFPS(double fps);
    double clockBPM() const;
    void setClockBPM(double bpm);                // at least 1
    std::int32_t clockBeatsPerMeasure() const;
    void setClockBeatsPerMeasure(std::int32_t beats);   // 1 … 9
    std::int32_t clockDivisions() const;
    void setClockDivisions(std::int32_t divisions);     // 1 … 9
    bool autoSliderMarks() const;
    void setAutoSliderMarks(bool v);             // resorts when changed, unless a snapshot is applied
    QString searchString() const;
    void setSearchString(const QString& text);   // refilters (without a recompute)

    // The own timer's rate: 1, or in beats and measures the measures per second of the tempo.
    double timeRate() const;
    // The step of the time mode (an index, a division of a beat or a measure, a frame, else
    // 0.01 s): cues of one target within one step are moved apart by it.
    double timeStep() const;

private:
    template <class T, class V>
    void store(T& setting, const V& value)
    {
        std::lock_guard g(lock_);
        setting = T(value);
    }

    CuesEngine& engine_;          // non-owning: the owner
    CuesTransport& transport_;    // non-owning: the owner's
    CuesClockFollow& follow_;     // non-owning: the owner's

    mutable std::mutex lock_;   // leaf lock: the values below
    std::int64_t timeSignatureMode_ = 4;   // CuesEngine::TimeModeSMPTE
    std::int64_t timeDisplayMode_ = 4;
    double syncOffset_ = 0;
    double startTime_ = 0;
    bool useClockTime_ = false;
    bool slaveToSync_ = false;
    bool autoFollowTime_ = false;
    std::int64_t colorMode_ = 0;
    bool preloadMedia_ = true;
    std::int32_t clipDisplayMode_ = 1;
    bool autoPauseAtCues_ = false;
    QString descriptionTextString_;
    bool descriptionTextChanged_ = false;
    double displayFPS_ = 30;
    double clockBPM_ = 120;
    std::int32_t clockBeatsPerMeasure_ = 4;
    std::int32_t clockDivisions_ = 4;
    bool autoSliderMarks_ = true;
    QString searchString_;
};
