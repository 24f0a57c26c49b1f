/*
 * Turns the layer tab's actions into edits of the main canvas's tree, and carries that tree
 * through project opens and preset restores. An action reads the selection from the weakly held
 * display, changes the canvas, reloads the outline, selects a result and hands an inverse to the
 * edits object. Layers are passed on to undo by name, so an action gathers names and the old
 * structure before they can change. An open either empties the tree or keeps it for a restore, and
 * two flags then decide whether the kept layers are reused or deleted. Work queued for later
 * captures the list weakly and does nothing once it is gone.
 */
#include "render/layers/ProjLayers.h"

#include "platform/basics/GCDThrottle.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerGroupController.h"
#include "render/layers/LayerSrcController.h"
#include "render/layers/ProjLayersEdits.h"
#include "render/layers/ProjLayersInspFeed.h"
#include "render/layers/ProjLayersSupport.h"
#include "render/layers/ProjLayersTabWindows.h"
#include "render/layers/ProjLayersTree.h"
#include "ui/controls/additions/PLPasteboard.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QHash>

#include <algorithm>
#include <mutex>

using namespace ProjLayersSupport;

namespace {

std::mutex instanceLock;   // a leaf: instance
std::shared_ptr<ProjLayers> instance;

// The first two are keys inside snapshots, written by createSnapshot and read by loadSnapshot; the
// third is a user default. Data already saved is found only under these exact strings.
const QString kRestLayers = QStringLiteral("RestLayers");
const QString kMasterFader = QStringLiteral("masterFader");
const QString kRowHeightKey = QStringLiteral("projLayersRowHeight");

// The layers among `items`, in their order; the canvas and anything else left out.
QList<std::shared_ptr<CanvasLayerNode>> layerNodes(const QList<std::shared_ptr<LayerTreeItem>>& items)
{
    QList<std::shared_ptr<CanvasLayerNode>> layers;
    for (const auto& item : items)
        if (const auto node = asNode(item))
            layers.append(node);
    return layers;
}

// Keeps the order of first appearance; an empty name is dropped, since nothing could be looked up
// by it.
void appendUnique(QStringList& list, const QString& name)
{
    if (!name.isEmpty() && !list.contains(name))
        list.append(name);
}

// Whether loading `given` over a layer whose snapshot is `present` sets every value it has: a key
// the snapshot lacks would leave the layer's own value where a new layer has its default.
bool setsEveryKey(const QVariantMap& given, const QVariantMap& present, int depth = 0)
{
    // Walks the layer's present keys, not the given ones, so extra given keys do no harm. With
    // present {a, b}, given {a} fails and given {a, b, c} passes.
    for (auto it = present.cbegin(); it != present.cend(); ++it) {
        if (depth == 0 && it.key() == kLyrs)
            continue;   // a group's members are matched by name
        const auto g = given.constFind(it.key());
        if (g == given.cend())
            return false;
        // Goes down only where both values are maps. Anything else, and maps at the depth limit,
        // counts as set once the key is there; the values themselves are not compared.
        if (depth < ProjLayersTree::kMaxSnapshotDepth && it->typeId() == QMetaType::QVariantMap
            && g->typeId() == QMetaType::QVariantMap && !setsEveryKey(g->toMap(), it->toMap(), depth + 1))
            return false;
    }
    return true;
}

// The entries of a layers snapshot by name, groups and layers apart (the first of a name wins).
void collectEntries(const QVariantMap& d, QHash<QString, QVariantMap>& layers, QHash<QString, QVariantMap>& groups,
                    int depth = 0)
{
    // Bounds the recursion, so a snapshot nested too deeply is read only down to the limit.
    if (depth >= ProjLayersTree::kMaxSnapshotDepth)
        return;
    for (const QVariant& value : d.value(kLyrs).toList()) {
        const QVariantMap entry = value.toMap();
        const QString name = entry.value(kName).toString();
        if (name.isEmpty())
            continue;
        if (isGroupSnap(entry)) {
            groups.insert(name, entry);
            // Members go into the same two tables as their group, so the result is flat: it tells
            // whether a name occurs and as which kind, not where it sits.
            collectEntries(entry, layers, groups, depth + 1);
        } else if (!layers.contains(name)) {
            layers.insert(name, entry);
        }
    }
}

} // namespace

// ---- Instance

std::shared_ptr<ProjLayers> ProjLayers::mainInstance()
{
    // The pointer is copied under the lock, so the caller's list stays alive even if another
    // replaces it right afterwards.
    std::lock_guard g(instanceLock);
    return instance;
}

std::shared_ptr<ProjLayers> ProjLayers::makeMainInstance()
{
    // Built before the lock is taken: the constructor reaches into the address space and the user
    // defaults, and instanceLock should cover no more than the pointer.
    auto list = std::make_shared<ProjLayers>();
    std::lock_guard g(instanceLock);
    instance = list;
    return list;
}

