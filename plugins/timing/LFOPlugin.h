#pragma once
// The LFO plugin (kind "LFOPlugin", base name "LFO"): any number of outputs (LFOPluginWaveformDS,
// each a curve on the node "/<plugin>/<output>"), evaluated once per control tick at the position
// of the plugin's own transport (free in seconds or following a clock in measures, with rate,
// pause, reverse and the loop modes) and published as one float per output. A new LFO has
// "Waveform", "Sine", "Cosine" and "Ramp". Renaming the plugin moves its whole address subtree.
// The record button arms every output whose record receiver is on to record a new curve over one
// cycle; the button turns itself off at the first tick in which nothing records.
//
// Class-wide, the live LFOs are kept in a registry of weak references in creation order; the
// control tick runs threadedLFODSCallback on "DSProc" (the tick reports the kind's completion).
//
// Threads: made, named, edited, snapshotted and torn down on main; threadProc and
// transCtrlTimeChanged on "DSProc". The output list is a reader/writer-locked array: the tick and
// most edits work on a copy. The panel's widgets are made here, on main, and show the plugin's
// items (the tick only touches items).
#include "media/players/PLTransportControls.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/timing/models/LFOPluginWaveformDS.h"
#include "plugins/timing/models/WaveformDelegateProtocol.h"
#include "plugins/timing/views/WaveformViewDataSourceProtocol.h"
#include "platform/basics/MutLockArray.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>

class ButtonUIObject;
class LFOSettingsController;
class LocalPresetTargetProtocol;
class LocalPresetUIObject;
class LocalPresetUIObjectControl;
class PLNSTextLabel;
class PLWaveformGLView;
class PLMenuRep;
class PopUpButtonUIObject;
class QWidget;

