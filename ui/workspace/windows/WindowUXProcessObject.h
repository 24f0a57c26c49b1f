#pragma once
// The state of one move or resize drag of a modular window, kept by its content view from the
// press to the release: the dragged view, the group that moves with it, the views its edges snap
// to and, for a resize, the fixed anchor. Groups and targets are fixed at the press.
// Main thread only (made and read by the drags).
#include <QHash>
#include <QList>
#include <QPointer>

#include <memory>

class ModularWindowContentView;

class WindowUXProcessObject {
public:
    using ViewList = QList<QPointer<ModularWindowContentView>>;

    // Null for a null view.
    static std::shared_ptr<WindowUXProcessObject> createWithWindow(ModularWindowContentView* view);
    explicit WindowUXProcessObject(ModularWindowContentView* view) : uxWindow_(view) {}
    virtual ~WindowUXProcessObject() = default;

    ModularWindowContentView* uxWindow() const { return uxWindow_; }
    ViewList& fluxWindows() { return fluxWindows_; }
    ViewList& staticWindows() { return staticWindows_; }
    QHash<int, ViewList>& snappedToUXWindow() { return snappedToUXWindow_; }

    // Appends, in registry order, every live view that is not the dragged one, not in the group
    // and not already a target.
    void populateStaticFromFlux();

private:
    QPointer<ModularWindowContentView> uxWindow_;
    ViewList fluxWindows_;
    ViewList staticWindows_;
    QHash<int, ViewList> snappedToUXWindow_;
};

class WindowResizeProcessObject : public WindowUXProcessObject {
public:
    static std::shared_ptr<WindowResizeProcessObject> createWithWindow(ModularWindowContentView* view);
    using WindowUXProcessObject::WindowUXProcessObject;

    qint64 uxAnchor() const { return uxAnchor_; }
    void setUxAnchor(qint64 anchor) { uxAnchor_ = anchor; }

private:
    qint64 uxAnchor_ = 0;
};
