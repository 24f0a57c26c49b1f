/*
 * Keeps the tree of workspace presets, the model's copy of the selection and the undo steps for
 * edits, and hands triggering, fades and workspace restores to the engine. An undoable edit
 * changes the tree or a preset and registers its inverse; the inverse is itself such an edit and
 * registers again, so undo and redo run through the same methods. Those stored actions find
 * presets by name, not by pointer, because undoing a deletion builds new objects; unique names are
 * therefore a rule of the whole list. The name of the last triggered preset, held by the engine,
 * decides what gets selected after an edit and where previous and next start.
 */
#include "project/presets/ProjPresets.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "project/presets/PLMasterPreset.h"
#include "project/presets/PresetListSeams.h"
#include "project/presets/PresetSnapshotCompare.h"
#include "project/presets/PresetThumbnail.h"
#include "project/presets/ProjPresetsButtons.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/workspace/models/PLUndoManager.h"
#include "ui/workspace/models/PLUndoRecords.h"

#include <algorithm>
#include <cmath>

const QString ProjPresets::PresetStartNotification = QStringLiteral("PresetStartNotification");
const QString ProjPresets::PresetDoneNotification = QStringLiteral("PresetDoneNotification");

namespace {

// Undo step names. The inverses pass the same text on, so a step keeps its name through undo and
// redo: undoing "Create Workspace Preset" deletes, yet registers under that name.
const QString kCreateAction = QStringLiteral("Create Workspace Preset");
const QString kDeleteAction = QStringLiteral("Delete Workspace Preset");
const QString kUpdateAction = QStringLiteral("Update Preset");
const QString kRenameAction = QStringLiteral("Rename Preset");
const QString kRearrangeAction = QStringLiteral("Rearrange Workspace Preset");

} // namespace

// ---- making

std::shared_ptr<ProjPresets> ProjPresets::create(std::shared_ptr<ProjPresetsWorkspace> workspace, UserDefaults* defaults)
{
    // The constructor is private, so make_shared cannot reach it. The setup is a second step
    // because shared_from_this and weak_from_this work only once a shared_ptr owns the object.
    std::shared_ptr<ProjPresets> list(new ProjPresets(std::move(workspace), defaults));
    list->generalInit();
    return list;
}

void ProjPresets::installSeams(const std::shared_ptr<ProjPresets>& list) { PresetListSeams::install(list); }

// The engine is given the member workspace_, not the parameter, which has been moved from by then.
// This relies on workspace_ being declared before engine_ in the class.
ProjPresets::ProjPresets(std::shared_ptr<ProjPresetsWorkspace> workspace, UserDefaults* defaults)
    : workspace_(std::move(workspace)), engine_(std::make_shared<PresetTriggerEngine>(workspace_, defaults))
{
}

void ProjPresets::generalInit()
{
    // The aliasing constructor makes a pointer to the host base that shares the list's own
    // reference count. The cast is done here because the base is private, so shared_ptr could not
    // convert by itself.
    const std::shared_ptr<PresetTriggerHost> host(shared_from_this(), static_cast<PresetTriggerHost*>(this));
    engine_->setHost(host);
    // The buttons' work runs on main; each holds the list weakly.
    const std::weak_ptr<ProjPresets> weak = weak_from_this();
    // Wraps a plain function of the list into a button action. Only lambdas without captures
    // convert to the function pointer, which keeps a strong reference to the list from slipping
    // in; an action that fires after the list is gone does nothing.
    const auto act = [weak](void (*used)(ProjPresets&)) {
        return [weak, used] {
            if (const auto list = weak.lock())
                used(*list);
        };
    };
    ProjPresetsButtons::Actions actions;
    // The true stands for a sender: presses of these three buttons register undo steps.
    actions.create = act([](ProjPresets& l) { l.createNewPreset(true); });
    actions.remove = act([](ProjPresets& l) { l.deleteSelectedPreset(true); });
    actions.update = act([](ProjPresets& l) { l.updateSelectedPreset(true); });
    actions.trigger = act([](ProjPresets& l) { l.triggerButtonUsed(); });
    actions.triggerPrev = act([](ProjPresets& l) { l.triggerPrevButtonUsed(); });
    actions.triggerNext = act([](ProjPresets& l) { l.triggerNextButtonUsed(); });
    buttons_ = std::make_unique<ProjPresetsButtons>(std::move(actions));
}

ProjPresets::~ProjPresets()
{
    // Null when the destructor runs on a list whose generalInit never got as far as making the
    // buttons.
    if (buttons_)
        buttons_->retire();
    PresetHierarchy::retire(tree_.topLevel().lockCreateArrayCopy());
    tree_.topLevel().lockRemoveAllObjects();
}

// ---- links and helpers

