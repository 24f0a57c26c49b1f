/*
 * Feeds an outside clock's or timecode's time, tempo and frame rate into the engine's settings and
 * transport. A change of source sets the time base first and only then has the engine renew its
 * rate, since that rate comes from the settings. Time updates move the source's last time along
 * with the list's time, so that each step can be measured from the one before.
 */
#include "plugins/cues/models/CuesClockFollow.h"

#include "control/routing/TimeCodeClockReceiver.h"
#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "plugins/cues/models/CuesEngine.h"

#include <algorithm>
#include <cmath>
#include <optional>

void CuesClockFollow::applyClockTempo(const QString& clockName)
{
    std::optional<CuesEngineHost::ClockTempo> tempo;
    if (const auto h = engine_.host())
        tempo = h->cuesClockTempoNamed(clockName);
    if (!tempo)
        if (const auto engine = movieClockEngineNamed(clockName)) {
            CuesEngineHost::ClockTempo t;
            t.beatsPerMeasure = int(std::clamp<qint64>(engine->beatsPerMeasure(), 1, 64));
            t.divisions = engine_.clockDivisions();
            t.measureDuration = engine->measureDuration();
            tempo = t;
        }
    if (!tempo || !(tempo->measureDuration > 0) || !std::isfinite(tempo->measureDuration))
        return;
    engine_.setClockBeatsPerMeasure(tempo->beatsPerMeasure);
    engine_.setClockDivisions(tempo->divisions);
    // Beats per minute from the measure's length: 4 beats in 2 s give 4 * 60 / 2 = 120.
    engine_.setClockBPM(tempo->beatsPerMeasure * 60.0 / tempo->measureDuration);
}

void CuesClockFollow::sourceChanged(TimeCodeClockReceiver& receiver)
{
    switch (receiver.timeMode()) {
    case TimeCodeClockReceiver::TimeModeTimecode:
        engine_.setTimeSignatureMode(CuesEngine::TimeModeSMPTE);
        engine_.setUseClockTime(false);
        engine_.timeCalc()->seekToTime(syncTime_.load());
        break;
    case TimeCodeClockReceiver::TimeModeClock: {
        const QString name = receiver.selectedTitle();
        const auto host = engine_.host();
        if (movieClockEngineNamed(name) || (host && host->cuesClockTempoNamed(name))) {
            applyClockTempo(name);
            engine_.setUseClockTime(true);
            engine_.setTimeSignatureMode(CuesEngine::TimeModeMeasures);
        }
        break;
    }
    default: engine_.setUseClockTime(false); break;
    }
    engine_.setPublishedCuesNeedsUpdate();
    engine_.updateTimeCalcRate();
    engine_.notifier().refreshInspector();
}

void CuesClockFollow::tempoUpdated(TimeCodeClockReceiver& receiver)
{
    applyClockTempo(receiver.selectedTitle());
    engine_.notifier().refreshInspector();
}

void CuesClockFollow::frameRateUpdated(double fps)
{
    if (!std::isfinite(fps) || fps < 1)
        return;
    engine_.setSourceDisplayFPS(fps);
}

void CuesClockFollow::timeUpdated(TimeCodeClockReceiver& receiver, double x)
{
    if (!std::isfinite(x) || receiver.timeMode() == TimeCodeClockReceiver::TimeModeNone)
        return;
    // The source went back. Unslaved, the list's time stays where it is and later steps add to it;
    // slaved, it becomes the offset plus x.
    if (x < sourceSyncTime_.load()) {
        engine_.setPublishedClipsNeedRetrigger();
        engine_.setPublishedCuesNeedsUpdate();
        if (engine_.slaveToSync()) {
            engine_.leaveEnd(false);
            syncTime_.store(engine_.syncOffset() + x);
        }
        sourceSyncTime_.store(x);
        return;
    }
    // A source step from 10 to 10.5 takes a list time of 3 to 3.5. While paused the step is
    // dropped but the source time still moves on, so resuming does not leap.
    if (!engine_.paused())
        syncTime_.store(syncTime_.load() + (x - sourceSyncTime_.load()));
    sourceSyncTime_.store(x);
    double a = syncTime_.load();
    const double M = engine_.sliderMaxRange();
    // Wraps only for the comparison below; syncTime_ itself stays unwrapped. With M = 60, 65
    // becomes 5.
    if (engine_.loopMode() == PLPlaybackClock::LoopModeLoop && M > 0)
        a = a - std::floor(a / M) * M;
    if (a < engine_.startTime() && engine_.currentCueStartTime() > 0)
        engine_.rewoundBeforeStart();
}
