#pragma once
// One row of a step sequencer: its steps, its row values (numbers, colours or strings by type),
// its type (StepSequencerTypes) and the node of the application-wide address space it publishes
// on ("/<plugin>/<track>"). A colour track also publishes its components on sub-nodes "R", "G",
// "B", "A" (colorMode bit 1) and "H", "S", "V", "A" (bit 2).
//
// Publishing (publishValueForStepAtInterpolatedIndex, on the control tick "DSProc"): the step
// under the position, faded towards the next step over the last fadeTime of the step; numbers
// and indices only when the step or the value changed, booleans the same, strings once per step,
// colours every call. Each address keeps two messages of its own, refilled in place while no one
// else holds them (a pool of the publishing thread gives another when a receiver keeps one), and
// colour and string values are kept per row, so a playing sequencer allocates nothing per tick
// (only while a colour fades, for the mixed colour), also after another thread published here.
//
// Threads: made, edited (type, rows, fade, colour mode, steps, snapshots) and torn down on main;
// step values and flags also from the view and the steps' receivers; publishing on "DSProc".
// Locks, in this order: publishLock_ (one publish at a time, the tick's scratch; taken with
// try-lock, so a publish reached again through a node is skipped), then steps_ or
// rowValues_ (reader/writer, never held while calling out), then the leaves colorLock_,
// descriptionLock_, delegateLock_, nodeLock_ and randomLock_. The delegate is called with no lock
// held.
//
// Teardown: prepareToBeDeleted removes the node and the component nodes from the address space
// and tears the steps down; afterwards the track publishes nothing and every setter returns early.
#include "plugins/sequencing/models/StepSequencerStep.h"
#include "plugins/sequencing/models/StepSequencerTypes.h"
#include "platform/basics/MutLockArray.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

class OSCAddressSpace;
class OSCMessage;
class OSCNode;
class OSCValue;
class StepSequencerTrack;

// What a track tells its owner (the controller). On the thread of the change, no lock held.
class StepSequencerTrackDelegate {
public:
    virtual ~StepSequencerTrackDelegate() = default;
    // Type, rows, steps or fade changed: the menu and the layout follow.
    virtual void trackDidChange(StepSequencerTrack* track) { (void)track; }
    // A step's value, flags or receiver changed (a receiver, an edit): redraw the track.
    virtual void trackStepsDidChange(StepSequencerTrack* track) { (void)track; }
    // The name a loaded snapshot's "nodeName" becomes: itself when no other track has it, else a
    // free one by the owner's naming rule.
    virtual QString uniqueNameForTrack(StepSequencerTrack* track, const QString& wanted)
    {
        (void)track;
        return wanted;
    }
};

