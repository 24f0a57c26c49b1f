/*
 * Changes the layer tree and pairs each change with a step that reverses it. Deletion saves each
 * layer's snapshot, group and index, and its step hands them to the re-creation, whose own step
 * deletes by name again, so the two alternate. Renaming and reordering are their own inverses,
 * with the names swapped or the earlier order passed in. A step runs the same primitives, so it
 * registers its own inverse in turn. Layers are looked up by name when a step runs, because an
 * undone deletion makes new objects.
 */
#include "render/layers/ProjLayersEdits.h"

#include "app/canvas/Canvas.h"
#include "render/layers/Layer.h"
#include "render/layers/ProjLayersSupport.h"
#include "render/layers/ProjLayersTree.h"
#include "ui/workspace/models/PLUndoManager.h"
#include "ui/workspace/models/PLUndoRecords.h"

#include <algorithm>
#include <climits>

using namespace ProjLayersSupport;

// Without a canvas the map is empty, which the order-restoring code here takes as "no order to
// restore".
QVariantMap ProjLayersEdits::structureSnapshot()
{
    Canvas* c = host_.canvas();
    return c ? c->createStructureSnapshot() : QVariantMap();
}

void ProjLayersEdits::registerUndo(std::function<void(ProjLayersEdits&)> action, const QString& actionName)
{
    PLUndoManager* undo = host_.undoManager();
    if (!undo)
        return;
    // Needs the edits to be owned by a shared_ptr; otherwise this weak pointer is empty and the
    // step would do nothing.
    const std::weak_ptr<ProjLayersEdits> weak = weak_from_this();
    undo->registerUndoWithTarget(host_.undoTarget(), [weak, action = std::move(action)] {
        if (const auto e = weak.lock())
            action(*e);
    });
    // A null name leaves the manager's current action name alone; an empty but non-null one is
    // still set.
    if (!actionName.isNull())
        undo->setActionName(actionName);
}

void ProjLayersEdits::registerDeleteOnUndo(const QStringList& names, const QVariantMap& restoreOrder,
                                           const QString& actionName)
{
    registerUndo([names, restoreOrder, actionName](ProjLayersEdits& e) {
        e.deleteLayersNamed(names, restoreOrder, actionName);
        // The null name selects the canvas, as the layers just deleted can no longer be selected.
        e.host_.showLayerInWorkspace(QString());
    }, actionName);
}

void ProjLayersEdits::registerOrderOnUndo(const QVariantMap& before, const QString& actionName)
{
    registerUndo([before, actionName](ProjLayersEdits& e) {
        e.setLayerOrderFromStructureSnapshot(before, actionName);
        e.host_.showLayerInWorkspace(QString());
    }, actionName);
}

void ProjLayersEdits::deleteLayersNamed(const QStringList& names, const QVariantMap& restoreOrderFromStructureSnapshot,
                                   const QString& undoActionName)
{
    Canvas* c = host_.canvas();
    if (!c || names.isEmpty())
        return;
    // Names are resolved before anything is touched: one unknown name abandons the whole call with
    // the tree unchanged, and a repeated name counts once.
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
    // Deletes from the highest index down, so each recorded index is still the original one.
    // Deleting B and D from A B C D records D at 3, then B at 1. Prepending gives B, D, and
    // re-creation in that order turns A C into A B C, then A B C D.
    for (qsizetype i = layers.size() - 1; i >= 0; --i) {
        const auto& layer = layers[i];
        const auto parent = layer->parentLayer();
        const qsizetype at = indexIn(containerArray(*c, *layer), layer.get());
        if (at < 0)
            continue;
        // The snapshot must be taken before the layer is deleted, since the undo rebuilds the
        // layer from it.
        auto record = ProjLayerUndoObject::createWithLayerSnapshot(layer->createSnapshot(),
                                                                   parent ? parent->layerName() : QString(), quint64(at));
        c->deleteLayer(layer);
        if (record)
            records.prepend(record);
    }
    if (!restoreOrderFromStructureSnapshot.isEmpty())
        ProjLayersTree::restoreLayerOrder(*c, restoreOrderFromStructureSnapshot, nullptr);
    host_.reloadOutline();
    if (records.isEmpty())
        return;
    registerUndo([records, undoActionName](ProjLayersEdits& e) {
        e.createLayersFromUndoObjects(records, undoActionName);
        e.host_.showLayerInWorkspace(records.first()->layerSnapshot().value(kName).toString());
    }, undoActionName);
}