void ProjPresets::setDelegate(std::weak_ptr<ProjPresetsDelegate> delegate) { delegate_ = std::move(delegate); }
// Null once the tab is gone or when none was set, so callers test the result at each use.
std::shared_ptr<ProjPresetsDelegate> ProjPresets::delegate() const { return delegate_.lock(); }

void ProjPresets::setClockForTests(std::function<double()> now) { engine_->setClockForTests(std::move(now)); }

void ProjPresets::setSchedulerForTests(std::function<void(double, std::function<void()>)> schedule)
{
    engine_->setSchedulerForTests(std::move(schedule));
}

PLUndoManager* ProjPresets::undoManager() const { return workspace_ ? workspace_->undoManager() : nullptr; }

// Registers the inverse of an edit that has just been made. Nothing is registered while
// registration is switched off, or without a workspace or undo manager; the edit itself stands in
// either case.
void ProjPresets::_registerUndo(std::function<void(ProjPresets&)> action, const QString& actionName)
{
    if (undoRegistrationDisabled_)
        return;
    PLUndoManager* um = undoManager();
    if (!um)
        return;
    const std::weak_ptr<ProjPresets> weak = weak_from_this();
    // The list itself is the target, but the stored action holds it weakly and does nothing after
    // its end. When it runs, `action` registers its own inverse through this same method, which
    // gives redo, and then the Presets tab is shown so that the change is visible.
    um->registerUndoWithTarget(this, [weak, action = std::move(action)] {
        if (const auto list = weak.lock()) {
            action(*list);
            if (list->workspace_)
                list->workspace_->showPresetsTab();
        }
    });
    um->setActionName(actionName);
}

void ProjPresets::_reloadAndSelectLast()
{
    if (const auto d = delegate())
        d->reloadOutline();
    // Comes after the reload, so that the outline already knows a new or moved preset when it is
    // asked to expand to it and select it.
    selectLastTriggeredPreset();
}

void ProjPresets::_storeLastPresetNameDefault() { engine_->storeLastPresetNameDefault(); }

QString ProjPresets::lastPresetName() const { return engine_->lastPresetName(); }
void ProjPresets::setLastPresetName(const QString& name) { engine_->setLastPresetName(name); }
bool ProjPresets::lastTriggeredWasTemplate() const { return engine_->lastTriggeredWasTemplate(); }
void ProjPresets::setLastTriggeredWasTemplate(bool on) { engine_->setLastTriggeredWasTemplate(on); }

// Called by the engine with the workspace as it was before a trigger. Undoing triggers that
// snapshot with the same action name, so the restore goes through the engine again.
void ProjPresets::registerSnapshotUndo(const QVariantMap& before, const QString& actionName)
{
    _registerUndo([before, actionName](ProjPresets& l) { l.triggerWorkspaceSnapshot(before, actionName); }, actionName);
}

void ProjPresets::echoTriggered(const PresetPtr& triggered)
{
    // Walks a copy of the top level, so presets may change the list while they echo. Only
    // top-level presets are called from here.
    for (const PresetPtr& p : tree_.topLevel().lockCreateArrayCopy())
        if (p)
            p->performEchoAgainstTriggeredPreset(triggered);
}

// ---- the list

ProjPresets::PresetPtr ProjPresets::findPresetWithName(const QString& name, const PresetPtr& inPreset) const
{
    return tree_.findNamed(name, inPreset);
}

QList<ProjPresets::PresetPtr> ProjPresets::allPresetsInDisplayOrder() const { return tree_.allInDisplayOrder(); }

void ProjPresets::selectLastTriggeredPreset()
{
    // A null name finds nothing, and then the present selection stays. This is why edits that want
    // a certain preset selected set the last name first.
    const PresetPtr p = findPresetWithName(lastPresetName());
    if (!p)
        return;
    // Set here as well as asked of the tab, so the model's selection is right even without a
    // delegate.
    selectedPresets_ = {p};
    if (const auto d = delegate())
        d->expandAndSelectPreset(p);
}

// ---- snapshots

QVariantMap ProjPresets::createSnapshot() const
{
    QVariantMap snap;
    QVariantList prsts;
    for (const PresetPtr& p : tree_.topLevel().lockCreateArrayCopy()) {
        if (!p)
            continue;
        // A preset that gives an empty snapshot is left out, so the stored array can be shorter
        // than the list.
        const QVariantMap s = p->createSnapshot();
        if (!s.isEmpty())
            prsts.append(s);
    }
    snap.insert(QStringLiteral("prsts"), prsts);
    snap.insert(QStringLiteral("rowHeight"), static_cast<qint64>(rowHeight_));
    buttons_->addSnapshotsTo(snap);
    return snap;
}

