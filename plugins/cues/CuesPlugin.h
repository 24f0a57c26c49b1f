#pragma once
// The Cue List plugin (kind "CuesPlugin", base name "Cue List"): the panel of one cue-list engine
// (CuesEngine: the cues, the targets that publish them on "/<plugin>/<target>", the settings, the
// snapshots and the per-tick playback). A new Cue List has "Float 1" with cues at 0, 15, 30, 45
// and 60 s and plays on its own timer, looping. The time slider, the transport buttons and the
// time-base picker show the engine's items; the cue's name and the time are shown at most five
// times a second; the local presets store the engine's local-preset snapshot under "cues".
//
// Class-wide: the kind's factory, the tick ("CuesPlugin" on the control tick's timed plugins, which
// runs every live engine), and the button redraw: "PLRedrawButtonsNotification" is passed on as
// "reloadCuesButtonImagesNotification", which every Cue List's buttons follow. The user default
// "cueListSuppressDeleteWarning" spares the question before cues are deleted.
//
// Threads: made, named, snapshotted and torn down on main. The engine ticks on "DSProc" and jumps
// on the thread that delivered the request; what it shows hops to main and holds the plugin
// weakly.
#include "plugins/core/PLPlugin.h"
#include "plugins/cues/models/CuesEngineHost.h"
#include "platform/foundation/PLObserverToken.h"
#include "plugins/cues/CuesPluginPanel.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ButtonUIObject;
class CueListNavigation;
class CueValue;
class CuesEngine;
class CuesOutlineController;
class CuesOutlineEngineHost;
class CuesOptionsHost;
class CuesPluginOptions;
class LocalPresetTargetProtocol;
class LocalPresetUIObject;
class PLNodeReceiver;
class PLUIObject;
class PopUpButtonUIObject;
class SliderUIObject;

inline constexpr const char* kReloadCuesButtonImagesNotification = "reloadCuesButtonImagesNotification";

class CuesPlugin : public PLPlugin, public CuesEngineHost {
public:
    using Ptr = std::shared_ptr<CuesPlugin>;

    static Ptr create();
    ~CuesPlugin() override;
    // Registers the kind's factory and its tick, passes the button redraw on; harmless to repeat.
    static void classSetUp();

    static bool suppressDeleteWarning();
    static void setSuppressDeleteWarning(bool suppress);
    // The CSV import's question before it replaces the cues with `count` read ones: "Continue" or
    // "Cancel". While a fullscreen output would hide it, the question waits (nothing is replaced)
    // and is asked once the main screen shows alerts again; a newer question replaces a waiting
    // one, whose answer is then no. `answer` runs on main. Main thread.
    static void askToReplaceCues(int count, std::function<void(bool replace)> answer);
    // "Warning!" with the message and "Yes" / "Cancel" before cues are deleted, unless the
    // performer said not to ask again or a fullscreen output would hide it (then yes). Main thread.
    static bool confirmDeleteOfCues(const QString& message);
    // The question's text for these cues: the one cue by name and time, else their count.
    QString deleteQuestionForCues(const QList<std::shared_ptr<CueValue>>& cues) const;
    // Deletes the cues that are not locked, after the question.
    void deleteCues(const QList<std::shared_ptr<CueValue>>& cues);

    QString pluginClassName() const override { return QStringLiteral("CuesPlugin"); }
    void setPluginName(const QString& name) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    void setInspected(bool inspected) override;
    void prepareToBeDeleted() override;

    std::shared_ptr<CuesEngine> engine() const { return engine_; }
    std::shared_ptr<CueListNavigation> navigation() const { return navigation_; }
    CuesOutlineController* outline() const { return outline_.get(); }
    // What the "Cues Inspector" shows while this plugin is inspected.
    std::shared_ptr<CuesPluginOptions> options() const { return options_; }
    const CuesPluginPanel& panel() const { return panel_; }

    // ---- the panel's items (null once deleted)
    std::shared_ptr<SliderUIObject> timeSlider() const { return items_.timeSlider; }
    std::shared_ptr<ButtonUIObject> pauseButton() const { return items_.pauseButton; }
    std::shared_ptr<ButtonUIObject> syncButton() const { return items_.syncButton; }
    std::shared_ptr<ButtonUIObject> prevCueButton() const { return items_.prevCueButton; }
    std::shared_ptr<ButtonUIObject> nextCueButton() const { return items_.nextCueButton; }
    std::shared_ptr<ButtonUIObject> randCueButton() const { return items_.randCueButton; }
    std::shared_ptr<PopUpButtonUIObject> timeSyncPickerPUB() const { return items_.timeSyncPicker; }
    std::shared_ptr<LocalPresetUIObject> localPresetItem() const { return items_.localPreset; }

    // ---- snapshots: the base's keys, the engine's, and "lclPrsts" for the local presets
    QVariantMap createLocalPresetSnapshot() const;
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    // ---- the panel
    // The time line's time of now (the time slider's) and whether the list is paused.
    double currentTime() const;
    bool paused() const;
    // The labels' texts of now, shown on main.
    void updateLabelText();
    void timeSliderUsed();
    void pauseButtonUsed();
    void syncButtonUsed();
    void prevCueButtonUsed();
    void nextCueButtonUsed();
    void randCueButtonUsed();
    void loopButtonUsed();
    void timeSyncPickerUsed();
    // The CSV exchange, from the "Cues" menu: file dialogs, then the export or the import (whose
    // cues replace the list's only after "Continue").
    void exportCSVUsed();
    void importCSVUsed();
    void importCuesFromTextFileAtPath(const QString& path);

    // ---- CuesEngineHost (any thread)
    QString cuesPluginName() const override { return pluginName(); }
    bool cuesPluginInspected() const override { return inspected(); }
    void cuesPluginRefreshInspector() override;
    QStringList cuesLayerNames() const override;
    bool cuesLayerExists(const QString& layerName) const override;
    void cuesLoadFileOnLayer(const QString& layerName, const QString& filePath) override;
    void cuesEjectLayer(const QString& layerName) override;
    QString cuesSettledFilePathOnLayer(const QString& layerName) const override;
    std::optional<ClockTempo> cuesClockTempoNamed(const QString& clockName) const override;

protected:
    CuesPlugin();

private:
    void _finishCreation();
    void _buildCuesMenu();
    void _reloadButtonImages();

    void _makeItems();
    void _observeEngine();
    void _showTime(double t);
    void _showPausedState();
    void _showSettings();
    void _showSliderSpan();
    void _showTimeSyncMenu();
    QList<std::pair<QString, std::shared_ptr<PLUIObject>>> _snapshotItems() const;
    QList<std::pair<QString, std::shared_ptr<PLNodeReceiver>>> _navigationReceivers() const;

    void _makeOutline();

    std::shared_ptr<CuesEngine> engine_;
    std::shared_ptr<CueListNavigation> navigation_;
    std::unique_ptr<CuesOutlineEngineHost> outlineHost_;
    std::unique_ptr<CuesOutlineController> outline_;
    std::shared_ptr<CuesOptionsHost> optionsHost_;
    std::shared_ptr<CuesPluginOptions> options_;
    CuesPluginPanel::Items items_;
    std::shared_ptr<LocalPresetTargetProtocol> localPresetTarget_;
    std::vector<PLObserverToken> engineTokens_;
    CuesPluginPanel panel_;
    PLObserverToken buttonImagesToken_;
    std::atomic<bool> labelUpdateQueued_{false};
};
