#include "render/layers/ProjLayers.h"

#include "app/services/TheApplication.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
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
#include "ui/controls/additions/PLPasteboard.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/models/InspSeams.h"
#include "ui/workspace/models/PLUndoManager.h"
#include "ui/workspace/models/PLUndoRecords.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace {

std::mutex instanceLock;   // a leaf: instance
std::shared_ptr<ProjLayers> instance;

const QString kName = QStringLiteral("name");
const QString kGrp = QStringLiteral("grp");
const QString kLyrs = QStringLiteral("lyrs");
const QString kRestLayers = QStringLiteral("RestLayers");
const QString kMasterFader = QStringLiteral("masterFader");
const QString kRowHeightKey = QStringLiteral("projLayersRowHeight");
const char* const kControllerKeys[] = {"SRCCtrlr", "FXCtrlr", "CmpCtrlr", "GrpCtrlr"};

// Snapshots from files and pasteboards may nest without end; deeper than this is not a show.
constexpr int kMaxSnapshotDepth = 64;

bool isGroupSnap(const QVariantMap& snap)
{
    const QVariant grp = snap.value(kGrp);
    return grp.isValid() && grp.toLongLong() == 1;
}

std::shared_ptr<CanvasLayerNode> asNode(const std::shared_ptr<LayerTreeItem>& item)
{
    return std::dynamic_pointer_cast<CanvasLayerNode>(item);
}

// The layers among `items`, in their order; the canvas and anything else left out.
QList<std::shared_ptr<CanvasLayerNode>> layerNodes(const QList<std::shared_ptr<LayerTreeItem>>& items)
{
    QList<std::shared_ptr<CanvasLayerNode>> layers;
    for (const auto& item : items)
        if (const auto node = asNode(item))
            layers.append(node);
    return layers;
}

std::shared_ptr<Layer> asLayer(const std::shared_ptr<LayerTreeItem>& item)
{
    return std::dynamic_pointer_cast<Layer>(item);
}

// The container of a layer: its group, or the canvas.
std::shared_ptr<CanvasLayerArray> containerArray(Canvas& canvas, const CanvasLayerNode& node)
{
    const auto parent = node.parentLayer();
    return parent ? parent->layerArray() : canvas.layerArray();
}

qsizetype indexIn(const std::shared_ptr<CanvasLayerArray>& array, const CanvasLayerNode* node)
{
    if (!array)
        return -1;
    const auto copy = array->lockCreateArrayCopy();
    for (qsizetype i = 0; i < copy.size(); ++i)
        if (copy[i].get() == node)
            return i;
    return -1;
}

qsizetype topLevelCount(Canvas& canvas)
{
    return canvas.layerArray() ? canvas.layerArray()->lockCreateArrayCopy().size() : 0;
}

void appendUnique(QStringList& list, const QString& name)
{
    if (!name.isEmpty() && !list.contains(name))
        list.append(name);
}

// `a` without the names of `b`, in a's order.
QStringList minus(const QStringList& a, const QStringList& b)
{
    const std::set<QString> drop(b.begin(), b.end());
    QStringList out;
    for (const QString& s : a)
        if (!drop.count(s))
            out.append(s);
    return out;
}

void addDictIfNotEqualToContents(QVariantList& array, const QVariantMap& dict)
{
    if (!dict.isEmpty() && !array.contains(QVariant(dict)))
        array.append(dict);
}

// The snapshot of the window that holds a tab model's panel, when one does.
QVariantMap windowSnapshotOf(const ProjLayersDisplay* display, const std::shared_ptr<LayerTabController>& model)
{
    return display && model ? display->tabWindowSnapshot(*model) : QVariantMap();
}

std::shared_ptr<LayerTabController> controllerForKey(const std::shared_ptr<Layer>& layer, Canvas* canvas, int key)
{
    if (layer) {
        switch (key) {
        case 0: return layer->srcController();
        case 1: return layer->fxController();
        case 2: return layer->compController();
        default: return layer->groupController();
        }
    }
    if (!canvas)
        return nullptr;
    if (key == 1)
        return std::dynamic_pointer_cast<LayerTabController>(canvas->fxController());
    if (key == 3)
        return std::dynamic_pointer_cast<LayerTabController>(canvas->groupController());
    return nullptr;
}

