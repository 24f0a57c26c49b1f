#pragma once
// The Data Looper plugin (kind "DataLooper", base name "Data Looper"): the panel of one looper
// engine (DataLooperEngine: the tracks that record and replay values against a clock's measures
// and publish them on "/<plugin>/<track>", the options, the snapshots and the per-tick playback).
// The panel's top strip holds the track picker ("View All" or one track), the "New" button, the
// clock picker and the local presets; below it the drawing area shows the list of track strips
// or, with one track picked, the track editor.
//
// Class-wide: the kind's factory, the tick ("DataLooper" on the control tick's timed plugins),
// the data looper views' colour dictionary ("dlColorDict" of the theme) and its colour editor.
//
// Snapshot: the base's keys, "clockPUB" (the clock picker), "lclPrsts" (the local presets) and
// "state", the local-preset snapshot: the engine's keys plus "clockRxrPUB", "trackPickerPUB",
// "newTrackButton" and "editor".
//
// Threads: made, named, snapshotted and torn down on main. The engine ticks on "DSProc"; what it
// asks of the panel hops to main and holds the plugin weakly.
#include "plugins/core/PLPlugin.h"
#include "plugins/sequencing/DataLooperGLView.h"
#include "plugins/sequencing/DataLooperTrackEditor.h"
#include "plugins/sequencing/DataLooperTrackListView.h"
#include "plugins/sequencing/models/DataLooperEngineHost.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/views/LocalPresetUIObjectControl.h"

#include <QLabel>

#include "platform/foundation/PLObserverToken.h"

#include <QPointer>
#include <QVariantMap>

#include <atomic>
#include <memory>

class ButtonUIObject;
class DLColorManager;
class DataLooperEngine;
class DataLooperGLView;
class DataLooperOptions;
class DataLooperTrack;
class DataLooperTrackEditor;
class DataLooperTrackListView;
class LocalPresetTargetProtocol;
class LocalPresetUIObject;
class LocalPresetUIObjectControl;
class PLButton;
class PLPopUpButton;
class PopUpButtonUIObject;
class QLabel;

class DataLooper : public PLPlugin, public DataLooperEngineHost {
public:
    using Ptr = std::shared_ptr<DataLooper>;
    using TrackPtr = std::shared_ptr<DataLooperTrack>;

    static Ptr create();
    ~DataLooper() override;
    // Registers the kind's factory and its tick; harmless to repeat.
    static void classSetUp();
    // The live colour dictionary of every data looper view (main thread), and its editor.
    static QVariantMap& _dlColorDict();
    static DLColorManager* _dlColorManager();

    QString pluginClassName() const override { return QStringLiteral("DataLooper"); }
    void setPluginName(const QString& name) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    void setInspected(bool inspected) override;
    void prepareToBeDeleted() override;

    std::shared_ptr<DataLooperEngine> engine() const { return engine_; }
    std::shared_ptr<DataLooperOptions> options() const { return options_; }

    // ---- tracks (nothing once deleted)
    TrackPtr makeNewTrack();
    TrackPtr duplicateTrack(const TrackPtr& track);
    void deleteTrack(const TrackPtr& track);
    void deleteTrackAtIndex(qsizetype index);
    // Picks the track of that name in the picker, with output; a null name picks "View All".
    void selectTrackNamed(const QString& name);
    // The track the editor shows; null while the list is shown.
    TrackPtr displayedTrack() const;

    // ---- options forwarded to the engine and the editor
    bool snapToWarpPoints() const;
    void setSnapToWarpPoints(bool snap);
    void setTruncateFlag(bool flag);
    void setTruncateThreshold(double threshold);

    // ---- the panel (null once deleted)
    std::shared_ptr<PopUpButtonUIObject> trackPickerPUB() const { return trackPickerPUB_; }
    std::shared_ptr<ButtonUIObject> newTrackButton() const { return newTrackButton_; }
    std::shared_ptr<PopUpButtonUIObject> clockPUB() const { return clockPUB_; }
    std::shared_ptr<LocalPresetUIObject> localPresetItem() const { return localPreset_; }
    DataLooperGLView* glView() const { return glView_.data(); }
    DataLooperTrackListView* trackListView() const { return listView_.data(); }
    DataLooperTrackEditor* trackEditor() const { return editor_.data(); }

    // ---- actions
    void trackPickerPUBUsed();
    void newTrackButtonClicked();
    void clockPUBUsed();

    // ---- snapshots
    QVariantMap createLocalPresetSnapshot() const;
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    // ---- DataLooperEngineHost
    QString dataLooperPluginName() const override { return pluginName(); }
    void dataLooperTrackListDidChange() override;
    void dataLooperSelectTrackNamed(const QString& name) override;
    std::optional<ClockTempo> dataLooperClockTempoNamed(const QString& clockName) const override;

protected:
    DataLooper();

private:
    void _finishCreation();
    void _makeItems();
    void _buildPanel();
    void _reloadTrackPickerPUB();
    void _showClockMenu();
    void _displayTrack(const TrackPtr& track);

    std::shared_ptr<DataLooperEngine> engine_;
    std::shared_ptr<DataLooperOptions> options_;
    std::shared_ptr<PopUpButtonUIObject> trackPickerPUB_;
    std::shared_ptr<ButtonUIObject> newTrackButton_;
    std::shared_ptr<PopUpButtonUIObject> clockPUB_;
    std::shared_ptr<LocalPresetUIObject> localPreset_;
    std::shared_ptr<LocalPresetTargetProtocol> localPresetTarget_;

    QPointer<DataLooperGLView> glView_;
    QPointer<PLPopUpButton> trackPickerView_;
    QPointer<PLButton> newTrackView_;
    QPointer<QLabel> clockLabel_;
    QPointer<PLPopUpButton> clockPUBView_;
    QPointer<LocalPresetUIObjectControl> localPresetView_;
    QPointer<DataLooperTrackListView> listView_;
    QPointer<DataLooperTrackEditor> editor_;
    std::atomic<bool> listChangeQueued_{false};
    PLObserverToken clocksChangedToken_;
};