void ProjPresets::loadSnapshot(const QVariantMap& snapshot)
{
    // The old presets are held by this copy: they leave the list first and are retired afterwards,
    // so the list never shows retired presets.
    const QList<PresetPtr> old = tree_.topLevel().lockCreateArrayCopy();
    if (!old.isEmpty()) {
        tree_.topLevel().lockRemoveAllObjects();
        PresetHierarchy::retire(old);
    }
    selectedPresets_.clear();
    for (const QVariant& v : snapshot.value(QStringLiteral("prsts")).toList()) {
        // Entries that are not maps are skipped, as are maps from which no preset can be made; the
        // rest still load, in their stored order.
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        if (PresetPtr p = PLMasterPreset::createWithSnapshot(v.toMap())) {
            p->setParentPreset(nullptr);
            tree_.topLevel().lockAddObject(p);
        }
    }
    if (const auto d = delegate())
        d->reloadOutline();
    if (workspace_)
        workspace_->refreshPresetInspector();
    // Without the key the present row height stays. The slider's method is used for its clamping
    // and to tell the tab: a stored 0 becomes 1.
    if (snapshot.contains(QStringLiteral("rowHeight")))
        rowHeightSliderUsed(snapshot.value(QStringLiteral("rowHeight")).toDouble());
    buttons_->loadSnapshotsFrom(snapshot);
}

QVariantMap ProjPresets::createStructureSnapshot() const { return tree_.structureSnapshot(); }

void ProjPresets::_restorePresetOrderFromStructureSnapshot(const QVariantMap& snapshot, const PresetPtr& toPresetGroup)
{
    tree_.restoreOrderFromStructureSnapshot(snapshot, toPresetGroup);
}

// Inspectors and name editing let go first, while the presets are still in the list; then the list
// is emptied and its presets retired. The row height and the buttons' settings stay as they are.
void ProjPresets::newProject()
{
    if (workspace_)
        workspace_->uninspectPresets();
    if (const auto d = delegate())
        d->endEditing();
    const QList<PresetPtr> old = tree_.topLevel().lockCreateArrayCopy();
    tree_.topLevel().lockRemoveAllObjects();
    PresetHierarchy::retire(old);
    selectedPresets_.clear();
    // A null name, not just an empty one: triggerNextPreset and triggerPrevPreset test isNull to
    // start from the first or the last preset.
    setLastPresetName(QString());
    engine_->endForNewProject();
    if (const auto d = delegate())
        d->reloadOutline();
}

// ---- tree operations

void ProjPresets::createNewPreset(bool withSender)
{
    const PresetPtr p = PLMasterPreset::create();
    // The new preset holds the present workspace, so it counts as the one triggered last. The
    // reload at the end finds it by this name and selects it.
    setLastPresetName(p->presetName());
    double in = 0.0, out = 0.0;
    engine_->currentFadeDurations(in, out);
    p->setPresetFadeInDuration(in);
    p->setPresetFadeOutDuration(out);
    if (workspace_) {
        const QVariantMap layers = workspace_->layersSnapshot();
        // An empty map means the list gave no snapshot, and the preset then keeps what it was
        // created with.
        if (!layers.isEmpty())
            p->setLayersSnapDict(layers);
        const QVariantMap plugins = workspace_->pluginsSnapshot();
        if (!plugins.isEmpty())
            p->setPluginsSnapDict(plugins);
    }
    const QImage thumb = getImageOfCurrentOutput();
    if (!thumb.isNull())
        p->setPresetThumb(thumb);

    // The first selected preset that is not deleted decides the place; the others in the selection
    // play no part.
    PresetPtr selected;
    for (const PresetPtr& s : selectedPresets_)
        if (s && !s->deleted()) {
            selected = s;
            break;
        }
    if (selected) {
        const PresetPtr parent = selected->parentPreset();
        PresetArray* list = tree_.listOf(parent);
        // The new preset becomes the next sibling of the selected one: with A, B, C and A
        // selected, the index is 0, the insert goes to 1 and the order is A, new, B, C. If the
        // selected preset is not found in its parent's list, the new one goes to the end of that
        // list.
        const qsizetype i = list->lockIndexOfObject(selected);
        p->setParentPreset(parent);
        if (i >= 0)
            list->lockInsertObject(p, i + 1);
        else
            list->lockAddObject(p);
    } else {
        tree_.topLevel().lockAddObject(p);
    }
    _storeLastPresetNameDefault();
    if (withSender) {
        // The undo step keeps the name, not the preset, since redoing after an undo makes a
        // different object.
        const QString name = p->presetName();
        _registerUndo([name](ProjPresets& l) { l.deletePresetsNamed({name}, kCreateAction); }, kCreateAction);
    }
    _reloadAndSelectLast();
}