struct InspectResults {
    bool refreshed = false;
};

// A tab already in a window of its own, or a missing one, is not inspected: its class's
// inspector lets go of everything. Otherwise the class inspects it and the inspector refreshes.
template <class C>
void inspectByRule(ProjLayersDisplay* display, const std::shared_ptr<C>& controller, InspectResults& results)
{
    if (!controller) {
        C::uninspectAll();
        return;
    }
    if (display && display->tabIsInWindow(*controller)) {
        C::uninspectAll();
        return;
    }
    C::inspectThisObject(controller);
    if (const auto inspector = C::inspectorInstance(); inspector && display)
        results.refreshed = display->refreshInspector(inspector) || results.refreshed;
}

void uninspectOtherLists()
{
    TheApplication::uninspectAssets();
    TheApplication::uninspectFiles();
    TheApplication::uninspectVideoInputs();
    TheApplication::uninspectPlugins();
    TheApplication::uninspectPresets();
}

void chainViewStep(const InspectResults& results)
{
    if (results.refreshed)
        InspectionSeams::resizeChainViews();
    else
        InspectionSeams::recalculateChainViews();
}

void selectWindowTabs(const std::shared_ptr<LayerTreeItem>& item, Canvas* canvas)
{
    if (const auto layer = asLayer(item)) {
        layer->selectMyWindowTabs();
        return;
    }
    for (int key : {3, 1})
        if (const auto c = controllerForKey(nullptr, canvas, key))
            c->selectMyWindowTab();
}

} // namespace

// ---- Instance

std::shared_ptr<ProjLayers> ProjLayers::mainInstance()
{
    std::lock_guard g(instanceLock);
    return instance;
}

std::shared_ptr<ProjLayers> ProjLayers::makeMainInstance()
{
    auto list = std::make_shared<ProjLayers>();
    std::lock_guard g(instanceLock);
    instance = list;
    return list;
}

void ProjLayers::_resetForTests()
{
    std::shared_ptr<ProjLayers> old;
    {
        std::lock_guard g(instanceLock);
        old.swap(instance);
    }
}

