#pragma once
// One strip of the data looper, without its widgets: the track model it owns and is the
// delegate of, its three UI items (the mode pop-up "Solo" … "Play Once then Solo", the value
// slider "Value", the lock toggle "lock"/"unlock"), its snapshot and the class-wide defaults
// (the mode pop-up's default presets in the user default "datRecTrackModePUBSnap", the track's
// contextual menu). The strip view and the preview (plugins/sequencing) show the items and
// follow the strip through DataLooperTrackDelegate.
//
// Snapshot: "modePUB", "valSlider", "lockBtn", "data" (packed samples, absent for an empty
// track) and "name".
//
// Threads: made, named, snapshotted and torn down on main. The items' actions run on the thread
// that moved them (a receiver's for MIDI or OSC): the slider's value goes straight to the
// model's atomic input. Model callbacks come mostly from the tick; the items are then set
// without output (safe from any thread) and the delegates told (trackModeChanged on main). The
// published value waits in an atomic for showPublishedValue.
// The items are fixed for the strip's life; the two leaf locks guard the delegates and the
// description.
//
// Teardown: prepareToBeDeleted retires the items and the model; later calls do nothing.
#include "plugins/sequencing/models/DataLooperTrackDelegate.h"
#include "plugins/sequencing/models/DataLooperTrackModel.h"
#include "platform/foundation/MirxObject.h"

#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class ButtonUIObject;
class PLMenuRep;
class PopUpButtonUIObject;
class SliderUIObject;

class DataLooperTrack : public MirxObject,
                        public DataLooperTrackModelDelegate,
                        public std::enable_shared_from_this<DataLooperTrack> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<DataLooperTrack>;
    static constexpr const char* kModePUBSnapDefaultsKey = "datRecTrackModePUBSnap";

    // The items built, the mode pop-up given the default presets, the model set to Solo.
    static Ptr create();
    explicit DataLooperTrack(Key);
    ~DataLooperTrack() override;
    DataLooperTrack(const DataLooperTrack&) = delete;
    DataLooperTrack& operator=(const DataLooperTrack&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }
    QString description() const override;   // "<DatRecTrack %@>" / "<DatRecTrack %p>"

    const DataLooperTrackModel::Ptr& model() const { return model_; }
    const std::shared_ptr<PopUpButtonUIObject>& modePUB() const { return modePUB_; }
    const std::shared_ptr<SliderUIObject>& valueSlider() const { return valueSlider_; }
    const std::shared_ptr<ButtonUIObject>& lockButton() const { return lockButton_; }
    // The lock toggle's state; locked without one.
    bool locked() const;

    // Names the model (creating or moving its node), refreshes the label and hands the new
    // drag-source snapshots to both delegates.
    void setName(const QString& name);
    QString name() const;
    void setRecorder(const std::weak_ptr<DataLooperRecorder>& recorder);
    std::shared_ptr<DataLooperRecorder> recorder() const;
    void setTrackDelegate(const std::weak_ptr<DataLooperTrackDelegate>& delegate);
    std::shared_ptr<DataLooperTrackDelegate> trackDelegate() const;
    void setPreviewDelegate(const std::weak_ptr<DataLooperTrackDelegate>& delegate);
    std::shared_ptr<DataLooperTrackDelegate> previewDelegate() const;
    // Asks the recorder to show this track.
    void makeVisibleInRecorder();

    // "%@ -> Track '%@'" for the slider, "… -> Mode" for the pop-up.
    void setUIItemDescription(const QString& description);
    QString uiItemDescription() const;

    QVariantMap createSnapshot() const;
    // Inside the model's restore bracket: the items (reset where a key is absent), then the
    // samples ("data"; none empties the track). The name is the looper's to apply.
    void loadSnapshot(const QVariantMap& snapshot);
    static QString snapshotName(const QVariantMap& snapshot);

    // The slider shows the value the track last published (without output or smoothing), when
    // it published since the last call: the views call it at their drawing pace (main or the
    // UI-item render thread), so that the tick never sets the slider, whose senders and echoes
    // allocate. True when the slider moved.
    bool showPublishedValue();

    // ---- item actions (also what the views call)
    // A recording mode on a locked strip is refused: the pop-up shows the model's mode again.
    void modePUBUsed(qint64 index);
    void valueSliderUsed(double value);

    // ---- class-wide
    static QStringList modeTitles();   // the pop-up's items, mode code = index + 1
    // "Copy This Section", "Copy Entire Track", -, "Paste By Inserting", "Paste By Replacing
    // Section", "Paste By Replacing Track", -, "Duplicate Track", "Delete Track" (no targets).
    static std::shared_ptr<PLMenuRep> createContextualMenu();
    static QVariantMap dataLooperTrackModePUBSnap();
    // Also stored in the user defaults; strips made afterwards use it.
    static void setDataLooperTrackModePUBSnap(const QVariantMap& snapshot);
    static QVariantMap defaultModePUBSnap();   // "Play" chosen; presets Solo, Play, R.New

    // ---- as the model's delegate
    bool trackModelIsLocked(DataLooperTrackModel* model) override;
    void trackModelModeChanged(DataLooperTrackModel* model, std::int64_t newMode, std::int64_t oldMode) override;
    void trackModelNeedsModePUBSync(DataLooperTrackModel* model) override;
    void trackModelDataDidChange(DataLooperTrackModel* model) override;
    void trackModelStatusDidChange(DataLooperTrackModel* model) override;
    void trackModelPublishedValue(DataLooperTrackModel* model, double value) override;

private:
    void initComplete();
    void pushUIItemDescriptions();
    void showModeInPUB();
    template <class F> void tellDelegates(F fn) const;

    std::atomic<bool> deleted_{false};
    DataLooperTrackModel::Ptr model_;   // owned
    std::shared_ptr<PopUpButtonUIObject> modePUB_;
    std::shared_ptr<SliderUIObject> valueSlider_;
    std::shared_ptr<ButtonUIObject> lockButton_;

    mutable std::mutex trackDelegateLock_;   // leaf
    std::weak_ptr<DataLooperTrackDelegate> trackDelegate_;
    std::weak_ptr<DataLooperTrackDelegate> previewDelegate_;
    std::atomic<double> publishedValue_{0};
    std::atomic<bool> publishedValuePending_{false};
    mutable std::mutex uiItemDescriptionLock_;   // leaf
    QString uiItemDescription_;
};
