#pragma once
// The view base of the UI-item controls (PLSliderControl, PLButton, PLPopUpButton): a plain widget
// that shows the item it is bound to (myObject, held weakly; the item's addView binds it) and
// forwards what every kind shares. Each control also makes and owns an item of its own; binding the
// control to another item leaves the own one alive but unshown.
//
// Threads: made, shown and torn down on main. The forwarding calls and setSpritesNeedUpdate /
// setNeedsRender may come from any thread: they read only the atomic flags and the weak item, and
// repainting is queued to main. An item asks mouseIsDown and viewIsVisible from any thread; both
// answer from atomics the widget keeps current on main. Items call their views only under their
// view list's read lock, and a control leaves its item (removeView, taking the write lock) before
// it is destroyed, so no call reaches a dead widget.
#include "ui/controls/PLUIObjectProtocol.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

class PLUIObjectControl : public QWidget {
public:
    explicit PLUIObjectControl(QWidget* parent = nullptr);
    ~PLUIObjectControl() override;

    // ---- binding (the item calls setMyObject from addView / removeView)
    std::shared_ptr<PLUIObjectProtocol> myUIObject() const;   // null once deleted or unbound
    void setMyObject(const std::shared_ptr<PLUIObjectProtocol>& item);

    // ---- what items ask of their views
    void setSpritesNeedUpdate();
    void setNeedsRender();
    bool mouseIsDown() const { return mouseIsDown_.load(); }
    // Shown in a window with a visible area.
    bool viewIsVisible() const { return visible_.load(); }

    // ---- forwarded to the bound item (nothing, 0, false or an empty value when deleted/unbound)
    void setTarget(const std::shared_ptr<MirxObject>& target);
    void setAction(PLUIAction action);
    void setTriggerOnMain(bool onMain);
    QString key() const;
    void setKey(const QString& key);
    QString uiItemDescription() const;
    void setUIItemDescription(const QString& description);
    void setPreventClickInspect(bool prevent);
    bool inspected() const;
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true);
    bool defaultState() const;
    virtual void resetToDefault(bool andOutput = true);

    // Unbinds, tears the own item down (subclasses) and stops forwarding. Idempotent.
    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

protected:
    // Main thread: the bound item changed; subclasses re-read it (the base repaints).
    virtual void itemDidChange();
    void setMouseIsDown(bool down) { mouseIsDown_.store(down); }

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _refreshVisible();

    std::atomic<bool> deleted_{false};
    std::atomic<bool> mouseIsDown_{false};
    std::atomic<bool> visible_{false};
    std::atomic<bool> refreshQueued_{false};
    mutable std::mutex objectLock_;   // a leaf: guards myObject_ only
    std::weak_ptr<PLUIObjectProtocol> myObject_;
};