void ProjLayers::_resetForTests()
{
    // Declared outside the locked block, so if this was the last reference the old list is
    // destroyed after the lock is released.
    std::shared_ptr<ProjLayers> old;
    {
        std::lock_guard g(instanceLock);
        old.swap(instance);
    }
}

// The edits get this object as their host. weak_from_this gives nothing usable during
// construction, so the observer and the control actions that need it are set up in awakeFromNib.
ProjLayers::ProjLayers() : edits_(std::make_shared<ProjLayersEdits>(static_cast<ProjLayersEditHost&>(*this)))
{
    if (const auto& space = OSCAddressSpace::mainAddressSpace())
        if (const auto node = space->findNodeForAddress(QStringLiteral("/Layers"), true))
            node->setNodeType(1);
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Read as objects, so that a preference never stored can be told from a stored false. With
    // nothing stored the RGB column shows and the alpha column does not.
    const QVariant rgb = defaults.objectForKey(QStringLiteral("showLayerThumbRGB"));
    const QVariant alpha = defaults.objectForKey(QStringLiteral("showLayerThumbAlpha"));
    showLayerThumbRGB_ = rgb.isValid() ? rgb.toBool() : true;
    showLayerThumbAlpha_ = alpha.isValid() ? alpha.toBool() : false;

    masterFader_ = SliderUIObject::create();
    masterFader_->setDefaultValue(1.0);
    masterFader_->setDoubleValue(1.0, false);
    masterFader_->setSliderName(QStringLiteral("Master Opacity"));
    inspectCanvasButton_ = ButtonUIObject::create();
    inspectCanvasButton_->setTitle(QStringLiteral("Canvas"));
}

ProjLayers::~ProjLayers()
{
    // The undo steps hold the list weakly and do nothing once it is gone; asking for the
    // workspace's manager here could make a workspace at exit.
}

Canvas* ProjLayers::canvas()
{
    return Canvas::mainCanvas();
}

// ---- Set-up

void ProjLayers::awakeFromNib()
{
    // Without a display this returns before the flag is set, so a later call with one still does
    // the set-up. Once done, further calls do nothing.
    const auto display = display_.lock();
    if (awokeFromNib_ || !display)
        return;
    awokeFromNib_ = true;
    const std::weak_ptr<ProjLayers> weak = weak_from_this();
    const std::shared_ptr<MirxObject> self = shared_from_this();

    // Sent straight to the display: the setters return early when the flag already has the value,
    // so they would never pass on the starting state.
    display->setThumbColumnShown(ProjLayersDisplay::RGBThumbColumn, showLayerThumbRGB_);
    display->setThumbColumnShown(ProjLayersDisplay::AlphaThumbColumn, showLayerThumbAlpha_);

    // rowHeight_ starts at 18. With nothing stored the height is 27, which counts as a change and
    // schedules a first layout; a stored 18 schedules none.
    const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(kRowHeightKey);
    const qint64 height = stored.isValid() ? stored.toLongLong() : kDefaultStoredRowHeight;
    setOutlineViewLayerRowHeight(height);
    display->showRowHeight(height);

    // The callback holds the list weakly, so being registered does not keep the list alive.
    layersChangedObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QStringLiteral("CanvasLayersChangedNotification"), nullptr, [weak](const PLNotification&) {
            if (const auto l = weak.lock())
                l->canvasLayersChangedNotification();
        }));

    inspectCanvasButton_->setTarget(self);
    inspectCanvasButton_->setAction([](const std::shared_ptr<MirxObject>& t, const PLUISender&) {
        if (const auto l = std::dynamic_pointer_cast<ProjLayers>(t))
            runOnMain([w = std::weak_ptr<ProjLayers>(l)] {
                if (const auto list = w.lock())
                    list->inspectCanvasButtonUsed();
            });
    });
    masterFader_->setTarget(self);
    // Unlike the button's action, this one runs within the sender's call, so the canvas has the
    // new opacity by the time the action returns.
    masterFader_->setAction([](const std::shared_ptr<MirxObject>& t, const PLUISender&) {
        if (const auto l = std::dynamic_pointer_cast<ProjLayers>(t))
            l->masterFaderUsed();
    });
    masterFader_->setDefaultValue(1.0);
    newProject();
}

void ProjLayers::setUIItemDescription(const QString& description)
{
    inspectCanvasButton_->setUIItemDescription(description);
    masterFader_->setUIItemDescription(description);
}

void ProjLayers::selectRowIndex(int row)
{
    if (const auto display = display_.lock())
        display->selectRow(row);
}

void ProjLayers::showAndInspectNamed(const QString& kind, const QString& name)
{
    // The name is not read for the canvas, and a kind other than these two does nothing.
    if (kind == QLatin1String("Canvas")) {
        selectItemInList(nullptr);
        return;
    }
    if (kind == QLatin1String("Layer"))
        showAndInspectLayerNamed(name);
}

