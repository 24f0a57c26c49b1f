/*
 * Keeps each setting behind one mutex and carries out what a change entails. A setter checks or
 * clamps the value, stores it under the lock, and only after releasing it calls the engine, the
 * transport, the clock follower or the notifier. That order must stay: the mutex is not recursive,
 * so a call that came back to a getter here while it was held would lock up. timeRate and timeStep
 * derive their figures from the stored values at each call, so nothing derived needs to be kept in
 * step.
 */
#include "plugins/cues/models/CuesListSettings.h"

#include "plugins/cues/models/CuesClockFollow.h"
#include "plugins/cues/models/CuesEngine.h"
#include "plugins/cues/models/CuesEngineNotifications.h"
#include "plugins/cues/models/CuesTransport.h"

#include <algorithm>
#include <cmath>

static_assert(CuesEngine::TimeModeSMPTE == 4, "a new list starts in SMPTE mode");

namespace {
bool isFiniteValue(double v) { return std::isfinite(v); }
} // namespace

// The guard lives until the return value has been made, so a QString too is copied under the lock.
#define CUES_GET(field)       \
    std::lock_guard g(lock_); \
    return field;

double CuesListSettings::startTime() const { CUES_GET(startTime_) }
std::int64_t CuesListSettings::timeSignatureMode() const { CUES_GET(timeSignatureMode_) }
std::int64_t CuesListSettings::timeDisplayMode() const { CUES_GET(timeDisplayMode_) }
bool CuesListSettings::useClockTime() const { CUES_GET(useClockTime_) }
double CuesListSettings::syncOffset() const { CUES_GET(syncOffset_) }
bool CuesListSettings::slaveToSync() const { CUES_GET(slaveToSync_) }
bool CuesListSettings::autoFollowTime() const { CUES_GET(autoFollowTime_) }
bool CuesListSettings::preloadMedia() const { CUES_GET(preloadMedia_) }
std::int32_t CuesListSettings::clipDisplayMode() const { CUES_GET(clipDisplayMode_) }
bool CuesListSettings::autoPauseAtCues() const { CUES_GET(autoPauseAtCues_) }
std::int64_t CuesListSettings::colorMode() const { CUES_GET(colorMode_) }
QString CuesListSettings::descriptionTextString() const { CUES_GET(descriptionTextString_) }
double CuesListSettings::displayFPS() const { CUES_GET(displayFPS_) }
double CuesListSettings::clockBPM() const { CUES_GET(clockBPM_) }
std::int32_t CuesListSettings::clockBeatsPerMeasure() const { CUES_GET(clockBeatsPerMeasure_) }
std::int32_t CuesListSettings::clockDivisions() const { CUES_GET(clockDivisions_) }
bool CuesListSettings::autoSliderMarks() const { CUES_GET(autoSliderMarks_) }
QString CuesListSettings::searchString() const { CUES_GET(searchString_) }
#undef CUES_GET

void CuesListSettings::setStartTime(double t)
{
    if (!isFiniteValue(t) || t < 0)
        return;
    store(startTime_, t);
    transport_.setSpanStart(t);
    engine_.notifier().post(CuesEngineNotifications::SliderChanged);
}

void CuesListSettings::setTimeSignatureMode(std::int64_t mode)
{
    store(timeSignatureMode_, mode);
    // The mode decides whether timeRate is 1 or follows the tempo, so the timer's rate is renewed
    // before the panel is told.
    engine_.updateTimeCalcRate();
    engine_.notifier().reloadOutline();
    engine_.notifier().post(CuesEngineNotifications::SliderChanged);
}

void CuesListSettings::setTimeDisplayMode(std::int64_t mode) { store(timeDisplayMode_, mode); }

void CuesListSettings::setUseClockTime(bool v)
{
    store(useClockTime_, v);
    engine_.notifier().reloadOutline();
}

void CuesListSettings::setSyncOffset(double v)
{
    if (!isFiniteValue(v))
        return;
    store(syncOffset_, v);
}

void CuesListSettings::setSlaveToSync(bool v)
{
    store(slaveToSync_, v);
    // Takes the source's present time at once instead of keeping an older one. Turning the setting
    // off leaves the sync time as it is.
    if (v)
        follow_.setSyncTime(follow_.sourceSyncTime());
}

void CuesListSettings::setAutoFollowTime(bool v)
{
    bool turnedOn;
    {
        std::lock_guard g(lock_);
        // Compared and written under one lock, so only a change from off to on asks for a redraw;
        // setting it on again does not.
        turnedOn = v && !autoFollowTime_;
        autoFollowTime_ = v;
    }
    if (turnedOn)
        transport_.redrawSoon();
    engine_.notifier().refreshInspector();
}

void CuesListSettings::setPreloadMedia(bool v)
{
    store(preloadMedia_, v);
    // The media nodes ask the cues again what they want kept.
    for (const auto& cue : engine_.cuesArray().lockCreateArrayCopy())
        cue->updateFileStatus();
    engine_.notifier().refreshInspector();
}

