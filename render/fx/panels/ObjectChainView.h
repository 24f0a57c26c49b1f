#pragma once
// The view that stacks the panels of one object chain, first object at the top. Its size is
// at least its minSize and at least the chain's height and minimum width; every resize re-stacks
// the panels. Frames follow the chain model's convention: y grows upward from the view's
// bottom edge (see ObjectChainObjectView::specFrame).
//
// Main thread only; setFrameSize from another thread is queued to main. The view refers to its
// chain weakly; whoever makes the chain's view owns it (Qt parent or the chain).
#include "control/chains/ObjectChain.h"
#include "render/fx/panels/VidFXScrollView.h"

#include <QSizeF>
#include <QWidget>

#include <memory>

class ObjectChainView : public QWidget, public VidFXScrollDropTarget {
    Q_OBJECT   // findChildren and qobject_cast tell panels from their controls

public:
    explicit ObjectChainView(QWidget* parent = nullptr);
    ~ObjectChainView() override;

    // The view showing the chain, or null (main thread).
    static ObjectChainView* viewForChain(const ObjectChain* chain);
    // Replaces the chain's view with `view` (null clears): the old view forgets the chain, the
    // new one takes it, adopts the panels and is re-fitted.
    static void setChainView(const ObjectChain::Ptr& chain, ObjectChainView* view);

    ObjectChain::Ptr chain() const { return chain_.lock(); }
    void setChain(const ObjectChain::Ptr& chain);

    // Width at least the chain's minimum width, height at least minSize and the chain height
    // (the requested height is not used); re-stacks in every case.
    void setFrameSize(const QSizeF& size);
    QSizeF minSize() const { return minSize_; }
    void setMinSize(const QSizeF& size);

    // ---- drops on the scroll view that shows this view
    ObjectChain::Ptr dropChain() const override { return chain(); }
    QString dropDragType() const override;
    ObjectChainObject::Ptr draggedObject(QObject* source, Qt::DropActions* mask) const override;
    ObjectChainObject::Ptr copyOfObject(const ObjectChainObject::Ptr& object) const override;
    void refitChainView(ObjectChain* chain) const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::weak_ptr<ObjectChain> chain_;
    const ObjectChain* chainKey_ = nullptr;   // the registry key while registered
    QSizeF minSize_{1.0, 1.0};
};