void ProjLayers::newProject()
{
    PLLog("%s", "-[ProjLayers newProject]");
    _newProject(false);
}

void ProjLayers::newProjectKeepingLayers()
{
    PLLog("%s", "-[ProjLayers newProjectKeepingLayers]");
    _newProject(true);
}

void ProjLayers::awaitRestoreOfKeptLayers()
{
    // Only an open that kept its layers has anything to wait for. If a restore has already taken
    // them over, the flag is down and no wait starts.
    if (!previousProjectLayers_)
        return;
    // Registered once and left in place for later opens; awaitingKeptLayersRestore_ decides
    // whether a notice counts.
    if (!presetDoneObserver_.token()) {
        const std::weak_ptr<ProjLayers> weak = weak_from_this();
        presetDoneObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("PresetDoneNotification"), nullptr, [weak](const PLNotification&) {
                if (const auto l = weak.lock())
                    l->presetRestoreDone();
            }));
    }
    awaitingKeptLayersRestore_ = true;
}

void ProjLayers::presetRestoreDone()
{
    // The observer is not a main-thread one, so the thread is checked here. A notice on another
    // thread is ignored and leaves the wait as it was.
    if (!awaitingKeptLayersRestore_ || !isMainThread())
        return;
    // Lowered by the first notice that counts, so later presets cannot delete layers. loadSnapshot
    // lowers previousProjectLayers_ when it takes the layers over, and in that case nothing is
    // deleted below.
    awaitingKeptLayersRestore_ = false;
    // A restore with layers took them over; any other leaves none of the previous project's.
    if (previousProjectLayers_)
        _deletePreviousProjectLayers();
}

void ProjLayers::_deletePreviousProjectLayers()
{
    // Both flags go down before the canvas is touched, so a preset notice that arrives during the
    // deletion starts no second one.
    previousProjectLayers_ = false;
    awaitingKeptLayersRestore_ = false;
    if (Canvas* c = canvas())
        c->deleteAllLayers();
    reloadOutline();
}

// Compares the live tree with the snapshot by name, gathers what must go, and deletes only after
// the last lookup. With kept layers A and B and a group G, and a snapshot that sets all of A,
// lacks a key of B and does not name G, both B and G go. The result tells the caller whether the
// outline needs a reload.
bool ProjLayers::_deleteKeptLayersNotFullySet(const QVariantMap& snapshot)
{
    Canvas* c = canvas();
    if (!c)
        return false;
    QHash<QString, QVariantMap> layerEntries, groupEntries;
    collectEntries(snapshot, layerEntries, groupEntries);
    QStringList layersNow, groupsNow;
    ProjLayersTree::parseLayerArray(c->layerArray(), &layersNow, &groupsNow);
    QList<std::shared_ptr<Layer>> doomed;
    const auto judge = [&](const std::shared_ptr<Layer>& layer, const QHash<QString, QVariantMap>& entries) {
        if (!layer)
            return;
        const auto entry = entries.constFind(layer->layerName());
        if (entry == entries.cend() || !setsEveryKey(*entry, layer->createSnapshot()))
            doomed.append(layer);
    };
    // Groups and plain layers are judged against separate tables, so a kept layer whose name the
    // snapshot uses for a group finds no entry and is deleted. Groups are judged first and so come
    // first in the deletion order.
    for (const QString& name : groupsNow)
        judge(asLayer(c->findGroupNamed(name)), groupEntries);
    for (const QString& name : layersNow)
        judge(asLayer(c->findNonGroupNamed(name)), layerEntries);
    for (const auto& layer : doomed)
        if (!layer->deleted())   // gone with its group
            c->deleteLayer(layer);
    return !doomed.isEmpty();
}

void ProjLayers::_newProject(bool keepLayers)
{
    // The inspectors let go and open name editing ends before the tree is emptied, so none of them
    // is left working on a deleted layer.
    LayerSrcController::uninspectAll();
    LayerFXController::uninspectAll();
    CompositeeController::uninspectAll();
    LayerGroupController::uninspectAll();
    if (const auto display = display_.lock())
        display->endEditing();
    // A new open replaces the state of the one before, including a wait that has not ended.
    previousProjectLayers_ = keepLayers;
    awaitingKeptLayersRestore_ = false;
    if (!keepLayers) {
        if (Canvas* c = canvas())
            c->deleteAllLayers();
        reloadOutline();
    }
    // The rest applies to both kinds of open: keeping the layers keeps neither the master opacity
    // nor the canvas's own effects.
    masterFader_->resetToDefault(true);
    if (Canvas* c = canvas()) {
        // Set from the fader directly, so that the canvas agrees with it whether or not the reset
        // ran the fader's action.
        c->setMasterOpacity(masterFader_->doubleValue());
        if (const auto fx = std::dynamic_pointer_cast<LayerFXController>(c->fxController()))
            if (const auto chain = fx->chain())
                chain->prepAndRemoveAllObjects();
    }
}

