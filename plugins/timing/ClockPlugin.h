#pragma once
// The Clock plugin (kind "ClockPlugin", base name "Clock"): the panel of one clock engine
// (ClockDS) with its measure dial, BPM and seconds fields, play/pause, tap tempo with nudge,
// double and half, downbeat and reset, and the audio-tempo controls; its settings are edited in
// the "Clock Settings" inspector through its ClockSettingsController.
//
// Class-wide the live Clock plugins are kept by ClockPluginRegistry, in creation order: a plugin
// enters it when create() has made it and leaves it in prepareToBeDeleted;
// "PLClockPluginsChangedNotification" is posted then and on every rename. The panel's widgets are
// a ClockPluginPanel; what local presets store is ClockPluginLocalPreset's.
//
// Threads: made, renamed, snapshotted and torn down on main. The registry is read on any thread
// under its read lock (copies only) and changed under its write lock. Engine callbacks come on the
// engine's thread (the tick, a MIDI thread, Link's or main); the fields and buttons are written on
// main through asynchronous hops, the dial from any thread. startEvaluatingClocks runs on
// "DSProc" only, so ticks never overlap.
#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/timing/ClockPluginPanel.h"
#include "plugins/timing/models/ClockDS.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>

class ClockPluginTapTempoController;
class LocalPresetTargetProtocol;
class LocalPresetUIObject;
class ClockSettingsController;
class PLMenuRep;
class QMenu;



class ClockPlugin : public PLPlugin, public ClockDelegateProtocol, public ClockDSOwner {
public:
    using Ptr = std::shared_ptr<ClockPlugin>;

    // A new plugin, named through the plugin list, in the registry.
    static Ptr create();
    ~ClockPlugin() override;

    // Registers the kind's factory, answers the clock seams of the players and elements, and
    // observes "PLRedrawButtonsNotification"; harmless to repeat.
    static void classSetUp();

    QString pluginClassName() const override { return QStringLiteral("ClockPlugin"); }

    // ---- the registry
    static std::shared_ptr<PLMenuRep> menuRepOfClockPlugins();
    // A real menu of that model, every target and action cleared. Main thread.
    static QMenu* menuOfClockPlugins(QWidget* parent = nullptr);
    static Ptr findClockNamed(const QString& name);
    static Ptr firstClockPluginInstance();
    static QList<Ptr> liveClockPlugins();
    // The control tick: every live clock's clockDSProc (a throw ends that walk, logged), then the
    // timed plugins in their order, each completion reported. On "DSProc".
    static void startEvaluatingClocks();
    // The order the timed kinds run in after the clocks, and the completion each one reports.
    static QStringList timedPluginKindsInTickOrder();

    // ---- engine
    std::shared_ptr<ClockDS> clockDS() const { return clockDS_; }
    QString stringOfDownbeatDataSource() const;
    QString stringOfMeasurePositionDataSource() const;
    PLSliderControl* vadevavedGainSlider() const { return panel_.vadevavedGainSlider.data(); }
    PLSliderControl* vadevavedThresholdSlider() const { return panel_.vadevavedThresholdSlider.data(); }
    PLSliderControl* vadevavedAntiDelaySlider() const { return panel_.vadevavedAntiDelaySlider.data(); }
    std::shared_ptr<ClockSettingsController> clockSettingsController() const { return clockSettingsController_; }
    std::shared_ptr<ClockPluginTapTempoController> tapTempoController() const { return tapTempoController_; }
    ClockPluginMeasureDial* measureDial() const { return panel_.measureDial.data(); }
    // The local presets of the clock's state (kind tag "CLCK", target key "clockPlugin"), recalled
    // on main; reached through their receivers and the inspector (no grid view in the panel yet).
    std::shared_ptr<LocalPresetUIObject> localPresetItem() const { return localPresetItem_; }
    PLNSTextField* bpmTextField() const { return panel_.bpmTextField.data(); }
    PLNSTextField* secTextField() const { return panel_.secTextField.data(); }
    PLButton* playPauseButton() const { return panel_.playPauseButton.data(); }
    PLButton* tapTempoButton() const { return panel_.tapTempoButton.data(); }
    PLButton* nudgeTempoFasterButton() const { return panel_.nudgeTempoFasterButton.data(); }
    PLButton* doubleSpeedButton() const { return panel_.doubleSpeedButton.data(); }
    PLButton* vadevavedNormalRateButton() const { return panel_.vadevavedNormalRateButton.data(); }
    PLButton* vadevavedActiveButton() const { return panel_.vadevavedActiveButton.data(); }
    qint64 displayTimeMode() const { return displayTimeMode_.load(); }
    void setDisplayTimeMode(qint64 mode);
    bool nextMeasureDisplayMode() const { return nextMeasureDisplayMode_.load(); }