ProjLayers::ProjLayers()
{
    if (const auto& space = OSCAddressSpace::mainAddressSpace())
        if (const auto node = space->findNodeForAddress(QStringLiteral("/Layers"), true))
            node->setNodeType(1);
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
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
    const auto display = display_.lock();
    if (awokeFromNib_ || !display)
        return;
    awokeFromNib_ = true;
    const std::weak_ptr<ProjLayers> weak = weak_from_this();
    const std::shared_ptr<MirxObject> self = shared_from_this();

    display->setThumbColumnShown(ProjLayersDisplay::RGBThumbColumn, showLayerThumbRGB_);
    display->setThumbColumnShown(ProjLayersDisplay::AlphaThumbColumn, showLayerThumbAlpha_);

    const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(kRowHeightKey);
    const qint64 height = stored.isValid() ? stored.toLongLong() : kDefaultStoredRowHeight;
    setOutlineViewLayerRowHeight(height);
    display->showRowHeight(height);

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
    LayerSrcController::uninspectAll();
    LayerFXController::uninspectAll();
    CompositeeController::uninspectAll();
    LayerGroupController::uninspectAll();
    if (const auto display = display_.lock())
        display->endEditing();
    if (Canvas* c = canvas())
        c->deleteAllLayers();
    reloadOutline();
    masterFader_->resetToDefault(true);
    if (Canvas* c = canvas()) {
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
    const auto display = display_.lock();
    return display ? display->undoManager() : nullptr;
}

void ProjLayers::_registerUndo(std::function<void()> action, const QString& actionName)
{
    PLUndoManager* undo = undoManager();
    if (!undo)
        return;
    undo->registerUndoWithTarget(this, std::move(action));
    if (!actionName.isNull())
        undo->setActionName(actionName);
}

void ProjLayers::_showLayerInWorkspace(const QString& name)
{
    if (const auto display = display_.lock())
        display->showLayersTab();
    if (name.isNull())
        selectItemInList(nullptr);
    else
        showAndInspectLayerNamed(name);
}

void ProjLayers::_restoreLayerOrderFromGroupSnapDict(const QVariantMap& snapshot,
                                                     const std::shared_ptr<CanvasLayerNode>& toGroup)
{
    Canvas* c = canvas();
    if (!c || snapshot.isEmpty())
        return;
    std::function<void(const QVariantMap&, const std::shared_ptr<CanvasLayerNode>&, int)> restore;
    restore = [&](const QVariantMap& d, const std::shared_ptr<CanvasLayerNode>& target, int depth) {
        if (depth > kMaxSnapshotDepth)
            return;
        const QVariantList lyrs = d.value(kLyrs).toList();
        for (qsizetype i = lyrs.size() - 1; i >= 0; --i) {
            const QVariantMap entry = lyrs[i].toMap();
            const auto node = asNode(c->findLayerNamed(entry.value(kName).toString()));
            if (!node || node == target)
                continue;
            c->insertLayers({node}, 0, target);
            if (node->groupFlag())
                restore(entry, node, depth + 1);
        }
    };
    restore(snapshot, toGroup, 0);
}

void ProjLayers::deleteLayersNamed(const QStringList& names, const QVariantMap& restoreOrderFromStructureSnapshot,
                                   const QString& undoActionName)
{
    Canvas* c = canvas();
    if (!c || names.isEmpty())
        return;
    QList<std::shared_ptr<CanvasLayerNode>> layers;
    for (const QString& name : names) {
        const auto node = asNode(c->findLayerNamed(name));
        if (!node)
            return;
        if (!layers.contains(node))
            layers.append(node);
    }
    std::stable_sort(layers.begin(), layers.end(),
                     [](const auto& a, const auto& b) { return a->layerIndex() < b->layerIndex(); });
    QList<std::shared_ptr<ProjLayerUndoObject>> records;
    for (qsizetype i = layers.size() - 1; i >= 0; --i) {
        const auto& layer = layers[i];
        const auto parent = layer->parentLayer();
        const qsizetype at = indexIn(containerArray(*c, *layer), layer.get());
        if (at < 0)
            continue;
        auto record = ProjLayerUndoObject::createWithLayerSnapshot(layer->createSnapshot(),
                                                                   parent ? parent->layerName() : QString(), quint64(at));
        c->deleteLayer(layer);
        if (record)
            records.prepend(record);
    }
    if (!restoreOrderFromStructureSnapshot.isEmpty())
        _restoreLayerOrderFromGroupSnapDict(restoreOrderFromStructureSnapshot, nullptr);
    reloadOutline();
    if (records.isEmpty())
        return;
    const std::weak_ptr<ProjLayers> weak = weak_from_this();
    _registerUndo([weak, records, undoActionName] {
        if (const auto l = weak.lock()) {
            l->createLayersFromUndoObjects(records, undoActionName);
            l->_showLayerInWorkspace(records.first()->layerSnapshot().value(kName).toString());
        }
    }, undoActionName);
}

void ProjLayers::createLayersFromUndoObjects(const QList<std::shared_ptr<ProjLayerUndoObject>>& given,
                                             const QString& undoActionName)
{
    Canvas* c = canvas();
    QList<std::shared_ptr<ProjLayerUndoObject>> records;
    for (const auto& record : given)
        if (record)
            records.append(record);
    if (!c || records.isEmpty())
        return;
    const QVariantMap before = createStructureSnapshot();
    QStringList names;
    for (const auto& record : records) {
        const QVariantMap d = record->layerSnapshot();
        const QString name = d.value(kName).toString();
        // Names stay unique: a record whose layer exists again is not made twice.
        if (!name.isEmpty() && c->findLayerNamed(name))
            continue;
        const auto layer = Layer::create();
        if (!layer)
            continue;
        const bool group = isGroupSnap(d);
        layer->setGroupFlag(group);
        if (!name.isEmpty()) {
            layer->setLayerName(name);
            names.append(name);
        }
        if (group)
            layer->setLayerSize(c->canvasSize());
        std::shared_ptr<CanvasLayerNode> container;
        if (!record->layerGroupName().isNull()) {
            container = asNode(c->findLayerNamed(record->layerGroupName()));
            if (container && !container->groupFlag())
                container.reset();
        }
        c->insertLayers({layer}, qsizetype(std::min<quint64>(record->layerIndex(), quint64(INT_MAX))), container);
        if (group)
            _restoreLayerOrderFromGroupSnapDict(d, layer);
    }
    for (const auto& record : records) {
        const QVariantMap d = record->layerSnapshot();
        const auto layer = asLayer(c->findLayerNamed(d.value(kName).toString()));
        if (!layer || !names.contains(layer->layerName()))
            continue;
        for (const char* key : kControllerKeys) {
            const QVariantMap wind = d.value(QString::fromLatin1(key)).toMap().value(QStringLiteral("wind")).toMap();
            if (wind.isEmpty())
                continue;
            if (const auto display = display_.lock())
                display->openTabWindow(wind);
        }
        layer->loadSnapshot(d);
    }
    reloadOutline();
    if (names.isEmpty())
        return;
    const std::weak_ptr<ProjLayers> weak = weak_from_this();
    _registerUndo([weak, names, before, undoActionName] {
        if (const auto l = weak.lock()) {
            l->deleteLayersNamed(names, before, undoActionName);
            l->_showLayerInWorkspace(QString());
        }
    }, undoActionName);
}

void ProjLayers::renameLayerFrom(const QString& from, const QString& to, const QString& undoActionName)
{
    Canvas* c = canvas();
    if (!c || from.isNull() || to.isNull())
        return;
    const auto layer = asLayer(c->findLayerNamed(from));
    if (!layer)
        return;
    layer->setLayerName(to);
    if (layer->layerName() != to)   // refused by the layer (empty, "/")
        return;
    reloadOutline();
    showAndInspectLayerNamed(to);
    const std::weak_ptr<ProjLayers> weak = weak_from_this();
    _registerUndo([weak, from, to, undoActionName] {
        if (const auto l = weak.lock()) {
            l->renameLayerFrom(to, from, undoActionName);
            l->_showLayerInWorkspace(from);
        }
    }, undoActionName);
}

void ProjLayers::setLayerOrderFromStructureSnapshot(const QVariantMap& snapshot, const QString& undoActionName)
{
    if (snapshot.isEmpty() || !canvas())
        return;
    const QVariantMap before = createStructureSnapshot();
    _restoreLayerOrderFromGroupSnapDict(snapshot, nullptr);
    reloadOutline();
    const std::weak_ptr<ProjLayers> weak = weak_from_this();
    _registerUndo([weak, before, undoActionName] {
        if (const auto l = weak.lock()) {
            l->setLayerOrderFromStructureSnapshot(before, undoActionName);
            l->_showLayerInWorkspace(QString());
        }
    }, undoActionName);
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
    c->insertLayers({layer}, topLevelCount(*c), nullptr);
    reloadOutline();
    if (fromSender) {
        const QString name = layer->layerName();
        const std::weak_ptr<ProjLayers> weak = weak_from_this();
        _registerUndo([weak, name] {
            if (const auto l = weak.lock()) {
                l->deleteLayersNamed({name}, {}, QStringLiteral("Create Layer"));
                l->_showLayerInWorkspace(QString());
            }
        }, QStringLiteral("Create Layer"));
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
    std::stable_sort(layers.begin(), layers.end(),
                     [](const auto& a, const auto& b) { return a->layerIndex() < b->layerIndex(); });
    const auto deleting = [&](const CanvasLayerNode* n) {
        return std::any_of(layers.begin(), layers.end(), [n](const auto& l) { return l.get() == n; });
    };
    const auto first = layers.first();
    const auto parent = first->parentLayer();
    const LayerTreeItem* container = parent ? static_cast<const LayerTreeItem*>(parent.get()) : c;
    std::shared_ptr<LayerTreeItem> next;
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
    if (!next)
        next = parent ? std::static_pointer_cast<LayerTreeItem>(parent) : c->weak_from_this().lock();
    QStringList names;
    for (const auto& l : layers)
        names.append(l->layerName());
    const auto currentRow = [this] {
        const auto display = display_.lock();
        return display ? display->currentRow() : -1;
    };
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
    const QVariantMap before = createStructureSnapshot();
    std::stable_sort(layers.begin(), layers.end(),
                     [](const auto& a, const auto& b) { return a->depthCompare(*b) < 0; });
    const auto first = layers.first();
    const auto parent = first->parentLayer();
    const qsizetype at = std::max<qsizetype>(0, indexIn(containerArray(*c, *first), first.get()));
    const auto group = Layer::create();
    if (!group)
        return;
    group->setGroupFlag(true);
    group->setLayerName(c->generateUniqueGroupName());
    group->setLayerSize(c->canvasSize());
    c->insertLayers({group}, at, parent);
    c->insertLayers(layers, 0, group);
    reloadOutline();
    selectItemInList(group);
    const QString name = group->layerName();
    const std::weak_ptr<ProjLayers> weak = weak_from_this();
    _registerUndo([weak, name, before] {
        if (const auto l = weak.lock()) {
            l->deleteLayersNamed({name}, before, QStringLiteral("Group Layers"));
            l->_showLayerInWorkspace(QString());
        }
    }, QStringLiteral("Group Layers"));
}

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
        start = start < 0 ? top.size() : start + 1;
    } else if (!allWhenNoneBefore) {
        start = 0;
    }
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
    const auto node = items.isEmpty() ? nullptr : asNode(items.first());
    if (!c || !node)
        return;
    const QVariantMap snap = node->createSnapshot();
    if (snap.isEmpty())
        return;
    const auto last = c->layerArray()->lockLastObject();
    _pushSnapToNewLayer(snap);
    const QStringList names = _createdLayerNamesAfter(last, false);
    if (names.isEmpty())
        return;
    const std::weak_ptr<ProjLayers> weak = weak_from_this();
    _registerUndo([weak, names] {
        if (const auto l = weak.lock()) {
            l->deleteLayersNamed(names, {}, QStringLiteral("Duplicate Layer"));
            l->_showLayerInWorkspace(QString());
        }
    }, QStringLiteral("Duplicate Layer"));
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
    if (!root.isValid() || root.typeId() != QMetaType::QVariantList)
        return;
    const auto last = c->layerArray()->lockLastObject();
    for (const QVariant& value : root.toList())
        if (value.typeId() == QMetaType::QVariantMap)
            _pushSnapToNewLayer(value.toMap());
    const QStringList names = _createdLayerNamesAfter(last, true);
    if (!names.isEmpty()) {
        const std::weak_ptr<ProjLayers> weak = weak_from_this();
        _registerUndo([weak, names] {
            if (const auto l = weak.lock()) {
                l->deleteLayersNamed(names, {}, QStringLiteral("Paste Layers"));
                l->_showLayerInWorkspace(QString());
            }
        }, QStringLiteral("Paste Layers"));
    }
    if (const auto display = display_.lock())
        display->flashCopied(true);
}