void ProjLayers::reloadOutline()
{
    if (const auto display = display_.lock())
        display->reloadOutline();
}

void ProjLayers::canvasLayersChangedNotification()
{
    // One reload for a burst of tree changes (a preset restore moves every layer); the edits
    // of the list reload at once where they select a row.
    if (reloadPending_)
        return;
    reloadPending_ = true;
    const std::weak_ptr<ProjLayers> weak = weak_from_this();
    runOnMain([weak] {
        if (const auto l = weak.lock()) {
            // Lowered before the reload, so a tree change noticed while the outline is being read
            // queues another reload instead of being lost.
            l->reloadPending_ = false;
            l->reloadOutline();
        }
    });
}

// ---- Undo

PLUndoManager* ProjLayers::undoManager() const
{
    if (undoManagerOverride_)
        return undoManagerOverride_;
    // Null when there is neither an override nor a display; edits made then register no undo step.
    const auto display = display_.lock();
    return display ? display->undoManager() : nullptr;
}

void ProjLayers::showLayerInWorkspace(const QString& name)
{
    if (const auto display = display_.lock())
        display->showLayersTab();
    // Null, not merely empty, stands for the canvas. An empty but non-null name is looked up like
    // any other.
    if (name.isNull())
        selectItemInList(nullptr);
    else
        showAndInspectLayerNamed(name);
}

void ProjLayers::openTabWindow(const QVariantMap& windowSnapshot)
{
    if (const auto display = display_.lock())
        display->openTabWindow(windowSnapshot);
}

void ProjLayers::deleteLayersNamed(const QStringList& names, const QVariantMap& restoreOrderFromStructureSnapshot,
                                   const QString& undoActionName)
{
    edits_->deleteLayersNamed(names, restoreOrderFromStructureSnapshot, undoActionName);
}

void ProjLayers::createLayersFromUndoObjects(const QList<std::shared_ptr<ProjLayerUndoObject>>& records,
                                             const QString& undoActionName)
{
    edits_->createLayersFromUndoObjects(records, undoActionName);
}

void ProjLayers::renameLayerFrom(const QString& from, const QString& to, const QString& undoActionName)
{
    edits_->renameLayerFrom(from, to, undoActionName);
}

void ProjLayers::setLayerOrderFromStructureSnapshot(const QVariantMap& snapshot, const QString& undoActionName)
{
    edits_->setLayerOrderFromStructureSnapshot(snapshot, undoActionName);
}

void ProjLayers::_restoreLayerOrderFromGroupSnapDict(const QVariantMap& snapshot,
                                                     const std::shared_ptr<CanvasLayerNode>& toGroup)
{
    if (Canvas* c = canvas())
        ProjLayersTree::restoreLayerOrder(*c, snapshot, toGroup);
}

// ---- Actions

void ProjLayers::createLayer(bool fromSender)
{
    Canvas* c = canvas();
    if (!c)
        return;
    const auto layer = Layer::create();
    if (!layer)
        return;
    layer->setLayerName(c->generateUniqueLayerName());
    // The index equals the number of top-level layers, so the new one goes in at the end: with
    // three there it gets index 3.
    c->insertLayers({layer}, topLevelCount(*c), nullptr);
    reloadOutline();
    // Only a user's action becomes an undo step; a call from code adds the layer without one. The
    // name is read back from the layer after the insertion.
    if (fromSender) {
        edits_->registerDeleteOnUndo({layer->layerName()}, {}, QStringLiteral("Create Layer"));
    }
    selectItemInList(layer);
}

void ProjLayers::deleteSelectedLayer()
{
    Canvas* c = canvas();
    if (!c)
        return;
    QList<std::shared_ptr<CanvasLayerNode>> layers = layerNodes(selectedItems());
    if (layers.isEmpty())
        return;
    // The first after sorting is the anchor from which the next selection is sought.
    std::stable_sort(layers.begin(), layers.end(),
                     [](const auto& a, const auto& b) { return a->layerIndex() < b->layerIndex(); });
    const auto deleting = [&](const CanvasLayerNode* n) {
        return std::any_of(layers.begin(), layers.end(), [n](const auto& l) { return l.get() == n; });
    };
    const auto first = layers.first();
    const auto parent = first->parentLayer();
    const LayerTreeItem* container = parent ? static_cast<const LayerTreeItem*>(parent.get()) : c;
    std::shared_ptr<LayerTreeItem> next;
    // The selection to follow is chosen while the tree is whole, since a deleted layer has no
    // neighbours to ask. With A B C D and B, C selected, the walk starts at B, skips C and finds
    // D. With C, D selected nothing follows, so the walk back finds B.
    for (auto s = container->findImmediateSublayerAfter(first.get()); s; s = container->findImmediateSublayerAfter(s.get()))
        if (!deleting(s.get())) {
            next = s;
            break;
        }
    if (!next)
        for (auto s = container->findImmediateSublayerBefore(first.get()); s; s = container->findImmediateSublayerBefore(s.get()))
            if (!deleting(s.get())) {
                next = s;
                break;
            }
    // With no sibling left over, the selection goes to the group that held the anchor, or to the
    // canvas at the top level.
    if (!next)
        next = parent ? std::static_pointer_cast<LayerTreeItem>(parent) : c->weak_from_this().lock();
    // Names are taken before the deletion, as the edits work by name.
    QStringList names;
    for (const auto& l : layers)
        names.append(l->layerName());
    const auto currentRow = [this] {
        const auto display = display_.lock();
        return display ? display->currentRow() : -1;
    };
    // When B on row 2 is deleted, C moves up to row 2 and gets selected there. The row number is
    // the same although the item is another, so the inspection is asked for explicitly. Without a
    // display both rows are -1 and it is asked for as well.
    const int rowBefore = currentRow();
    deleteLayersNamed(names, {}, QStringLiteral("Delete Layer"));
    selectItemInList(next);
    const int rowAfter = currentRow();
    if (rowAfter == rowBefore)
        outlineViewSelectionDidChange();
}

