#pragma once
// What the effect scroll view (render/fx/panels/VidFXScrollView) asks of the chain it
// shows for drops, so that the effect chains below the panels can answer without knowing it.
#include "control/chains/ObjectChain.h"
#include "control/chains/ObjectChainObject.h"

#include <QList>
#include <QString>

class QMimeData;
class QObject;

// What the scroll view asks of its document view for drops; the chain views above this folder
// answer it.
class VidFXScrollDropTarget {
public:
    virtual ~VidFXScrollDropTarget() = default;
    virtual ObjectChain::Ptr dropChain() const = 0;
    // The drag format of panels of the chain's type; empty without one.
    virtual QString dropDragType() const = 0;
    // The object of a dragged panel and the operations its drag offers; null for other sources.
    virtual ObjectChainObject::Ptr draggedObject(QObject* source, Qt::DropActions* mask) const = 0;
    // A copy out of any chain; null when it cannot be made.
    virtual ObjectChainObject::Ptr copyOfObject(const ObjectChainObject::Ptr& object) const = 0;
    // Re-fits the view of the chain after an edit.
    virtual void refitChainView(ObjectChain* chain) const = 0;
};

// The chain side of library-entry drops: a chain that can turn dropped entry data into new objects
// (in the entry's order, not yet in a chain; empty when the data holds no entry or nothing can be
// made). The effect chain answers it; this folder does not decode entries itself.
class VidFXAssetRefDropChain {
public:
    virtual ~VidFXAssetRefDropChain() = default;
    virtual QList<ObjectChainObject::Ptr> objectsForAssetRefDrop(const QMimeData* data) const = 0;
};
