#include "project/presets/ProjPresets.h"

#include "app/canvas/CanvasSeams.h"
#include "platform/basics/PLStopwatch.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "project/presets/PLMasterPreset.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/workspace/models/PLUndoManager.h"
#include "ui/workspace/models/PLUndoRecords.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

const QString ProjPresets::PresetStartNotification = QStringLiteral("PresetStartNotification");
const QString ProjPresets::PresetDoneNotification = QStringLiteral("PresetDoneNotification");

namespace {

const QString kCreateAction = QStringLiteral("Create Workspace Preset");
const QString kDeleteAction = QStringLiteral("Delete Workspace Preset");
const QString kUpdateAction = QStringLiteral("Update Preset");
const QString kRenameAction = QStringLiteral("Rename Preset");
const QString kRearrangeAction = QStringLiteral("Rearrange Workspace Preset");
const QString kTriggerAction = QStringLiteral("Trigger Preset");

// A fade from a stored preset: 0 unless a finite positive number of seconds, at most a day.
double usableDuration(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0.0)
        return 0.0;
    return std::min(seconds, 86400.0);
}

QString describe(const ProjPresets::PresetPtr& preset)
{
    return preset ? preset->description() : QStringLiteral("(null)");
}

// The list the seams answer for. The render threads read the raw pointer every frame; the seam
// list outlives every frame (the main list lives to the end; tests clear it before theirs goes).
std::atomic<ProjPresets*> seamRaw{nullptr};
std::mutex& seamLock()
{
    static std::mutex m;
    return m;
}
std::weak_ptr<ProjPresets>& seamList()
{
    static std::weak_ptr<ProjPresets> w;
    return w;
}
std::shared_ptr<ProjPresets> currentSeamList()
{
    std::lock_guard g(seamLock());
    return seamList().lock();
}

// The list as its presets ask it: the one installed, while it lives.
class ListForPresets : public PLMasterPresetList {
public:
    void triggerPreset(const ProjPresets::PresetPtr& preset) override
    {
        if (const auto l = currentSeamList())
            l->triggerPreset(preset);
    }
    QList<ProjPresets::PresetPtr> topLevelPresets() override
    {
        if (const auto l = currentSeamList())
            return l->presets();
        return {};
    }
    void reloadOutlineView() override
    {
        runOnMain([] {
            if (const auto l = currentSeamList())
                if (const auto d = l->delegate())
                    d->reloadOutline();
        });
    }
};

} // namespace

// ---- making

std::shared_ptr<ProjPresets> ProjPresets::create(std::shared_ptr<ProjPresetsWorkspace> workspace, UserDefaults* defaults)
{
    std::shared_ptr<ProjPresets> list(new ProjPresets(std::move(workspace), defaults));
    list->generalInit();
    return list;
}

void ProjPresets::installSeams(const std::shared_ptr<ProjPresets>& list)
{
    {
        std::lock_guard g(seamLock());
        seamList() = list;
        seamRaw.store(list.get());
    }
    if (!list) {
        PLMasterPreset::setList(nullptr);
        CanvasSeams::presetFadingOpacityModifier.reset();
        return;
    }
    PLMasterPreset::setList(std::make_shared<ListForPresets>());
    CanvasSeams::presetFadingOpacityModifier.set([] {
        ProjPresets* l = seamRaw.load();
        return l ? l->presetFadingOpacityModifier() : 1.0;
    });
}

ProjPresets::ProjPresets(std::shared_ptr<ProjPresetsWorkspace> workspace, UserDefaults* defaults)
    : workspace_(std::move(workspace)), defaults_(defaults), swatch_(std::make_unique<PLStopwatch>())
{
}

void ProjPresets::generalInit()
{
    newButton_ = ButtonUIObject::create();
    deleteButton_ = ButtonUIObject::create();
    updateButton_ = ButtonUIObject::create();
    triggerButton_ = ButtonUIObject::create();
    triggerPrevButton_ = ButtonUIObject::create();
    triggerNextButton_ = ButtonUIObject::create();
    copyButton_ = ButtonUIObject::create();
    pasteButton_ = ButtonUIObject::create();

    const std::weak_ptr<ProjPresets> weak = weak_from_this();
    // A button acts on its press only; the list's work runs on main (receivers press on input
    // threads).
    const auto bind = [weak](const std::shared_ptr<ButtonUIObject>& button, const QString& key, const QString& title,
                             void (*used)(ProjPresets&)) {
        button->setKey(key);
        button->setTitle(title);
        button->setTriggerOnMain(true);
        const std::weak_ptr<ButtonUIObject> weakButton = button;
        button->setAction([weak, weakButton, used](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            const auto list = weak.lock();
            const auto b = weakButton.lock();
            if (list && b && (b->buttonType() != 1 || b->boolValue()))
                used(*list);
        });
    };
    bind(newButton_, QStringLiteral("new"), QStringLiteral("New"), [](ProjPresets& l) { l.createNewPreset(true); });
    bind(deleteButton_, QStringLiteral("delete"), QStringLiteral("Delete"), [](ProjPresets& l) { l.deleteSelectedPreset(true); });
    bind(updateButton_, QStringLiteral("update"), QStringLiteral("Update"), [](ProjPresets& l) { l.updateSelectedPreset(true); });
    bind(triggerButton_, QStringLiteral("trigger"), QStringLiteral("Trigger"), [](ProjPresets& l) { l.triggerButtonUsed(); });
    bind(triggerPrevButton_, QStringLiteral("triggerPrev"), QStringLiteral("<"), [](ProjPresets& l) { l.triggerPrevButtonUsed(); });
    bind(triggerNextButton_, QStringLiteral("triggerNext"), QStringLiteral(">"), [](ProjPresets& l) { l.triggerNextButtonUsed(); });
    bind(copyButton_, QStringLiteral("copy"), QStringLiteral("Copy"), [](ProjPresets& l) {
        if (l.copyAction_)
            l.copyAction_();
    });
    bind(pasteButton_, QStringLiteral("paste"), QStringLiteral("Paste"), [](ProjPresets& l) {
        if (l.pasteAction_)
            l.pasteAction_();
    });
    for (const auto& b : {newButton_, deleteButton_, updateButton_, copyButton_, pasteButton_})
        b->setPreventClickInspect(true);
}

