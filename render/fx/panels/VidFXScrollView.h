#pragma once
// The scroll view of an effect tab that shows a chain's view as its document view, and takes
// drops of effect panels: a copy drop appends a copy; a move drop from this chain puts the
// effect at the end, one from another chain appends a copy at once and takes the dragged effect
// out of its old chain on a 0.01 s timer (the drag's source must outlive the drop). The red fill
// shows a drop hovering. Drops of library entries ("com.Palund.ASSETREFDRAGTYPE") append the
// effects the chain makes for the entry, in the entry's order.
// Main thread only (a widget). The document view is owned by its chain, not by this view:
// it is taken back (unparented) when replaced and when this view goes.
#include "control/chains/ObjectChain.h"
#include "platform/basics/MutLockArray.h"
#include "render/layers/VidFXScrollDrop.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QScrollArea>

class VidFXScrollView : public QScrollArea {
public:
    static constexpr int kReleaseDelayMs = 10;
    static constexpr const char* kAssetRefDragType = "com.Palund.ASSETREFDRAGTYPE";

    explicit VidFXScrollView(QWidget* parent = nullptr);
    ~VidFXScrollView() override;

    QWidget* documentView() const { return documentView_; }
    // Null clears it.
    void setDocumentView(QWidget* view);
    // The part of the document view shown, in its coordinates.
    QRectF documentVisibleRect() const;
    // Scrolls so that the point of the document view is at the visible area's origin (y up, as
    // the chain views measure it).
    void scrollToPoint(const QPointF& point);

    bool allowDrop() const { return allowDrop_; }
    void setAllowDrop(bool allow) { allowDrop_ = allow; }
    bool dragging() const { return dragging_; }
    // Hover: move when drops are allowed and the drag carries the chain's panel format or a
    // library entry, else none.
    Qt::DropAction draggingUpdated(const QMimeData* data);
    void draggingExited();
    // The drop of a dragged panel (source) with the operations its drag offers.
    void concludeDragOperation(QObject* source, Qt::DropActions mask);
    // A dropped library entry: the effects the chain makes for it, appended in the entry's order;
    // answers whether any was added (no entry or no effect: nothing changes).
    bool _concludeAssetRefDrop(const QMimeData& data);
    // Takes every waiting effect out of its old chain.
    void releaseTimerCallback();
    int pendingReleaseCount() const { return dragReleaseArray_.lockCount(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    VidFXScrollDropTarget* dropTarget() const;

    QPointer<QWidget> documentView_;
    bool allowDrop_ = true;
    bool dragging_ = false;
    MutLockArray<ObjectChainObject::Ptr> dragReleaseArray_;
};