void ProjPresets::deleteSelectedPreset(bool withSender)
{
    // Off the main thread the whole call is queued again, so the selection is read when it runs on
    // main, not now. A list that is gone by then is left alone.
    if (!isMainThread()) {
        const std::weak_ptr<ProjPresets> weak = weak_from_this();
        runOnMain([weak, withSender] {
            if (const auto l = weak.lock())
                l->deleteSelectedPreset(withSender);
        });
        return;
    }
    QStringList names;
    for (const PresetPtr& p : selectedPresets_)
        if (p && !p->deleted() && !p->presetName().isNull())
            names.append(p->presetName());
    if (names.isEmpty())
        return;
    // The former value is put back rather than false, so a caller that had already switched
    // registration off keeps it off.
    const bool was = undoRegistrationDisabled_;
    if (!withSender)
        undoRegistrationDisabled_ = true;
    deletePresetsNamed(names, kDeleteAction);
    undoRegistrationDisabled_ = was;
}

void ProjPresets::updateSelectedPreset(bool withSender)
{
    // With no presets at all there is nothing to update, so the workspace goes into a first preset
    // instead, without an undo step.
    if (tree_.topLevel().lockCount() == 0) {
        createNewPreset(false);
        return;
    }
    // Only the first selected preset that is not deleted is updated, even when several are
    // selected.
    PresetPtr p;
    for (const PresetPtr& s : selectedPresets_)
        if (s && !s->deleted()) {
            p = s;
            break;
        }
    const QString warning = QStringLiteral("Warning");
    const QString yes = QStringLiteral("Yes"), no = QStringLiteral("No");
    if (!p) {
        PLRunAlertPanel(warning, QStringLiteral("You activated the \"Update Preset\" button, but no preset is selected!"),
                        QStringLiteral("OK"));
        return;
    }
    if (p->lockFlag()) {
        // Any answer other than 1000 ends the update here, with the preset still locked.
        if (PLRunAlertPanel(warning,
                            QStringLiteral("You activated the \"Update Preset\" button, but the selected preset is locked.  "
                                           "Unlock and update anyway?"),
                            yes, no) != 1000)
            return;
        p->setLockFlag(false);
        if (p->inspected() && workspace_)
            workspace_->refreshPresetInspector();
    }
    // Guards against overwriting the wrong preset. A preset other than the last triggered one
    // needs a yes, and then becomes the last one so that the reload selects it. The question about
    // templates is asked only when the names match.
    if (p->presetName() != lastPresetName()) {
        if (PLRunAlertPanel(warning, QStringLiteral("This is not the last preset you triggered.  Are you sure you want to update it?"),
                            yes, no) != 1000)
            return;
        setLastPresetName(p->presetName());
    } else if (lastTriggeredWasTemplate()) {
        if (PLRunAlertPanel(warning,
                            QStringLiteral("You have used a template to change your workspace since you triggered this preset.  "
                                           "Are you sure you want to update it?"),
                            yes, no) != 1000)
            return;
        setLastTriggeredWasTemplate(false);
    }
    // Taken before the workspace is written into the preset; this is what undo loads back.
    const QVariantMap keptSnapshot = p->createSnapshot();
    const QString keptName = p->presetName();
    if (workspace_) {
        QVariantMap layers = workspace_->layersSnapshot();
        if (!layers.isEmpty()) {
            // setLayersSnapDict gets a whole new dictionary made from the workspace, so the
            // preset's own restore setting is put in first; otherwise updating would drop it. The
            // plugins below are handled alike.
            layers.insert(QStringLiteral("RestLayers"), p->restoreLayers());
            p->setLayersSnapDict(layers);
        }
        QVariantMap plugins = workspace_->pluginsSnapshot();
        if (!plugins.isEmpty()) {
            plugins.insert(QStringLiteral("RestPlugins"), p->restorePlugins());
            p->setPluginsSnapDict(plugins);
        }
    }
    const QImage thumb = getImageOfCurrentOutput();
    // Without an output frame the preset keeps its former thumbnail.
    if (!thumb.isNull())
        p->setPresetThumb(thumb);
    _reloadAndSelectLast();
    _storeLastPresetNameDefault();
    if (withSender)
        _registerUndo(
            [keptSnapshot, keptName](ProjPresets& l) { l.applySnapshots({keptSnapshot}, {keptName}, kUpdateAction); },
            kUpdateAction);
}

QVariantMap ProjPresets::asPerformerSet(const QVariantMap& snapshot) { return PresetSnapshotCompare::asPerformerSet(snapshot); }