ProjPresets::~ProjPresets()
{
    for (const auto& b : {copyButton_, pasteButton_})
        if (b)
            b->prepareToBeDeleted();
    _retire(presetArray_.lockCreateArrayCopy());
    presetArray_.lockRemoveAllObjects();
}

// ---- links and helpers

void ProjPresets::setDelegate(std::weak_ptr<ProjPresetsDelegate> delegate) { delegate_ = std::move(delegate); }
std::shared_ptr<ProjPresetsDelegate> ProjPresets::delegate() const { return delegate_.lock(); }

void ProjPresets::setClockForTests(std::function<double()> now)
{
    std::lock_guard g(presetLock_);
    clock_ = std::move(now);
    swatchStart_ = clock_ ? clock_() : swatch_->timeSinceStart();
}

void ProjPresets::setSchedulerForTests(std::function<void(double, std::function<void()>)> schedule)
{
    scheduler_ = std::move(schedule);
}

UserDefaults& ProjPresets::defaults() const
{
    return defaults_ ? *defaults_ : UserDefaults::standardUserDefaults();
}

PLUndoManager* ProjPresets::undoManager() const { return workspace_ ? workspace_->undoManager() : nullptr; }

double ProjPresets::_now() const { return clock_ ? clock_() : swatch_->timeSinceStart(); }

void ProjPresets::_restartSwatch() { swatchStart_ = _now(); }

void ProjPresets::_schedule(double seconds, std::function<void()> fn)
{
    if (scheduler_) {
        scheduler_(seconds, std::move(fn));
        return;
    }
    if (seconds <= 0.0) {
        runOnMain(std::move(fn));
        return;
    }
    const auto ms = std::chrono::milliseconds(static_cast<qint64>(std::ceil(seconds * 1000.0)));
    runOnMain([ms, fn = std::move(fn)]() mutable {
        if (QCoreApplication* app = QCoreApplication::instance())
            QTimer::singleShot(ms, app, std::move(fn));
        else
            fn();
    });
}

void ProjPresets::_registerUndo(std::function<void(ProjPresets&)> action, const QString& actionName)
{
    if (undoRegistrationDisabled_)
        return;
    PLUndoManager* um = undoManager();
    if (!um)
        return;
    const std::weak_ptr<ProjPresets> weak = weak_from_this();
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
    selectLastTriggeredPreset();
}

void ProjPresets::_storeLastPresetNameDefault()
{
    const QString name = lastPresetName();
    UserDefaults& d = defaults();
    if (name.isNull())
        d.removeObjectForKey(QString::fromLatin1(kLastPresetNameKey));
    else
        d.setObject(name, QString::fromLatin1(kLastPresetNameKey));
    d.synchronize();
}

QString ProjPresets::lastPresetName() const
{
    std::lock_guard g(nameLock_);
    return lastPresetName_;
}

void ProjPresets::setLastPresetName(const QString& name)
{
    std::lock_guard g(nameLock_);
    lastPresetName_ = name;
}

// ---- the list

ProjPresets::PresetPtr ProjPresets::findPresetWithName(const QString& name, const PresetPtr& inPreset) const
{
    if (name.isNull())
        return nullptr;
    const QList<PresetPtr> list = inPreset ? inPreset->subPresets().lockCreateArrayCopy() : presetArray_.lockCreateArrayCopy();
    for (const PresetPtr& p : list) {
        if (!p)
            continue;
        if (p->presetName() == name)
            return p;
        if (PresetPtr hit = findPresetWithName(name, p))
            return hit;
    }
    return nullptr;
}

QList<ProjPresets::PresetPtr> ProjPresets::allPresetsInDisplayOrder() const
{
    QList<PresetPtr> out;
    std::function<void(const QList<PresetPtr>&)> walk = [&](const QList<PresetPtr>& list) {
        for (const PresetPtr& p : list) {
            if (!p)
                continue;
            out.append(p);
            walk(p->subPresets().lockCreateArrayCopy());
        }
    };
    walk(presetArray_.lockCreateArrayCopy());
    return out;
}

ProjPresets::PresetArray* ProjPresets::_listOf(const PresetPtr& parent)
{
    return parent ? &parent->subPresets() : &presetArray_;
}