void ProjLayers::inspectCanvasButtonUsed()
{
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
    const auto display = display_.lock();
    return display ? display->selectedItems() : QList<std::shared_ptr<LayerTreeItem>>();
}

void ProjLayers::selectItemInList(const std::shared_ptr<LayerTreeItem>& item)
{
    const auto display = display_.lock();
    if (!display)
        return;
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
    const auto items = selectedItems();
    if (items.size() != 1) {
        uninspectOtherLists();
        LayerGroupController::uninspectAll();
        return;
    }
    const auto item = items.first();
    InspectResults results;
    Canvas* c = canvas();
    const auto displayHeld = display_.lock();
    ProjLayersDisplay* display = displayHeld.get();
    if (item->isCanvas()) {
        uninspectOtherLists();
        inspectByRule(display, c ? std::dynamic_pointer_cast<LayerGroupController>(c->groupController()) : nullptr, results);
        inspectByRule(display, c ? std::dynamic_pointer_cast<LayerFXController>(c->fxController()) : nullptr, results);
        CompositeeController::uninspectAll();
        chainViewStep(results);
        selectWindowTabs(item, c);
        return;
    }
    const auto layer = asLayer(item);
    if (!layer)
        return;
    layer->selectMyWindowTabs();
    uninspectOtherLists();
    inspectByRule(display, layer->srcController(), results);
    inspectByRule(display, layer->groupController(), results);
    inspectByRule(display, layer->fxController(), results);
    inspectByRule(display, layer->compController(), results);
    chainViewStep(results);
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
    const qint64 clamped = std::clamp<qint64>(height, kMinRowHeight, kMaxRowHeight);
    if (clamped == rowHeight_)
        return;
    rowHeight_ = clamped;
    rowLayoutPending_ = true;
    const std::weak_ptr<ProjLayers> weak = weak_from_this();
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
    display->applyRowHeight(rowHeight_);
    reloadOutline();
}

