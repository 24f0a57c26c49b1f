/*
 * Turns values chosen in the restore tree into changes of a preset's stored snapshot maps, and
 * carries restore flags from one preset to another. The tree nodes only say which entry is meant;
 * the entry itself is looked up by name in the layers or plugins snapshot. Maps and lists come out
 * of a QVariant as copies, so an edit deep inside must be put back at each level up to the top
 * map. The finished map then goes to the preset through its setter, which is the only step that
 * changes the preset.
 */
#include "project/presets/panels/PLMasterPresetRestoreEdits.h"

#include "platform/foundation/PLLog.h"

#include <QVariantList>

#include <functional>

namespace {

const QString kLayersKey = QStringLiteral("layers");
const QString kPluginsKey = QStringLiteral("plugins");
const QString kRestWin = QStringLiteral("RestWin");
const QString kRestContent = QStringLiteral("RestContent");

// The controller sub-dictionary of a controller node type.
QString controllerKey(std::int64_t type)
{
    // The result is the key under which a layer's map holds that controller's own map.
    // applyNodeValue calls this just for the four types listed, so the empty default is not used
    // as a key there.
    switch (type) {
    case PLPresetNode::TypeSource: return QStringLiteral("SRCCtrlr");
    case PLPresetNode::TypeEffects: return QStringLiteral("FXCtrlr");
    case PLPresetNode::TypeComposition: return QStringLiteral("CmpCtrlr");
    case PLPresetNode::TypeGroupController: return QStringLiteral("GrpCtrlr");
    default: return {};
    }
}

void setRestoreFlags(QVariantMap& snap, int state)
{
    // The state is a bit mask and both flags are written each time. A state with just the
    // RestoreWindow bit gives RestWin true and RestContent false, and 0 clears both.
    snap.insert(kRestWin, bool(state & PLPresetNode::RestoreWindow));
    snap.insert(kRestContent, bool(state & PLPresetNode::RestoreContent));
}

// Edits, in place, the first layer snapshot of that name (depth first through "lyrs").
bool editLayerSnapNamed(QVariantMap& snap, const QString& name, const std::function<void(QVariantMap&)>& edit)
{
    // The map passed in is tested before its children, and the search stops at the first match. If
    // two layers share a name, only the one met first is edited.
    if (snap.value(QStringLiteral("name")).toString() == name) {
        edit(snap);
        return true;
    }
    const QString lyrsKey = QStringLiteral("lyrs");
    if (!snap.contains(lyrsKey))
        return false;
    QVariantList layers = snap.value(lyrsKey).toList();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers.at(i).typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap child = layers.at(i).toMap();
        // The child is a copy, so a hit is written into the list and the list into this map while
        // the recursion unwinds. For layer B inside group A, B goes back into A's "lyrs", then A
        // into the top map's "lyrs". Without a hit nothing is written and the map stays as it was.
        if (editLayerSnapNamed(child, name, edit)) {
            layers[i] = child;
            snap.insert(lyrsKey, layers);
            return true;
        }
    }
    return false;
}

} // namespace