void ProjPresets::_removeFromItsList(const PresetPtr& preset)
{
    if (!preset)
        return;
    PresetArray* list = _listOf(preset->parentPreset());
    const qsizetype i = list->lockIndexOfObject(preset);
    if (i >= 0) {
        list->lockRemoveObjectAtIndex(i);
        return;
    }
    // A parent link that went stale: look everywhere.
    if (presetArray_.lockRemoveIdenticalPtr(preset))
        return;
    for (const PresetPtr& p : allPresetsInDisplayOrder())
        if (p->subPresets().lockRemoveIdenticalPtr(preset))
            return;
}

void ProjPresets::_retire(const QList<PresetPtr>& presets)
{
    for (const PresetPtr& p : presets)
        if (p)
            p->prepareToBeDeleted();
}

void ProjPresets::selectLastTriggeredPreset()
{
    const PresetPtr p = findPresetWithName(lastPresetName());
    if (!p)
        return;
    selectedPresets_ = {p};
    if (const auto d = delegate())
        d->expandAndSelectPreset(p);
}

// ---- snapshots

const QStringList& ProjPresets::_buttonKeys()
{
    static const QStringList keys{QStringLiteral("new"),     QStringLiteral("delete"),      QStringLiteral("update"),
                                  QStringLiteral("trigger"), QStringLiteral("triggerPrev"), QStringLiteral("triggerNext")};
    return keys;
}

QList<std::shared_ptr<ButtonUIObject>> ProjPresets::_buttons() const
{
    return {newButton_, deleteButton_, updateButton_, triggerButton_, triggerPrevButton_, triggerNextButton_};
}

QVariantMap ProjPresets::createSnapshot() const
{
    QVariantMap snap;
    QVariantList prsts;
    for (const PresetPtr& p : presetArray_.lockCreateArrayCopy()) {
        if (!p)
            continue;
        const QVariantMap s = p->createSnapshot();
        if (!s.isEmpty())
            prsts.append(s);
    }
    snap.insert(QStringLiteral("prsts"), prsts);
    snap.insert(QStringLiteral("rowHeight"), static_cast<qint64>(rowHeight_));
    const auto buttons = _buttons();
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (buttons[i] && !buttons[i]->defaultState())
            snap.insert(_buttonKeys()[i], buttons[i]->createSnapshot());
    return snap;
}

void ProjPresets::loadSnapshot(const QVariantMap& snapshot)
{
    const QList<PresetPtr> old = presetArray_.lockCreateArrayCopy();
    if (!old.isEmpty()) {
        presetArray_.lockRemoveAllObjects();
        _retire(old);
    }
    selectedPresets_.clear();
    for (const QVariant& v : snapshot.value(QStringLiteral("prsts")).toList()) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        if (PresetPtr p = PLMasterPreset::createWithSnapshot(v.toMap())) {
            p->setParentPreset(nullptr);
            presetArray_.lockAddObject(p);
        }
    }
    if (const auto d = delegate())
        d->reloadOutline();
    if (workspace_)
        workspace_->refreshPresetInspector();
    if (snapshot.contains(QStringLiteral("rowHeight")))
        rowHeightSliderUsed(snapshot.value(QStringLiteral("rowHeight")).toDouble());
    const auto buttons = _buttons();
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        if (!buttons[i])
            continue;
        const QVariant v = snapshot.value(_buttonKeys()[i]);
        if (v.typeId() == QMetaType::QVariantMap)
            buttons[i]->loadSnapshot(v.toMap(), false);
        else
            buttons[i]->resetToDefault(false);
    }
}

QVariantMap ProjPresets::createStructureSnapshot() const
{
    QVariantList prsts;
    for (const PresetPtr& p : presetArray_.lockCreateArrayCopy())
        if (p)
            prsts.append(p->createStructureSnapshot());
    return {{QStringLiteral("prsts"), prsts}};
}

void ProjPresets::_restorePresetOrderFromStructureSnapshot(const QVariantMap& snapshot, const PresetPtr& toPresetGroup)
{
    PresetArray* target = _listOf(toPresetGroup);
    qsizetype k = 0;
    for (const QVariant& v : snapshot.value(QStringLiteral("prsts")).toList()) {
        const QVariantMap entry = v.toMap();
        if (!entry.contains(QStringLiteral("name")))
            continue;
        const PresetPtr x = findPresetWithName(entry.value(QStringLiteral("name")).toString());
        // A preset never goes below itself.
        if (!x || (toPresetGroup && x->containsPreset(toPresetGroup)))
            continue;
        _removeFromItsList(x);
        target->lockInsertObject(x, k);
        x->setParentPreset(toPresetGroup);
        _restorePresetOrderFromStructureSnapshot(entry, x);
        ++k;
    }
}

void ProjPresets::newProject()
{
    if (workspace_)
        workspace_->uninspectPresets();
    if (const auto d = delegate())
        d->endEditing();
    const QList<PresetPtr> old = presetArray_.lockCreateArrayCopy();
    presetArray_.lockRemoveAllObjects();
    _retire(old);
    selectedPresets_.clear();
    setLastPresetName(QString());
    {
        // Fades of the old project end here; their timers find a newer generation.
        std::lock_guard g(presetLock_);
        ++generation_;
        presetToTrigger_.reset();
        fadingPresetIn_ = fadingPresetOut_ = restorePending_ = false;
        presetFadeInDuration_ = presetFadeOutDuration_ = 0.0;
    }
    if (const auto d = delegate())
        d->reloadOutline();
}