    // ---- snapshots
    QVariantMap createLocalPresetSnapshot();
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    void setPluginName(const QString& name) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    void prepareToBeDeleted() override;
    // Its Link session leaves.
    void applicationWillTerminateNotification() override;

    // ---- panel actions
    void playPauseButtonUsed();
    void nextMeasureTextClicked();
    // BPM as typed: 0 counts as 1; negative or not finite is refused.
    void setClockWithBPM(double bpm);
    // The seconds field's text, read with the locale's decimal numbers.
    void setClockWithSeconds(const QString& text);
    void downbeatButtonUsed();
    void resetClock();
    void vadevavedRateButtonUsed(int rate);   // 1 slow, 2 normal, 3 fast
    void vadevavedActiveButtonUsed();
    void vadevavedGainSliderUsed();
    void vadevavedThresholdSliderUsed();
    void vadevavedAntiDelaySliderUsed() {}

    // ---- ClockDelegateProtocol
    void measureElapsed() override;
    void beatElapased() override;
    void clockTimeUpdated() override;
    void clockMeasureDurationChanged() override;
    void clockModeChanged() override;
    void clockRunningChanged() override;
    void updateBeatClock() override;
    void updateSMPTEClock() override;

    // ---- ClockDSOwner
    QString clockPluginName() const override { return pluginName(); }
    QString clockPluginUIItemDescription() const override { return uiItemDescription(); }
    bool clockPluginInspected() const override { return inspected(); }
    void clockPluginRefreshInspector() override;

    // ---- displays
    void updatePlayPauseState();
    void updatePlayPauseEnabled();
    void updateBPMField();
    void updateSecondsField();
    void updateNextMeasureTextField();
    void updateTempoButtonTypes();
    void updateControllerTabTitle();
    QString nextMeasureText() const;
    // The panel's widgets. Main thread.
    const ClockPluginPanel& panel() const { return panel_; }

protected:
    ClockPlugin();
    // The tick's step for this clock.
    virtual void advanceClock();
    // The end of creation, once a shared pointer owns the plugin: wires the engine and the
    // controls to it and enters the registry. Subclasses' factories call it too.
    void finishCreation();

private:
    friend class ClockPluginRegistry;   // the tick steps each clock
    void _wireControls();
    void _postClocksChanged();

    std::shared_ptr<ClockDS> clockDS_;
    std::shared_ptr<ClockSettingsController> clockSettingsController_;
    std::shared_ptr<ClockPluginTapTempoController> tapTempoController_;
    std::shared_ptr<LocalPresetUIObject> localPresetItem_;
    std::shared_ptr<LocalPresetTargetProtocol> localPresetTarget_;

    ClockPluginPanel panel_;

    std::atomic<double> lastFrameTime_{-1};
    std::atomic<int> timeUpdateCounter_{0};
    std::atomic<bool> nextMeasureDisplayMode_{false};
    std::atomic<qint64> displayTimeMode_{0};
    std::atomic<bool> inRegistry_{false};
};
