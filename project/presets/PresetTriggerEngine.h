#pragma once
// The engine that triggers presets for the list: the busy check, the fade marks, the fade-out, the
// restore (windows, then layers, then plugins) between "PresetStartNotification" and
// "PresetDoneNotification", the fade-in, and the name of the preset restored last. It also
// restores workspace snapshots ("layers", "plugins", "lastPresetName") for undo of triggers,
// template applies and the launch. What it asks back of the list (the outline's reload, the undo
// step, the echo to the presets) goes through PresetTriggerHost.
//
// Threads: trigger, fadingOpacityModifier, restoring and lastPresetName may be called on any
// thread (receivers trigger on input threads; render threads read the fade factor every frame).
// A trigger's busy check, state change and fade marks run on the calling thread; its workspace
// snapshot, undo step, restore, fade timers and notifications run on main, and so does every
// call to the host. A trigger whose restore is queued but not yet begun counts as busy, like a
// fade or a restore. lock_ guards the trigger state and is held only for short sections (it may
// take a preset's fade or name lock, never the other way); the render thread only try-locks it
// and keeps the last factor when it is busy. Every fade timer carries the trigger generation it
// was made for: a later trigger, restore, workspace snapshot or new project bumps it, and the
// older timer then does nothing. Made by the list and destroyed with it, on main.
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class PLMasterPreset;
class PLStopwatch;
class ProjPresetsWorkspace;
class UserDefaults;

// What the engine asks of the list it triggers for. Main thread.
class PresetTriggerHost {
public:
    virtual ~PresetTriggerHost() = default;
    // The outline reloads and selects the preset restored last.
    virtual void reloadAndSelectLast() = 0;
    // One undo step "actionName" that restores `before` as a workspace snapshot.
    virtual void registerSnapshotUndo(const QVariantMap& before, const QString& actionName) = 0;
    // Every top-level preset hears which one was triggered (null: none).
    virtual void echoTriggered(const std::shared_ptr<PLMasterPreset>& triggered) = 0;
    virtual std::shared_ptr<PLMasterPreset> presetNamed(const QString& name) const = 0;
};

class PresetTriggerEngine : public std::enable_shared_from_this<PresetTriggerEngine> {
public:
    using PresetPtr = std::shared_ptr<PLMasterPreset>;

    // `defaults` is non-owning (null: the standard store) and outlives the engine.
    PresetTriggerEngine(std::shared_ptr<ProjPresetsWorkspace> workspace, UserDefaults* defaults);
    ~PresetTriggerEngine();
    // Set once on main before the first trigger; held weakly.
    void setHost(std::weak_ptr<PresetTriggerHost> host) { host_ = std::move(host); }

    // Tests: the fade clock (seconds, any monotonic origin) and the main-queue scheduler (run
    // `fn` on main after `seconds`; 0 means queued at once). Unset: a PLStopwatch and Qt timers.
    void setClockForTests(std::function<double()> now);
    void setSchedulerForTests(std::function<void(double seconds, std::function<void()> fn)> schedule);

    // Without `withUndo` no undo step is made (and no snapshot of the workspace for it): for a
    // caller that empties the undo list next, as an open does after its starting preset.
    void trigger(const PresetPtr& preset, bool withUndo = true);
    // The restore at once, without fades or undo step (null: nothing is the preset restored last).
    void restoreNow(const PresetPtr& preset);
    void fadeComplete();
    double fadingOpacityModifier() const;
    bool restoring() const;
    bool fadingIn() const;
    bool fadingOut() const;
    PresetPtr presetToTrigger() const;
    std::uint64_t generation() const;
    // The fade durations a new preset starts with: the last trigger's.
    void currentFadeDurations(double& fadeIn, double& fadeOut) const;
    // Fades of the old project end here; their timers find a newer generation.
    void endForNewProject();

    QVariantMap createWorkspaceSnapshot() const;
    // Empty: nothing happens.
    void triggerWorkspaceSnapshot(const QVariantMap& snapshot);
    void triggerWorkspaceSnapshot(const QVariantMap& snapshot, const QString& undoActionName);
    void restoreWindowsAndContent(const QVariantMap& layersSnap, const QVariantMap& pluginsSnap);

    QString lastPresetName() const;
    void setLastPresetName(const QString& name);
    // The name goes to the defaults store under "lastPresetName" (removed when null).
    void storeLastPresetNameDefault(bool andSynchronize = true);
    bool lastTriggeredWasTemplate() const { return lastTriggeredWasTemplate_.load(); }
    void setLastTriggeredWasTemplate(bool on) { lastTriggeredWasTemplate_.store(on); }

private:
    UserDefaults& defaults() const;
    std::shared_ptr<PresetTriggerHost> host() const { return host_.lock(); }
    double now() const;
    void restartSwatch();   // lock_ held
    void schedule(double seconds, std::function<void()> fn);
    // The restore without the generation bump; `generation` is the trigger's.
    void restore(const PresetPtr& preset, std::uint64_t generation);

    std::shared_ptr<ProjPresetsWorkspace> workspace_;
    UserDefaults* defaults_;   // non-owning; null: the standard store
    std::weak_ptr<PresetTriggerHost> host_;

    // Trigger state, under lock_ (taken before a preset's fade or name lock, never after).
    mutable std::mutex lock_;
    PresetPtr presetToTrigger_;
    bool fadingOut_ = false;
    bool fadingIn_ = false;
    bool restoring_ = false;
    bool restorePending_ = false;   // a trigger's restore is queued on main
    double fadeInDuration_ = 0.0;
    double fadeOutDuration_ = 0.0;
    double swatchStart_ = 0.0;
    std::uint64_t generation_ = 0;
    mutable std::atomic<double> lastFactor_{1.0};

    mutable std::mutex nameLock_;   // lastPresetName_; a leaf, never held with lock_
    QString lastPresetName_;
    std::atomic<bool> lastTriggeredWasTemplate_{false};

    std::unique_ptr<PLStopwatch> swatch_;
    std::function<double()> clock_;
    std::function<void(double, std::function<void()>)> scheduler_;
};
