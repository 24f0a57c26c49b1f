#pragma once
// The one widget that shows the item views of a host widget: every kind view (a slider, button,
// pop-up or local preset drawn by the UI-item render pass) whose parent is the host is painted
// here, in one paint event, from the images its renders left, instead of in a paint event of its
// own. The item views stay widgets for geometry, input, drops and focus, but their updates are
// off while hosted, so Qt's paint pass skips them; a repaint of the host (or of this surface)
// draws every item in the dirty region, in the items' stacking order, each clipped to its rect.
//
// Placement: a child of the host covering its items (their bounding rectangle), transparent for
// mouse events (presses and drops reach the item views under it), stacked just under the lowest
// item it shows, so widgets stacked above the items still cover them and the host's background
// lies beneath.
// A grab of an item view alone paints the view itself, as an unhosted view does.
//
// Threads: main only, like any widget. The render pass reaches it through showRendered on main.
// Teardown: the host owns it; items leave it when they are torn down, hidden from it by a parent
// change, or become windows. Either side outliving the other finds a null QPointer.
#include <QPointer>
#include <QWidget>

#include <vector>

class PLUIObjectControl;

class UIItemSurface : public QWidget {
public:
    // The surface of `host`, made on first use; null for a null host.
    static UIItemSurface* surfaceFor(QWidget* host);
    // The surface already made for `host`, or null.
    static UIItemSurface* existingSurfaceFor(const QWidget* host);

    QWidget* host() const { return parentWidget(); }
    // The item views shown here, in no particular order.
    int itemCount() const { return int(items_.size()); }
    bool hosts(const PLUIObjectControl* item) const;

    // Main thread; the item must be a child of the host. Adding twice does nothing. An item torn
    // down leaves without a repaint: Qt repaints where a deleted widget was.
    void addItem(PLUIObjectControl* item);
    void removeItem(PLUIObjectControl* item, bool repaint = true);
    // Keeps the surface under `item` after the stacking order changed.
    void placeUnder(PLUIObjectControl* item);
    // An item moved or was resized (host coordinates): the surface covers it and repaints both.
    void itemGeometryChanged(const QRect& before, const QRect& now);
    // Repaints a rectangle given in the host's coordinates.
    void updateHostRect(const QRect& hostRect);

    // After a render pass: repaints where these items are shown, one update per surface (an
    // item without a surface repaints itself). Main thread.
    static void itemsRendered(const std::vector<PLUIObjectControl*>& items);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    explicit UIItemSurface(QWidget* host);
    void refit();

    QPointer<QWidget> host_;   // the parent it was made for
    std::vector<QPointer<PLUIObjectControl>> items_;
};