ProjPresets::PresetPtr ProjPresets::presetBehindChangedWorkspace() const
{
    if (!workspace_)
        return nullptr;
    // Looked up by name, so the answer is null when that preset has been deleted meanwhile or
    // nothing was triggered.
    const PresetPtr p = findPresetWithName(lastPresetName());
    if (!p || p->deleted())
        return nullptr;
    const QString restLayers = QStringLiteral("RestLayers"), restPlugins = QStringLiteral("RestPlugins");
    using PresetSnapshotCompare::asStored;
    // Both sides of the comparison pass through the same two steps, asStored and asPerformerSet,
    // so that only differences that matter remain. Leaving either step out on one side would
    // report changes that are none.
    const QVariantMap heldLayers = asPerformerSet(asStored(p->layersSnapDict(), restLayers));
    const QVariantMap heldPlugins = asPerformerSet(asStored(p->pluginsSnapDict(), restPlugins));
    // A preset that holds no layers cannot disagree about them, so an empty held map counts as
    // equal whatever the workspace has. The same goes for plugins, and one differing half is
    // enough for an answer.
    const bool layersDiffer =
        !heldLayers.isEmpty() && asPerformerSet(asStored(workspace_->layersSnapshot(), restLayers)) != heldLayers;
    const bool pluginsDiffer =
        !heldPlugins.isEmpty() && asPerformerSet(asStored(workspace_->pluginsSnapshot(), restPlugins)) != heldPlugins;
    return layersDiffer || pluginsDiffer ? p : nullptr;
}

void ProjPresets::updatePresetWithWorkspace(const PresetPtr& preset)
{
    if (!preset || preset->deleted())
        return;
    // updateSelectedPreset takes its preset from the selection, so the selection is narrowed to
    // this one first. Its questions about locked, other or template-changed presets are asked here
    // too.
    selectedPresets_ = {preset};
    if (const auto d = delegate())
        d->expandAndSelectPreset(preset);
    updateSelectedPreset(true);
}

void ProjPresets::deletePresetsNamed(const QStringList& names, const QString& undoActionName)
{
    if (names.isEmpty())
        return;
    // Collected before anything is removed, in display order, which puts each group before its
    // sub-presets. The backward loop below depends on that order.
    QList<PresetPtr> collected;
    for (const PresetPtr& p : allPresetsInDisplayOrder())
        if (names.contains(p->presetName()))
            collected.append(p);
    if (const auto d = delegate())
        d->deselectAll();
    // The selection must not keep presets that are about to be deleted; the reload at the end may
    // set a new one.
    selectedPresets_.clear();

    QList<std::shared_ptr<ProjPresetUndoObject>> records;
    // Backward, so later siblings and sub-presets go first and each recorded index is the original
    // one. Deleting A (0) and C (2) from A, B, C records C at 2, then A at 0. If a group and its
    // sub-preset are both named, the sub-preset goes first, with the group's name as its parent.
    for (qsizetype i = collected.size() - 1; i >= 0; --i) {
        const PresetPtr& p = collected[i];
        const PresetPtr parent = p->parentPreset();
        PresetArray* list = tree_.listOf(parent);
        const qsizetype index = list->lockIndexOfObject(p);
        if (index < 0)
            continue;
        const auto record = ProjPresetUndoObject::createWithPresetSnapshot(
            p->createSnapshot(), parent ? parent->presetName() : QString(), static_cast<quint64>(index));
        // Without a record the deletion could not be undone, so the preset stays in the list.
        if (!record)
            continue;
        list->lockRemoveObjectAtIndex(index);
        p->prepareToBeDeleted();
        // Prepending turns the backward walk into display order again. Recreating then makes a
        // group before what belongs in it, and A goes in at 0 before C goes in at 2.
        records.prepend(record);
    }
    // Forgets the last name when its preset is gone, including when it went along with its group.
    // Next and previous then start from the ends of the list.
    if (!lastPresetName().isNull() && !findPresetWithName(lastPresetName()))
        setLastPresetName(QString());
    if (!records.isEmpty())
        _registerUndo([records, undoActionName](ProjPresets& l) { l.createPresetsFromUndoObjects(records, undoActionName); },
                      undoActionName);
    _reloadAndSelectLast();
}

void ProjPresets::createPresetsFromUndoObjects(const QList<std::shared_ptr<ProjPresetUndoObject>>& records,
                                               const QString& undoActionName)
{
    if (records.isEmpty())
        return;
    // The names the new presets got: a name taken meanwhile gives a numbered one, and undoing
    // must delete these presets, not the one that took the name.
    QStringList made;
    for (const auto& record : records) {
        if (!record)
            continue;
        const PresetPtr p = PLMasterPreset::createWithSnapshot(record->presetSnapshot());
        if (!p)
            continue;
        const QString group = record->presetGroupName();
        // A null group name means the top level. A group that can no longer be found also gives a
        // null parent, so the preset comes back at the top level rather than being lost.
        const PresetPtr parent = group.isNull() ? nullptr : findPresetWithName(group);
        p->setParentPreset(parent);
        PresetArray* list = tree_.listOf(parent);
        // The list may have become shorter since the deletion: a recorded index of 5 in a list of
        // 3 becomes 3, the end. The comparison is unsigned, so a huge index cannot turn negative
        // before it is limited.
        const qsizetype index = static_cast<qsizetype>(std::min<quint64>(record->presetIndex(), static_cast<quint64>(list->lockCount())));
        list->lockInsertObject(p, index);
        if (!p->presetName().isNull())
            made.append(p->presetName());
    }
    if (!made.isEmpty())
        _registerUndo([made, undoActionName](ProjPresets& l) { l.deletePresetsNamed(made, undoActionName); }, undoActionName);
    _reloadAndSelectLast();
}