class StepSequencerTrack : public StepSequencerStepDelegate, public std::enable_shared_from_this<StepSequencerTrack> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<StepSequencerTrack>;
    using StepPtr = StepSequencerStep::Ptr;

    // An Index track (no rows yet) publishing on `node`; null without a node. `seed` seeds its
    // mutation generator (std::mt19937).
    static Ptr createWithNode(const std::shared_ptr<OSCNode>& node, std::uint32_t seed = std::mt19937::default_seed);
    StepSequencerTrack(Key, const std::shared_ptr<OSCNode>& node, std::uint32_t seed);
    ~StepSequencerTrack() override;
    StepSequencerTrack(const StepSequencerTrack&) = delete;
    StepSequencerTrack& operator=(const StepSequencerTrack&) = delete;

    // The twelve factory colours of new colour rows (black, white, red, green, blue, yellow,
    // orange, purple, magenta, brown, cyan, grey); rows past them are white.
    static const QList<QColor>& factoryDefaultColorsArray();
    static QColor factoryColorForRow(int row);

    // ---- type and shape (main)
    std::int64_t trackType() const { return trackType_.load(); }
    // Refuses (logs, false) a type that is not one of the five kinds.
    bool switchToTrackType(std::int64_t type);
    int numberOfSteps() const { return int(steps_.lockCount()); }
    // Capped at StepSequencerTypes::kMaxSteps (logged); below 0 counts as 0.
    void setNumberOfSteps(int count);
    int numberOfRows() const override { return int(rowValues_.lockCount()); }
    // A Boolean track, or a count below 2, gets 1 row; capped at kMaxRows (logged).
    void setNumberOfRows(int count);
    double fadeTime() const { return fadeTime_.load(); }
    void setFadeTime(double f);   // limited to 0..1; NaN is refused
    std::int64_t colorMode() const { return colorMode_.load(); }
    // Colour tracks only: makes or removes the component sub-nodes.
    void setColorMode(std::int64_t mode);
    // The names of the component nodes that exist ("A", "B", "G", … sorted).
    QStringList colorComponentNodeNames() const;
    bool publishNormalizedValues() const { return publishNormalizedValues_.load(); }
    void setPublishNormalizedValues(bool v) { publishNormalizedValues_.store(v); }

    // ---- mutation (main): random values for every unlocked step; Boolean steps flip when a draw
    // is above mutateFactor.
    void mutate();
    double mutateFactor() const { return mutateFactor_.load(); }
    void setMutateFactor(double f);
    void setRandomSeed(std::uint32_t seed);

    // ---- publishing (the control tick)
    // x is the controller's position 0 .. steps: step floor(x), faded towards the next.
    void publishValueForStepAtInterpolatedIndex(double x);
    void publishValueForStepAtIndex(int index) { publishValueForStepAtInterpolatedIndex(double(index)); }
    double lastPublishedTime() const { return lastPublishedTime_.load(); }
    double lastPublishedValue() const { return lastPublishedValue_.load(); }
    // The colour of the last colour publish; none before one.
    std::optional<QColor> lastPublishedColor() const;

    // ---- steps and rows
    MutLockArray<StepPtr>& steps() { return steps_; }
    const MutLockArray<StepPtr>& steps() const { return steps_; }
    QList<StepPtr> stepsCopy() const { return steps_.lockCreateArrayCopy(); }
    double valueForStepAtIndex(int index) const;   // 0 when there is no such step
    // The rows as the type keeps them: doubles (Number, Index, Boolean), QColor (Color) or
    // QString (String). Change them through setRowValue / setRowValues so the view hears of it.
    const MutLockArray<QVariant>& rowValues() const { return rowValues_; }
    QList<QVariant> rowValuesCopy() const { return rowValues_.lockCreateArrayCopy(); }
    QVariant rowValueAtIndex(int row) const;
    // Replaces one row (the colour well; an index past the rows is ignored) or all of them
    // (capped at kMaxRows).
    void setRowValue(int row, const QVariant& value);
    void setRowValues(const QList<QVariant>& rows);

    // ---- node, names, description
    std::shared_ptr<OSCNode> trackNode() const override;
    QString nodeName() const;   // null without a node
    // Renames the node in place ("/" refused); the controller checks uniqueness first.
    bool setNodeName(const QString& name);
    QString uiItemDescription() const override;
    void setUIItemDescription(const QString& description);

    // ---- for the view
    // Set whenever a step or the track changes; the view rebuilds the geometry and clears it.
    bool vertexArrayNeedsUpdate() const { return vertexArrayNeedsUpdate_.load(); }
    void setVertexArrayNeedsUpdate(bool v) { vertexArrayNeedsUpdate_.store(v); }
    bool inspected() const { return inspected_.load(); }
    // Posts StepSequencerNotifications::TrackTablesNeedRefresh when it becomes true.
    void setInspected(bool v);

    std::shared_ptr<StepSequencerTrackDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<StepSequencerTrackDelegate>& delegate);

    // ---- snapshot: "steps", "trackType", "fadeTime", "publishNormalizedValues", "rowValues"
    // (colours as "r g b a" text), "nodeName"
    QVariantMap createSnapshot() const;
    // Tolerant of missing keys and wrong types; an unknown "trackType" is refused (the rest still
    // loads); "fadeTime" is limited to 0..1; counts are capped. "nodeName" goes through the
    // delegate's uniqueNameForTrack first, so two tracks never share a node.
    void loadSnapshot(const QVariantMap& snapshot);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- as the steps' delegate
    void stepDidChange(StepSequencerStep* step) override;
    void stepValueDidChange(StepSequencerStep* step) override;

private:
    struct PublishScratch;
    void generalInit();
    void trackChanged();
    void stepsChanged();
    void _setNumberOfRowsLocked(int count);
    QVariant defaultRowValue(int row) const;
    // A pooled message for `address` (UTF-8), of numbers or of other values.
    static std::shared_ptr<OSCMessage> messageFor(const QByteArray& address, bool number);
    // The publish's own message for a component's address (-1: the track's), under publishLock_.
    std::shared_ptr<OSCMessage> keptMessageFor(int component, bool number);
    void publishComponents(const QColor& color);
    void refreshAddressesIfMoved();

    std::atomic<bool> deleted_{false};
    std::atomic<std::int64_t> trackType_{StepSequencerTypes::Index};
    std::atomic<double> fadeTime_{0.0};
    std::atomic<double> mutateFactor_{0.5};
    std::atomic<std::int64_t> colorMode_{0};
    std::atomic<bool> publishNormalizedValues_{true};
    std::atomic<bool> inspected_{false};
    std::atomic<bool> vertexArrayNeedsUpdate_{true};
    std::atomic<double> lastPublishedTime_{-1.0};
    std::atomic<double> lastPublishedValue_{-1.0};

    MutLockArray<StepPtr> steps_;          // owned
    MutLockArray<QVariant> rowValues_;
    // rowValues_' count, written under its write lock: all a number's, an index's or a boolean's
    // publish needs of the rows, read without their lock.
    std::atomic<int> rowCount_{0};

    mutable std::mutex nodeLock_;          // a leaf: the node and its component nodes
    std::weak_ptr<OSCNode> trackNode_;
    std::array<std::weak_ptr<OSCNode>, 7> componentNodes_;   // R G B H S V A
    std::atomic<std::uint64_t> nodesGeneration_{0};          // bumped after each change of them

    mutable std::mutex colorLock_;         // a leaf
    QColor lastPublishedColor_;
    bool hasLastPublishedColor_ = false;

    mutable std::mutex descriptionLock_;   // a leaf
    QString uiItemDescription_;

    mutable std::mutex delegateLock_;      // a leaf
    std::weak_ptr<StepSequencerTrackDelegate> delegate_;

    mutable std::mutex randomLock_;        // a leaf: main's mutation
    std::mt19937 random_;

    // The publish's own state: one publish at a time.
    std::mutex publishLock_;
    std::unique_ptr<PublishScratch> scratch_;
};
