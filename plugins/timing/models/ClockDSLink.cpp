/*
 * Exchanges tempo, phase and running state between the clock and a Link session. Session changes
 * arrive through propertiesUpdated and reach the host with pushing turned off; the clock's own
 * leave through pushFromClock, which does nothing while the session is disabled. Clock state is
 * copied inside withState and used after it, because the host's other calls take the same lock.
 * Internal mode both follows and leads, audio tempo mode only leads, and setEnabled turns the
 * session off in the MIDI and OSC clock modes.
 */
#include "plugins/timing/models/ClockDSLink.h"

#include "plugins/timing/models/ClockDSHost.h"
#include "plugins/timing/models/ClockDSOwner.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "plugins/timing/sync/ALinkShim.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace {
// The distance of two beat positions within a measure of `quantum` beats, either way round.
double phaseDistance(double a, double b, double quantum)
{
    // With a quantum of 4, beats 3.9 and 0.1 differ by 3.8 directly but by 0.2 across the
    // downbeat, so 0.2 is returned.
    double d = std::fmod(std::fabs(a - b), quantum);
    return std::min(d, quantum - d);
}
} // namespace

ClockDSLink::ClockDSLink(ClockDSHost& host, PLSecondsClock clock, const std::weak_ptr<ALinkShimDelegate>& sessionDelegate)
    : host_(host), driftWatch_(std::move(clock)), session_(std::make_shared<ALinkShim>())
{
    session_->setStartStopSyncEnabled(false);
    session_->setDelegate(sessionDelegate);
}

void ClockDSLink::propertiesUpdated(ALinkShim* session)
{
    if (!session || host_.deleted() || host_.mode() != ClockDSState::ModeInternal)
        return;
    if (session->startStopSyncEnabled()) {
        const bool playing = session->playing();
        bool changed = false, was = false;
        host_.withState([&](ClockDSState& s) {
            if (playing != s.clockRunning) {
                was = s.clockRunning;
                s.clockRunning = playing;
                changed = true;
            }
        });
        // The node is updated out here because that call takes the state lock itself.
        if (changed) {
            PLLog("\t\tclock plugin running state does not match Link (%d vs %d)", int(was), int(playing));
            host_.updateClockRunningNode();
        }
    }
    double beat = 0.0, tempo = 40.0;
    if (!session->getBeat(&beat, &tempo)) {
        PLLog("\t\terr: bailing, link not enabled, %s", "-[ClockDS linkShimPropertiesUpdated:]");
        return;
    }
    // Guards the division below; a refused tempo leaves the measure as it was, though the running
    // state may already have changed.
    if (!std::isfinite(tempo) || tempo <= 0.0 || !std::isfinite(beat))
        return;
    int beats = 4;
    host_.withState([&](ClockDSState& s) { beats = s.beatsPerMeasure; });
    // Taken over without echoing it back to the session.
    host_.applyMeasureDuration(beats * 60.0 / tempo, beat / beats, false);
}

void ClockDSLink::numPeersUpdated(ALinkShim* session)
{
    if (!session || host_.deleted())
        return;
    auto owner = host_.clockPlugin();
    if (!owner || !owner->clockPluginInspected())
        return;
    // Held weakly so that a queued refresh neither prolongs the owner's life nor touches one that
    // is gone.
    std::weak_ptr<ClockDSOwner> weak = owner;
    runOnMain([weak] {
        if (auto o = weak.lock())
            o->clockPluginRefreshInspector();
    });
}

bool ClockDSLink::enabled() const
{
    return !host_.deleted() && session_->enabled();
}

