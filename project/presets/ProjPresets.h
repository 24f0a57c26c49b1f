#pragma once
// The preset list: the one owner of the top-level workspace presets (PLMasterPreset), the value of
// "_prsts" in the project file, every edit of the preset tree as one undo step, and the engine
// that triggers presets: busy check, fade marks, fade-out, restore (windows, then layers, then
// plugins) between "PresetStartNotification" and "PresetDoneNotification", fade-in. It also
// restores workspace snapshots ("layers", "plugins", "lastPresetName") for undo of triggers,
// template applies and the launch.
//
// The Presets tab's widgets (outline, slider, the buttons' views) live above this model: the tab
// binds its buttons to the ButtonUIObjects here, tells the model its selection, and is told back
// through ProjPresetsDelegate when to reload and what to select. What the list snapshots and
// restores is behind ProjPresetsWorkspace (the application's layer list, plugin list, windows,
// canvas and media loading by default; tests give their own).
//
// Threads: triggerPreset, presetFadingOpacityModifier, restoringPreset and lastPresetName may be
// called on any thread (receivers trigger on input threads; render threads read the fade factor
// every frame). A trigger's busy check, state change and fade marks run on the calling thread;
// its workspace snapshot, undo step, restore, fade timers and notifications run on the main
// thread. A trigger whose restore is queued but not yet begun counts as busy, like a fade or a
// restore. Everything else is main thread only. presetLock_ guards the trigger state and is held
// only for short sections (it may take a preset's fade or name lock, never the other way); the
// render thread only try-locks it and keeps the last factor when it is busy. Every fade timer
// carries the trigger generation it was made for: a later trigger, restore, workspace snapshot or
// new project bumps it, and the older timer then does nothing.
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MirxObject.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class ButtonUIObject;
class PLMasterPreset;
class PLStopwatch;
class PLUndoManager;
class ProjPresetUndoObject;
class UserDefaults;

// What the list snapshots and restores. Main thread, except setFadeMarks (any thread).
class ProjPresetsWorkspace {
public:
    virtual ~ProjPresetsWorkspace() = default;
    // The layer list's and the plugin list's snapshots; an empty map when the list gives none.
    virtual QVariantMap layersSnapshot() = 0;
    virtual QVariantMap pluginsSnapshot() = 0;
    // Window snapshots (each added once) the restore proper collects: those a layer-list or
    // plugin-list snapshot calls for, or those of the present layers, canvas and plugins.
    virtual void addWindowsFromLayersSnap(const QVariantMap& layersSnap, QVariantList& windows) = 0;
    virtual void addWindowsOfPresentLayers(QVariantList& windows) = 0;
    virtual void addWindowsFromPluginsSnap(const QVariantMap& pluginsSnap, QVariantList& windows) = 0;
    virtual void addWindowsOfPresentPlugins(QVariantList& windows) = 0;
    // Matches the open windows to the snapshots: unmatched ones close, missing ones open.
    virtual void loadAllWindowSnapArray(const QVariantList& windows) = 0;
    virtual void loadLayersSnapshot(const QVariantMap& layersSnap) = 0;
    virtual void loadPluginsSnapshot(const QVariantMap& pluginsSnap) = 0;
    // Every layer and group at any depth and the canvas ("Canvas/Main Output") get the fade mark
    // exactly when `names` holds their name.
    virtual void setFadeMarks(const QStringList& names) = 0;
    // Media-file loading; pauses nest.
    virtual void pauseFileLoading() = 0;
    virtual void resumeFileLoading() = 0;
    // The output's current frame; null when there is none.
    virtual QImage imageOfCurrentOutput() { return {}; }
    // The application's undo manager; null when there is none.
    virtual PLUndoManager* undoManager() = 0;
    // The workspace inspector, shown on its Presets tab.
    virtual void showPresetsTab() {}
    // The preset inspector and the receiver inspector show nothing.
    virtual void uninspectPresets() {}
    // The preset inspector re-reads its tables at its next refresh.
    virtual void refreshPresetInspector() {}
};