void CuesListSettings::setClipDisplayMode(std::int32_t v)
{
    store(clipDisplayMode_, v);
    engine_.notifier().reloadOutline();
    engine_.notifier().refreshInspector();
}

void CuesListSettings::setAutoPauseAtCues(bool v)
{
    store(autoPauseAtCues_, v);
    engine_.notifier().refreshInspector();
}

void CuesListSettings::setColorMode(std::int64_t v)
{
    store(colorMode_, v);
    for (const auto& ds : engine_.cuesDataSourcesArray().lockCreateArrayCopy())
        ds->setColorMode(v);
}

void CuesListSettings::setDescriptionTextString(const QString& text)
{
    std::lock_guard g(lock_);
    descriptionTextString_ = text;
    // A null text is stored but does not raise the flag, while an empty text that is not null
    // does. A flag already raised stays up until it is taken.
    if (!text.isNull())
        descriptionTextChanged_ = true;
}

bool CuesListSettings::takeDescriptionTextChanged()
{
    // Reading and clearing share one lock, so a text set in between cannot lose its flag.
    std::lock_guard g(lock_);
    const bool changed = descriptionTextChanged_;
    descriptionTextChanged_ = false;
    return changed;
}

void CuesListSettings::setDisplayFPS(double fps)
{
    if (!isFiniteValue(fps))
        return;
    // 0 becomes 1 and 250 becomes 100.
    store(displayFPS_, std::clamp(fps, 1.0, 100.0));
    engine_.notifier().refreshInspector();
    engine_.notifier().reloadOutline();
}

void CuesListSettings::setSourceDisplayFPS(double fps)
{
    double old;
    {
        std::lock_guard g(lock_);
        old = displayFPS_;
        displayFPS_ = std::min(fps, 100.0);
    }
    if (old != fps) {
        engine_.notifier().reloadOutline();
        engine_.notifier().refreshInspector();
    }
}

void CuesListSettings::setClockBPM(double bpm)
{
    if (!isFiniteValue(bpm))
        return;
    // The tempo is the numerator of timeRate; at least 1 keeps the timer moving in beats and
    // measures.
    store(clockBPM_, std::max(1.0, bpm));
    engine_.updateTimeCalcRate();
    engine_.notifier().refreshInspector();
    engine_.notifier().reloadOutline();
}

void CuesListSettings::setClockBeatsPerMeasure(std::int32_t beats)
{
    // The beats divide in both timeRate and timeStep, so they must not reach 0.
    store(clockBeatsPerMeasure_, std::clamp(beats, 1, 9));
    engine_.updateTimeCalcRate();
    engine_.notifier().refreshInspector();
    engine_.notifier().reloadOutline();
}

void CuesListSettings::setClockDivisions(std::int32_t divisions)
{
    // Divisions enter timeStep but not timeRate, so unlike the two setters above this one leaves
    // the timer's rate alone.
    store(clockDivisions_, std::clamp(divisions, 1, 9));
    engine_.notifier().refreshInspector();
    engine_.notifier().reloadOutline();
}

void CuesListSettings::setAutoSliderMarks(bool v)
{
    bool changed;
    {
        std::lock_guard g(lock_);
        changed = autoSliderMarks_ != v;
        autoSliderMarks_ = v;
    }
    // A snapshot or a batch of edits resorts once at its end.
    if (changed && !engine_.loadingPreset())
        engine_.resortAndFilterCuesArray();
}

void CuesListSettings::setSearchString(const QString& text)
{
    // Stored first, so that the filter run below can read the new text. It runs even when the text
    // is the same.
    store(searchString_, text);
    engine_._resortAndFilterCuesArrayPublishing(false);
}

double CuesListSettings::timeRate() const
{
    std::lock_guard g(lock_);
    if (timeSignatureMode_ == CuesEngine::TimeModeBeats || timeSignatureMode_ == CuesEngine::TimeModeMeasures)
        return clockBPM_ / (double(clockBeatsPerMeasure_) * 60.0);
    return 1;
}

double CuesListSettings::timeStep() const
{
    // One lock for the whole switch, so tempo figures from two different moments are not mixed.
    std::lock_guard g(lock_);
    switch (timeSignatureMode_) {
    case CuesEngine::TimeModeIndex: return 1;
    // Also in measures: 4 divisions of 4 beats give 1/16 = 0.0625, while the measures mode below
    // gives 1/4 = 0.25 for the same 4 divisions.
    case CuesEngine::TimeModeBeats: return 1.0 / (double(clockDivisions_) * clockBeatsPerMeasure_);
    case CuesEngine::TimeModeMeasures: return 1.0 / clockDivisions_;
    // setSourceDisplayFPS sets no lower bound, so a rate of 0 can arrive here; the step is then a
    // frame at 30 fps.
    case CuesEngine::TimeModeSMPTE: return displayFPS_ > 0 ? 1.0 / displayFPS_ : 1.0 / 30;
    default: return 0.01;
    }
}