void ProjPresets::applySnapshots(const QVariantList& snapshots, const QStringList& toPresetsNamed, const QString& undoActionName)
{
    // Snapshots and names are paired by position, so lists of different lengths are refused as a
    // whole.
    if (snapshots.isEmpty() || snapshots.size() != toPresetsNamed.size())
        return;
    // All targets are found before any is changed. One missing name leaves every preset as it was
    // and registers no undo step.
    QList<PresetPtr> targets;
    for (const QString& name : toPresetsNamed) {
        const PresetPtr p = findPresetWithName(name);
        if (!p)
            return;
        targets.append(p);
    }
    QVariantList kept;
    QStringList names;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        // Each preset's state is kept just before its own load. The name is read after the load,
        // because the inverse has to find the preset under the name it has then.
        kept.append(targets[i]->createSnapshot());
        targets[i]->loadSnapshot(snapshots[i].toMap());
        names.append(targets[i]->presetName());   // a loaded name may have been taken
    }
    _registerUndo([kept, names, undoActionName](ProjPresets& l) { l.applySnapshots(kept, names, undoActionName); }, undoActionName);
    _reloadAndSelectLast();
}

void ProjPresets::renamePresetFrom(const QString& from, const QString& to, const QString& undoActionName)
{
    if (from.isNull() || to.isNull())
        return;
    const PresetPtr p = findPresetWithName(from);
    if (!p)
        return;
    // Names stay unique: a name another preset took meanwhile is not given twice.
    if (to != from && !PLMasterPreset::isNameUnique(to)) {
        PLLog("\t\terr: preset name \"%s\" is taken, not renaming %s", qUtf8Printable(to), __func__);
        return;
    }
    const QString former = p->presetName();
    p->setPresetName(to);
    // The same call with the names swapped; undo and redo alternate between the two.
    _registerUndo([to, former, undoActionName](ProjPresets& l) { l.renamePresetFrom(to, former, undoActionName); }, undoActionName);
    _reloadAndSelectLast();
}

void ProjPresets::setPresetOrderFromStructureSnapshot(const QVariantMap& snapshot, const QString& undoActionName)
{
    if (snapshot.isEmpty())
        return;
    // The present order is kept before the restore overwrites it, and becomes the snapshot of the
    // inverse.
    const QVariantMap kept = createStructureSnapshot();
    _restorePresetOrderFromStructureSnapshot(snapshot, nullptr);
    _registerUndo([kept, undoActionName](ProjPresets& l) { l.setPresetOrderFromStructureSnapshot(kept, undoActionName); },
                  undoActionName);
    _reloadAndSelectLast();
}

// Sets no fade durations and no thumbnail, and leaves the last name and the selection alone,
// unlike createNewPreset.
ProjPresets::PresetPtr ProjPresets::_justCreatePreset()
{
    const PresetPtr p = PLMasterPreset::create();
    if (workspace_) {
        const QVariantMap layers = workspace_->layersSnapshot();
        if (!layers.isEmpty())
            p->setLayersSnapDict(layers);
        const QVariantMap plugins = workspace_->pluginsSnapshot();
        if (!plugins.isEmpty())
            p->setPluginsSnapDict(plugins);
    }
    return p;
}

QImage ProjPresets::getImageOfCurrentOutput() const
{
    // A null image without a workspace; callers test for it and then leave the thumbnail alone.
    return workspace_ ? PresetThumbnail::fromFrame(workspace_->imageOfCurrentOutput()) : QImage();
}

// ---- the tab's controls

void ProjPresets::triggerButtonUsed()
{
    // Skips null and deleted entries, which the selection can still hold, and stops at the first
    // usable one, since only one preset can be triggered by a press.
    for (const PresetPtr& p : selectedPresets_)
        if (p && !p->deleted()) {
            triggerPreset(p);
            return;
        }
}

void ProjPresets::thumbClicked(const PresetPtr& preset)
{
    // A click whose preset is null or deleted acts like the trigger button, on the selection.
    if (preset && !preset->deleted())
        triggerPreset(preset);
    else
        triggerButtonUsed();
}

void ProjPresets::rowHeightSliderUsed(double value)
{
    // NaN would pass through clamp, and converting it to int is undefined.
    if (!std::isfinite(value))
        return;
    // Limited before the conversion, so the value fits an int: 40.9 gives 40, 0.2 gives 1 and 5000
    // gives 1000.
    rowHeight_ = static_cast<int>(std::clamp(value, 1.0, 1000.0));
    if (const auto d = delegate())
        d->rowHeightChanged(rowHeight_);
}