void ProjLayersEdits::createLayersFromUndoObjects(const QList<std::shared_ptr<ProjLayerUndoObject>>& given,
                                             const QString& undoActionName)
{
    Canvas* c = host_.canvas();
    QList<std::shared_ptr<ProjLayerUndoObject>> records;
    for (const auto& record : given)
        if (record)
            records.append(record);
    if (!c || records.isEmpty())
        return;
    // Read before any insertion, so that the undo can put back the order as it was without these
    // layers.
    const QVariantMap before = structureSnapshot();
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
        // Set before the next record is handled: a later record may name this layer as its
        // container, and only a flagged group is accepted there.
        layer->setGroupFlag(group);
        if (!name.isEmpty()) {
            layer->setLayerName(name);
            names.append(name);
        }
        if (group)
            layer->setLayerSize(c->canvasSize());
        std::shared_ptr<CanvasLayerNode> container;
        // A group name that no longer exists, or now belongs to a plain layer, leaves the
        // container null, just as a null name does.
        if (!record->layerGroupName().isNull()) {
            container = asNode(c->findLayerNamed(record->layerGroupName()));
            if (container && !container->groupFlag())
                container.reset();
        }
        // The unsigned index is capped before the signed cast; a value near the top of quint64
        // would otherwise turn negative.
        c->insertLayers({layer}, qsizetype(std::min<quint64>(record->layerIndex(), quint64(INT_MAX))), container);
        if (group)
            ProjLayersTree::restoreLayerOrder(*c, d, layer);
    }
    // Second pass: content is loaded once all the layers are in the tree. A layer that existed
    // before this call is not in `names`, so it keeps its content.
    for (const auto& record : records) {
        const QVariantMap d = record->layerSnapshot();
        const auto layer = asLayer(c->findLayerNamed(d.value(kName).toString()));
        if (!layer || !names.contains(layer->layerName()))
            continue;
        for (const char* key : kControllerKeys) {
            const QVariantMap wind = d.value(QString::fromLatin1(key)).toMap().value(QStringLiteral("wind")).toMap();
            if (wind.isEmpty())
                continue;
            host_.openTabWindow(wind);
        }
        layer->loadSnapshot(d);
    }
    host_.reloadOutline();
    if (names.isEmpty())
        return;
    registerDeleteOnUndo(names, before, undoActionName);
}

void ProjLayersEdits::renameLayerFrom(const QString& from, const QString& to, const QString& undoActionName)
{
    Canvas* c = host_.canvas();
    if (!c || from.isNull() || to.isNull())
        return;
    const auto layer = asLayer(c->findLayerNamed(from));
    if (!layer)
        return;
    layer->setLayerName(to);
    // The name is read back because the setter reports nothing; a refused rename must not leave a
    // step.
    if (layer->layerName() != to)   // refused by the layer (empty, "/")
        return;
    host_.reloadOutline();
    host_.showAndInspectLayerNamed(to);
    // Renaming A to B registers B to A, which registers A to B when it runs.
    registerUndo([from, to, undoActionName](ProjLayersEdits& e) {
        e.renameLayerFrom(to, from, undoActionName);
        e.host_.showLayerInWorkspace(from);
    }, undoActionName);
}

void ProjLayersEdits::setLayerOrderFromStructureSnapshot(const QVariantMap& snapshot, const QString& undoActionName)
{
    if (snapshot.isEmpty() || !host_.canvas())
        return;
    // Has to be read before the restore, or the step would hold the new order and undo nothing.
    const QVariantMap before = structureSnapshot();
    ProjLayersTree::restoreLayerOrder(*host_.canvas(), snapshot, nullptr);
    host_.reloadOutline();
    registerOrderOnUndo(before, undoActionName);
}
