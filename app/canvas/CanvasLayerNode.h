#pragma once
// One layer of the canvas's layer tree, as the tree operations see it. The real layer implements
// the pure virtuals; the tree walks below (containment, finds, numbering, parents, name lists)
// recurse through the members of a group, with the member walks that the canvas shares in
// LayerTreeItem.
// Any thread: depth and index are atomics, the parent sits behind a small lock, and every walk
// goes over a copy of a member array, calling members outside its lock.
#include "app/canvas/LayerTimingDescriptor.h"
#include "app/canvas/LayerTreeItem.h"
#include "control/routing/PLTapLayerProducer.h"

#include <QSizeF>
#include <QStringList>
#include <QVariantMap>

class CanvasLayerNode : public LayerTreeItem, public PLTapLayerProducer {
public:
    bool isALayer() const override { return true; }
    QString description() const override;   // "<Layer name>"

    // First phase of teardown; the canvas calls it when it deletes the layer.
    virtual void prepareToBeDeleted() = 0;
    // The layer's full snapshot; empty for none (a deleted layer).
    virtual QVariantMap createSnapshot() = 0;
    // "name" (when named) and, for a group with members, "lyrs" with theirs.
    virtual QVariantMap createStructureSnapshot();
    // Size of the surface the layer is drawn onto (its group, or the canvas).
    virtual void setLastCanvasSize(const QSizeF& size) { (void)size; }
    // Called by the canvas when a layer is moved, unless the move restores a snapshot.
    virtual void updateCompModeButton() {}

    // ---- Rendering, on the rendering thread of the canvas pass
    // One pass of the layer (a group renders its members first); returns at once once deleted.
    virtual void renderCallback() {}
    // The per-frame duties after the pass.
    virtual void renderUpkeep() {}
    // Adds a copy of the layer's timing descriptor under its name (a group adds its members'
    // too). Any thread.
    virtual void addTimingDescriptorToDict(LayerTimingDescriptorDict& dict) const { (void)dict; }

    // The group holding the layer, held weakly; null at the top level.
    std::shared_ptr<CanvasLayerNode> parentLayer() const;
    // Stores the parent; a group then makes itself the parent of each member.
    virtual void setParentLayer(const std::shared_ptr<CanvasLayerNode>& parent);

    qint32 layerDepth() const override { return layerDepth_.load(); }
    // Stores the depth; a group hands depth + 1 to each member.
    virtual void setLayerDepth(qint32 depth);
    qint32 layerIndex() const override { return layerIndex_.load(); }
    // Takes the counter's value and increments it, then a group numbers its members (pre-order).
    virtual void setLayerIndex(qint32& counter);
    // Ascending order of depth: -1 when this is shallower, 1 when deeper, 0 when equal.
    int depthCompare(const CanvasLayerNode& other) const;

    // True for the layer itself and, for a group, anything below it.
    bool containsLayer(const CanvasLayerNode* layer) const;
    // The layer itself when its name matches, else the first hit below it; null for a null name.
    std::shared_ptr<CanvasLayerNode> findLayerNamed(const QString& name) const;
    // Appends the name (when it has one), then the members' names, in pre-order.
    void assembleLayerNameArray(QStringList& names) const;

protected:
    explicit CanvasLayerNode(bool fadeSnapshot = false) : LayerTreeItem(fadeSnapshot) {}
    std::shared_ptr<CanvasLayerNode> selfNode();

private:
    mutable std::mutex parentLock_;   // parentLayer_
    std::weak_ptr<CanvasLayerNode> parentLayer_;
    std::atomic<qint32> layerDepth_{0};
    std::atomic<qint32> layerIndex_{0};
};
