#include "plugins/timing/sync/ALinkShim.h"

#include <ableton/Link.hpp>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace {
// Set while this thread runs one of Link's callbacks, where the session must not be destroyed.
thread_local bool inLinkCallback = false;

struct InCallback {
    InCallback() { inLinkCallback = true; }
    ~InCallback() { inLinkCallback = false; }
};
} // namespace

// Owns the session for its shim and routes Link's three callbacks to it. The callbacks are
// cleared before the session goes (Link waits there for one under way), so none reaches the shim
// after detach() or the destructor.
class LinkDelegate {
public:
    LinkDelegate(ALinkShim* shim, double tempo) : link_(tempo)
    {
        link_.setNumPeersCallback([this, shim](std::size_t peers) {
            InCallback in;
            forgetOwn();
            shim->_setNumPeersCB(peers);
        });
        link_.setTempoCallback([shim](double bpm) {
            InCallback in;
            shim->_setTempoCB(bpm);
        });
        link_.setStartStopCallback([shim](bool playing) {
            InCallback in;
            shim->_setPlayingCB(playing);
        });
    }
    ~LinkDelegate()
    {
        detach();
        link_.enable(false);
    }
    LinkDelegate(const LinkDelegate&) = delete;
    LinkDelegate& operator=(const LinkDelegate&) = delete;

    void detach()
    {
        link_.setNumPeersCallback([](std::size_t) {});
        link_.setTempoCallback([](double) {});
        link_.setStartStopCallback([](bool) {});
    }

    ableton::Link& link() { return link_; }
    double beatsPerMeasure() const { return beatsPerMeasure_.load(); }
    void setBeatsPerMeasure(double q) { beatsPerMeasure_.store(q); }
    bool enabled() const { return link_.isEnabled(); }
    void setEnabled(bool on) { link_.enable(on); }
    std::size_t numPeers() const { return link_.numPeers(); }
    bool startStopSyncEnabled() const { return link_.isStartStopSyncEnabled(); }
    void setStartStopSyncEnabled(bool on) { link_.enableStartStopSync(on); }
    bool playing() const { return link_.captureAppSessionState().isPlaying(); }
    void setPlaying(bool on)
    {
        auto state = link_.captureAppSessionState();
        state.setIsPlaying(on, link_.clock().micros());
        link_.commitAppSessionState(state);
    }

    // The session as this program last set it. Link's thread applies commits after they were made
    // and rewrites the app's state from each in turn, so until it reaches the last one the state
    // may read as an older commit, even after it read as the last one (which a commit shows at
    // once). So ours is read instead, whatever the capture says, while the session is ours alone
    // (no peer came or went) and for a second at most, as Link serves an audio thread's own commit.
    ableton::Link::SessionState state()
    {
        const auto captured = link_.captureAppSessionState();
        const bool peers = link_.numPeers() > 0;
        std::lock_guard g(ownLock_);
        if (!own_)
            return captured;
        if (peers || link_.clock().micros() - ownAt_ > std::chrono::seconds(1)) {
            own_.reset();
            return captured;
        }
        return *own_;
    }
    // Commits a timeline set in full on a fresh capture, and keeps it as ours.
    template <class F>
    void commitTimeline(F&& set)
    {
        std::lock_guard c(commitLock_);
        auto fresh = link_.captureAppSessionState();
        set(fresh);
        {
            std::lock_guard g(ownLock_);
            own_ = fresh;
            ownAt_ = link_.clock().micros();
        }
        link_.commitAppSessionState(fresh);
    }
    void forgetOwn()
    {
        std::lock_guard g(ownLock_);
        own_.reset();
    }

private:
    ableton::Link link_;
    std::atomic<double> beatsPerMeasure_{ALinkShim::kDefaultBeatsPerMeasure};
    std::mutex commitLock_;   // app threads only: the commits in the order they are kept
    std::mutex ownLock_;      // own_, ownAt_ (Link's thread too)
    std::optional<ableton::Link::SessionState> own_;
    std::chrono::microseconds ownAt_{0};
};

ALinkShim::ALinkShim() : linkObject_(std::make_shared<LinkDelegate>(this, kStartTempo)) {}

ALinkShim::~ALinkShim()
{
    if (!deleted())
        prepareToBeDeleted();
    std::lock_guard g(lock_);
    delegate_.reset();
}

void ALinkShim::prepareToBeDeleted()
{
    setEnabled(false);
    deleted_.store(true);
    std::shared_ptr<LinkDelegate> gone;
    {
        std::lock_guard g(lock_);
        gone.swap(linkObject_);
    }
    if (!gone)
        return;
    if (inLinkCallback) {
        // Torn down from a notification on Link's own thread (its owner let go there): clearing the
        // callbacks would wait for this very one, and Link cannot end its own thread. Another
        // thread does both once this callback has returned; none reaches the shim meanwhile.
        std::thread([gone = std::move(gone)]() mutable {
            gone->detach();
            gone.reset();
        }).detach();
        return;
    }
    gone->detach();
    // Released outside the lock: the session's threads and sockets end here (or when a call
    // under way on another thread lets go of it).
    gone.reset();
}