void ProjLayers::updateLayerThumbs()
{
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
    if (restoreLayers_)
        snap.insert(kRestLayers, qint64(1));
    if (masterFader_) {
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
    if (!array || !layers || !groups)
        return;
    for (const auto& layer : array->lockCreateArrayCopy()) {
        if (!layer)
            continue;
        if (layer->groupFlag()) {
            _parseLayerArray(layer->layerArray(), layers, groups);
            groups->append(layer->layerName());
        } else {
            layers->append(layer->layerName());
        }
    }
}

void ProjLayers::_parseGroupSnapDict(const QVariantMap& snapshot, QStringList* layers, QStringList* groups)
{
    if (!layers || !groups)
        return;
    std::function<void(const QVariantMap&, int)> walk = [&](const QVariantMap& d, int depth) {
        groups->append(d.value(kName).toString());
        if (depth >= kMaxSnapshotDepth)
            return;
        for (const QVariant& value : d.value(kLyrs).toList()) {
            const QVariantMap entry = value.toMap();
            if (isGroupSnap(entry))
                walk(entry, depth + 1);
            else
                layers->append(entry.value(kName).toString());
        }
    };
    walk(snapshot, 0);
}

void ProjLayers::_pushGroupSnapDict(const QVariantMap& snapshot, const std::shared_ptr<CanvasLayerNode>& toGroup)
{
    Canvas* c = canvas();
    if (!c || snapshot.isEmpty())
        return;
    std::function<void(const QVariantMap&, const std::shared_ptr<CanvasLayerNode>&, int)> push;
    push = [&](const QVariantMap& d, const std::shared_ptr<CanvasLayerNode>& root, int depth) {
        if (const auto layer = std::dynamic_pointer_cast<Layer>(root))
            layer->loadSnapshot(d);
        else if (!root)
            c->loadSnapshot(d);
        if (depth >= kMaxSnapshotDepth)
            return;
        for (const QVariant& value : d.value(kLyrs).toList()) {
            const QVariantMap entry = value.toMap();
            const auto layer = asLayer(c->findLayerNamed(entry.value(kName).toString()));
            if (!layer || layer == root)
                continue;
            if (layer->groupFlag())
                push(entry, layer, depth + 1);
            else
                layer->loadSnapshot(entry);
        }
    };
    push(snapshot, toGroup, 0);
}

void ProjLayers::_parseLayerSnapDictPreparingForPaste(QVariantMap& snapshot, const QVariantMap& conversion)
{
    std::function<void(QVariantMap&, int)> rename = [&](QVariantMap& d, int depth) {
        const QString name = d.value(kName).toString();
        const QString to = conversion.value(name).toString();
        if (conversion.contains(name) && to != name)
            d.insert(kName, to);
        if (depth >= kMaxSnapshotDepth || !d.contains(kLyrs))
            return;
        QVariantList lyrs = d.value(kLyrs).toList();
        for (QVariant& value : lyrs) {
            QVariantMap entry = value.toMap();
            rename(entry, depth + 1);
            value = entry;
        }
        d.insert(kLyrs, lyrs);
    };
    rename(snapshot, 0);
}

void ProjLayers::_pushSnapToNewLayer(QVariantMap d)
{
    Canvas* c = canvas();
    if (!c || d.isEmpty())
        return;
    if (!isGroupSnap(d)) {
        const auto layer = Layer::create();
        if (!layer)
            return;
        QString name = d.value(kName).toString();
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || c->findLayerNamed(name))
            name = c->generateUniqueLayerName();
        d.insert(kName, name);
        layer->setLayerName(name);
        c->insertLayers({layer}, topLevelCount(*c), nullptr);
        layer->loadSnapshot(d);
        reloadOutline();
        return;
    }
    QStringList layerNames, groupNames;
    _parseGroupSnapDict(d, &layerNames, &groupNames);
    QVariantMap conversion;
    const auto taken = [&](const QString& n) { return n.isEmpty() || n.contains(QLatin1Char('/')) || c->findLayerNamed(n); };
    for (const QString& n : layerNames) {
        const auto layer = Layer::create();
        if (!layer)
            return;
        const QString name = taken(n) ? c->generateUniqueLayerName() : n;
        conversion.insert(n, name);
        layer->setLayerName(name);
        c->insertLayers({layer}, topLevelCount(*c), nullptr);
    }
    std::shared_ptr<Layer> top;
    const QString topName = d.value(kName).toString();
    for (const QString& g : groupNames) {
        const auto group = Layer::create();
        if (!group)
            return;
        group->setGroupFlag(true);
        if (g == topName && !top)
            top = group;
        const QString name = taken(g) ? c->generateUniqueGroupName() : g;
        conversion.insert(g, name);
        group->setLayerName(name);
        group->setLayerSize(c->canvasSize());
        c->insertLayers({group}, topLevelCount(*c), nullptr);
    }
    _parseLayerSnapDictPreparingForPaste(d, conversion);
    if (top) {
        _restoreLayerOrderFromGroupSnapDict(d, top);
        _pushGroupSnapDict(d, top);
    }
    reloadOutline();
}