// What the list asks of the Presets tab. Main thread; all optional.
class ProjPresetsDelegate {
public:
    virtual ~ProjPresetsDelegate() = default;
    // Marks the outline for reload before its next draw and reloads it.
    virtual void reloadOutline() {}
    // Expands the preset's ancestors from the top down and selects its row (when it has one).
    virtual void expandAndSelectPreset(const std::shared_ptr<PLMasterPreset>& preset) { (void)preset; }
    virtual void deselectAll() {}
    // Ends any name editing in the outline.
    virtual void endEditing() {}
    // The row height changed (loaded or set): the slider and the outline take it.
    virtual void rowHeightChanged(int rowHeight) { (void)rowHeight; }
};

class ProjPresets : public MirxObject, public std::enable_shared_from_this<ProjPresets> {
public:
    using PresetPtr = std::shared_ptr<PLMasterPreset>;
    using PresetArray = MutLockArray<PresetPtr>;

    static const QString PresetStartNotification;   // "PresetStartNotification"
    static const QString PresetDoneNotification;    // "PresetDoneNotification"
    static constexpr const char* kLastPresetNameKey = "lastPresetName";
    static constexpr int kDefaultRowHeight = 40;

    // The one list: made (with the application's workspace) on the first call, thread-safely;
    // it answers the presets' seams and the canvas's fade factor from then on.
    static std::shared_ptr<ProjPresets> mainInstance();
    // A list of its own (tests): not the main instance, sets no seam.
    static std::shared_ptr<ProjPresets> create(std::shared_ptr<ProjPresetsWorkspace> workspace,
                                               UserDefaults* defaults = nullptr);
    static void _resetForTests();
    // Points the presets' seams (trigger, top-level list, outline reload) and the canvas's fade
    // factor at `list`; null clears them. mainInstance does this for the main list.
    static void installSeams(const std::shared_ptr<ProjPresets>& list);

    ~ProjPresets() override;
    QString description() const override { return QStringLiteral("<ProjPresets>"); }

    // ---- links
    void setDelegate(std::weak_ptr<ProjPresetsDelegate> delegate);
    std::shared_ptr<ProjPresetsDelegate> delegate() const;
    std::shared_ptr<ProjPresetsWorkspace> workspace() const { return workspace_; }
    // Tests: the fade clock (seconds, any monotonic origin) and the main-queue scheduler (run
    // `fn` on main after `seconds`; 0 means queued at once). Unset: a PLStopwatch and Qt timers.
    void setClockForTests(std::function<double()> now);
    void setSchedulerForTests(std::function<void(double seconds, std::function<void()> fn)> schedule);

    // ---- the list
    PresetArray& presetArray() { return presetArray_; }
    QList<PresetPtr> presets() const { return presetArray_.lockCreateArrayCopy(); }
    // Pre-order, depth first under `inPreset` (the top level for null); null for a null name.
    PresetPtr findPresetWithName(const QString& name, const PresetPtr& inPreset = nullptr) const;
    // Every preset in display order (each before its sub-presets).
    QList<PresetPtr> allPresetsInDisplayOrder() const;

    // ---- selection (the tab reports its selection; the list asks it to show one)
    QList<PresetPtr> selectedPresets() const { return selectedPresets_; }
    void setSelectedPresets(const QList<PresetPtr>& presets) { selectedPresets_ = presets; }
    void selectLastTriggeredPreset();

    // ---- snapshots ("_prsts": "prsts", "rowHeight", the six buttons' snapshots)
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    QVariantMap createStructureSnapshot() const;
    void _restorePresetOrderFromStructureSnapshot(const QVariantMap& snapshot, const PresetPtr& toPresetGroup);
    // Empties the list for a new project (and the start of every open); cancels pending fades.
    void newProject();
    void startingFresh() { newProject(); }

