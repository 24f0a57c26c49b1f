#pragma once
// The model of one Data Looper plugin: its tracks (DataLooperTrack strips, in display order), its
// options, the clock it follows and the per-tick playback. The plugin (plugins/sequencing) owns
// one engine, shows its strips and editor and forwards its widgets' actions; the engine reaches
// the plugin only through DataLooperEngineHost.
//
// Publishing: every track on "/<plugin>/<track>" (a node per track, moved with the plugin's
// subtree when the plugin is renamed).
// Clock: a TimeCodeClockReceiver following a clock plugin's "/<clock>/Time"; the phase inside the
// measure (t - floor t) is kept as an atomic and read by the tick. Without a clock the phase stays
// put and the tracks publish nothing.
// Snapshot (local preset, the model's keys; the plugin adds its items'): "tracks" (the strips'
// snapshots, names included), "waitToStart", "continueRecording", "truncateFlag",
// "truncateThreshold", "snapWarp". A restored name is kept when no other track has it.
//
// Threads: made, edited, snapshotted and torn down on main; threadProc on "DSProc" (the static
// callback ticks every live engine, each in its own error guard); the clock time on the thread
// that dispatched it. The track list's read lock is held for a whole tick, so tracks are added,
// removed and reordered between ticks. Options are atomics (read by the models under their
// own locks). Nothing calls out while holding the list lock except the tick into its models.
//
// Teardown: prepareToBeDeleted leaves the registry, retires every track and the clock receiver,
// and removes the plugin's subtree; later calls do nothing.
#include "plugins/sequencing/models/DataLooperEngineHost.h"
#include "plugins/sequencing/models/DataLooperTrack.h"
#include "platform/basics/MutLockArray.h"
#include "plugins/timing/models/TimeCodeClockReceiver.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>

class DataLooperEngine : public DataLooperRecorder,
                         public TimeCodeClockReceiverDelegate,
                         public std::enable_shared_from_this<DataLooperEngine> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<DataLooperEngine>;
    using TrackPtr = DataLooperTrack::Ptr;
    static constexpr const char* kBasePluginName = "Data Looper";
    static constexpr const char* kTimedCallbackName = "DataLooper";
    // Tracks a snapshot may restore (more are dropped, and logged).
    static constexpr int kMaxTracks = 256;

    // With one track, "Track 1", unless told otherwise. The host may be set later; until then
    // the name given here is the plugin's.
    static Ptr create(const QString& pluginName, const std::weak_ptr<DataLooperEngineHost>& host = {}, bool firstTrack = true);
    DataLooperEngine(Key, const QString& pluginName, const std::weak_ptr<DataLooperEngineHost>& host);
    ~DataLooperEngine() override;
    DataLooperEngine(const DataLooperEngine&) = delete;
    DataLooperEngine& operator=(const DataLooperEngine&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }
    std::shared_ptr<DataLooperEngineHost> host() const;
    void setHost(const std::weak_ptr<DataLooperEngineHost>& host);

    // ---- the control tick
    // Joins the live engines the tick runs (create does it); prepareToBeDeleted leaves.
    void joinRegistry();
    static QList<Ptr> liveInstances();
    // "DataLooper" on the control tick's timed callbacks: every live engine's threadProc, each in
    // its own error guard ("\t\terr in %s, caught exception %s"). On "DSProc"; allocates nothing
    // once the engines are known.
    static void threadedDataLooperCallback();
    // One engine's tick: every track's model gets the clock phase, in list order.
    void threadProc();

    // Every strip's slider shows its track's last published value (DataLooperTrack::
    // showPublishedValue); the plugin's views call it at their drawing pace. Main or the UI-item
    // render thread.
    void showPublishedValues();

    // ---- the clock
    const TimeCodeClockReceiver::Ptr& clockReceiver() const { return clockReceiver_; }
    // The clock's time in measures (the receiver's delegate does this too); non-finite ignored.
    void setClockTime(double measures);
    double clockPhase() const { return clockPhase_.load(std::memory_order_relaxed); }

    // ---- tracks
    MutLockArray<TrackPtr>& tracks() { return tracks_; }
    QList<TrackPtr> tracksCopy() const { return tracks_.lockCreateArrayCopy(); }
    TrackPtr trackNamed(const QString& name) const;
    // "Track %d" with the smallest number no track has as its name.
    QString createUniqueTrackName() const;
    bool isTrackNameFree(const QString& name, const DataLooperTrack* except = nullptr) const;
    TrackPtr makeNewTrack();
    // A new track with the unique name and `track`'s snapshot, right after it (or at the end).
    TrackPtr duplicateTrack(const TrackPtr& track);
    void deleteTrack(const TrackPtr& track);
    void deleteTrackAtIndex(qsizetype index);
    void removeAllTracks();
    // The inspector's drop of the row `dragged` onto the gap above `row`: to row - 1 when dragged
    // is above, else to row. Rows outside the list (and a row onto itself) change nothing.
    bool moveTrack(qsizetype dragged, qsizetype row);
    // Renames a track (its node moves); refused for an empty name, one holding "/", or one
    // another track has.
    bool renameTrack(const TrackPtr& track, const QString& name);
    void selectTrackNamed(const QString& name) override;

    // ---- options (atomics; any thread)
    bool waitToStart() const override { return waitToStart_.load(); }
    void setWaitToStart(bool v) { waitToStart_.store(v); }
    bool continueRecording() const override { return continueRecording_.load(); }
    void setContinueRecording(bool v) { continueRecording_.store(v); }
    bool truncateFlag() const override { return truncateFlag_.load(); }
    void setTruncateFlag(bool v) { truncateFlag_.store(v); }
    double truncateThreshold() const override { return truncateThreshold_.load(); }
    void setTruncateThreshold(double v);   // clamped to 0..1; non-finite ignored
    bool snapToWarpPoints() const { return snapToWarpPoints_.load(); }
    void setSnapToWarpPoints(bool v) { snapToWarpPoints_.store(v); }

    // ---- as the tracks' recorder
    QString pluginName() const override;
    std::int64_t clockBeatsPerMeasure() const override;
    std::int64_t clockBeatDivisions() const override;

    // ---- descriptions and snapshots
    void setUIItemDescription(const QString& description);
    QString uiItemDescription() const;
    QVariantMap createLocalPresetSnapshot() const;
    // Rebuilds the tracks from "tracks" (each named as saved when free, else afresh) and sets the
    // options (the defaults for absent keys); the host hears of the list once, at the end.
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);
    bool loadingPreset() const { return presetLoadingSkipTrackPickerReloads_.load(); }

    // ---- as the clock receiver's delegate
    void timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double time) override;

private:
    TrackPtr createTrackShell(const QString& name);
    void trackListDidChange();

    std::atomic<bool> deleted_{false};
    std::atomic<bool> inRegistry_{false};
    const QString initialName_;
    std::weak_ptr<DataLooperEngineHost> host_;
    TimeCodeClockReceiver::Ptr clockReceiver_;
    std::atomic<double> clockPhase_{0};

    MutLockArray<TrackPtr> tracks_;   // owned; read-locked for a whole tick

    std::atomic<bool> waitToStart_{false};
    std::atomic<bool> continueRecording_{false};
    std::atomic<bool> truncateFlag_{true};
    std::atomic<double> truncateThreshold_{0.5};
    std::atomic<bool> snapToWarpPoints_{false};
    std::atomic<bool> presetLoadingSkipTrackPickerReloads_{false};

    mutable std::mutex descriptionLock_;   // leaf
    QString uiItemDescription_;
};
