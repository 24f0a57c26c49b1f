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

class FormatSupplier;
class LazyTheming;
class QMouseEvent;

#include <atomic>
#include <functional>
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
    // The view's own flag (also given to the item): a shift-click does not change inspection.
    void setPreventClickInspect(bool prevent);
    bool preventClickInspect() const { return preventClickInspect_.load(); }
    bool inspected() const;
    void setInspected(bool inspected);
    // Main thread, from a press on the control or a child: a shift-click toggles the item's
    // inspection (unless prevented) and is consumed; true when it was.
    bool handleInspectClick(const QMouseEvent* event);
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true);
    bool defaultState() const;
    virtual void resetToDefault(bool andOutput = true);

    // Settings stored with the control in an interface description (keys per kind; unknown keys
    // and values of the wrong type are ignored). Nothing when deleted, unbound or empty.
    virtual void loadCoderDict(const QVariantMap& coderDict) { (void)coderDict; }

    // ---- theme (main thread): lazy, through the nearest format supplier (ui/controls/theme).
    // Marks the colours stale; they are read again before the next paint.
    void formatSupplierMayHaveChanged();
    bool needsColors() const;

    // Unbinds, tears the own item down (subclasses) and stops forwarding. Idempotent.
    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

protected:
    // Main thread: the bound item changed; subclasses re-read it (the base repaints).
    virtual void itemDidChange();
    void setMouseIsDown(bool down) { mouseIsDown_.store(down); }
    // Subclasses theme themselves here once, at creation: `apply` copies what they paint with
    // from the supplier; `notifications` are the redraw family names they follow.
    void setUpTheming(const QStringList& notifications, std::function<void(FormatSupplier&)> apply);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _refreshVisible();

    std::atomic<bool> deleted_{false};
    std::atomic<bool> mouseIsDown_{false};
    std::atomic<bool> visible_{false};
    std::atomic<bool> refreshQueued_{false};
    std::atomic<bool> preventClickInspect_{false};
    LazyTheming* theming_ = nullptr;   // child object
    mutable std::mutex objectLock_;   // a leaf: guards myObject_ only
    std::weak_ptr<PLUIObjectProtocol> myObject_;
};