    // ---- tree operations (each reloads and selects the preset restored last). `withSender` is
    // the control's or menu item's sender: without one, no undo step.
    void createNewPreset(bool withSender);
    void deleteSelectedPreset(bool withSender);
    void updateSelectedPreset(bool withSender);
    // The last triggered preset when the workspace's layers or plugins are no longer what it
    // holds (a save keeps only presets); null when they agree or nothing was triggered.
    PresetPtr presetBehindChangedWorkspace() const;
    // A layers or plugins snapshot without what changes by itself while the show runs (a running
    // movie's playhead, a tab's remembered frame while a window holds it, a layer's revert record,
    // an auto-sized bin's column count), so that two snapshots of what the performer set compare.
    static QVariantMap asPerformerSet(const QVariantMap& snapshot);
    // The Update button's road for `preset`: selected, then updated with one undo step.
    void updatePresetWithWorkspace(const PresetPtr& preset);
    void deletePresetsNamed(const QStringList& names, const QString& undoActionName);
    void createPresetsFromUndoObjects(const QList<std::shared_ptr<ProjPresetUndoObject>>& records,
                                      const QString& undoActionName);
    void applySnapshots(const QVariantList& snapshots, const QStringList& toPresetsNamed, const QString& undoActionName);
    void renamePresetFrom(const QString& from, const QString& to, const QString& undoActionName);
    void setPresetOrderFromStructureSnapshot(const QVariantMap& snapshot, const QString& undoActionName);
    // A new preset with the present layer-list and plugin-list snapshots; not in the list.
    PresetPtr _justCreatePreset();
    // An 80 x 60 (at most, aspect kept) thumbnail of the output over black; null without one.
    QImage getImageOfCurrentOutput() const;

    // ---- what the tab's controls do
    void triggerButtonUsed();                 // the first selected preset; nothing without one
    void thumbClicked(const PresetPtr& preset);
    void triggerPrevButtonUsed() { triggerPrevPreset(); }
    void triggerNextButtonUsed() { triggerNextPreset(); }
    int rowHeight() const { return rowHeight_; }
    void rowHeightSliderUsed(double value);   // truncated to an integer, 1 at least
    // The outline's name edit of `preset`: false (nothing changes) for a null, empty or taken
    // name; else the rename with an undo step "Rename Preset" (the preset restored last keeps
    // being it under the new name).
    bool renamePresetFromOutline(const PresetPtr& preset, const QString& name);
    // Copy: the selected presets' snapshots; paste: each snapshot becomes a new preset at the end
    // of the top level (taken names get a number), no undo step. Answers the presets made.
    QVariantList copySnapshotsOfSelectedPresets() const;
    QList<PresetPtr> pastePresetSnapshots(const QVariantList& snapshots);
    // Drag and drop inside the outline: whether `dragged` may go into `target` (null: the top
    // level), and the move to `childIndex` of it (-1: first among its sub-presets) with an undo
    // step "Rearrange Workspace Preset".
    bool canDropPresets(const QList<PresetPtr>& dragged, const PresetPtr& target) const;
    bool acceptDrop(const QList<PresetPtr>& dragged, const PresetPtr& target, qsizetype childIndex);

    // ---- the buttons (UI items the tab's views bind; MIDI, OSC and DMX drive them too)
    std::shared_ptr<ButtonUIObject> newButton() const { return newButton_; }
    std::shared_ptr<ButtonUIObject> deleteButton() const { return deleteButton_; }
    std::shared_ptr<ButtonUIObject> updateButton() const { return updateButton_; }
    std::shared_ptr<ButtonUIObject> triggerButton() const { return triggerButton_; }
    std::shared_ptr<ButtonUIObject> triggerPrevButton() const { return triggerPrevButton_; }
    std::shared_ptr<ButtonUIObject> triggerNextButton() const { return triggerNextButton_; }
    std::shared_ptr<ButtonUIObject> copyButton() const { return copyButton_; }
    std::shared_ptr<ButtonUIObject> pasteButton() const { return pasteButton_; }
    // Every button gets this description.
    void setUIItemDescription(const QString& description);
    // What the copy and paste buttons do (the tab sets them: the pasteboard is a widget's).
    void setCopyPasteActions(std::function<void()> copy, std::function<void()> paste);

