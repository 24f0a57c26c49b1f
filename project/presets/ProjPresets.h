#pragma once
// The preset list: the one owner of the top-level workspace presets (PLMasterPreset), the value of
// "_prsts" in the project file, and every edit of the preset tree as one undo step. Its parts:
// the tree and its walks (PresetHierarchy), the engine that triggers presets with their fades and
// restores workspace snapshots (PresetTriggerEngine), the tab's buttons (ProjPresetsButtons), the
// check whether the workspace still holds the last preset (PresetSnapshotCompare) and the
// thumbnail (PresetThumbnail). The list answers the presets' seams (PresetListSeams).
//
// The Presets tab's widgets (outline, slider, the buttons' views) live above this model: the tab
// binds its buttons to the ButtonUIObjects here, tells the model its selection, and is told back
// through ProjPresetsDelegate when to reload and what to select. What the list snapshots and
// restores is behind ProjPresetsWorkspace (the application's layer list, plugin list, windows,
// canvas and media loading by default; tests give their own).
//
// Threads: triggerPreset, presetFadingOpacityModifier, restoringPreset and lastPresetName may be
// called on any thread (PresetTriggerEngine says how). Everything else is main thread only.
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MirxObject.h"
#include "project/presets/PresetHierarchy.h"
#include "project/presets/PresetTriggerEngine.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>

class ButtonUIObject;
class PLMasterPreset;
class PLUndoManager;
class ProjPresetUndoObject;
class ProjPresetsButtons;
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

class ProjPresets;

// The one list, made with the application's workspace (ProjPresetsAppWorkspace.cpp), so that a
// program that never asks for it (the model's tests) links without the application's lists.
class ProjPresetsMainList {
public:
    static std::shared_ptr<ProjPresets> instance();
    static void _resetForTests();
};

class ProjPresets : public MirxObject, public std::enable_shared_from_this<ProjPresets>, private PresetTriggerHost {
public:
    using PresetPtr = std::shared_ptr<PLMasterPreset>;
    using PresetArray = MutLockArray<PresetPtr>;

    static const QString PresetStartNotification;   // "PresetStartNotification"
    static const QString PresetDoneNotification;    // "PresetDoneNotification"
    static constexpr const char* kLastPresetNameKey = "lastPresetName";
    static constexpr int kDefaultRowHeight = 40;

    // The one list: made (with the application's workspace) on the first call, thread-safely;
    // it answers the presets' seams and the canvas's fade factor from then on.
    static std::shared_ptr<ProjPresets> mainInstance() { return ProjPresetsMainList::instance(); }
    // A list of its own (tests): not the main instance, sets no seam.
    static std::shared_ptr<ProjPresets> create(std::shared_ptr<ProjPresetsWorkspace> workspace,
                                               UserDefaults* defaults = nullptr);
    static void _resetForTests() { ProjPresetsMainList::_resetForTests(); }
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
    PresetArray& presetArray() { return tree_.topLevel(); }
    QList<PresetPtr> presets() const { return tree_.topLevel().lockCreateArrayCopy(); }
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
    std::shared_ptr<ButtonUIObject> newButton() const;
    std::shared_ptr<ButtonUIObject> deleteButton() const;
    std::shared_ptr<ButtonUIObject> updateButton() const;
    std::shared_ptr<ButtonUIObject> triggerButton() const;
    std::shared_ptr<ButtonUIObject> triggerPrevButton() const;
    std::shared_ptr<ButtonUIObject> triggerNextButton() const;
    std::shared_ptr<ButtonUIObject> copyButton() const;
    std::shared_ptr<ButtonUIObject> pasteButton() const;
    // Every button gets this description.
    void setUIItemDescription(const QString& description);
    // What the copy and paste buttons do (the tab sets them: the pasteboard is a widget's).
    void setCopyPasteActions(std::function<void()> copy, std::function<void()> paste);

    // ---- triggering
    void triggerPreset(const PresetPtr& preset, bool withUndo = true);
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
    bool lastTriggeredWasTemplate() const;
    void setLastTriggeredWasTemplate(bool on);
    void triggerFirstPreset() { triggerFirstPreset(true); }
    void triggerFirstPreset(bool withUndo);
    void triggerLastPreset();
    void triggerNextPreset();
    void triggerPrevPreset();
    void reTriggerCurrentPreset();
    PresetPtr _findLastPresetInPreset(const PresetPtr& preset) const;

private:
    ProjPresets(std::shared_ptr<ProjPresetsWorkspace> workspace, UserDefaults* defaults);
    void generalInit();
    PLUndoManager* undoManager() const;
    void _registerUndo(std::function<void(ProjPresets&)> action, const QString& actionName);
    void _reloadAndSelectLast();
    void _storeLastPresetNameDefault();

    // What the trigger engine asks back.
    void reloadAndSelectLast() override { _reloadAndSelectLast(); }
    void registerSnapshotUndo(const QVariantMap& before, const QString& actionName) override;
    void echoTriggered(const PresetPtr& triggered) override;
    PresetPtr presetNamed(const QString& name) const override { return findPresetWithName(name); }

    std::shared_ptr<ProjPresetsWorkspace> workspace_;
    std::weak_ptr<ProjPresetsDelegate> delegate_;
    // Shared so that its timers and queued restores can hold it weakly.
    const std::shared_ptr<PresetTriggerEngine> engine_;
    PresetHierarchy tree_;
    QList<PresetPtr> selectedPresets_;   // main thread
    int rowHeight_ = kDefaultRowHeight;
    bool undoRegistrationDisabled_ = false;
    std::unique_ptr<ProjPresetsButtons> buttons_;
};