bool ProjPresets::renamePresetFromOutline(const PresetPtr& preset, const QString& name)
{
    if (!preset || preset->deleted() || name.isEmpty() || !PLMasterPreset::isNameUnique(name))
        return false;
    const QString former = preset->presetName();
    // The last name follows the rename; otherwise it would name no preset and next, previous and
    // retrigger would lose their place.
    if (!former.isNull() && former == lastPresetName())
        setLastPresetName(name);
    preset->setPresetName(name);
    // A preset that had no name gets no undo step, as the inverse needs a name to go back to.
    if (!former.isNull())
        _registerUndo([name, former](ProjPresets& l) { l.renamePresetFrom(name, former, kRenameAction); }, kRenameAction);
    if (const auto d = delegate())
        d->reloadOutline();
    return true;
}

QVariantList ProjPresets::copySnapshotsOfSelectedPresets() const
{
    QVariantList out;
    for (const PresetPtr& p : selectedPresets_) {
        if (!p || p->deleted())
            continue;
        // The snapshots come in the order of the selection, which need not be display order.
        const QVariantMap s = p->createSnapshot();
        if (!s.isEmpty())
            out.append(s);
    }
    return out;
}

QList<ProjPresets::PresetPtr> ProjPresets::pastePresetSnapshots(const QVariantList& snapshots)
{
    QList<PresetPtr> made;
    for (const QVariant& v : snapshots) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        if (PresetPtr p = PLMasterPreset::createWithSnapshot(v.toMap())) {
            // Pasted presets always land at the top level, wherever they were copied from.
            p->setParentPreset(nullptr);
            tree_.topLevel().lockAddObject(p);
            made.append(p);
        }
    }
    // One reload for all pasted presets, and none when nothing was made. The selection is not
    // changed; the caller gets the presets and can select them.
    if (!made.isEmpty())
        if (const auto d = delegate())
            d->reloadOutline();
    return made;
}

bool ProjPresets::canDropPresets(const QList<PresetPtr>& dragged, const PresetPtr& target) const
{
    if (dragged.isEmpty())
        return false;
    // A group cannot move into something it contains, because that would cut the branch off from
    // the tree as a loop. The top level is inside no preset, so a null target needs no test.
    if (target)
        for (const PresetPtr& d : dragged)
            if (d && d->containsPreset(target))
                return false;
    return true;
}

bool ProjPresets::acceptDrop(const QList<PresetPtr>& dragged, const PresetPtr& target, qsizetype childIndex)
{
    QList<PresetPtr> moving;
    // Drops null, deleted and repeated entries; a preset listed twice would otherwise be inserted
    // twice.
    for (const PresetPtr& p : dragged)
        if (p && !p->deleted() && !moving.contains(p))
            moving.append(p);
    if (moving.isEmpty()) {
        PLLog("\t\terr: nothing to drag after all? %s", __func__);
        return false;
    }
    if (!canDropPresets(moving, target))
        return false;
    // Must come before the first removal, since undo puts back the order recorded here.
    const QVariantMap kept = createStructureSnapshot();
    PresetArray* list = tree_.listOf(target);
    qsizetype index = childIndex;
    for (const PresetPtr& p : moving)
        if (p->parentPreset() == target) {
            // childIndex counts the rows before the drag, so each moving preset above it in the
            // same list shifts the place up by one. With A, B, C, D and A and C dropped at 3, the
            // index becomes 1; removal leaves B, D and the result is B, A, C, D. The positions
            // must be read before anything is removed.
            const qsizetype i = list->lockIndexOfObject(p);
            if (i >= 0 && i < childIndex)
                --index;
        }
    // A drop on the group itself comes as -1 and becomes 0, the first place.
    index = std::max<qsizetype>(index, 0);
    for (const PresetPtr& p : moving) {
        // Removed while the parent link still tells which list the preset is in; the link is
        // cleared afterwards.
        tree_.removeFromItsList(p);
        p->setParentPreset(nullptr);
    }
    {
        // One guard covers all the inserts, so another thread never reads the list with only some
        // of them in place. insertObject is used because the lock is already held.
        auto guard = list->writeGuard();
        // Each insert at the same index pushes the earlier ones down, so going backward keeps the
        // dragged order: C at 1, then A at 1, gives A, C.
        for (qsizetype i = moving.size() - 1; i >= 0; --i)
            list->insertObject(moving[i], index);
    }
    for (const PresetPtr& p : moving)
        p->setParentPreset(target);
    if (const auto d = delegate()) {
        d->reloadOutline();
        d->deselectAll();
    }
    // Unlike most edits, a drop leaves nothing selected, and the last triggered preset is not
    // selected again.
    selectedPresets_.clear();
    _registerUndo([kept](ProjPresets& l) { l.setPresetOrderFromStructureSnapshot(kept, kRearrangeAction); }, kRearrangeAction);
    return true;
}

