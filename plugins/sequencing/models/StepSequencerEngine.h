#pragma once
// The widget-free half of one Step Sequencer plugin: its transport (PLTransportControls, a loop of
// 8 seconds by default), its controller (tracks and steps), its snapshots, and the class-wide list
// of live sequencers that the control tick runs. The plugin (plugins/sequencing) owns one engine,
// shows its transport, controller and items, and forwards its name and its snapshots; the engine
// reaches nothing above it.
//
// The control tick: threadedStepSequencerCallback copies the live list under its read lock and
// runs each threadProc outside it, all inside one error guard ("\t\terr in %s, caught exception
// %s" with "threadedStepSequencerCallback"): the sequencers after a failing one wait for the next
// tick. It does not report the kind's completion to the value-effect gate: the control tick does
// that after every timed kind (ClockPluginRegistry::startEvaluatingClocks calls
// NumFXChainManager::SSEvalComplete after running the "StepSequencer" callback, set or not), so the
// plugin sets ControlTickSeams::timedPluginCallbacks "StepSequencer" to this function and nothing
// more. threadProc advances the transport; the transport calls transCtrlTimeChanged, which hands
// the controller currentTime / max(duration, 0.001). A tick whose time or duration is not finite
// publishes nothing and is logged once until a good tick comes. While playing, the tick allocates
// nothing (its list of live sequencers is kept between ticks).
//
// Threads: made, named, snapshotted and torn down on main; threadProc on "DSProc"; setTimeTo on
// the thread of a jump receiver. loadingPreset is atomic: while a snapshot is applied, ticks and
// jumps do nothing, so no track publishes from a half-restored state.
//
// Teardown: prepareToBeDeleted leaves the live list, tears the transport and the controller down
// and removes the plugin's node ("/<name>"); afterwards every call returns early.
#include "media/players/PLTransportControls.h"
#include "plugins/sequencing/models/StepSequencerController.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

struct StepSequencerEngineSettings {
    PLTransportControls::TimeSource now;           // the transport's clock (seconds); empty: the steady clock
    std::optional<std::uint32_t> randomSeed;       // mutation; none: a random device
    std::shared_ptr<OSCAddressSpace> addressSpace; // null: the application-wide one
    bool starterContent = true;                    // 8 steps and one Index track ("Track 1")
};

class StepSequencerEngine : public TransportControlsDelegate,
                            public StepSequencerControllerHost,
                            public std::enable_shared_from_this<StepSequencerEngine> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<StepSequencerEngine>;

    // Class set-up, once per program (the plugin's classSetUp calls it): answers the older-project
    // conversion seam ConversionSeams::convertB7StepSequencerSnapDict. Later calls do nothing.
    static void classSetUp();

    // The transport (8 s), the controller with the plugin's name as base node name and, unless the
    // settings say otherwise, the starter content.
    static Ptr create(const QString& pluginName, StepSequencerEngineSettings settings = {});
    StepSequencerEngine(Key, const QString& pluginName, StepSequencerEngineSettings settings);
    ~StepSequencerEngine() override;
    StepSequencerEngine(const StepSequencerEngine&) = delete;
    StepSequencerEngine& operator=(const StepSequencerEngine&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    std::shared_ptr<PLTransportControls> transportControls() const { return transport_; }
    std::shared_ptr<StepSequencerController> sequencerController() const { return controller_; }

    // ---- name and description (main)
    QString pluginName() const;
    // After the plugin's own rename: moves "/<old>" with every track node to "/<new>".
    void setPluginName(const QString& name);
    // "Plugin '<name>'" until set; handed to the controller and the transport.
    void setUIItemDescription(const QString& description);
    QString uiItemDescription() const;

    // ---- live list and the control tick
    // Joins the live list (the plugin calls it once its interface is loaded).
    void joinRegistry();
    bool inRegistry() const { return inRegistry_.load(); }
    static QList<Ptr> liveInstances();
    // The kind's share of the control tick ("StepSequencer" on ControlTickSeams). On "DSProc".
    static void threadedStepSequencerCallback();
    // One tick: advances the transport (nothing while deleted or loading a preset).
    void threadProc();
    // A jump: the transport moves to x × its duration; the tracks publish at the next tick.
    void setTimeTo(double normalizedTime);
    bool loadingPreset() const { return loadingPreset_.load(); }
    // Bad ticks (a time or duration that is not finite) so far, each episode logged once.
    std::uint64_t badTickCount() const { return badTicks_.load(); }

    // ---- snapshots: the model's keys; the plugin adds its base's and its local-preset item's
    // "transportControls", "sequencerController" (local-preset forms of both).
    QVariantMap createLocalPresetSnapshot() const;
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);
    // "transportControls", "sequencerController" (full forms).
    QVariantMap createSnapshot() const;
    // The content part of the plugin's loadSnapshot, called when its restore-content flag is set:
    // "RestContent" true clears the tracks first, then loadLocalPresetSnapshot with the whole
    // dictionary.
    void loadSnapshot(const QVariantMap& snapshot);

    // An older local-preset dictionary ("drawAsBars", "interpolatingVals", "numberMeasures",
    // "numberRows", "speedSlider", "stepValues") as {"transportControls", "sequencerController"};
    // none for a missing input.
    static std::optional<QVariantMap> _convertB7LocalPresetSnapDict(const QVariantMap& old);

    // ---- as the transport's delegate (on the advancing thread)
    void transCtrlTimeChanged() override;
    bool transCtrlFloatReceiverIsPathSafe(const QString& path) override;
    // ---- as the controller's host
    QString stepSequencerUIItemDescription() const override { return uiItemDescription(); }
    void stepSequencerSetTimeTo(double normalizedTime) override { setTimeTo(normalizedTime); }

private:
    void generalInit();

    std::atomic<bool> deleted_{false};
    std::atomic<bool> inRegistry_{false};
    std::atomic<bool> loadingPreset_{false};
    std::atomic<bool> badTickLogged_{false};
    std::atomic<std::uint64_t> badTicks_{0};
    StepSequencerEngineSettings settings_;

    std::shared_ptr<PLTransportControls> transport_;        // owned
    std::shared_ptr<StepSequencerController> controller_;   // owned

    mutable std::mutex propLock_;   // a leaf
    QString pluginName_;
    QString uiItemDescription_;
    bool descriptionSet_ = false;
};