class LFOPlugin : public PLPlugin,
                  public WaveformDelegateProtocol,
                  public WaveformViewDataSourceProtocol,
                  public TransportControlsDelegate {
public:
    using Ptr = std::shared_ptr<LFOPlugin>;
    using WaveformPtr = LFOPluginWaveformDS::Ptr;

    static Ptr create();
    ~LFOPlugin() override;
    // Registers the kind's factory and the tick's callback; harmless to repeat.
    static void classSetUp();
    // The tick: every live LFO's threadProc, in creation order. On "DSProc".
    static void threadedLFODSCallback();
    static QList<Ptr> liveLFOPlugins();

    QString pluginClassName() const override { return QStringLiteral("LFOPlugin"); }
    void setPluginName(const QString& name) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    void prepareToBeDeleted() override;
    // Inspected, the plugin shows its settings in the "LFO Inspector".
    void setInspected(bool inspected) override;
    std::shared_ptr<LFOSettingsController> settingsController() const { return settingsController_; }

    // ---- tick
    void threadProc();
    void transCtrlTimeChanged() override;

    // ---- outputs (main)
    WaveformPtr addWaveformOfType(qint64 type);
    WaveformPtr addWaveformFromSnapshot(const QVariantMap& snapshot, bool dropped = false);
    void removeWaveformAtIndexes(const QList<qsizetype>& indexes);
    // A copy of a dragged output at `index`, under the next unique name built from its own.
    WaveformPtr insertWaveformFromSnapshot(const QVariantMap& snapshot, qsizetype index);
    // The output to `index` (past the end: last).
    void moveWaveform(const WaveformPtr& waveform, qsizetype index);
    WaveformPtr waveformDSWithNodeName(const QString& name) const;
    QString nextUniqueWaveformNameForBasePath(const QString& base) const;
    bool isThisNameUnique(const QString& name) const;
    // Gives the output's node the next unique name built from `base`; false when refused.
    bool renameWaveform(const WaveformPtr& waveform, const QString& base);
    QList<WaveformPtr> waveforms() const { return waveformsArray_.lockCreateArrayCopy(); }

    // ---- editor grid
    int divisions() const { return divisions_.load(); }
    void setDivisions(int v) { divisions_.store(v); }
    int subdivisions() const { return subdivisions_.load(); }
    void setSubdivisions(int v) { subdivisions_.store(v); }
    int rows() const { return rows_.load(); }
    void setRows(int v) { rows_.store(v); }
    // -1 with no duration; else the transport's position 0...1.
    double timeForWaveform() const;

    // ---- the editor's data source (any thread: copies and atomics)
    QList<std::shared_ptr<PLWaveform>> waveformsForView(QWidget* view) override;
    int numberOfDivisionsForView(QWidget*) override { return divisions(); }
    int numberOfSubdivisionsForView(QWidget*) override { return subdivisions(); }
    int numberOfRowsForView(QWidget*) override { return rows(); }
    double timeForWaveform(QWidget*) override { return timeForWaveform(); }
    void addWaveformFromSnapshot(const QVariantMap& snapshot) override { (void)addWaveformFromSnapshot(snapshot, true); }
    QString labelString() override;
    PLWaveformGLView* waveformView() const;

    // ---- curve delegate
    void waveformDidChange(PLWaveform* waveform) override;
    void refresh();

    // ---- panel
    std::shared_ptr<PLTransportControls> transportControls() const { return transportControls_; }
    std::shared_ptr<PopUpButtonUIObject> tracksMenu() const { return tracksMenu_; }
    std::shared_ptr<LocalPresetUIObject> localPresetItem() const { return localPresetItem_; }
    std::shared_ptr<ButtonUIObject> recordButton() const { return recordButton_; }
    // "Add Output", then one item per curve type (tag the type, title the new output's base name).
    std::shared_ptr<PopUpButtonUIObject> addWaveformMenu() const { return addWaveformMenu_; }
    // The panel's output menu: its title, then "Duplicate Output" and "Remove Output", added each
    // time it opens and enabled only while some output's curve is inspected.
    std::shared_ptr<PopUpButtonUIObject> outputMenu() const { return outputMenu_; }
    std::shared_ptr<PLMenuRep> outputMenuItems();
    // An output of the item's type named after its title; viewed alone when one track is viewed.
    WaveformPtr addWaveformWithType(qint64 type, const QString& title);
    // The output whose curve is inspected, if any, goes.
    void removeSelectedWaveform();
    // A copy of the output whose curve is inspected, if any, added last and inspected instead.
    WaveformPtr duplicateSelectedWaveform();
    void updateTracksMenu();
    void setViewedTrackWithMenuItemTag();
    void recordButtonUsed();
    double durationInSeconds() const { return durationInSeconds_.load(); }
    double currentTime() const { return currentTime_.load(); }

    // ---- snapshots
    QVariantMap createLocalPresetSnapshot() const;
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

protected:
    LFOPlugin();

private:
    void _finishCreation();
    QWidget* _makePanel();
    WaveformPtr _makeOutput(const QString& name);
    WaveformPtr _placeOutputFromSnapshot(const QVariantMap& snapshot, qsizetype index);
    // After a move of the plugin's or an output's address: a node merged into one already at the
    // new address is that one now.
    void _rebindOutputs(const QList<std::pair<WaveformPtr, QString>>& named);
    void _showDuration();
    // The settings inspector re-reads its table when it shows this plugin.
    void _settingsNeedRefresh();

    std::shared_ptr<PLTransportControls> transportControls_;
    std::shared_ptr<LFOSettingsController> settingsController_;
    std::shared_ptr<PopUpButtonUIObject> tracksMenu_;
    std::shared_ptr<ButtonUIObject> recordButton_;
    std::shared_ptr<PopUpButtonUIObject> addWaveformMenu_;
    std::shared_ptr<PopUpButtonUIObject> outputMenu_;
    QPointer<PLNSTextLabel> durationTextLabel_;
    QPointer<PLWaveformGLView> waveformView_;
    // The panel's local-preset grid: stores this plugin's local preset under "lfo".
    std::shared_ptr<LocalPresetUIObject> localPresetItem_;
    std::shared_ptr<LocalPresetTargetProtocol> localPresetTarget_;
    QPointer<LocalPresetUIObjectControl> localPresetView_;

    MutLockArray<WaveformPtr> waveformsArray_;
    std::atomic<qint64> timeMode_{0};
    std::atomic<double> durationInSeconds_{2.0};
    std::atomic<double> durationInMeasures_{1.0};
    std::atomic<double> currentTime_{0.0};
    std::atomic<int> divisions_{8};
    std::atomic<int> subdivisions_{2};
    std::atomic<int> rows_{4};
    std::atomic<bool> inRegistry_{false};
};