void ProjLayers::groupSelectedLayers()
{
    Canvas* c = canvas();
    if (!c)
        return;
    QList<std::shared_ptr<CanvasLayerNode>> layers = layerNodes(selectedItems());
    if (layers.isEmpty())
        return;
    // Taken before anything moves: the undo step needs the old structure as well as the group's
    // name, because its members have to return to their former places.
    const QVariantMap before = createStructureSnapshot();
    std::stable_sort(layers.begin(), layers.end(),
                     [](const auto& a, const auto& b) { return a->depthCompare(*b) < 0; });
    // The first in sorted order decides the container and the index of the group, and the members
    // enter it in this order.
    const auto first = layers.first();
    const auto parent = first->parentLayer();
    const qsizetype at = std::max<qsizetype>(0, indexIn(containerArray(*c, *first), first.get()));
    const auto group = Layer::create();
    if (!group)
        return;
    // The flag, name and size are set before the insertion, so the canvas receives a finished
    // group.
    group->setGroupFlag(true);
    group->setLayerName(c->generateUniqueGroupName());
    group->setLayerSize(c->canvasSize());
    // The group goes in before its members, which need it in the tree to move into. With A B C and
    // B, C selected the index is 1, giving A G C-less top level: A, then G holding B and C.
    c->insertLayers({group}, at, parent);
    c->insertLayers(layers, 0, group);
    reloadOutline();
    selectItemInList(group);
    edits_->registerDeleteOnUndo({group->layerName()}, before, QStringLiteral("Group Layers"));
}

// Relies on new layers being appended to the top level: whatever follows `last`, the final layer
// before the addition, is new. With A B N1 N2 and `last` B, the start is 2 and the names are N1
// and N2. A null `last` means the top level was empty, so everything counts.
QStringList ProjLayers::_createdLayerNamesAfter(const std::shared_ptr<CanvasLayerNode>& last, bool allWhenNoneBefore)
{
    Canvas* c = canvas();
    QStringList names;
    if (!c || !c->layerArray())
        return names;
    const auto top = c->layerArray()->lockCreateArrayCopy();
    qsizetype start = 0;
    if (last) {
        start = top.indexOf(last);
        // If `last` is no longer at the top level, the boundary is unknown; starting at the end
        // yields no names rather than claiming older layers as new.
        start = start < 0 ? top.size() : start + 1;
    } else if (!allWhenNoneBefore) {
        start = 0;
    }
    // A std::function so that it can call itself. A group's name comes before its members', at
    // every level, and a name is recorded once.
    std::function<void(const std::shared_ptr<CanvasLayerNode>&)> collect = [&](const std::shared_ptr<CanvasLayerNode>& l) {
        appendUnique(names, l->layerName());
        if (const auto array = l->groupFlag() ? l->layerArray() : nullptr)
            for (const auto& m : array->lockCreateArrayCopy())
                if (m)
                    collect(m);
    };
    for (qsizetype i = start; i < top.size(); ++i)
        if (top[i])
            collect(top[i]);
    return names;
}

void ProjLayers::duplicateSelectedLayer()
{
    Canvas* c = canvas();
    const auto items = selectedItems();
    // Only the first selected item is duplicated; if it is not a layer, nothing happens.
    const auto node = items.isEmpty() ? nullptr : asNode(items.first());
    if (!c || !node)
        return;
    const QVariantMap snap = node->createSnapshot();
    if (snap.isEmpty())
        return;
    // Must be read before the push: it marks where the old layers end, and the names for the undo
    // step are those after it.
    const auto last = c->layerArray()->lockLastObject();
    _pushSnapToNewLayer(snap);
    const QStringList names = _createdLayerNamesAfter(last, false);
    if (names.isEmpty())
        return;
    edits_->registerDeleteOnUndo(names, {}, QStringLiteral("Duplicate Layer"));
}