void ClockDSLink::setEnabled(bool enabled)
{
    if (host_.deleted())
        return;
    const std::int64_t m = host_.mode();
    if (m == ClockDSState::ModeMIDIClock || m == ClockDSState::ModeOSCClock)
        enabled = false;
    // Compared below with what the session reports afterwards, so a request that changes nothing
    // refreshes and tells nobody.
    const bool was = session_->enabled();
    session_->setEnabled(enabled);
    if (enabled) {
        // 10 ms later, a clock alone in its session imposes its tempo and beat. A timer of the
        // main thread's, so that no thread of its own outlives the clock; the host held while it
        // runs keeps this alive.
        std::weak_ptr<ClockDSHost> weak = host_.weakHost();
        // Peers are counted when this runs, not when Link is enabled, so a session joined in the
        // meantime keeps its own tempo.
        auto pushIfAlone = [weak, this] {
            auto host = weak.lock();
            if (host && !host->deleted() && session_->numberOfPeers() == 0)
                pushFromClock(true);
        };
        if (auto* app = QCoreApplication::instance())
            runOnMain([app, pushIfAlone] { QTimer::singleShot(10, app, pushIfAlone); }, true);
        else
            pushIfAlone();
    }
    if (was == session_->enabled())
        return;
    if (auto owner = host_.clockPlugin(); owner && owner->clockPluginInspected())
        owner->clockPluginRefreshInspector();
    ClockDSEffects fx;
    fx.tell(ClockDSEffects::ModeChanged);
    host_.flush(fx);
}

void ClockDSLink::pushFromClock(bool force)
{
    if (host_.deleted() || !session_->enabled())
        return;
    std::int64_t m = ClockDSState::ModeInternal;
    bool running = true;
    double beat = 0.0, tempo = 120.0;
    int beats = 4;
    // One locked pass, so that beat, tempo and running state belong to the same moment.
    host_.withState([&](ClockDSState& s) {
        m = s.mode;
        running = s.clockRunning;
        beats = s.beatsPerMeasure;
        beat = s.clockTime() * beats;
        tempo = s.bpm();
    });
    if (m != ClockDSState::ModeInternal && m != ClockDSState::ModeAudioTempo)
        return;
    if (session_->startStopSyncEnabled() && session_->playing() != running) {
        PLLog("\t\ttelling link peers to match our running state %d", int(running));
        session_->setPlaying(running);
    }
    if (m == ClockDSState::ModeInternal) {
        session_->setBeat(beat, tempo, force);
        return;
    }
    // Audio tempo mode pushes only on a different tempo or a phase more than 0.01 beat away; 3.995
    // against 0.001 in a measure of 4 is 0.006 apart and sends nothing.
    double sessionBeat = 0.0, sessionTempo = 40.0;
    session_->getBeat(&sessionBeat, &sessionTempo);
    // The session reports its phase within the measure, so the clock's beat is compared as one.
    if (sessionTempo != tempo || phaseDistance(sessionBeat, beat, beats) > 0.01)
        session_->setBeat(beat, tempo, force);
}

int ClockDSLink::numPeers() const { return int(session_->numberOfPeers()); }

bool ClockDSLink::startStopSyncEnabled() const { return session_->startStopSyncEnabled(); }

void ClockDSLink::setStartStopSyncEnabled(bool enabled)
{
    if (!host_.deleted())
        session_->setStartStopSyncEnabled(enabled);
}

void ClockDSLink::setBeatsPerMeasure(int beats) { session_->setBeatsPerMeasure(beats); }

bool ClockDSLink::dueDriftCheck(double* sessionBeat)
{
    // A failed condition leaves the watch running, so a check can fall due as soon as internal
    // mode returns.
    if (driftWatch_.time() <= 5.0 || host_.mode() != ClockDSState::ModeInternal || !session_->enabled())
        return false;
    // Restarted before the read, so a failed one also waits another 5 s; `sessionBeat` counts only
    // when true is returned.
    driftWatch_.start();
    double tempo = 40.0;
    return session_->getBeat(sessionBeat, &tempo);
}

void ClockDSLink::applicationWillTerminate() { session_->setEnabled(false); }

void ClockDSLink::tearDown()
{
    // Detached first, so that the session has no delegate to call while it prepares for deletion.
    session_->setDelegate({});
    session_->prepareToBeDeleted();
}
