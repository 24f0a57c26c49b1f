#pragma once
// The one manager of value-effect chains (chain type "NumFX"), reached through mainManager, and
// the value-effect pass it gates. Its class set-up (initialize) makes the manager and the serial
// queue "NumFX" for the life of the process and lets float receivers make chains
// (RoutingSeams::createNumFXChain). Objects are made only from the fifteen modifier names.
//
// The pass, once per control tick: the tick resets the four completion flags, and the cue-list,
// LFO, step-sequencer and data-looper ticks each report completion; the report that completes the
// four submits one evalMainManager to "NumFX". The pass (evalCallback) does nothing while a
// preset is restored ("PresetStartNotification" to "PresetDoneNotification"); otherwise it runs
// the built-in data sources and the slider items' glides (seams), lets every live float receiver
// re-run its chain when the chain asks for it (numFXEvalCallback), then calls the listeners in
// evalCallbackDelegates. After every pass, publishing is submitted to "ControlSurfaceDS".
//
// Threads: the completion reports on "DSProc"; the pass on "NumFX", so passes never overlap;
// chains and objects from any thread. gateLock (the four flags only; a leaf) is released before
// the pass is submitted. The receiver list and the listeners are copied under their locks and
// called outside them, so a callback may add or remove receivers and listeners.
#include "control/chains/ObjectChainManager.h"
#include "control/routing/NumFXChain.h"
#include "control/routing/NumFXObject.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/foundation/PLObserverToken.h"

#include <QList>

#include <atomic>
#include <optional>

class SerialQueue;

// An extra object called on every pass, after the float receivers.
class NumFXEvalCallbackProtocol {
public:
    virtual ~NumFXEvalCallbackProtocol() = default;
    virtual void numFXEvalCallback() = 0;
};

// What the manager reads of a value-effect chain asset.
class NumFXAssetRefProtocol {
public:
    virtual ~NumFXAssetRefProtocol() = default;
    virtual QVariantMap assetSnapDict() const = 0;   // a chain snapshot
    virtual qint64 type() const = 0;                 // 4: one built-in modifier, named by resourceName
    virtual QString resourceName() const = 0;
};

class NumFXChainManager : public ObjectChainManager {
public:
    using Ptr = std::shared_ptr<NumFXChainManager>;

    // Class set-up; any thread, any number of times (each call sets the float receivers' chain
    // maker again).
    static void initialize();
    static const Ptr& mainManager();
    static SerialQueue& numFXQueue();

    // ---- the completion gate (on "DSProc")
    static void resetLFOandSSandDRandCPEval();
    static void LFOEvalComplete();
    static void SSEvalComplete();
    static void DLEvalComplete();
    static void CPEvalComplete();
    // One pass, then the publishing hand-over; on "NumFX".
    static void evalMainManager();

    NumFXChainManager();   // use mainManager
    ~NumFXChainManager() override;

    // A new empty chain, its delegate this manager, in chainArray. The caller owns it.
    std::shared_ptr<NumFXChain> createChain();
    // Fresh modifiers from an asset, in no chain yet; nothing without an asset.
    std::optional<QList<NumFXObject::Ptr>> createObjectArrayFromAssetRef(const NumFXAssetRefProtocol* asset);
    // The pass proper.
    void evalCallback();

    MutNRLockArray<NumFXEvalCallbackProtocol>& evalCallbackDelegates() { return evalCallbackDelegates_; }
    bool restoringPreset() const { return restoringPreset_.load(); }
    void setRestoringPreset(bool v) { restoringPreset_.store(v); }

protected:
    ObjectChain::Ptr _allocChain() override;

private:
    enum Completion { LFO, StepSequencer, DataLooper, CueList };
    static void _evalComplete(Completion which);

    MutNRLockArray<NumFXEvalCallbackProtocol> evalCallbackDelegates_;
    std::atomic<bool> restoringPreset_{false};
    PLObserverToken presetStart_;
    PLObserverToken presetDone_;
};
