#pragma once
// What the canvas and every layer answer alike: a row of the layer list, a result of
// findLayerNamed, an entry of flatLayerArray. A group (and the canvas) holds its members in a
// reader/writer-locked array; walk it through lockCreateArrayCopy and call members outside the lock.
// Any thread. Thumbnails and the fade mark are safe to read and write from any thread.
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MirxObject.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

class CanvasLayerNode;
using CanvasLayerArray = MutLockArray<std::shared_ptr<CanvasLayerNode>>;

class LayerTreeItem : public MirxObject, public std::enable_shared_from_this<LayerTreeItem> {
public:
    virtual QString layerName() const = 0;
    virtual bool groupFlag() const = 0;
    // The members in list order; null for a layer that is not a group. Shared so that a reader
    // keeps the array alive while a layer stops being a group.
    virtual std::shared_ptr<CanvasLayerArray> layerArray() const = 0;

    bool isAGroupLayer() const override { return groupFlag(); }

    // Whether preset fades scale this item's opacity.
    bool fadeSnapshot() const { return fadeSnapshot_.load(); }
    virtual void setFadeSnapshot(bool on) { fadeSnapshot_.store(on); }

    // ---- Walks over the members, written once for the canvas and its groups (each over a copy
    // of the member array, calling members outside its lock)
    std::shared_ptr<CanvasLayerNode> findImmediateSublayerNamed(const QString& name) const;
    std::shared_ptr<CanvasLayerNode> findImmediateSublayerBefore(const CanvasLayerNode* layer) const;
    std::shared_ptr<CanvasLayerNode> findImmediateSublayerAfter(const CanvasLayerNode* layer) const;

    QImage rgbLayerThumb() const;
    void setRgbLayerThumb(const QImage& image);
    QImage alphaLayerThumb() const;
    void setAlphaLayerThumb(const QImage& image);

protected:
    explicit LayerTreeItem(bool fadeSnapshot) : fadeSnapshot_(fadeSnapshot) {}
    // Members as an unlocked copy; empty for a layer that is not a group.
    QList<std::shared_ptr<CanvasLayerNode>> sublayersCopy() const;
    // The first member, or layer below one, named `name`; null for a null name.
    std::shared_ptr<CanvasLayerNode> findSublayerNamed(const QString& name) const;
    // Each member's name (when it has one) followed by its members', in pre-order.
    void appendSublayerNames(QStringList& names) const;
    // The members' structure snapshots that are not empty.
    QVariantList sublayerStructureSnapshots() const;

private:
    std::atomic<bool> fadeSnapshot_;
    mutable std::mutex thumbLock_;   // the two images
    QImage rgbLayerThumb_;
    QImage alphaLayerThumb_;
};
