#pragma once
// What a UI builder asks of every item it holds, whatever its kind: the element boxes and the
// small slider, button and pop-up items that hold a ui/items model. The builder keeps its items as
// std::shared_ptr<UIBuilderItem>; its host reads them (never widgets) on its render thread.
//
// Geometry: the stacked frame is the item's place in the builder in points, builder coordinates,
// y up (origin = the corner with the smallest x and y); the grid frame is its place in grid cells,
// the zero rectangle meaning no place yet. The view that shows the builder applies both.
//
// Threads: any thread. The frame origin and the stacked height are kept here under a leaf lock
// and atomics; everything else belongs to the kind, which states its own rule.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <mutex>

class UIBuilderItem {
public:
    virtual ~UIBuilderItem() = default;

    // ---- identity
    virtual QString key() const = 0;
    virtual void setKey(const QString& key) = 0;
    // The owner's description; each kind builds its own text from it for its receivers and
    // senders. Null once deleted.
    virtual QString uiItemDescription() const = 0;
    virtual void setUIItemDescription(const QString& description) = 0;

    // ---- teardown (idempotent; afterwards the item stops reporting and its operations return)
    virtual void prepareToBeDeleted() = 0;
    virtual bool deleted() const = 0;

    // ---- snapshot: the item's own dictionary, "grdFrm" included (empty once deleted)
    virtual QVariantMap createSnapshot() const = 0;
    virtual void loadSnapshot(const QVariantMap& snapshot) = 0;

    // ---- stacked frame (points, builder coordinates, y up)
    virtual QSizeF frameSize() const = 0;
    virtual void setFrameSize(const QSizeF& size) = 0;
    QPointF frameOrigin() const
    {
        std::lock_guard<std::mutex> lock(itemFrameLock_);
        return frameOrigin_;
    }
    void setFrameOrigin(const QPointF& origin)
    {
        std::lock_guard<std::mutex> lock(itemFrameLock_);
        frameOrigin_ = origin;
    }
    QRectF frame() const { return QRectF(frameOrigin(), frameSize()); }
    void setFrame(const QRectF& frame)
    {
        setFrameOrigin(frame.topLeft());
        setFrameSize(frame.size());
    }
    // The height the stacked layout gives the item: the one its create operation set, else the
    // kind's default (17 for the controls, 27 for an element box; kinds with a taller panel
    // override defaultStackedHeight).
    double stackedHeight() const
    {
        const double h = stackedHeight_.load();
        return h > 0 ? h : defaultStackedHeight();
    }
    void setStackedHeight(double height) { stackedHeight_.store(height); }
    virtual double defaultStackedHeight() const = 0;

    // ---- grid frame (cells; zero rectangle: no place yet)
    virtual QRectF gridFrame() const = 0;
    virtual void setGridFrame(const QRectF& frame) = 0;
    virtual QSizeF minGridSize() const = 0;
    virtual QSizeF initialGridSize() const = 0;

    // ---- inspection: stop inspecting what the item holds (its UI item, group or controls).
    // Called by the builder when it leaves its inspector. The base holds nothing inspectable.
    virtual void uninspectUnderlyingItem() {}

private:
    mutable std::mutex itemFrameLock_;   // a leaf: frameOrigin_ only
    QPointF frameOrigin_;
    std::atomic<double> stackedHeight_{0};
};

// The index of `item` in a list of shared items, by identity; -1 when it is not there.
template <class List>
qsizetype indexOfBuilderItem(const List& list, const UIBuilderItem* item)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).get() == item)
            return i;
    return -1;
}