// ---- tree operations

void ProjPresets::createNewPreset(bool withSender)
{
    const PresetPtr p = PLMasterPreset::create();
    setLastPresetName(p->presetName());
    double in = 0.0, out = 0.0;
    {
        std::lock_guard g(presetLock_);
        in = presetFadeInDuration_;
        out = presetFadeOutDuration_;
    }
    p->setPresetFadeInDuration(in);
    p->setPresetFadeOutDuration(out);
    if (workspace_) {
        const QVariantMap layers = workspace_->layersSnapshot();
        if (!layers.isEmpty())
            p->setLayersSnapDict(layers);
        const QVariantMap plugins = workspace_->pluginsSnapshot();
        if (!plugins.isEmpty())
            p->setPluginsSnapDict(plugins);
    }
    const QImage thumb = getImageOfCurrentOutput();
    if (!thumb.isNull())
        p->setPresetThumb(thumb);

    PresetPtr selected;
    for (const PresetPtr& s : selectedPresets_)
        if (s && !s->deleted()) {
            selected = s;
            break;
        }
    if (selected) {
        const PresetPtr parent = selected->parentPreset();
        PresetArray* list = _listOf(parent);
        const qsizetype i = list->lockIndexOfObject(selected);
        p->setParentPreset(parent);
        if (i >= 0)
            list->lockInsertObject(p, i + 1);
        else
            list->lockAddObject(p);
    } else {
        presetArray_.lockAddObject(p);
    }
    _storeLastPresetNameDefault();
    if (withSender) {
        const QString name = p->presetName();
        _registerUndo([name](ProjPresets& l) { l.deletePresetsNamed({name}, kCreateAction); }, kCreateAction);
    }
    _reloadAndSelectLast();
}

void ProjPresets::deleteSelectedPreset(bool withSender)
{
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
    const bool was = undoRegistrationDisabled_;
    if (!withSender)
        undoRegistrationDisabled_ = true;
    deletePresetsNamed(names, kDeleteAction);
    undoRegistrationDisabled_ = was;
}

void ProjPresets::updateSelectedPreset(bool withSender)
{
    if (presetArray_.lockCount() == 0) {
        createNewPreset(false);
        return;
    }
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
        if (PLRunAlertPanel(warning,
                            QStringLiteral("You activated the \"Update Preset\" button, but the selected preset is locked.  "
                                           "Unlock and update anyway?"),
                            yes, no) != 1000)
            return;
        p->setLockFlag(false);
        if (p->inspected() && workspace_)
            workspace_->refreshPresetInspector();
    }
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
    const QVariantMap keptSnapshot = p->createSnapshot();
    const QString keptName = p->presetName();
    if (workspace_) {
        QVariantMap layers = workspace_->layersSnapshot();
        if (!layers.isEmpty()) {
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
    if (!thumb.isNull())
        p->setPresetThumb(thumb);
    _reloadAndSelectLast();
    _storeLastPresetNameDefault();
    if (withSender)
        _registerUndo(
            [keptSnapshot, keptName](ProjPresets& l) { l.applySnapshots({keptSnapshot}, {keptName}, kUpdateAction); },
            kUpdateAction);
}

namespace {

// A snapshot as a preset gives it back: through its archive, without the restore flag the
// update adds, so that equal content compares equal.
QVariantMap asStored(const QVariantMap& snap, const QString& flag)
{
    QVariantMap s = snap;
    if (!s.isEmpty()) {
        const QByteArray data = PLKeyedArchive::archivedDataWithRootObject(s);
        s = PLKeyedArchive::unarchiveObjectWithData(data).toMap();
    }
    s.remove(flag);
    return s;
}

QVariant withoutWhatRunsByItself(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant& v : list)
            v = withoutWhatRunsByItself(v);
        return list;
    }
    if (value.typeId() != QMetaType::QVariantMap)
        return value;
    QVariantMap map = value.toMap();
    // While a window holds the tab its frame is under "wind"; the remembered one only follows it.
    if (map.contains(QStringLiteral("wind")))
        map.remove(QStringLiteral("lastWinFrameSnap"));
    // A layer's revert record is written by the clip it plays as the clip loads.
    if (map.contains(QStringLiteral("grp")))
        map.remove(QStringLiteral("rvt"));
    // A bin keeps its pages and the one it shows by the pages' IDs; the names beside them are the
    // project's, which a page renamed (outside Mirx too) changes under a stored preset.
    if (map.value(QStringLiteral("pagesArray")).typeId() == QMetaType::QVariantList) {
        QVariantList pages = map.value(QStringLiteral("pagesArray")).toList();
        for (QVariant& page : pages)
            if (page.typeId() == QMetaType::QVariantMap && page.toMap().contains(QStringLiteral("uniqueID"))) {
                QVariantMap p = page.toMap();
                p.remove(QStringLiteral("itemName"));
                page = p;
            }
        map.insert(QStringLiteral("pagesArray"), pages);
    }
    if (map.value(QStringLiteral("triggerView")).toMap().contains(QStringLiteral("currentDirectoryFileID"))
        && map.value(QStringLiteral("pagesButton")).typeId() == QMetaType::QVariantMap) {
        QVariantMap button = map.value(QStringLiteral("pagesButton")).toMap();
        button.remove(QStringLiteral("selectedItemName"));
        map.insert(QStringLiteral("pagesButton"), button);
    }
    // An auto-sized trigger view counts its columns from its width.
    if (map.value(QStringLiteral("autoSize")).toBool())
        map.remove(QStringLiteral("columns"));
    // A movie player that was never paused runs on: its playhead is not what anyone set.
    const QString time = QStringLiteral("timeSlider");
    if (map.contains(QStringLiteral("loopMode")) && !map.contains(QStringLiteral("playPauseButton"))
        && map.value(time).typeId() == QMetaType::QVariantMap) {
        QVariantMap slider = map.value(time).toMap();
        slider.remove(QStringLiteral("val"));
        if (slider.isEmpty())
            map.remove(time);
        else
            map.insert(time, slider);
    }
    for (auto it = map.begin(); it != map.end(); ++it)
        *it = withoutWhatRunsByItself(*it);
    return map;
}

} // namespace

