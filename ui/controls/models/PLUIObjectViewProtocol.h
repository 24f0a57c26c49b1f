#pragma once
// What a UI item asks of a view that shows it (PLUIObjectControl implements it): the binding, the
// render flags and the two states items skip received values by. The item keeps its views only as
// weakView() handles, which expire when the view is torn down.
//
// Threads: any thread. Items call their views only under their view list's read lock, and a view
// leaves its item (removeView, taking that list's write lock) before it is torn down, so no call
// reaches a dead view.
#include <memory>

class PLUIObjectProtocol;
class QObject;

class PLUIObjectViewProtocol {
public:
    virtual ~PLUIObjectViewProtocol() = default;

    // The handle the item holds; expired once the view is torn down.
    virtual std::weak_ptr<PLUIObjectViewProtocol> weakView() const = 0;
    // The view as an object, for the sender an item passes to its action.
    virtual QObject* viewObject() = 0;

    // ---- binding (the item's addView and removeView set it)
    virtual std::shared_ptr<PLUIObjectProtocol> myUIObject() const = 0;
    virtual void setMyObject(const std::shared_ptr<PLUIObjectProtocol>& item) = 0;

    // ---- render requests
    virtual void setSpritesNeedUpdate(bool needed = true) = 0;
    virtual void setNeedsRender(bool needs) = 0;

    // ---- what items skip received values by
    virtual bool mouseIsDown() const = 0;
    virtual bool viewIsVisible() const = 0;
};
