#pragma once
// What the canvas asks of its own group tab and effect tab (the controllers built with the layers).
// The canvas holds them from set-up to teardown; absent ones are skipped.
// Called from the thread that runs the canvas operation (snapshots, size changes: usually main).
#include <QSizeF>
#include <QVariantMap>

class CanvasController {
public:
    virtual ~CanvasController() = default;

    // Empty for none.
    virtual QVariantMap createSnapshot() = 0;
    virtual void loadSnapshot(const QVariantMap& snapshot) = 0;

    virtual void setRenderSize(const QSizeF& size) { (void)size; }
    virtual void _setRenderInterval(double seconds) { (void)seconds; }
    // A top-level layer moved or was resized.
    virtual void _sublayerSizePosChanged() {}
    virtual void prepareToBeDeleted() {}
};