// The buttons are made in generalInit, so these accessors rely on the list having come from
// create.
std::shared_ptr<ButtonUIObject> ProjPresets::newButton() const { return buttons_->newButton(); }
std::shared_ptr<ButtonUIObject> ProjPresets::deleteButton() const { return buttons_->deleteButton(); }
std::shared_ptr<ButtonUIObject> ProjPresets::updateButton() const { return buttons_->updateButton(); }
std::shared_ptr<ButtonUIObject> ProjPresets::triggerButton() const { return buttons_->triggerButton(); }
std::shared_ptr<ButtonUIObject> ProjPresets::triggerPrevButton() const { return buttons_->triggerPrevButton(); }
std::shared_ptr<ButtonUIObject> ProjPresets::triggerNextButton() const { return buttons_->triggerNextButton(); }
std::shared_ptr<ButtonUIObject> ProjPresets::copyButton() const { return buttons_->copyButton(); }
std::shared_ptr<ButtonUIObject> ProjPresets::pasteButton() const { return buttons_->pasteButton(); }

void ProjPresets::setUIItemDescription(const QString& description) { buttons_->setUIItemDescription(description); }

void ProjPresets::setCopyPasteActions(std::function<void()> copy, std::function<void()> paste)
{
    buttons_->setCopyPasteActions(std::move(copy), std::move(paste));
}

// ---- triggering

QVariantMap ProjPresets::createWorkspaceSnapshot() { return engine_->createWorkspaceSnapshot(); }
void ProjPresets::triggerPreset(const PresetPtr& preset, bool withUndo) { engine_->trigger(preset, withUndo); }
void ProjPresets::_actuallyTriggerPreset(const PresetPtr& preset) { engine_->restoreNow(preset); }
void ProjPresets::_presetFadeComplete() { engine_->fadeComplete(); }
double ProjPresets::presetFadingOpacityModifier() const { return engine_->fadingOpacityModifier(); }
bool ProjPresets::restoringPreset() const { return engine_->restoring(); }
bool ProjPresets::fadingPresetIn() const { return engine_->fadingIn(); }
bool ProjPresets::fadingPresetOut() const { return engine_->fadingOut(); }
ProjPresets::PresetPtr ProjPresets::presetToTrigger() const { return engine_->presetToTrigger(); }
std::uint64_t ProjPresets::triggerGeneration() const { return engine_->generation(); }

void ProjPresets::_restoreWindowsAndContentFromLayersSnap(const QVariantMap& layersSnap, const QVariantMap& pluginsSnap)
{
    engine_->restoreWindowsAndContent(layersSnap, pluginsSnap);
}

void ProjPresets::triggerWorkspaceSnapshot(const QVariantMap& snapshot) { engine_->triggerWorkspaceSnapshot(snapshot); }

void ProjPresets::triggerWorkspaceSnapshot(const QVariantMap& snapshot, const QString& undoActionName)
{
    engine_->triggerWorkspaceSnapshot(snapshot, undoActionName);
}

// ---- navigation

void ProjPresets::triggerFirstPreset(bool withUndo)
{
    // The first top-level preset, which is also the first in display order.
    if (const PresetPtr p = tree_.topLevel().lockObjectAtIndex(0))
        triggerPreset(p, withUndo);
}

void ProjPresets::triggerLastPreset()
{
    // Null stands for the whole tree. When no preset is found, nothing is triggered.
    if (const PresetPtr p = _findLastPresetInPreset(nullptr))
        triggerPreset(p);
}

void ProjPresets::triggerNextPreset()
{
    const QString name = lastPresetName();
    // Only a null name starts from the first preset. A name that no longer finds a preset, or a
    // preset that has no next one, triggers nothing.
    if (name.isNull()) {
        triggerFirstPreset();
        return;
    }
    if (const PresetPtr p = findPresetWithName(name))
        if (const PresetPtr next = p->findNextPreset())
            triggerPreset(next);
}

void ProjPresets::triggerPrevPreset()
{
    const QString name = lastPresetName();
    // Mirrors triggerNextPreset: without a last name, going back starts from the end of the list.
    if (name.isNull()) {
        triggerLastPreset();
        return;
    }
    if (const PresetPtr p = findPresetWithName(name))
        if (const PresetPtr prev = p->findPrevPreset())
            triggerPreset(prev);
}

void ProjPresets::reTriggerCurrentPreset()
{
    // Finds the preset by name again, so it is triggered as it is now, with any edits made since.
    // Without a last name nothing happens.
    if (const PresetPtr p = findPresetWithName(lastPresetName()))
        triggerPreset(p);
}

ProjPresets::PresetPtr ProjPresets::_findLastPresetInPreset(const PresetPtr& preset) const { return tree_.lastIn(preset); }