QVariantMap ProjPresets::asPerformerSet(const QVariantMap& snapshot)
{
    return withoutWhatRunsByItself(snapshot).toMap();
}

ProjPresets::PresetPtr ProjPresets::presetBehindChangedWorkspace() const
{
    if (!workspace_)
        return nullptr;
    const PresetPtr p = findPresetWithName(lastPresetName());
    if (!p || p->deleted())
        return nullptr;
    const QString restLayers = QStringLiteral("RestLayers"), restPlugins = QStringLiteral("RestPlugins");
    const QVariantMap heldLayers = asPerformerSet(asStored(p->layersSnapDict(), restLayers));
    const QVariantMap heldPlugins = asPerformerSet(asStored(p->pluginsSnapDict(), restPlugins));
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
    selectedPresets_ = {preset};
    if (const auto d = delegate())
        d->expandAndSelectPreset(preset);
    updateSelectedPreset(true);
}

void ProjPresets::deletePresetsNamed(const QStringList& names, const QString& undoActionName)
{
    if (names.isEmpty())
        return;
    QList<PresetPtr> collected;
    for (const PresetPtr& p : allPresetsInDisplayOrder())
        if (names.contains(p->presetName()))
            collected.append(p);
    if (const auto d = delegate())
        d->deselectAll();
    selectedPresets_.clear();

    QList<std::shared_ptr<ProjPresetUndoObject>> records;
    for (qsizetype i = collected.size() - 1; i >= 0; --i) {
        const PresetPtr& p = collected[i];
        const PresetPtr parent = p->parentPreset();
        PresetArray* list = _listOf(parent);
        const qsizetype index = list->lockIndexOfObject(p);
        if (index < 0)
            continue;
        const auto record = ProjPresetUndoObject::createWithPresetSnapshot(
            p->createSnapshot(), parent ? parent->presetName() : QString(), static_cast<quint64>(index));
        if (!record)
            continue;
        list->lockRemoveObjectAtIndex(index);
        p->prepareToBeDeleted();
        records.prepend(record);
    }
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
        const PresetPtr parent = group.isNull() ? nullptr : findPresetWithName(group);
        p->setParentPreset(parent);
        PresetArray* list = _listOf(parent);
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
    if (snapshots.isEmpty() || snapshots.size() != toPresetsNamed.size())
        return;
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
    _registerUndo([to, former, undoActionName](ProjPresets& l) { l.renamePresetFrom(to, former, undoActionName); }, undoActionName);
    _reloadAndSelectLast();
}

void ProjPresets::setPresetOrderFromStructureSnapshot(const QVariantMap& snapshot, const QString& undoActionName)
{
    if (snapshot.isEmpty())
        return;
    const QVariantMap kept = createStructureSnapshot();
    _restorePresetOrderFromStructureSnapshot(snapshot, nullptr);
    _registerUndo([kept, undoActionName](ProjPresets& l) { l.setPresetOrderFromStructureSnapshot(kept, undoActionName); },
                  undoActionName);
    _reloadAndSelectLast();
}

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
    if (!workspace_)
        return {};
    const QImage frame = workspace_->imageOfCurrentOutput();
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0)
        return {};
    const double scale = std::min(80.0 / frame.width(), 60.0 / frame.height());
    const int w = std::max(1, static_cast<int>(std::round(frame.width() * scale)));
    const int h = std::max(1, static_cast<int>(std::round(frame.height() * scale)));
    QImage thumb(w, h, QImage::Format_ARGB32_Premultiplied);
    thumb.fill(Qt::black);
    QPainter painter(&thumb);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, w, h), frame);
    painter.end();
    return thumb;
}

// ---- the tab's controls

void ProjPresets::triggerButtonUsed()
{
    for (const PresetPtr& p : selectedPresets_)
        if (p && !p->deleted()) {
            triggerPreset(p);
            return;
        }
}