    // ---- triggering
    void triggerPreset(const PresetPtr& preset);
    void _actuallyTriggerPreset(const PresetPtr& preset);
    void _presetFadeComplete();
    double presetFadingOpacityModifier() const;
    bool restoringPreset() const;
    bool fadingPresetIn() const;
    bool fadingPresetOut() const;
    PresetPtr presetToTrigger() const;
    std::uint64_t triggerGeneration() const;
    QVariantMap createWorkspaceSnapshot();
    // Empty: nothing happens.
    void triggerWorkspaceSnapshot(const QVariantMap& snapshot);
    void triggerWorkspaceSnapshot(const QVariantMap& snapshot, const QString& undoActionName);
    void _restoreWindowsAndContentFromLayersSnap(const QVariantMap& layersSnap, const QVariantMap& pluginsSnap);
    QString lastPresetName() const;
    void setLastPresetName(const QString& name);
    bool lastTriggeredWasTemplate() const { return lastTriggeredWasTemplate_.load(); }
    void setLastTriggeredWasTemplate(bool on) { lastTriggeredWasTemplate_.store(on); }
    void triggerFirstPreset();
    void triggerLastPreset();
    void triggerNextPreset();
    void triggerPrevPreset();
    void reTriggerCurrentPreset();
    PresetPtr _findLastPresetInPreset(const PresetPtr& preset) const;

private:
    ProjPresets(std::shared_ptr<ProjPresetsWorkspace> workspace, UserDefaults* defaults);
    void generalInit();
    UserDefaults& defaults() const;
    PLUndoManager* undoManager() const;
    void _registerUndo(std::function<void(ProjPresets&)> action, const QString& actionName);
    void _reloadAndSelectLast();
    void _storeLastPresetNameDefault();
    double _now() const;
    void _restartSwatch();   // presetLock_ held
    void _schedule(double seconds, std::function<void()> fn);
    // The restore without the generation bump; `generation` is the trigger's.
    void _restorePreset(const PresetPtr& preset, std::uint64_t generation);
    void _echo(const PresetPtr& triggered);
    QList<PresetPtr> _siblingsOf(const PresetPtr& preset) const;   // the list it is in (a copy)
    PresetArray* _listOf(const PresetPtr& parent);                 // its sub-presets, or the top level
    void _removeFromItsList(const PresetPtr& preset);
    void _retire(const QList<PresetPtr>& presets);
    QList<std::shared_ptr<ButtonUIObject>> _buttons() const;
    static const QStringList& _buttonKeys();

    std::shared_ptr<ProjPresetsWorkspace> workspace_;
    UserDefaults* defaults_;   // non-owning; null: the standard store
    std::weak_ptr<ProjPresetsDelegate> delegate_;
    PresetArray presetArray_;
    QList<PresetPtr> selectedPresets_;   // main thread
    int rowHeight_ = kDefaultRowHeight;
    bool undoRegistrationDisabled_ = false;

    // Trigger state, under presetLock_ (taken before a preset's fade or name lock, never after).
    mutable std::mutex presetLock_;
    PresetPtr presetToTrigger_;
    bool fadingPresetOut_ = false;
    bool fadingPresetIn_ = false;
    bool restoringPreset_ = false;
    bool restorePending_ = false;   // a trigger's restore is queued on main
    double presetFadeInDuration_ = 0.0;
    double presetFadeOutDuration_ = 0.0;
    double swatchStart_ = 0.0;
    std::uint64_t generation_ = 0;
    mutable std::atomic<double> lastFactor_{1.0};

    mutable std::mutex nameLock_;   // lastPresetName_; a leaf, never held with presetLock_
    QString lastPresetName_;
    std::atomic<bool> lastTriggeredWasTemplate_{false};

    std::unique_ptr<PLStopwatch> swatch_;
    std::function<double()> clock_;
    std::function<void(double, std::function<void()>)> scheduler_;

    std::shared_ptr<ButtonUIObject> newButton_, deleteButton_, updateButton_, triggerButton_,
        triggerPrevButton_, triggerNextButton_, copyButton_, pasteButton_;
    std::function<void()> copyAction_, pasteAction_;
};