void ProjLayers::loadSnapshot(const QVariantMap& snapshot)
{
    Canvas* c = canvas();
    if (snapshot.contains(kMasterFader) && masterFader_) {
        masterFader_->loadSnapshot(snapshot.value(kMasterFader).toMap());
        masterFaderUsed();
    }
    if (!c || snapshot.value(kRestLayers).toLongLong() != 1)
        return;
    const bool tapsWereSuppressed = PLTapSend::tapSendNotificationsSuppressed();
    const bool popUpsWereSuppressed = PLTapReceive::tapReceivePopUpUpdatesSuppressed();
    PLTapSend::setTapSendNotificationsSuppressed(true);
    PLTapReceive::setTapReceivePopUpUpdatesSuppressed(true);

    QStringList layersNow, groupsNow{Canvas::canvasName()};
    _parseLayerArray(c->layerArray(), &layersNow, &groupsNow);
    QStringList layersWanted, groupsWanted;
    _parseGroupSnapDict(snapshot, &layersWanted, &groupsWanted);
    layersWanted.removeDuplicates();
    groupsWanted.removeDuplicates();
    // A name wanted both as a layer and as a group is made once, as a layer.
    groupsWanted = minus(groupsWanted, layersWanted);

    QStringList deleteLayers = minus(layersNow, layersWanted);
    QStringList deleteGroups = minus(groupsNow, groupsWanted);
    QStringList createLayers = minus(layersWanted, layersNow);
    QStringList createGroups = minus(groupsWanted, groupsNow);
    QList<QPair<QString, QString>> renames;
    while (!deleteLayers.isEmpty() && !createLayers.isEmpty())
        renames.append({deleteLayers.takeFirst(), createLayers.takeFirst()});
    while (!deleteGroups.isEmpty() && !createGroups.isEmpty())
        renames.append({deleteGroups.takeFirst(), createGroups.takeFirst()});

    for (const QString& name : deleteLayers)
        if (const auto node = c->findNonGroupNamed(name))
            c->deleteLayer(node);
    for (const QString& name : deleteGroups)
        if (const auto node = asNode(c->findGroupNamed(name)))
            c->deleteLayer(node);
    for (const QString& name : createLayers) {
        if (name.isEmpty() || c->findLayerNamed(name))
            continue;
        if (const auto layer = Layer::create()) {
            layer->setLayerName(name);
            c->insertLayers({layer}, topLevelCount(*c), nullptr);
        }
    }
    for (const QString& name : createGroups) {
        if (name.isEmpty() || c->findLayerNamed(name))
            continue;
        if (const auto group = Layer::create()) {
            group->setGroupFlag(true);
            group->setLayerName(name);
            group->setLayerSize(c->canvasSize());
            c->insertLayers({group}, topLevelCount(*c), nullptr);
        }
    }
    for (const auto& [from, to] : renames) {
        const auto layer = asLayer(c->findLayerNamed(from));
        if (!layer || to.isEmpty() || c->findLayerNamed(to))
            continue;
        layer->retirePublishedAudioSources();
        layer->setLayerName(to);
    }
    _restoreLayerOrderFromGroupSnapDict(snapshot, nullptr);

    PLTapSend::setTapSendNotificationsSuppressed(tapsWereSuppressed);
    PLTapReceive::setTapReceivePopUpUpdatesSuppressed(popUpsWereSuppressed);
    PLTapSend::sortTaps();
    _pushGroupSnapDict(snapshot, nullptr);
    reloadOutline();
}