void ProjPresets::thumbClicked(const PresetPtr& preset)
{
    if (preset && !preset->deleted())
        triggerPreset(preset);
    else
        triggerButtonUsed();
}

void ProjPresets::rowHeightSliderUsed(double value)
{
    if (!std::isfinite(value))
        return;
    rowHeight_ = static_cast<int>(std::clamp(value, 1.0, 1000.0));
    if (const auto d = delegate())
        d->rowHeightChanged(rowHeight_);
}

bool ProjPresets::renamePresetFromOutline(const PresetPtr& preset, const QString& name)
{
    if (!preset || preset->deleted() || name.isEmpty() || !PLMasterPreset::isNameUnique(name))
        return false;
    const QString former = preset->presetName();
    if (!former.isNull() && former == lastPresetName())
        setLastPresetName(name);
    preset->setPresetName(name);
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
            p->setParentPreset(nullptr);
            presetArray_.lockAddObject(p);
            made.append(p);
        }
    }
    if (!made.isEmpty())
        if (const auto d = delegate())
            d->reloadOutline();
    return made;
}

bool ProjPresets::canDropPresets(const QList<PresetPtr>& dragged, const PresetPtr& target) const
{
    if (dragged.isEmpty())
        return false;
    if (target)
        for (const PresetPtr& d : dragged)
            if (d && d->containsPreset(target))
                return false;
    return true;
}

bool ProjPresets::acceptDrop(const QList<PresetPtr>& dragged, const PresetPtr& target, qsizetype childIndex)
{
    QList<PresetPtr> moving;
    for (const PresetPtr& p : dragged)
        if (p && !p->deleted() && !moving.contains(p))
            moving.append(p);
    if (moving.isEmpty()) {
        PLLog("\t\terr: nothing to drag after all? %s", __func__);
        return false;
    }
    if (!canDropPresets(moving, target))
        return false;
    const QVariantMap kept = createStructureSnapshot();
    PresetArray* list = _listOf(target);
    qsizetype index = childIndex;
    for (const PresetPtr& p : moving)
        if (p->parentPreset() == target) {
            const qsizetype i = list->lockIndexOfObject(p);
            if (i >= 0 && i < childIndex)
                --index;
        }
    index = std::max<qsizetype>(index, 0);
    for (const PresetPtr& p : moving) {
        _removeFromItsList(p);
        p->setParentPreset(nullptr);
    }
    {
        auto guard = list->writeGuard();
        for (qsizetype i = moving.size() - 1; i >= 0; --i)
            list->insertObject(moving[i], index);
    }
    for (const PresetPtr& p : moving)
        p->setParentPreset(target);
    if (const auto d = delegate()) {
        d->reloadOutline();
        d->deselectAll();
    }
    selectedPresets_.clear();
    _registerUndo([kept](ProjPresets& l) { l.setPresetOrderFromStructureSnapshot(kept, kRearrangeAction); }, kRearrangeAction);
    return true;
}

void ProjPresets::setUIItemDescription(const QString& description)
{
    for (const auto& b : {newButton_, deleteButton_, updateButton_, triggerButton_, triggerPrevButton_, triggerNextButton_,
                          copyButton_, pasteButton_})
        if (b)
            b->setUIItemDescription(description);
}

void ProjPresets::setCopyPasteActions(std::function<void()> copy, std::function<void()> paste)
{
    copyAction_ = std::move(copy);
    pasteAction_ = std::move(paste);
}

// ---- triggering

QVariantMap ProjPresets::createWorkspaceSnapshot()
{
    QVariantMap snap;
    if (workspace_) {
        const QVariantMap layers = workspace_->layersSnapshot();
        if (!layers.isEmpty())
            snap.insert(QStringLiteral("layers"), layers);
        const QVariantMap plugins = workspace_->pluginsSnapshot();
        if (!plugins.isEmpty())
            snap.insert(QStringLiteral("plugins"), plugins);
    }
    const QString name = lastPresetName();
    if (!name.isNull())
        snap.insert(QStringLiteral("lastPresetName"), name);
    return snap;
}

void ProjPresets::triggerPreset(const PresetPtr& preset)
{
    PLLog("%s ... %s", __func__, qUtf8Printable(describe(preset)));
    QStringList fadeNames;
    bool fadeOut = false;
    double fadeOutSeconds = 0.0;
    std::uint64_t generation = 0;
    {
        std::lock_guard g(presetLock_);
        // A queued restore counts as begun: a second trigger before it runs is dropped too.
        if (restoringPreset_ || fadingPresetIn_ || fadingPresetOut_ || restorePending_)
            return;
        presetToTrigger_ = preset;
        presetFadeInDuration_ = preset ? usableDuration(preset->presetFadeInDuration()) : 0.0;
        if (preset)
            fadeNames = preset->presetFadeLayerNames();
        _restartSwatch();
        fadeOut = presetFadeOutDuration_ > 0.0 && !fadeNames.isEmpty();
        fadeOutSeconds = presetFadeOutDuration_;
        if (fadeOut)
            fadingPresetOut_ = true;
        else
            restorePending_ = true;
        generation = ++generation_;
    }
    // The marks go on the layers that exist now, by the names of the layers the preset fades.
    if (workspace_)
        workspace_->setFadeMarks(fadeNames);

    const std::weak_ptr<ProjPresets> weak = weak_from_this();
    const auto restore = [weak, preset, generation] {
        if (const auto l = weak.lock())
            l->_restorePreset(preset, generation);
    };
    if (fadeOut) {
        _schedule(fadeOutSeconds, restore);
        return;
    }
    // The undo snapshot, the queued restore and the undo step, on main (receivers call here on
    // input threads).
    const auto onMain = [weak, restore, generation] {
        const auto l = weak.lock();
        if (!l)
            return;
        {
            std::lock_guard g(l->presetLock_);
            if (l->generation_ != generation)
                return;
        }
        const QVariantMap before = l->createWorkspaceSnapshot();
        l->_schedule(0.0, restore);
        l->_registerUndo([before](ProjPresets& list) { list.triggerWorkspaceSnapshot(before, kTriggerAction); }, kTriggerAction);
    };
    if (isMainThread())
        onMain();
    else
        runOnMain(onMain);
}

