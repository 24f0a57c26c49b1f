#pragma once
// The model of one step sequencer: its tracks (all with the same number of steps), the current
// position as a fraction 0..1 of the loop, and one jump-to-step receiver per step. The engine hands
// it the transport's normalised time (setCurrentTime); it turns that into a step position and
// makes every track publish. It names and makes the tracks' nodes ("/<base node name>/Track 1"),
// keeps the tracks menu (a pop-up item whose tags are track indices, -1 "View All") in line with
// the tracks, and is the view's data source and the delegate of its tracks and receivers.
//
// The view's own state that the model reads and saves lives here too (viewedTrack,
// lastClickedTrack, drawMode, drawValueLabels); the view reads and sets it through the accessors
// and hears of changes through StepSequencerViewDelegate.
//
// Threads: made, edited and torn down on main. setCurrentTime on the control tick ("DSProc"): it
// takes the tracks under their read lock and publishes them after it (a track removed meanwhile is
// torn down, publishes nothing, and is let go on main). The jump receivers call in on their
// delivering thread and only store a time and call the host. Locks, in this order: publishLock_
// (one publish at a time; a publish that finds it taken, one reached again through a node, leaves
// the time to the one under way), tracks_ / stepReceivers_ (never held while calling out),
// propLock_ (a leaf).
//
// Teardown: prepareToBeDeleted tears down the tracks, receivers and items; afterwards every call
// returns early.
#include "control/routing/BoolReceiverDelegateProtocol.h"
#include "plugins/sequencing/models/StepSequencerTrack.h"
#include "plugins/sequencing/models/StepSequencerViewDelegate.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/PLPublished.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

class BoolNodeReceiver;
class ButtonUIObject;
class OSCAddressSpace;
class PopUpButtonUIObject;

// What the controller asks of its owner (the engine). Any thread, no controller lock held.
class StepSequencerControllerHost {
public:
    virtual ~StepSequencerControllerHost() = default;
    // The plugin's description ("Plugin 'Step Sequencer'"), for the receivers and items.
    virtual QString stepSequencerUIItemDescription() const = 0;
    // A jump: move the transport to this fraction of its duration.
    virtual void stepSequencerSetTimeTo(double normalizedTime) = 0;
};

struct StepSequencerControllerSettings {
    // Seeds the generator that seeds each new track's mutation; none: a random device.
    std::optional<std::uint32_t> randomSeed;
    // The address space the tracks publish in; null: the application-wide one.
    std::shared_ptr<OSCAddressSpace> addressSpace;
};