namespace PLMasterPresetRestoreEdits {

// The node's type selects the snapshot and the meaning of the value: a number for a root, on or
// off for a layer's fade mark, a bit mask for controllers and plugins.
bool applyNodeValue(PLMasterPreset& preset, const PLPresetNode::Ptr& node, int value)
{
    if (!node)
        return false;
    const auto type = node->presetType();
    switch (type) {
    case PLPresetNode::TypeRoot: {
        // Roots are told apart by pointer identity with this preset's own two roots, so a root
        // taken from another preset changes nothing and returns false.
        if (node == preset.layersNode()) {
            QVariantMap snap = preset.layersSnapDict();
            snap.insert(QStringLiteral("RestLayers"), value);
            preset.setLayersSnapDict(snap);
            return true;
        }
        if (node == preset.pluginsNode()) {
            QVariantMap snap = preset.pluginsSnapDict();
            snap.insert(QStringLiteral("RestPlugins"), value);
            preset.setPluginsSnapDict(snap);
            return true;
        }
        return false;
    }
    case PLPresetNode::TypeLayer:
    case PLPresetNode::TypeGroup: {
        QVariantMap snap = preset.layersSnapDict();
        // Only the value 1 sets the fade mark; any other value stores false. A failed search
        // returns before the setter, leaving the preset untouched.
        if (!editLayerSnapNamed(snap, node->propertyName(),
                                [&](QVariantMap& layer) { layer.insert(QStringLiteral("fdSnp"), value == 1); })) {
            PLLog("\t\terr: couldn't find baseLayerSnap in %s", __func__);
            return false;
        }
        preset.setLayersSnapDict(snap);
        return true;
    }
    case PLPresetNode::TypeSource:
    case PLPresetNode::TypeEffects:
    case PLPresetNode::TypeComposition:
    case PLPresetNode::TypeGroupController: {
        // A controller is not searched for by its own name: its parent node names the layer, and
        // the controller type gives the key inside that layer's map.
        const auto parent = std::dynamic_pointer_cast<PLPresetNode>(node->parentNode());
        QVariantMap snap = preset.layersSnapDict();
        const QString key = controllerKey(type);
        // The null test must stay first, as the short circuit keeps the search from dereferencing
        // a missing parent.
        if (!parent || !editLayerSnapNamed(snap, parent->propertyName(), [&](QVariantMap& layer) {
                // Only a controller the layer has takes the flags.
                if (layer.value(key).typeId() != QMetaType::QVariantMap)
                    return;
                QVariantMap controller = layer.value(key).toMap();
                setRestoreFlags(controller, value);
                layer.insert(key, controller);
            })) {
            PLLog("\t\terr: couldn't find baseLayerSnap %s", __func__);
            return false;
        }
        preset.setLayersSnapDict(snap);
        return true;
    }
    case PLPresetNode::TypePlugin: {
        QVariantMap snap = preset.pluginsSnapDict();
        QVariantList plugins = snap.value(QStringLiteral("snapArray")).toList();
        // Plugins form a flat list, so no recursion is needed. The first entry with the node's
        // name takes the flags and the loop ends.
        for (qsizetype i = 0; i < plugins.size(); ++i) {
            QVariantMap plugin = plugins.at(i).toMap();
            if (plugin.value(QStringLiteral("name")).toString() != node->propertyName())
                continue;
            setRestoreFlags(plugin, value);
            plugins[i] = plugin;
            snap.insert(QStringLiteral("snapArray"), plugins);
            break;
        }
        preset.setPluginsSnapDict(snap);
        return true;
    }
    default:
        return false;
    }
}

QVariantMap createRestoreCopy(const PLMasterPreset& preset)
{
    QVariantMap copy;
    const auto collect = [](const PLPresetNode::Ptr& root) {
        QVariantMap out;
        if (!root)
            return out;
        // Snapshots are keyed by property name, so of two sub-nodes with equal names the later one
        // replaces the earlier. Nodes whose createSnapshot yields nothing are left out.
        for (const auto& node : root->subNodes())
            if (node)
                if (const auto snap = node->createSnapshot())
                    out.insert(node->propertyName(), *snap);
        return out;
    };
    // An empty half is omitted because applyRestoreCopy tests for the key: without it, that half
    // of the target preset is not touched and its setter is not called.
    if (const QVariantMap layers = collect(preset.layersNode()); !layers.isEmpty())
        copy.insert(kLayersKey, layers);
    if (const QVariantMap plugins = collect(preset.pluginsNode()); !plugins.isEmpty())
        copy.insert(kPluginsKey, plugins);
    return copy;
}

void applyRestoreCopy(PLMasterPreset& preset, const QVariantMap& copy)
{
    // Each pair maps the short key used in a copied node snapshot to the controller's key in the
    // stored layer map.
    static const QList<QPair<QString, QString>> pairs = {
        {QStringLiteral("src"), QStringLiteral("SRCCtrlr")},
        {QStringLiteral("fx"), QStringLiteral("FXCtrlr")},
        {QStringLiteral("comp"), QStringLiteral("CmpCtrlr")},
        {QStringLiteral("grp"), QStringLiteral("GrpCtrlr")},
    };
    if (copy.contains(kLayersKey)) {
        const QVariantMap layers = copy.value(kLayersKey).toMap();
        QVariantMap snap = preset.layersSnapDict();
        for (auto it = layers.cbegin(); it != layers.cend(); ++it) {
            if (it.value().typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap nodeSnap = it.value().toMap();
            editLayerSnapNamed(snap, it.key(), [&](QVariantMap& layer) {
                for (const auto& [copyKey, ctrlKey] : pairs) {
                    // Both sides must have the controller. A copy with "src" and "fx" pasted on a
                    // layer holding only SRCCtrlr changes that one and does not create FXCtrlr.
                    if (!nodeSnap.contains(copyKey) || layer.value(ctrlKey).typeId() != QMetaType::QVariantMap)
                        continue;
                    QVariantMap controller = layer.value(ctrlKey).toMap();
                    setRestoreFlags(controller, nodeSnap.value(copyKey).toInt());
                    layer.insert(ctrlKey, controller);
                }
            });
        }
        // All layers are edited in the one local map first, so the preset receives a single update
        // however many names the copy holds.
        preset.setLayersSnapDict(snap);
    }
    if (copy.contains(kPluginsKey)) {
        const QVariantMap plugins = copy.value(kPluginsKey).toMap();
        QVariantMap snap = preset.pluginsSnapDict();
        QVariantList entries = snap.value(QStringLiteral("snapArray")).toList();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i).typeId() != QMetaType::QVariantMap)
                continue;
            QVariantMap entry = entries.at(i).toMap();
            // The lookup runs from the preset's entries to the copy, so every entry of a given
            // name receives the flags, not just the first. A name absent from the copy gives an
            // empty map, which the "state" test then skips.
            const QVariantMap nodeSnap = plugins.value(entry.value(QStringLiteral("name")).toString()).toMap();
            if (!nodeSnap.contains(QStringLiteral("state")))
                continue;
            setRestoreFlags(entry, nodeSnap.value(QStringLiteral("state")).toInt());
            entries[i] = entry;
        }
        // The check avoids adding an empty "snapArray" to a snapshot that had none.
        if (snap.contains(QStringLiteral("snapArray")))
            snap.insert(QStringLiteral("snapArray"), entries);
        preset.setPluginsSnapDict(snap);
    }
}

} // namespace PLMasterPresetRestoreEdits