void ProjLayers::copyLayerUsed()
{
    const auto items = selectedItems();
    if (items.isEmpty())
        return;
    QList<std::shared_ptr<CanvasLayerNode>> layers;
    for (const auto& item : items)
        if (const auto node = asNode(item))
            layers.append(node);
    QVariantList snaps;
    for (const auto& layer : layers) {
        // A layer inside another selected group is left out, since the group's snapshot brings it
        // along. With group G and its member A both selected, only G is stored; otherwise a paste
        // would make A twice.
        const bool inside = std::any_of(layers.begin(), layers.end(), [&](const auto& other) {
            return other != layer && other->containsLayer(layer.get());
        });
        if (inside)
            continue;
        const QVariantMap snap = layer->createSnapshot();
        if (!snap.isEmpty())
            snaps.append(snap);
    }
    PLError error;
    const QByteArray data = PLKeyedArchive::archivedDataWithRootObject(snaps, &error);
    // If archiving gives no data, the pasteboard keeps what it had and the display does not flash.
    if (data.isEmpty())
        return;
    PLPasteboard::storeObject(data, QString::fromLatin1(kPasteboardKey), PLPasteboardCopypasta);
    if (const auto display = display_.lock())
        display->flashCopied(false);
}

void ProjLayers::pasteIntoNewLayer()
{
    Canvas* c = canvas();
    if (!c)
        return;
    const QVariant stored = PLPasteboard::objectForKey(QString::fromLatin1(kPasteboardKey), PLPasteboardCopypasta);
    if (!stored.isValid())
        return;
    PLError error;
    const QVariant root = PLKeyedArchive::unarchiveObjectWithData(stored.toByteArray(), &error);
    // The data must unarchive to a list. Entries that are not maps are skipped below, and the
    // others are still pasted.
    if (!root.isValid() || root.typeId() != QMetaType::QVariantList)
        return;
    // One boundary for the whole paste, so that all its layers end up in a single undo step.
    const auto last = c->layerArray()->lockLastObject();
    for (const QVariant& value : root.toList())
        if (value.typeId() == QMetaType::QVariantMap)
            _pushSnapToNewLayer(value.toMap());
    const QStringList names = _createdLayerNamesAfter(last, true);
    if (!names.isEmpty())
        edits_->registerDeleteOnUndo(names, {}, QStringLiteral("Paste Layers"));
    if (const auto display = display_.lock())
        display->flashCopied(true);
}

void ProjLayers::inspectCanvasButtonUsed()
{
    // Cleared first so that row 0 becomes newly selected, and is inspected again, even if it was
    // the selected row already.
    if (const auto display = display_.lock())
        display->clearSelection();
    selectItemInList(nullptr);
}

void ProjLayers::masterFaderUsed()
{
    if (Canvas* c = canvas())
        c->setMasterOpacity(masterFader_->doubleValue());
}

void ProjLayers::rowHeightSliderUsed(int value)
{
    // The value is stored as given and clamped when used: 80 is saved as 80, but the rows are laid
    // out at 64.
    UserDefaults::standardUserDefaults().setInteger(value, kRowHeightKey);
    setOutlineViewLayerRowHeight(value);
}

void ProjLayers::barPlusSpriteAction(int lastActionType)
{
    if (lastActionType == 1)
        createLayer(true);
}

void ProjLayers::barMinusSpriteAction(int lastActionType)
{
    if (lastActionType == 1)
        deleteSelectedLayer();
}

// ---- Selection

QList<std::shared_ptr<LayerTreeItem>> ProjLayers::selectedItems() const
{
    // Empty without a display, so the actions that work on the selection find nothing to do.
    const auto display = display_.lock();
    return display ? display->selectedItems() : QList<std::shared_ptr<LayerTreeItem>>();
}

void ProjLayers::selectItemInList(const std::shared_ptr<LayerTreeItem>& item)
{
    const auto display = display_.lock();
    if (!display)
        return;
    // Null counts as the canvas, so a failed lookup passed in here selects row 0 instead of
    // leaving the old selection.
    if (!item || item->isCanvas())
        display->selectRow(0);
    else
        display->selectItem(item);
}

void ProjLayers::showAndInspectLayerNamed(const QString& name)
{
    const auto display = display_.lock();
    if (name.isNull() || !display)
        return;
    // Clearing first makes the selection a change even when the named layer was selected already.
    // A name not found ends on the canvas row.
    display->clearSelection();
    Canvas* c = canvas();
    selectItemInList(c ? c->findLayerNamed(name) : nullptr);
}

void ProjLayers::outlineViewSelectionDidChange()
{
    _inspectSelection();
}

void ProjLayers::_inspectSelection()
{
    // The local pointer keeps the display alive for the length of the call, which gets it as a raw
    // pointer and may get null.
    const auto display = display_.lock();
    ProjLayersInspFeed::inspectSelection(selectedItems(), display.get(), canvas());
}