void ProjPresets::_actuallyTriggerPreset(const PresetPtr& preset)
{
    if (!isMainThread()) {
        const std::weak_ptr<ProjPresets> weak = weak_from_this();
        runOnMain([weak, preset] {
            if (const auto l = weak.lock())
                l->_actuallyTriggerPreset(preset);
        });
        return;
    }
    std::uint64_t generation = 0;
    {
        std::lock_guard g(presetLock_);
        generation = ++generation_;
    }
    _restorePreset(preset, generation);
}

void ProjPresets::_restorePreset(const PresetPtr& preset, std::uint64_t generation)
{
    PLLog("%s ... %s", __func__, qUtf8Printable(describe(preset)));
    {
        std::lock_guard g(presetLock_);
        if (generation != generation_) {
            PLLog("\t\tskipping restore of %s: a later trigger or project replaced it", qUtf8Printable(describe(preset)));
            return;
        }
        fadingPresetIn_ = fadingPresetOut_ = restorePending_ = false;
        restoringPreset_ = true;
        presetFadeOutDuration_ = preset ? usableDuration(preset->presetFadeOutDuration()) : 0.0;
    }
    lastTriggeredWasTemplate_.store(false);
    if (workspace_)
        workspace_->pauseFileLoading();
    NotificationCenter::defaultCenter().post(PresetStartNotification);
    const QString name = preset ? preset->presetName() : QString();
    PLLog("\t\ttriggering preset named %s", qUtf8Printable(name));

    const QString last = lastPresetName();
    const bool samePreset = !last.isNull() && !name.isNull() && last == name;
    setLastPresetName(QString());
    if (preset) {
        setLastPresetName(name);
        _restoreWindowsAndContentFromLayersSnap(preset->layersSnapDict(), preset->pluginsSnapDict());
        _storeLastPresetNameDefault();
    }
    if (!samePreset)
        _reloadAndSelectLast();

    bool fadeIn = false;
    double fadeInSeconds = 0.0;
    {
        std::lock_guard g(presetLock_);
        const QStringList fadeNames = preset ? preset->presetFadeLayerNames() : QStringList();
        restoringPreset_ = false;
        _restartSwatch();
        fadeIn = presetFadeInDuration_ > 0.0 && !fadeNames.isEmpty();
        fadeInSeconds = presetFadeInDuration_;
        if (fadeIn)
            fadingPresetIn_ = true;
    }
    if (workspace_)
        workspace_->resumeFileLoading();
    NotificationCenter::defaultCenter().post(PresetDoneNotification);
    if (!fadeIn) {
        _presetFadeComplete();
    } else {
        const std::weak_ptr<ProjPresets> weak = weak_from_this();
        _schedule(fadeInSeconds, [weak, generation] {
            const auto l = weak.lock();
            if (!l)
                return;
            {
                std::lock_guard g(l->presetLock_);
                if (l->generation_ != generation)
                    return;
            }
            l->_presetFadeComplete();
        });
    }
    _echo(preset);
}

void ProjPresets::_presetFadeComplete()
{
    std::lock_guard g(presetLock_);
    fadingPresetIn_ = false;
    presetToTrigger_.reset();
}

void ProjPresets::_echo(const PresetPtr& triggered)
{
    for (const PresetPtr& p : presetArray_.lockCreateArrayCopy())
        if (p)
            p->performEchoAgainstTriggeredPreset(triggered);
}

double ProjPresets::presetFadingOpacityModifier() const
{
    // The render thread never waits here: while a trigger holds the lock, last frame's factor.
    std::unique_lock g(presetLock_, std::try_to_lock);
    if (!g.owns_lock())
        return lastFactor_.load(std::memory_order_relaxed);
    const double t = _now() - swatchStart_;
    const auto clamped = [](double q) { return std::isnan(q) ? 0.0 : std::clamp(q, 0.0, 1.0); };
    double f = 1.0;
    if (fadingPresetIn_)
        f = clamped(t / presetFadeInDuration_);
    else if (fadingPresetOut_)
        f = 1.0 - clamped(t / presetFadeOutDuration_);
    else if (restoringPreset_ && (presetFadeInDuration_ > 0.0 || presetFadeOutDuration_ > 0.0))
        f = 0.0;
    lastFactor_.store(f, std::memory_order_relaxed);
    return f;
}

