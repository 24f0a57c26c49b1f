#pragma once
// A plain widget that threads other than the GUI thread may ask to redraw. It keeps copies of its
// geometry and visibility that any thread may read (refreshed by the GUI thread whenever Qt
// changes them), a needs-render flag that any thread may set and the owner's render loop reads,
// and a display request that any thread may make. The drawing itself stays on the GUI thread.
// Threads: made, drawn and destroyed on the main thread; needsRender, setNeedsRender,
// hasVisibleView, the copies and setNeedsDisplay from any thread.
// Teardown: prepareToBeDeleted clears the flag for good; the destructor runs it when needed.
#include "platform/sprites/PLViewLocalCopies.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

class NSViewExternalRender : public QWidget {
public:
    explicit NSViewExternalRender(QWidget* parent = nullptr);
    ~NSViewExternalRender() override;

    // ---- the flag (any thread); ignored, and false, once deleted
    void setNeedsRender(bool needsRender);
    void setNeedsRender() { setNeedsRender(true); }
    bool needsRender() const;
    bool hasVisibleView() const { return copies_->hasVisibleView(); }

    // ---- copies (any thread)
    const std::shared_ptr<PLViewLocalCopies>& localCopies() const { return copies_; }
    double localBoundsRotation() const { return copies_->values().boundsRotation; }
    void setLocalBoundsRotation(double degrees);
    void setLocalBounds(const QRectF& r);
    void setLocalBackingBounds(const QRectF& r);
    void setLocalFrame(const QRectF& r);
    void setLocalHidden(bool hidden);
    void setLocalVisibleRect(const QRectF& r);

    // Qt widgets have no bounds rotation: this keeps the value, refreshes the rotation, backing
    // and visible-rectangle copies (the bounds copy stays as it was) and redraws. Main thread.
    void setBoundsRotation(double degrees);
    double boundsRotation() const { return boundsRotation_; }

    // Any thread: on the GUI thread refreshes the visible rectangle and marks the widget for
    // display; elsewhere asks the GUI thread to do so. A request for a widget gone meanwhile is
    // dropped.
    void setNeedsDisplay(bool needsDisplay);
    void setNeedsDisplayInRect(const QRectF& rect);

    bool deleted() const { return deleted_.load(); }
    virtual void prepareToBeDeleted();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Main thread: bounds, frame, backing (from the new bounds) and visible rectangle.
    void refreshGeometry();
    void refreshVisibleRect();

    std::shared_ptr<PLViewLocalCopies> copies_;
    // Null once the widget is gone; read and cleared on the main thread only.
    std::shared_ptr<NSViewExternalRender*> alive_;
    std::atomic<bool> deleted_{false};
    mutable std::mutex renderLock_;   // needsRender_
    bool needsRender_ = true;
    double boundsRotation_ = 0;       // main thread
};