// ---- Window collection

void ProjLayers::_parseLayerSnapDict(const QVariantMap& snapshot, QVariantList* windows)
{
    Canvas* c = canvas();
    if (!windows || snapshot.isEmpty())
        return;
    const auto display = display_.lock();
    std::function<void(const QVariantMap&, int)> walk = [&](const QVariantMap& d, int depth) {
        const auto item = c ? c->findLayerNamed(d.value(kName).toString()) : nullptr;
        const auto layer = asLayer(item);
        for (int k = 0; k < 4; ++k) {
            const QString key = QString::fromLatin1(kControllerKeys[k]);
            if (!d.contains(key))
                continue;
            const QVariantMap controller = d.value(key).toMap();
            if (controller.value(QStringLiteral("RestWin")).toBool())
                addDictIfNotEqualToContents(*windows, controller.value(QStringLiteral("wind")).toMap());
            else if (item && (layer || item->isCanvas()))
                addDictIfNotEqualToContents(*windows, windowSnapshotOf(display.get(), controllerForKey(layer, c, k)));
        }
        if (!isGroupSnap(d) || depth >= kMaxSnapshotDepth)
            return;
        for (const QVariant& value : d.value(kLyrs).toList())
            walk(value.toMap(), depth + 1);
    };
    walk(snapshot, 0);
}