bool ProjPresets::restoringPreset() const
{
    std::lock_guard g(presetLock_);
    return restoringPreset_;
}

bool ProjPresets::fadingPresetIn() const
{
    std::lock_guard g(presetLock_);
    return fadingPresetIn_;
}

bool ProjPresets::fadingPresetOut() const
{
    std::lock_guard g(presetLock_);
    return fadingPresetOut_;
}

ProjPresets::PresetPtr ProjPresets::presetToTrigger() const
{
    std::lock_guard g(presetLock_);
    return presetToTrigger_;
}

std::uint64_t ProjPresets::triggerGeneration() const
{
    std::lock_guard g(presetLock_);
    return generation_;
}

void ProjPresets::_restoreWindowsAndContentFromLayersSnap(const QVariantMap& layersSnap, const QVariantMap& pluginsSnap)
{
    if (!workspace_)
        return;
    QVariantList windows;
    if (layersSnap.value(QStringLiteral("RestLayers")).toInt() == 1)
        workspace_->addWindowsFromLayersSnap(layersSnap, windows);
    else
        workspace_->addWindowsOfPresentLayers(windows);
    if (pluginsSnap.value(QStringLiteral("RestPlugins")).toInt() == 1)
        workspace_->addWindowsFromPluginsSnap(pluginsSnap, windows);
    else
        workspace_->addWindowsOfPresentPlugins(windows);
    QVariantList unique;
    for (const QVariant& w : windows)
        if (!unique.contains(w))
            unique.append(w);
    workspace_->loadAllWindowSnapArray(unique);
    if (!layersSnap.isEmpty())
        workspace_->loadLayersSnapshot(layersSnap);
    if (!pluginsSnap.isEmpty())
        workspace_->loadPluginsSnapshot(pluginsSnap);
}

void ProjPresets::triggerWorkspaceSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty())
        return;
    if (!isMainThread()) {
        const std::weak_ptr<ProjPresets> weak = weak_from_this();
        runOnMain([weak, snapshot] {
            if (const auto l = weak.lock())
                l->triggerWorkspaceSnapshot(snapshot);
        });
        return;
    }
    {
        std::lock_guard g(presetLock_);
        ++generation_;
        fadingPresetIn_ = fadingPresetOut_ = restorePending_ = false;
        restoringPreset_ = true;
    }
    lastTriggeredWasTemplate_.store(false);
    if (workspace_)
        workspace_->pauseFileLoading();
    NotificationCenter::defaultCenter().post(PresetStartNotification);

    const QVariant nameValue = snapshot.value(QStringLiteral("lastPresetName"));
    const QString name = nameValue.typeId() == QMetaType::QString ? nameValue.toString() : QString();
    const QString last = lastPresetName();
    const bool sameName = !last.isNull() && !name.isNull() && last == name;
    setLastPresetName(name);
    _storeLastPresetNameDefault();

    _restoreWindowsAndContentFromLayersSnap(snapshot.value(QStringLiteral("layers")).toMap(),
                                            snapshot.value(QStringLiteral("plugins")).toMap());
    if (!sameName)
        _reloadAndSelectLast();
    {
        std::lock_guard g(presetLock_);
        fadingPresetIn_ = fadingPresetOut_ = false;
        restoringPreset_ = false;
    }
    if (workspace_)
        workspace_->resumeFileLoading();
    NotificationCenter::defaultCenter().post(PresetDoneNotification);
    _presetFadeComplete();
    _echo(findPresetWithName(lastPresetName()));
}

void ProjPresets::triggerWorkspaceSnapshot(const QVariantMap& snapshot, const QString& undoActionName)
{
    if (snapshot.isEmpty())
        return;
    if (!isMainThread()) {
        const std::weak_ptr<ProjPresets> weak = weak_from_this();
        runOnMain([weak, snapshot, undoActionName] {
            if (const auto l = weak.lock())
                l->triggerWorkspaceSnapshot(snapshot, undoActionName);
        });
        return;
    }
    const QVariantMap current = createWorkspaceSnapshot();
    triggerWorkspaceSnapshot(snapshot);
    _registerUndo([current, undoActionName](ProjPresets& l) { l.triggerWorkspaceSnapshot(current, undoActionName); },
                  undoActionName);
}

// ---- navigation

void ProjPresets::triggerFirstPreset()
{
    if (const PresetPtr p = presetArray_.lockObjectAtIndex(0))
        triggerPreset(p);
}

void ProjPresets::triggerLastPreset()
{
    if (const PresetPtr p = _findLastPresetInPreset(nullptr))
        triggerPreset(p);
}

void ProjPresets::triggerNextPreset()
{
    const QString name = lastPresetName();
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
    if (const PresetPtr p = findPresetWithName(lastPresetName()))
        triggerPreset(p);
}

ProjPresets::PresetPtr ProjPresets::_findLastPresetInPreset(const PresetPtr& preset) const
{
    PresetPtr p = preset ? preset : presetArray_.lockLastObject();
    while (p) {
        const PresetPtr last = p->subPresets().lockLastObject();
        if (!last)
            break;
        p = last;
    }
    return p;
}