// ---- Columns and rows

void ProjLayers::setShowLayerThumbRGB(bool show)
{
    _setThumbColumnShown(showLayerThumbRGB_, ProjLayersDisplay::RGBThumbColumn, show);
}

void ProjLayers::setShowLayerThumbAlpha(bool show)
{
    _setThumbColumnShown(showLayerThumbAlpha_, ProjLayersDisplay::AlphaThumbColumn, show);
}

void ProjLayers::_setThumbColumnShown(bool& shownFlag, ProjLayersDisplay::ThumbColumn column, bool show)
{
    if (show == shownFlag)
        return;
    // The flag changes at once, so the getter is right straight away; the column follows on the
    // main thread. The value is captured by copy, so each queued change applies its own.
    shownFlag = show;
    const std::weak_ptr<ProjLayers> weak = weak_from_this();
    runOnMain([weak, column, show] {
        if (const auto l = weak.lock())
            if (const auto display = l->display_.lock())
                display->setThumbColumnShown(column, show);
    });
}

void ProjLayers::setOutlineViewLayerRowHeight(qint64 height)
{
    // 10 becomes 18 and 100 becomes 64. Comparing after clamping means that going from 64 to 100
    // is no change and schedules no layout.
    const qint64 clamped = std::clamp<qint64>(height, kMinRowHeight, kMaxRowHeight);
    if (clamped == rowHeight_)
        return;
    rowHeight_ = clamped;
    rowLayoutPending_ = true;
    const std::weak_ptr<ProjLayers> weak = weak_from_this();
    // The callback takes no height with it: _applyRowHeightLayout reads rowHeight_ when it runs.
    // If a drag goes from 27 by 30 to 40 before that, the rows are laid out at 40.
    GCDThrottle::throttle(0.15, this, 1, GCDThrottle::Queue::Main, [weak] {
        if (const auto l = weak.lock())
            l->_applyRowHeightLayout();
    });
}

void ProjLayers::_applyRowHeightLayout()
{
    rowLayoutPending_ = false;
    const auto display = display_.lock();
    if (!display)
        return;
    // The height is applied before the reload, so the rows are rebuilt at the new size.
    display->applyRowHeight(rowHeight_);
    reloadOutline();
}

void ProjLayers::updateLayerThumbs()
{
    // The cells belong to the main thread, so a call from elsewhere queues itself there and
    // returns without waiting.
    if (!isMainThread()) {
        const std::weak_ptr<ProjLayers> weak = weak_from_this();
        runOnMain([weak] {
            if (const auto l = weak.lock())
                l->updateLayerThumbs();
        });
        return;
    }
    if (const auto display = display_.lock())
        display->reloadCells();
}

// ---- Snapshots

QVariantMap ProjLayers::createSnapshot()
{
    Canvas* c = canvas();
    QVariantMap snap = c ? c->createSnapshot() : QVariantMap();
    // The key is left out rather than written as 0 when layers are not to be restored;
    // loadSnapshot reads a missing key as 0 and leaves the tree alone.
    if (restoreLayers_)
        snap.insert(kRestLayers, qint64(1));
    if (masterFader_) {
        // An empty fader snapshot is not written, so loading the result leaves the fader where it
        // is.
        const QVariantMap fader = masterFader_->createSnapshot();
        if (!fader.isEmpty())
            snap.insert(kMasterFader, fader);
    }
    return snap;
}

QVariantMap ProjLayers::createStructureSnapshot()
{
    Canvas* c = canvas();
    return c ? c->createStructureSnapshot() : QVariantMap();
}

void ProjLayers::_parseLayerArray(const std::shared_ptr<CanvasLayerArray>& array, QStringList* layers, QStringList* groups)
{
    ProjLayersTree::parseLayerArray(array, layers, groups);
}

void ProjLayers::_parseGroupSnapDict(const QVariantMap& snapshot, QStringList* layers, QStringList* groups)
{
    ProjLayersTree::parseGroupSnapDict(snapshot, layers, groups);
}

void ProjLayers::_pushGroupSnapDict(const QVariantMap& snapshot, const std::shared_ptr<CanvasLayerNode>& toGroup)
{
    if (Canvas* c = canvas())
        ProjLayersTree::pushGroupSnapDict(*c, snapshot, toGroup);
}

void ProjLayers::_parseLayerSnapDictPreparingForPaste(QVariantMap& snapshot, const QVariantMap& conversion)
{
    ProjLayersTree::prepareForPaste(snapshot, conversion);
}

// Taken by value and moved on, so the renaming for the paste works on a copy and the caller's
// snapshot keeps its names.
void ProjLayers::_pushSnapToNewLayer(QVariantMap snapshot)
{
    Canvas* c = canvas();
    if (c && ProjLayersTree::pushSnapToNewLayer(*c, std::move(snapshot)))
        reloadOutline();
}

