/*
 * Turns a layer into a QVariantMap and applies such a map to an existing layer. Saving gathers the
 * layer's own values, its members' snapshots when it is a group, and one map per tab it has; empty
 * tab maps leave no key. Loading goes key by key, so an unusable value costs only its own key and
 * the rest still loads. The two directions also meet inside loading, which takes a fresh snapshot
 * of a tab to decide whether that tab has to change.
 */
#include "render/layers/LayerSnapshot.h"

#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerGroupController.h"
#include "render/layers/LayerSnapshotLog.h"
#include "render/layers/LayerSrcController.h"

#include <QVariantList>

#include <optional>

namespace LayerSnapshot {

QVariantMap create(Layer& layer)
{
    if (layer.deleted())
        return {};
    QVariantMap snap;
    const QString name = layer.layerName();
    if (!name.isEmpty())
        snap.insert(QStringLiteral("name"), name);
    snap.insert(QStringLiteral("fdSnp"), layer.fadeSnapshot());
    // Stored as the integer 0 or 1, not as a bool.
    snap.insert(QStringLiteral("grp"), qint64(layer.groupFlag() ? 1 : 0));
    if (layer.groupFlag()) {
        QVariantList lyrs;
        const auto members = layer.layerArray();
        // Walks a copy of the member list. A null member or one with an empty snapshot leaves no
        // gap: three members of which the second answers empty give a "lyrs" of two, so an index
        // there need not match the index in the group.
        for (const auto& sub : members ? members->lockCreateArrayCopy() : QList<std::shared_ptr<CanvasLayerNode>>()) {
            const QVariantMap s = sub ? sub->createSnapshot() : QVariantMap();
            if (!s.isEmpty())
                lyrs.append(s);
        }
        if (!lyrs.isEmpty())
            snap.insert(QStringLiteral("lyrs"), lyrs);
    }
    if (auto src = layer.srcController()) {
        // Must come before the tab is asked, so that whatever it updates is in place when the
        // source snapshot is taken.
        layer.updateFileAttributes();
        const QVariantMap s = src->createSnapshot();
        if (!s.isEmpty())
            snap.insert(QStringLiteral("SRCCtrlr"), s);
    }
    if (auto fx = layer.fxController()) {
        const QVariantMap s = fx->createSnapshot();
        if (!s.isEmpty())
            snap.insert(QStringLiteral("FXCtrlr"), s);
    }
    if (auto comp = layer.compController()) {
        const QVariantMap s = comp->createSnapshot();
        if (!s.isEmpty())
            snap.insert(QStringLiteral("CmpCtrlr"), s);
    }
    if (auto group = layer.groupController()) {
        const QVariantMap s = group->createSnapshot();
        if (!s.isEmpty())
            snap.insert(QStringLiteral("GrpCtrlr"), s);
    }
    const QVariantMap plain = layer.attributesToRevertDict();
    if (!plain.isEmpty()) {
        PLError error;
        const QByteArray data = PLKeyedArchive::archivedDataWithRootObject(plain, &error);
        // A failed archive loses only the "rvt" key; the snapshot is still returned with the rest.
        if (data.isEmpty())
            PLLog("\t\terr: %s - BAIL (revert values not archived: %s)", "-[Layer createSnapshot]",
                  qPrintable(error.domain));
        else
            snap.insert(QStringLiteral("rvt"), data);
    }
    return snap;
}

void load(Layer& layer, const QVariantMap& snapshot)
{
    static constexpr const char* kMethod = "-[Layer loadSnapshot:]";
    const auto ignored = [&snapshot](const char* key) {
        // An absent key is silent; only one that is present with an unusable value is logged.
        if (snapshot.contains(QLatin1String(key)))
            logIgnoredSnapshotKey(kMethod, key, snapshot.value(QLatin1String(key)));
    };
    const auto fade = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("fdSnp")));
    if (!fade)
        ignored("fdSnp");
    // Set even when the key is missing, so loading over an existing layer clears an earlier true.
    layer.setFadeSnapshot(fade.value_or(false));
    const auto mapAt = [&snapshot, &ignored](const char* key) -> std::optional<QVariantMap> {
        const QVariant v = snapshot.value(QLatin1String(key));
        // The type must match exactly: nothing is converted, and an absent key gives an invalid
        // QVariant that ends here too.
        if (v.metaType().id() != QMetaType::QVariantMap) {
            ignored(key);
            return std::nullopt;
        }
        return v.toMap();
    };
    // A tab that already holds what the snapshot says is left as it is (a preset recalled over a
    // layer that exists): loading it again would rebuild its items for the same state.
    const auto load = [](const auto& tab, const QVariantMap& s) {
        // A layer without this tab skips its map quietly.
        if (tab && tab->createSnapshot() != s)
            tab->loadSnapshot(s);
    };
    if (auto s = mapAt("SRCCtrlr"))
        load(layer.srcController(), *s);
    if (auto s = mapAt("FXCtrlr"))
        load(layer.fxController(), *s);
    if (auto s = mapAt("CmpCtrlr"))
        load(layer.compController(), *s);
    if (auto s = mapAt("GrpCtrlr"))
        load(layer.groupController(), *s);
    const QVariant rvt = snapshot.value(QStringLiteral("rvt"));
    if (rvt.metaType().id() == QMetaType::QByteArray) {
        const QVariant root = PLKeyedArchive::unarchiveObjectWithData(rvt.toByteArray());
        if (root.metaType().id() == QMetaType::QVariantMap) {
            layer.setAttributesToRevertDict(root.toMap());
        } else {
            PLLog("\t\terr: %s ignores \"rvt\": not an archive of a dictionary", kMethod);
        }
    } else {
        // Reached for an absent key as well, in which case the layer keeps the revert dictionary
        // it has.
        ignored("rvt");
    }
}

} // namespace LayerSnapshot
