#pragma once
// One Ableton Link session in a clock's terms: a tempo in BPM, a beat position within a measure
// of beatsPerMeasure beats, a running flag, the number of peers, and two notifications to a weak
// delegate. The session is made at 60 BPM, disabled, with a quantum of 4; Link keeps the tempo
// within 20 to 999 BPM. With MIRX_NETWORK=loopback the session looks for peers on the loopback
// interface only.
//
// Threads: any (session state goes through Link's capture and commit, safe from several
// application threads). Link's peer, tempo and start/stop callbacks reach the delegate on Link's
// own threads; the switch-on notifications of setEnabled, setStartStopSyncEnabled and setPlaying
// run on the caller's. prepareToBeDeleted disables the session and destroys it (no Link instance,
// thread or socket is left behind, and no callback follows once it returns). From a notification
// on Link's thread (say, the owner let go of the shim there) the session ends on a thread of its
// own just after that notification.
#include "platform/foundation/MirxObject.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

class ALinkShim;
class LinkDelegate;

class ALinkShimDelegate {
public:
    virtual ~ALinkShimDelegate() = default;
    // The tempo, the beat or the running state may have changed; read them back from the shim.
    virtual void linkShimPropertiesUpdated(ALinkShim* shim) { (void)shim; }
    virtual void linkShimNumPeersUpdated(ALinkShim* shim) { (void)shim; }
};

class ALinkShim : public MirxObject {
public:
    static constexpr double kStartTempo = 60.0;
    static constexpr double kDefaultBeatsPerMeasure = 4.0;

    ALinkShim();
    ~ALinkShim() override;
    ALinkShim(const ALinkShim&) = delete;
    ALinkShim& operator=(const ALinkShim&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // Link's callbacks, routed here by the session.
    void _setNumPeersCB(std::size_t numPeers);
    void _setTempoCB(double bpm);
    void _setPlayingCB(bool playing);

    std::size_t numberOfPeers() const;
    double beatsPerMeasure() const;
    // 0 or less is ignored.
    void setBeatsPerMeasure(double beatsPerMeasure);
    // The phase at now for the quantum (0 <= beat < quantum) and the session tempo; false (nothing
    // written) when there is no session.
    bool getBeat(double* beat, double* andBPM) const;
    // beat counts from the clock's start. Forced, or at the session's own tempo: the beat is forced
    // at now. Otherwise the tempo changes at once and the next measure boundary keeps its time.
    void setBeat(double beat, double andBPM, bool byForce);
    bool startStopSyncEnabled() const;
    void setStartStopSyncEnabled(bool enabled);
    bool playing() const;
    void setPlaying(bool playing);
    void setEnabled(bool enabled);
    bool enabled() const;

    std::shared_ptr<ALinkShimDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<ALinkShimDelegate>& delegate);

    QString description() const override;

private:
    std::shared_ptr<LinkDelegate> link() const;
    void notifyPropertiesUpdated();

    std::atomic<bool> deleted_{false};
    mutable std::mutex lock_;   // delegate_, linkObject_
    std::weak_ptr<ALinkShimDelegate> delegate_;
    std::shared_ptr<LinkDelegate> linkObject_;
};
