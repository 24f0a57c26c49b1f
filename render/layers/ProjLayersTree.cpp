/*
 * Works on the canvas's layers through their names: it lists them, creates, deletes and renames
 * them, moves them into a snapshot's order and loads their settings. Both ways of bringing a
 * snapshot in, as new layers or as a rebuild of the whole tree, first make sure the names exist,
 * then restore the order, then load the contents. That sequence matters because ordering and
 * loading look each layer up by name and pass over names they do not find.
 */
#include "render/layers/ProjLayersTree.h"

#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "render/layers/Layer.h"
#include "render/layers/ProjLayersSupport.h"

#include <algorithm>
#include <functional>
#include <set>

using namespace ProjLayersSupport;

namespace {

// `a` without the names of `b`, in a's order.
QStringList minus(const QStringList& a, const QStringList& b)
{
    // The set is only for lookup; repeats in `a` survive. [A, B, A, C] minus [B] gives [A, A, C].
    const std::set<QString> drop(b.begin(), b.end());
    QStringList out;
    for (const QString& s : a)
        if (!drop.count(s))
            out.append(s);
    return out;
}

} // namespace

void ProjLayersTree::parseLayerArray(const std::shared_ptr<CanvasLayerArray>& array, QStringList* layers, QStringList* groups)
{
    if (!array || !layers || !groups)
        return;
    for (const auto& layer : array->lockCreateArrayCopy()) {
        if (!layer)
            continue;
        if (layer->groupFlag()) {
            // Recursing before the append puts inner groups ahead of outer ones: G holding A and a
            // group H with B gives layers A, B and groups H, G.
            parseLayerArray(layer->layerArray(), layers, groups);
            groups->append(layer->layerName());
        } else {
            layers->append(layer->layerName());
        }
    }
}