std::shared_ptr<LinkDelegate> ALinkShim::link() const
{
    std::lock_guard g(lock_);
    return linkObject_;
}

std::shared_ptr<ALinkShimDelegate> ALinkShim::delegate() const
{
    std::lock_guard g(lock_);
    return delegate_.lock();
}

void ALinkShim::setDelegate(const std::weak_ptr<ALinkShimDelegate>& delegate)
{
    std::lock_guard g(lock_);
    delegate_ = delegate;
}

void ALinkShim::notifyPropertiesUpdated()
{
    if (const auto d = delegate())
        d->linkShimPropertiesUpdated(this);
}

void ALinkShim::_setNumPeersCB(std::size_t numPeers)
{
    (void)numPeers;
    if (const auto d = delegate())
        d->linkShimNumPeersUpdated(this);
}

void ALinkShim::_setTempoCB(double bpm)
{
    (void)bpm;
    notifyPropertiesUpdated();
}

void ALinkShim::_setPlayingCB(bool playing)
{
    (void)playing;
    notifyPropertiesUpdated();
}

std::size_t ALinkShim::numberOfPeers() const
{
    const auto l = link();
    return l ? l->numPeers() : 0;
}

double ALinkShim::beatsPerMeasure() const
{
    const auto l = link();
    return l ? l->beatsPerMeasure() : kDefaultBeatsPerMeasure;
}

void ALinkShim::setBeatsPerMeasure(double beatsPerMeasure)
{
    if (!(beatsPerMeasure > 0) || !std::isfinite(beatsPerMeasure))
        return;
    if (const auto l = link())
        l->setBeatsPerMeasure(beatsPerMeasure);
}

bool ALinkShim::getBeat(double* beat, double* andBPM) const
{
    const auto l = link();
    if (!l)
        return false;
    const auto now = l->link().clock().micros();
    const auto state = l->state();
    if (beat)
        *beat = state.phaseAtTime(now, l->beatsPerMeasure());
    if (andBPM)
        *andBPM = state.tempo();
    return true;
}

void ALinkShim::setBeat(double beat, double andBPM, bool byForce)
{
    // Link clamps a tempo into its range, but NaN would pass its clamp and spoil the timeline.
    if (!std::isfinite(beat) || !std::isfinite(andBPM))
        return;
    const auto l = link();
    if (!l)
        return;
    ableton::Link& link = l->link();
    const double quantum = l->beatsPerMeasure();
    const auto now = link.clock().micros();
    const auto state = l->state();
    if (byForce || andBPM == state.tempo()) {
        l->commitTimeline([&](ableton::Link::SessionState& s) {
            s.setTempo(andBPM, now);
            s.forceBeatAtTime(beat, now, quantum);
        });
        return;
    }
    // The tempo changes now; the coming measure boundary keeps its time as far as peers allow. One
    // commit: Link tells of the tempo when it applies it, and what is read then must be whole.
    const double nextBar = beat - std::fmod(beat, quantum) + quantum;
    const auto barTime = state.timeAtBeat(nextBar, quantum);
    l->commitTimeline([&](ableton::Link::SessionState& s) {
        s.setTempo(andBPM, now);
        s.requestBeatAtTime(nextBar, barTime, quantum);
    });
}

bool ALinkShim::startStopSyncEnabled() const
{
    const auto l = link();
    return l && l->startStopSyncEnabled();
}

void ALinkShim::setStartStopSyncEnabled(bool enabled)
{
    const auto l = link();
    if (!l)
        return;
    const bool before = l->startStopSyncEnabled();
    l->setStartStopSyncEnabled(enabled);
    if (enabled && !before && l->numPeers() > 0)
        notifyPropertiesUpdated();
}

bool ALinkShim::playing() const
{
    const auto l = link();
    return l && l->playing();
}

void ALinkShim::setPlaying(bool playing)
{
    const auto l = link();
    if (!l)
        return;
    const bool before = l->playing();
    l->setPlaying(playing);
    if (playing && !before && l->numPeers() > 0)
        notifyPropertiesUpdated();
}

void ALinkShim::setEnabled(bool enabled)
{
    const auto l = link();
    if (!l)
        return;
    const bool before = l->enabled();
    l->setEnabled(enabled);
    if (enabled && !before && l->numPeers() > 0)
        notifyPropertiesUpdated();
}

bool ALinkShim::enabled() const
{
    const auto l = link();
    return l && l->enabled();
}

QString ALinkShim::description() const
{
    return QStringLiteral("<ALinkShim>");
}
