#pragma once
// The Clock plugin (kind "ClockPlugin", base name "Clock"): the panel of one clock engine
// (ClockDS) with its measure dial, BPM and seconds fields, play/pause, tap tempo with nudge,
// double and half, downbeat and reset, and the audio-tempo controls; its settings are edited in
// the "Clock Settings" inspector through its ClockSettingsController.
//
// Class-wide it keeps the registry of live Clock plugins, in creation order: the control tick
// (startEvaluatingClocks) walks it every frame, and clock pickers list it (menuRepOfClockPlugins),
// search it (findClockNamed) and fall back to its first clock. A plugin enters it when create()
// has made it and leaves it in prepareToBeDeleted; "PLClockPluginsChangedNotification" is posted
// then and on every rename.
//
// Threads: made, renamed, snapshotted and torn down on main. The registry is read on any thread
// under its read lock (copies only) and changed under its write lock. Engine callbacks come on the
// engine's thread (the tick, a MIDI thread, Link's or main); the fields and buttons are written on
// main through asynchronous hops, the dial from any thread. startEvaluatingClocks runs on
// "DSProc" only, so ticks never overlap.
#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/timing/ClockPluginMeasureDial.h"
#include "plugins/timing/models/ClockDS.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/views/PLNSTextField.h"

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
class QPushButton;
class QTabWidget;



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
    PLSliderControl* vadevavedGainSlider() const { return vadevavedGainSlider_.data(); }
    PLSliderControl* vadevavedThresholdSlider() const { return vadevavedThresholdSlider_.data(); }
    PLSliderControl* vadevavedAntiDelaySlider() const { return vadevavedAntiDelaySlider_.data(); }
    std::shared_ptr<ClockSettingsController> clockSettingsController() const { return clockSettingsController_; }
    std::shared_ptr<ClockPluginTapTempoController> tapTempoController() const { return tapTempoController_; }
    ClockPluginMeasureDial* measureDial() const { return measureDial_.data(); }
    // The local presets of the clock's state (kind tag "CLCK", target key "clockPlugin"), recalled
    // on main; reached through their receivers and the inspector (no grid view in the panel yet).
    std::shared_ptr<LocalPresetUIObject> localPresetItem() const { return localPresetItem_; }
    PLNSTextField* bpmTextField() const { return bpmTextField_.data(); }
    PLNSTextField* secTextField() const { return secTextField_.data(); }
    PLButton* playPauseButton() const { return playPauseButton_.data(); }
    PLButton* tapTempoButton() const { return tapTempoButton_.data(); }
    PLButton* nudgeTempoFasterButton() const { return nudgeTempoFasterButton_.data(); }
    PLButton* doubleSpeedButton() const { return doubleSpeedButton_.data(); }
    PLButton* vadevavedNormalRateButton() const { return vadevavedNormalRateButton_.data(); }
    PLButton* vadevavedActiveButton() const { return vadevavedActiveButton_.data(); }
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

    // Formatting shared by the displays.
    static QString intStringWithPadding(qint64 value);
    static QString smpteTimeWithHours(qint64 hours, qint64 minutes, qint64 seconds, qint64 frames);
    struct SMPTE {
        qint64 hours = 0, minutes = 0, seconds = 0, frames = 0;
    };
    static SMPTE smpteForSeconds(double seconds);
    // beats × 60 / duration rounded to two decimals; none for a duration not above 0.
    static std::optional<double> bpmForMeasureDuration(double measureDuration, int beatsPerMeasure);

protected:
    ClockPlugin();
    // The tick's step for this clock.
    virtual void advanceClock();
    // The end of creation, once a shared pointer owns the plugin: wires the engine and the
    // controls to it and enters the registry. Subclasses' factories call it too.
    void finishCreation();

private:
    void _buildPanel();
    void _wireControls();
    void _postClocksChanged();

    std::shared_ptr<ClockDS> clockDS_;
    std::shared_ptr<ClockSettingsController> clockSettingsController_;
    std::shared_ptr<ClockPluginTapTempoController> tapTempoController_;
    std::shared_ptr<LocalPresetUIObject> localPresetItem_;
    std::shared_ptr<LocalPresetTargetProtocol> localPresetTarget_;

    QPointer<ClockPluginMeasureDial> measureDial_;
    QPointer<PLNSTextField> bpmTextField_;
    QPointer<PLNSTextField> secTextField_;
    QPointer<QPushButton> nextMeasureSMPTETextField_;
    QPointer<QTabWidget> displayTimeModeTabView_;
    QPointer<PLButton> playPauseButton_;
    QPointer<PLButton> tapTempoButton_;
    QPointer<PLButton> nudgeTempoSlowerButton_;
    QPointer<PLButton> nudgeTempoFasterButton_;
    QPointer<PLButton> downbeatButton_;
    QPointer<PLButton> resetButton_;
    QPointer<PLButton> doubleSpeedButton_;
    QPointer<PLButton> halfSpeedButton_;
    QPointer<PLButton> vadevavedSlowRateButton_;
    QPointer<PLButton> vadevavedNormalRateButton_;
    QPointer<PLButton> vadevavedFastRateButton_;
    QPointer<PLButton> vadevavedActiveButton_;
    QPointer<PLSliderControl> vadevavedGainSlider_;
    QPointer<PLSliderControl> vadevavedThresholdSlider_;
    QPointer<PLSliderControl> vadevavedAntiDelaySlider_;

    std::atomic<double> lastFrameTime_{-1};
    std::atomic<int> timeUpdateCounter_{0};
    std::atomic<bool> nextMeasureDisplayMode_{false};
    std::atomic<qint64> displayTimeMode_{0};
    std::atomic<bool> inRegistry_{false};
};