void ProjLayersTree::parseGroupSnapDict(const QVariantMap& snapshot, QStringList* layers, QStringList* groups)
{
    if (!layers || !groups)
        return;
    std::function<void(const QVariantMap&, int)> walk = [&](const QVariantMap& d, int depth) {
        // The root is listed as a group without a check of its type, so callers test isGroupSnap
        // first where that matters. An entry without a name adds an empty string, which the
        // callers have to handle.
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

// Works from the top container down. Members are looked up in the whole canvas, so a layer that
// now sits in another group is pulled into the container the snapshot lists it in. Names that are
// not found are skipped.
bool ProjLayersTree::restoreLayerOrder(Canvas& canvas, const QVariantMap& snapshot,
                                       const std::shared_ptr<CanvasLayerNode>& toGroup)
{
    Canvas* c = &canvas;
    if (snapshot.isEmpty())
        return false;
    bool moved = false;
    std::function<void(const QVariantMap&, const std::shared_ptr<CanvasLayerNode>&, int)> restore;
    restore = [&](const QVariantMap& d, const std::shared_ptr<CanvasLayerNode>& target, int depth) {
        if (depth > kMaxSnapshotDepth)
            return;
        const QVariantList lyrs = d.value(kLyrs).toList();
        // A container that already starts with the snapshot's order is left alone (a preset
        // recalled over the same tree): each insert would post a change and rebuild the outline.
        QList<std::shared_ptr<CanvasLayerNode>> wanted;
        QList<QVariantMap> entries;
        for (const QVariant& value : lyrs) {
            const QVariantMap entry = value.toMap();
            const auto node = asNode(c->findLayerNamed(entry.value(kName).toString()));
            // The container itself is skipped so that it is not inserted into itself, and a
            // repeated name counts once, at its first place.
            if (!node || node == target || wanted.contains(node))
                continue;
            wanted.append(node);
            entries.append(entry);
        }
        const auto array = target ? target->layerArray() : c->layerArray();
        const auto current = array ? array->lockCreateArrayCopy() : QList<std::shared_ptr<CanvasLayerNode>>();
        // The size test must come first, because std::equal reads as many elements of `current` as
        // `wanted` has. Layers after the wanted ones do not matter: [A, B, X] already satisfies a
        // snapshot of [A, B].
        if (array && current.size() >= wanted.size() && std::equal(wanted.begin(), wanted.end(), current.begin())) {
            // The order matches here, but a group inside may still be out of order, so the groups
            // are visited all the same.
            for (qsizetype i = wanted.size() - 1; i >= 0; --i)
                if (wanted[i]->groupFlag())
                    restore(entries[i], wanted[i], depth + 1);
            return;
        }
        // Each node goes in at index 0, so the walk runs backwards: for [A, B, C], C goes in
        // first, then B, then A, which leaves A on top. Layers the snapshot does not name end up
        // below them.
        for (qsizetype i = lyrs.size() - 1; i >= 0; --i) {
            const QVariantMap entry = lyrs[i].toMap();
            const auto node = asNode(c->findLayerNamed(entry.value(kName).toString()));
            if (!node || node == target)
                continue;
            moved = true;
            c->insertLayers({node}, 0, target);
            if (node->groupFlag())
                restore(entry, node, depth + 1);
        }
    };
    restore(snapshot, toGroup, 0);
    return moved;
}

void ProjLayersTree::pushGroupSnapDict(Canvas& canvas, const QVariantMap& snapshot,
                                       const std::shared_ptr<CanvasLayerNode>& toGroup)
{
    Canvas* c = &canvas;
    if (snapshot.isEmpty())
        return;
    std::function<void(const QVariantMap&, const std::shared_ptr<CanvasLayerNode>&, int)> push;
    push = [&](const QVariantMap& d, const std::shared_ptr<CanvasLayerNode>& root, int depth) {
        // A null root stands for the canvas. A root that is neither null nor a Layer loads nothing
        // itself, but its members are still visited.
        if (const auto layer = std::dynamic_pointer_cast<Layer>(root))
            layer->loadSnapshot(d);
        else if (!root)
            c->loadSnapshot(d);
        if (depth >= kMaxSnapshotDepth)
            return;
        for (const QVariant& value : d.value(kLyrs).toList()) {
            const QVariantMap entry = value.toMap();
            const auto layer = asLayer(c->findLayerNamed(entry.value(kName).toString()));
            // An entry whose name is not found is skipped together with everything nested in it.
            if (!layer || layer == root)
                continue;
            // The live layer's group flag decides whether to descend, not the type of the snapshot
            // entry.
            if (layer->groupFlag())
                push(entry, layer, depth + 1);
            else
                layer->loadSnapshot(entry);
        }
    };
    push(snapshot, toGroup, 0);
}

void ProjLayersTree::prepareForPaste(QVariantMap& snapshot, const QVariantMap& conversion)
{
    std::function<void(QVariantMap&, int)> rename = [&](QVariantMap& d, int depth) {
        const QString name = d.value(kName).toString();
        const QString to = conversion.value(name).toString();
        // The contains test keeps a name missing from the table as it is; value() alone would give
        // an empty string and blank it.
        if (conversion.contains(name) && to != name)
            d.insert(kName, to);
        if (depth >= kMaxSnapshotDepth || !d.contains(kLyrs))
            return;
        QVariantList lyrs = d.value(kLyrs).toList();
        // Each entry is a copy taken out of its QVariant, so it is written back into the list, and
        // the list into the map, or the renames below this level would be lost.
        for (QVariant& value : lyrs) {
            QVariantMap entry = value.toMap();
            rename(entry, depth + 1);
            value = entry;
        }
        d.insert(kLyrs, lyrs);
    };
    rename(snapshot, 0);
}

bool ProjLayersTree::pushSnapToNewLayer(Canvas& canvas, QVariantMap d)
{
    Canvas* c = &canvas;
    if (d.isEmpty())
        return false;
    if (!isGroupSnap(d)) {
        const auto layer = Layer::create();
        if (!layer)
            return false;
        QString name = d.value(kName).toString();
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || c->findLayerNamed(name))
            name = c->generateUniqueLayerName();
        // Written back so that the snapshot loaded below carries the name the layer was given, not
        // the copied one.
        d.insert(kName, name);
        layer->setLayerName(name);
        c->insertLayers({layer}, topLevelCount(*c), nullptr);
        layer->loadSnapshot(d);
        return true;
    }
    QStringList layerNames, groupNames;
    parseGroupSnapDict(d, &layerNames, &groupNames);
    QVariantMap conversion;
    // A name is replaced when it is empty, contains a slash or is already in the tree. Layers made
    // earlier in this call count too, since each is inserted before the next name is tested.
    const auto taken = [&](const QString& n) { return n.isEmpty() || n.contains(QLatin1Char('/')) || c->findLayerNamed(n); };
    // Members and groups are first made flat at the end of the top level; restoreLayerOrder nests
    // them afterwards.
    for (const QString& n : layerNames) {
        const auto layer = Layer::create();
        if (!layer)
            return false;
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
            return false;
        group->setGroupFlag(true);
        // The snapshot's own name comes first in groupNames, so the first group made is the top
        // one; the null test keeps it when an inner group has the same name.
        if (g == topName && !top)
            top = group;
        const QString name = taken(g) ? c->generateUniqueGroupName() : g;
        conversion.insert(g, name);
        group->setLayerName(name);
        group->setLayerSize(c->canvasSize());
        c->insertLayers({group}, topLevelCount(*c), nullptr);
    }
    // Must run before the next two steps, which find layers by name. Pasting G[A, B] where A
    // exists makes a new layer N for A and turns the snapshot into G[N, B]; with the old name, the
    // existing A would be moved into the new group and overwritten.
    prepareForPaste(d, conversion);
    if (top) {
        restoreLayerOrder(canvas, d, top);
        pushGroupSnapDict(canvas, d, top);
    }
    return true;
}

bool ProjLayersTree::rebuildToMatch(Canvas& canvas, const QVariantMap& snapshot)
{
    Canvas* c = &canvas;
    // The previous states are kept and put back at the end, so a caller that had already
    // suppressed these updates stays suppressed.
    const bool tapsWereSuppressed = PLTapSend::tapSendNotificationsSuppressed();
    const bool popUpsWereSuppressed = PLTapReceive::tapReceivePopUpUpdatesSuppressed();
    PLTapSend::setTapSendNotificationsSuppressed(true);
    PLTapReceive::setTapReceivePopUpUpdatesSuppressed(true);

    // The snapshot walk lists its root as a group, so the canvas's name is put among the live
    // groups: a root with that name is then neither created nor deleted.
    QStringList layersNow, groupsNow{Canvas::canvasName()};
    parseLayerArray(c->layerArray(), &layersNow, &groupsNow);
    QStringList layersWanted, groupsWanted;
    parseGroupSnapDict(snapshot, &layersWanted, &groupsWanted);
    // A repeated name would otherwise use up a layer from the delete list for a rename that is
    // refused later because the name is taken.
    layersWanted.removeDuplicates();
    groupsWanted.removeDuplicates();
    // A name wanted both as a layer and as a group is made once, as a layer.
    groupsWanted = minus(groupsWanted, layersWanted);

    QStringList deleteLayers = minus(layersNow, layersWanted);
    QStringList deleteGroups = minus(groupsNow, groupsWanted);
    QStringList createLayers = minus(layersWanted, layersNow);
    QStringList createGroups = minus(groupsWanted, groupsNow);
    QList<QPair<QString, QString>> renames;
    // Surplus layers are reused for missing names, paired in list order. With A, B, C in the tree
    // and B, D wanted, the lists are [A, C] and [D]: A is renamed to D and C is deleted. At most
    // one of the two lists has names left.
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
        // An empty or already used target name leaves the layer as it is, so a rename does not
        // produce two layers with one name.
        if (!layer || to.isEmpty() || c->findLayerNamed(to))
            continue;
        // Has to run while the layer still carries its old name.
        layer->retirePublishedAudioSources();
        layer->setLayerName(to);
    }
    const bool changed = !deleteLayers.isEmpty() || !deleteGroups.isEmpty() || !createLayers.isEmpty()
                         || !createGroups.isEmpty() || !renames.isEmpty();
    const bool moved = restoreLayerOrder(canvas, snapshot, nullptr);

    PLTapSend::setTapSendNotificationsSuppressed(tapsWereSuppressed);
    PLTapReceive::setTapReceivePopUpUpdatesSuppressed(popUpsWereSuppressed);
    PLTapSend::sortTaps();
    // Contents are loaded last, once layers are created, renamed and in place, and after the
    // suppression states are back to what they were.
    pushGroupSnapDict(canvas, snapshot, nullptr);
    return changed || moved;
}