class StepSequencerController : public StepSequencerTrackDelegate,
                                public BoolReceiverDelegateProtocol,
                                public std::enable_shared_from_this<StepSequencerController> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<StepSequencerController>;
    using TrackPtr = StepSequencerTrack::Ptr;

    // Empty, 8 steps (8 receivers), no base node name.
    static Ptr create(StepSequencerControllerSettings settings = {});
    StepSequencerController(Key, StepSequencerControllerSettings settings);
    ~StepSequencerController() override;
    StepSequencerController(const StepSequencerController&) = delete;
    StepSequencerController& operator=(const StepSequencerController&) = delete;

    std::shared_ptr<StepSequencerControllerHost> host() const;
    void setHost(const std::weak_ptr<StepSequencerControllerHost>& host);
    std::shared_ptr<StepSequencerViewDelegate> viewDelegate() const;
    void setViewDelegate(const std::weak_ptr<StepSequencerViewDelegate>& delegate);
    std::shared_ptr<OSCAddressSpace> addressSpace() const { return space_; }

    // ---- lifecycle and content (main)
    // 8 steps, all tracks removed, one Index track, the menu's first item chosen.
    void resetToDefault();
    // Empties the list, then tears the removed tracks down (neither menu nor view is told).
    void clearTracks();
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- tracks (main)
    // Read only: every change goes through the controller, which republishes the tick's list.
    const MutLockArray<TrackPtr>& tracks() const { return tracks_; }
    QList<TrackPtr> tracksCopy() const { return tracks_.lockCreateArrayCopy(); }
    int trackCount() const { return int(tracks_.lockCount()); }
    TrackPtr trackAtIndex(int index) const { return tracks_.lockObjectAtIndex(index); }
    TrackPtr addTrack() { return addTrackOfType(StepSequencerTypes::Index); }
    TrackPtr addTrackOfType(std::int64_t type, bool autoSelect = false);
    // Indices past the list are skipped.
    void removeTracksAtIndexes(const QList<int>& indexes);
    // "Track" for a null or empty base; "<base> 1", "<base> 2", … for "Track", else the base first.
    QString nextUniqueTrackNameForBaseString(const QString& base) const;
    bool isThisNameUnique(const QString& name) const;
    // Renames a track's node: "/" refused, a taken name made unique; the menu follows.
    bool renameTrack(const TrackPtr& track, const QString& name);
    QString baseNodeName() const;
    // Moves "/<old>" to "/<new>" (with every track node) when a name was set before.
    void setBaseNodeName(const QString& name);
    std::int64_t defaultColorMode() const { return defaultColorMode_.load(); }
    void setDefaultColorMode(std::int64_t mode);   // handed to every track

    // ---- steps, time and receivers
    int numberOfSteps() const { return numberOfSteps_.load(); }
    // At most 0 is ignored; capped at StepSequencerTypes::kMaxSteps (logged).
    void setNumberOfSteps(int count);
    double currentTime() const { return currentTime_.load(); }
    // The control tick: position = t × steps within 0 .. steps; every track publishes. A
    // non-finite time publishes nothing.
    void setCurrentTime(double t);
    // The jump-to-step receivers; the list grows with the step count and never shrinks.
    MutLockArray<std::shared_ptr<BoolNodeReceiver>>& stepReceiversArray() { return stepReceivers_; }
    QList<std::shared_ptr<BoolNodeReceiver>> stepReceiversCopy() const { return stepReceivers_.lockCreateArrayCopy(); }
    void updateStepReceiversArray();
    // What a jump-to-step receiver at this index does (also for tests and the inspector).
    void jumpToStep(int index);

    // ---- the tracks menu and the mutate button (items the panel shows)
    std::shared_ptr<PopUpButtonUIObject> tracksMenu() const { return tracksMenu_; }
    std::shared_ptr<ButtonUIObject> mutateButton() const { return mutateButton_; }
    void updateTracksMenu();
    void selectTrackAtIndexIfNeeded(int index, bool forceSelect);
    int indexOfViewedTrack() const { return viewedTrack(); }

    // ---- the view's state
    int viewedTrack() const { return viewedTrack_.load(); }          // -1: all tracks
    void setViewedTrack(int index) { viewedTrack_.store(index < -1 ? -1 : index); }
    // The tracks menu's action: the selected item's tag becomes viewedTrack; sprites and
    // inspector follow.
    void setViewedTrackWithMenuItemTag();
    int lastClickedTrack() const { return lastClickedTrack_.load(); }   // -1: none
    void setLastClickedTrack(int index) { lastClickedTrack_.store(index < -1 ? -1 : index); }
    bool drawMode() const { return drawMode_.load(); }
    void setDrawMode(bool v) { drawMode_.store(v); }
    bool drawValueLabels() const { return drawValueLabels_.load(); }
    void setDrawValueLabels(bool v) { drawValueLabels_.store(v); }

    // ---- interface actions (the type from the sender's tag)
    void addTrackByTypeAction(std::int64_t type) { addTrackOfType(type, true); }
    void setSelectedTrackToTypeAction(std::int64_t type);
    void deleteSelectedTracksAction();
    void mutateTracksAction();

    // ---- the view's data source
    int numberOfStepsForStepSequencerView() const { return numberOfSteps(); }
    QList<TrackPtr> tracksForStepSequencerView() const { return tracksCopy(); }
    // floor(steps × currentTime) within 0 .. steps − 1.
    int currentStepForStepSequencerView() const;

    // ---- inspection: the flag; the inspector lives with the widgets
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool v);

    // ---- description: the menu "<D> Tracks", the receivers "<D> -> Jump To Step Receiver", tracks
    void setUIItemDescription(const QString& description);

    // ---- snapshots
    // "tracks", "numberOfSteps"
    QVariantMap createLocalPresetSnapshot() const;
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);
    // The local-preset keys plus "tracksMenu", "mutateButton", "stepReceiversArray",
    // "defaultColorMode", "drawValueLabels".
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    // ---- as the tracks' delegate
    void trackDidChange(StepSequencerTrack* track) override;
    void trackStepsDidChange(StepSequencerTrack* track) override;
    QString uniqueNameForTrack(StepSequencerTrack* track, const QString& wanted) override;
    // ---- as the jump receivers' delegate
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override;
    void nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;

private:
    void generalInit();
    QString description() const;
    std::shared_ptr<BoolNodeReceiver> makeStepReceiver();
    void spritesNeedUpdate() const;
    void tablesNeedRefresh() const;
    int indexOfReceiver(const BoolNodeReceiver* receiver) const;
    // Whether no track but `except` has the name; the first free name as nextUnique… says.
    bool isNameFree(const QString& name, const StepSequencerTrack* except) const;
    QString nextFreeName(const QString& base, const StepSequencerTrack* except) const;
    std::uint32_t nextTrackSeed();
    // Under tracks_' write lock; what it lets go goes to `dropped`, released after that lock.
    void republishTracks(std::vector<std::shared_ptr<const std::vector<TrackPtr>>>& dropped);

    std::atomic<bool> deleted_{false};
    StepSequencerControllerSettings settings_;
    std::shared_ptr<OSCAddressSpace> space_;

    MutLockArray<TrackPtr> tracks_;                                    // owned
    MutLockArray<std::shared_ptr<BoolNodeReceiver>> stepReceivers_;   // owned
    std::shared_ptr<PopUpButtonUIObject> tracksMenu_;                  // owned
    std::shared_ptr<ButtonUIObject> mutateButton_;                     // owned

    std::atomic<int> numberOfSteps_{8};
    std::atomic<double> currentTime_{0.0};
    std::atomic<std::int64_t> defaultColorMode_{0};
    std::atomic<bool> inspected_{false};
    std::atomic<int> viewedTrack_{-1};
    std::atomic<int> lastClickedTrack_{-1};
    std::atomic<bool> drawMode_{false};
    std::atomic<bool> drawValueLabels_{true};
    std::atomic<int> lastCurrentStep_{-1};

    std::mutex publishLock_;
    // What the tick plays: tracks_ as its last change left it, published under its write lock by
    // every change (republishTracks), so the tick takes neither that lock nor a count per track.
    PLPublished<const std::vector<TrackPtr>> publishedTracks_{std::make_shared<const std::vector<TrackPtr>>()};

    mutable std::mutex propLock_;   // a leaf: the names, the delegates, the generator
    QString baseNodeName_;
    std::weak_ptr<StepSequencerControllerHost> host_;
    std::weak_ptr<StepSequencerViewDelegate> viewDelegate_;
    std::mt19937 seeds_;
};
