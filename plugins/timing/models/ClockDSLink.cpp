// The clock's side of its Link session: in the internal mode it leads and follows (pushes its own
// changes, takes over the session's tempo and phase, checks for drift every 5 s); in the audio
// mode it only pushes; while following MIDI clock Link stays off.
#include "plugins/timing/models/ClockDS.h"

#include "plugins/timing/models/ClockDSImpl.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace {
// The distance of two beat positions within a measure of `quantum` beats, either way round.
double phaseDistance(double a, double b, double quantum)
{
    double d = std::fmod(std::fabs(a - b), quantum);
    return std::min(d, quantum - d);
}
} // namespace

void ClockDS::linkShimPropertiesUpdated(ALinkShim* shim)
{
    if (!shim || deleted() || mode() != ModeInternal)
        return;
    if (shim->startStopSyncEnabled()) {
        const bool playing = shim->playing();
        bool changed = false;
        {
            std::lock_guard g(d_->stateLock);
            if (playing != d_->clockRunning) {
                PLLog("\t\tclock plugin running state does not match Link (%d vs %d)", int(d_->clockRunning), int(playing));
                d_->clockRunning = playing;
                changed = true;
            }
        }
        if (changed)
            updateClockRunningNode();
    }
    double beat = 0.0, tempo = 40.0;
    if (!shim->getBeat(&beat, &tempo)) {
        PLLog("\t\terr: bailing, link not enabled, %s", "-[ClockDS linkShimPropertiesUpdated:]");
        return;
    }
    if (!std::isfinite(tempo) || tempo <= 0.0 || !std::isfinite(beat))
        return;
    const int beats = beatsPerMeasure();
    // Taken over without echoing it back to the session.
    _setMeasureDuration(beats * 60.0 / tempo, beat / beats, false);
}

void ClockDS::linkShimNumPeersUpdated(ALinkShim* shim)
{
    if (!shim || deleted())
        return;
    auto owner = clockPlugin();
    if (!owner || !owner->clockPluginInspected())
        return;
    std::weak_ptr<ClockDSOwner> weak = owner;
    runOnMain([weak] {
        if (auto o = weak.lock())
            o->clockPluginRefreshInspector();
    });
}

bool ClockDS::abletonLinkEnabled() const
{
    if (deleted() || !link_)
        return false;
    return link_->enabled();
}

void ClockDS::setAbletonLinkEnabled(bool enabled)
{
    if (deleted() || !link_)
        return;
    const std::int64_t m = mode();
    if (m == ModeMIDIClock || m == ModeOSCClock)
        enabled = false;
    const bool was = link_->enabled();
    link_->setEnabled(enabled);
    if (enabled) {
        // 10 ms later, a clock alone in its session imposes its tempo and beat. A timer of the
        // main thread's, so that no thread of its own outlives the clock.
        std::weak_ptr<ClockDS> weak = weak_from_this();
        auto pushIfAlone = [weak] {
            auto self = weak.lock();
            if (self && !self->deleted() && self->link_ && self->link_->numberOfPeers() == 0)
                self->updateAbletonLinkFromMeByForce(true);
        };
        if (auto* app = QCoreApplication::instance())
            runOnMain([app, pushIfAlone] { QTimer::singleShot(10, app, pushIfAlone); }, true);
        else
            pushIfAlone();
    }
    if (was == link_->enabled())
        return;
    if (auto owner = clockPlugin(); owner && owner->clockPluginInspected())
        owner->clockPluginRefreshInspector();
    Effects fx;
    fx.tell(Effects::ModeChanged);
    flush(fx);
}

void ClockDS::updateAbletonLinkFromMeByForce(bool force)
{
    if (deleted() || !link_ || !link_->enabled())
        return;
    std::int64_t m;
    bool running;
    double beat, tempo;
    int beats;
    {
        std::lock_guard g(d_->stateLock);
        m = d_->mode;
        running = d_->clockRunning;
        beats = d_->beatsPerMeasure;
        beat = d_->clockTime() * beats;
        tempo = d_->bpm();
    }
    if (m != ModeInternal && m != ModeAudioTempo)
        return;
    if (link_->startStopSyncEnabled() && link_->playing() != running) {
        PLLog("\t\ttelling link peers to match our running state %d", int(running));
        link_->setPlaying(running);
    }
    if (m == ModeInternal) {
        link_->setBeat(beat, tempo, force);
        return;
    }
    double sessionBeat = 0.0, sessionTempo = 40.0;
    link_->getBeat(&sessionBeat, &sessionTempo);
    // The session reports its phase within the measure, so the clock's beat is compared as one.
    if (sessionTempo != tempo || phaseDistance(sessionBeat, beat, beats) > 0.01)
        link_->setBeat(beat, tempo, force);
}

void ClockDS::applicationWillTerminateNotification()
{
    if (link_)
        link_->setEnabled(false);
}

int ClockDS::abletonLinkNumPeers() const { return link_ ? int(link_->numberOfPeers()) : 0; }

bool ClockDS::startStopSyncEnabled() const { return link_ && link_->startStopSyncEnabled(); }

void ClockDS::setStartStopSyncEnabled(bool enabled)
{
    if (link_ && !deleted())
        link_->setStartStopSyncEnabled(enabled);
}

bool ClockDS::updatingFromLinkCallback() const
{
    std::lock_guard g(d_->stateLock);
    return d_->updatingFromLinkCallback;
}

void ClockDS::setUpdatingFromLinkCallback(bool v)
{
    std::lock_guard g(d_->stateLock);
    d_->updatingFromLinkCallback = v;
}

bool ClockDS::pushLinkOnTaskBeatClock() const
{
    std::lock_guard g(d_->stateLock);
    return d_->pushLinkOnTaskBeatClock;
}

void ClockDS::setPushLinkOnTaskBeatClock(bool v)
{
    std::lock_guard g(d_->stateLock);
    d_->pushLinkOnTaskBeatClock = v;
}
