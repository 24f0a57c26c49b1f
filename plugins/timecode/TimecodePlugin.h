#pragma once
// The Timecode plugin (kind "TimecodePlugin", base name "Timecode"): the panel of one timecode
// engine (TimecodeEngine: the source, the outputs, the reference times, the published nodes under
// "/<plugin>" and the per-tick delivery). The panel shows the time as timecode at most five times
// a second, offers the generator's play/pause, reset and typed start (only while the source is
// Generated) and a pop-up of the reference times; the local presets store the engine's
// local-preset snapshot and the panel items' under "timecodePlugin". Inspecting the plugin shows
// "Timecode Settings" with it.
//
// Class-wide: the kind's factory and the tick ("TimecodePlugin" on the control tick's timed
// plugins, which runs every live engine).
//
// Threads: made, named, snapshotted and torn down on main. The engine ticks on "DSProc"; what it
// shows reaches the panel through its notifications, observed on main with the plugin held weakly.
#include "platform/foundation/PLObserverToken.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/timecode/TimecodePluginPanel.h"
#include "plugins/timecode/models/TimecodeEngineHost.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class ButtonUIObject;
class LocalPresetTargetProtocol;
class LocalPresetUIObject;
class PopUpButtonUIObject;
class TimecodeEngine;
class TimecodePluginSettingsEntry;

class TimecodePlugin : public PLPlugin, public TimecodeEngineHost {
public:
    using Ptr = std::shared_ptr<TimecodePlugin>;

    static Ptr create();
    ~TimecodePlugin() override;
    // Registers the kind's factory and its tick; harmless to repeat.
    static void classSetUp();

    QString pluginClassName() const override { return QStringLiteral("TimecodePlugin"); }
    void setPluginName(const QString& name) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    void setInspected(bool inspected) override;
    void prepareToBeDeleted() override;

    std::shared_ptr<TimecodeEngine> engine() const { return engine_; }
    std::shared_ptr<TimecodePluginSettingsEntry> pluginSettings() const;
    const TimecodePluginPanel& panel() const { return panel_; }

    // ---- snapshots: the base's keys, "state" (the local-preset snapshot) and "lclPrsts"
    QVariantMap createLocalPresetSnapshot() const;
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    // ---- the panel's actions
    void playPauseButtonUsed();
    void resetButtonUsed();
    void smpteFieldUsed();
    void refTimesPUBUsed();

    // ---- TimecodeEngineHost (any thread)
    QString timecodePluginName() const override { return pluginName(); }

protected:
    TimecodePlugin();

private:
    void _finishCreation();
    void _makeItems();
    void _observeEngine();
    void _showRefTimes();
    void _showRefIndex(qint64 index);
    void _showSourceType();
    void _refreshSettingsIfInspected();

    std::shared_ptr<TimecodeEngine> engine_;
    std::shared_ptr<TimecodePluginSettingsEntry> settingsEntry_;
    TimecodePluginPanel::Items items_;
    std::shared_ptr<LocalPresetTargetProtocol> localPresetTarget_;
    std::vector<PLObserverToken> engineTokens_;
    PLObserverToken buttonImagesToken_;   // the transport's images on play/pause and reset
    TimecodePluginPanel panel_;
};