void ProjLayers::loadSnapshot(const QVariantMap& snapshot)
{
    Canvas* c = canvas();
    // Done before the canvas and layer checks, so a preset without layers still sets the fader.
    // masterFaderUsed then passes the value on to the canvas.
    if (snapshot.contains(kMasterFader) && masterFader_) {
        masterFader_->loadSnapshot(snapshot.value(kMasterFader).toMap());
        masterFaderUsed();
    }
    // Returning here leaves previousProjectLayers_ up, and that is how presetRestoreDone knows
    // that this restore did not take over the kept layers.
    if (!c || snapshot.value(kRestLayers).toLongLong() != 1)
        return;
    // Tested after rebuildToMatch in the condition at the end, so the rebuild runs in either case.
    // With the operands swapped, a deletion would skip the rebuild.
    bool deleted = false;
    if (previousProjectLayers_) {
        // The previous project's layers are reused only where this snapshot sets them as it
        // would set new ones: the rest go rather than be renamed or keep values it leaves out.
        previousProjectLayers_ = false;
        // Has to come before the rebuild, which matches by name and would otherwise reuse a kept
        // layer together with values the snapshot does not set.
        deleted = _deleteKeptLayersNotFullySet(snapshot);
    }
    // The outline's rows follow the layers' own changes; only a new tree needs a new read.
    if (ProjLayersTree::rebuildToMatch(*c, snapshot) || deleted)
        reloadOutline();
}

// ---- Window collection

void ProjLayers::_parseLayerSnapDict(const QVariantMap& snapshot, QVariantList* windows)
{
    // Holding the display here keeps it alive while the collector uses the raw pointer; it is null
    // when no panel shows the list.
    const auto display = display_.lock();
    ProjLayersTabWindows::collectFromSnapshot(display.get(), canvas(), snapshot, windows);
}

void ProjLayers::_parseLayerArray(const std::shared_ptr<CanvasLayerArray>& array, QVariantList* windows)
{
    const auto display = display_.lock();
    ProjLayersTabWindows::collectFromArray(display.get(), array, windows);
}

void ProjLayers::_parseCanvasAddingWindowsTo(QVariantList* windows)
{
    const auto display = display_.lock();
    ProjLayersTabWindows::collectFromCanvas(display.get(), canvas(), windows);
}

// ---- Drag and drop

void ProjLayers::outlineViewValidateDrop(std::shared_ptr<LayerTreeItem>& item, int& childIndex)
{
    if (!item) {
        Canvas* c = Canvas::mainCanvas();
        item = c ? c->weak_from_this().lock() : nullptr;
        childIndex = 0;
        return;
    }
    // A drop between rows, or onto the canvas or a group, stands as proposed. A -1 left in place
    // is turned into 0 by outlineViewAcceptDrop.
    if (childIndex != -1 || item->isCanvas() || item->groupFlag())
        return;
    const auto node = asNode(item);
    Canvas* c = Canvas::mainCanvas();
    if (!node || !c)
        return;
    const auto parent = node->parentLayer();
    // Dropping onto C in A B C gives index 2 in C's container, so the dragged layers land just
    // above C. The index is worked out before `item` is replaced by that container.
    childIndex = int(std::max<qsizetype>(0, indexIn(containerArray(*c, *node), node.get())));
    item = parent ? std::static_pointer_cast<LayerTreeItem>(parent) : c->weak_from_this().lock();
}

bool ProjLayers::outlineViewAcceptDrop(const QList<int>& rows, const std::shared_ptr<LayerTreeItem>& item, int childIndex)
{
    Canvas* c = canvas();
    const auto display = display_.lock();
    if (!c || !display)
        return false;
    QList<int> sorted = rows;
    // The layers move in the order the outline shows them, whatever order the rows came in: 5, 2,
    // 3 is read as 2, 3, 5.
    std::sort(sorted.begin(), sorted.end());
    QList<std::shared_ptr<CanvasLayerNode>> layers;
    for (const auto& item : display->itemsAtRows(sorted))
        if (const auto node = asNode(item))
            if (!layers.contains(node))
                layers.append(node);
    if (layers.isEmpty())
        return false;
    // Taken before the move, both for the undo step and to find out afterwards whether anything
    // moved.
    const QVariantMap before = createStructureSnapshot();
    if (!item || item->isCanvas()) {
        c->insertLayers(layers, std::max(0, childIndex), nullptr);
    } else {
        const auto group = asNode(item);
        // A target that is neither the canvas nor a layer is refused before the tree is changed.
        if (!group)
            return false;
        c->insertLayers(layers, std::max(0, childIndex), group);
    }
    // The outline has to read the new order before the moved layer can be selected at its new row.
    reloadOutline();
    display->clearSelection();
    selectItemInList(layers.first());
    if (createStructureSnapshot() == before)   // refused by the canvas: nothing to undo
        return true;
    edits_->registerOrderOnUndo(before, QStringLiteral("Reorder Layers"));
    return true;
}