void ProjLayers::_parseLayerArray(const std::shared_ptr<CanvasLayerArray>& array, QVariantList* windows)
{
    if (!array || !windows)
        return;
    const auto display = display_.lock();
    for (const auto& node : array->lockCreateArrayCopy()) {
        const auto layer = std::dynamic_pointer_cast<Layer>(node);
        if (!layer)
            continue;
        addDictIfNotEqualToContents(*windows, windowSnapshotOf(display.get(), layer->srcController()));
        addDictIfNotEqualToContents(*windows, windowSnapshotOf(display.get(), layer->fxController()));
        addDictIfNotEqualToContents(*windows, windowSnapshotOf(display.get(), layer->compController()));
        if (layer->groupFlag()) {
            addDictIfNotEqualToContents(*windows, windowSnapshotOf(display.get(), layer->groupController()));
            _parseLayerArray(layer->layerArray(), windows);
        }
    }
}

void ProjLayers::_parseCanvasAddingWindowsTo(QVariantList* windows)
{
    Canvas* c = canvas();
    if (!windows || !c)
        return;
    const auto display = display_.lock();
    addDictIfNotEqualToContents(*windows, windowSnapshotOf(display.get(), controllerForKey(nullptr, c, 3)));
    addDictIfNotEqualToContents(*windows, windowSnapshotOf(display.get(), controllerForKey(nullptr, c, 1)));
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
    if (childIndex != -1 || item->isCanvas() || item->groupFlag())
        return;
    const auto node = asNode(item);
    Canvas* c = Canvas::mainCanvas();
    if (!node || !c)
        return;
    const auto parent = node->parentLayer();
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
    std::sort(sorted.begin(), sorted.end());
    QList<std::shared_ptr<CanvasLayerNode>> layers;
    for (const auto& item : display->itemsAtRows(sorted))
        if (const auto node = asNode(item))
            if (!layers.contains(node))
                layers.append(node);
    if (layers.isEmpty())
        return false;
    const QVariantMap before = createStructureSnapshot();
    if (!item || item->isCanvas()) {
        c->insertLayers(layers, std::max(0, childIndex), nullptr);
    } else {
        const auto group = asNode(item);
        if (!group)
            return false;
        c->insertLayers(layers, std::max(0, childIndex), group);
    }
    reloadOutline();
    display->clearSelection();
    selectItemInList(layers.first());
    if (createStructureSnapshot() == before)   // refused by the canvas: nothing to undo
        return true;
    const std::weak_ptr<ProjLayers> weak = weak_from_this();
    _registerUndo([weak, before] {
        if (const auto l = weak.lock()) {
            l->setLayerOrderFromStructureSnapshot(before, QStringLiteral("Reorder Layers"));
            l->_showLayerInWorkspace(QString());
        }
    }, QStringLiteral("Reorder Layers"));
    return true;
}
