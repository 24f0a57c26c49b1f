#pragma once
// A UI-item view's link to the UIItemSurface that paints it inside its parent. While hosted, Qt's
// paint pass skips the view (its updates are off) and the view may not claim to be opaque, or Qt
// would leave its rectangle out of the surface's paint; leaving gives both back.
// Main thread only.
#include <QPointer>

class PLUIObjectControl;
class UIItemSurface;

class UIItemSurfaceLink {
public:
    explicit UIItemSurfaceLink(PLUIObjectControl& view) : view_(view) {}
    UIItemSurface* surface() const;
    // Hosted by `wanted` from now on (null: by none); nothing when it already is.
    void join(UIItemSurface* wanted);
    // `tornDown`: the view paints nothing more, so its updates and opaque flag stay as they are.
    void leave(bool tornDown = false);

private:
    PLUIObjectControl& view_;   // the owner
    QPointer<UIItemSurface> surface_;
    bool hosted_ = false;              // updates turned off for the surface
    bool opaqueWhenUnhosted_ = false;  // the view's own opaque-paint flag
};
