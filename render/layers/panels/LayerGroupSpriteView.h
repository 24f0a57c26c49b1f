#pragma once
// The layout editor view inside a group tab: draws its own LayerGroupSpriteManager's sprites (the
// group's layers, their handles, the picture) with QPainter, hands it the mouse (press, drag,
// release, hover), the arrow keys (nudging the selected vertices) and the zoom buttons, and sits
// in a scroll area that the zoom enlarges it in. Multi-sprite interaction is off.
// Main thread: made, used and destroyed there (a widget). Its manager may be read from any
// thread through spriteManager().
#include "platform/foundation/PLObserverToken.h"
#include "ui/controls/render-views/ThreadedCallbackSpriteView.h"

#include <QColor>
#include <QPointer>
#include <QSizeF>

#include <atomic>
#include <memory>

class LayerGroupController;
class LayerGroupSpriteManager;
class LayerGroupSpriteManagerView;
class QScrollArea;

class LayerGroupSpriteView : public ThreadedCallbackSpriteView {
public:
    explicit LayerGroupSpriteView(QWidget* parent = nullptr);
    ~LayerGroupSpriteView() override;

    const std::shared_ptr<LayerGroupSpriteManager>& spriteManager() const { return manager_; }
    std::shared_ptr<LayerGroupController> groupController() const;
    void setGroupController(const std::shared_ptr<LayerGroupController>& controller);
    // The scroll area the view is the document of; the zoom resizes the view inside it.
    void setScrollArea(QScrollArea* scrollArea);

    // False once torn down; passes the size to the manager and redraws when that answered true.
    bool setLastGroupSize(const QSizeF& size);
    // (1, 1) once torn down.
    QSizeF lastGroupSize() const;
    void setSpritesNeedUpdate(bool needsUpdate) override;
    // Asks for a redraw.
    void setNeedsDisplay(bool needsDisplay);
    // How often the view asked for a redraw; for tests.
    int redrawRequests() const { return redrawRequests_; }
    void uninspectVertices();
    // The group tab's zoom buttons.
    void zoomInUsed();
    void zoomOutUsed();
    // The view becomes `zoom` times the size that fits its scroll area, its centre kept.
    void applyZoom(float zoom);

    // Colours from the nearest format supplier: the clear colour, the picture's fill ("fill",
    // light grey when absent) and its frame ("frame", black when absent).
    void formatSupplierMayHaveChanged();
    QColor canvasFillColor() const { return canvasFill_; }
    QColor frameColor() const { return frame_; }

    void prepareToBeDeleted() override;

protected:
    void showEvent(QShowEvent* event) override;
    void updateSprites() override;
    void drawRect(QPainter& painter, const QRectF& dirty) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<LayerGroupSpriteManager> manager_;
    std::shared_ptr<LayerGroupSpriteManagerView> managerLink_;   // held weakly by the manager
    std::weak_ptr<LayerGroupController> groupController_;
    QPointer<QScrollArea> scrollArea_;
    PLObserverToken redrawObserver_;
    int redrawRequests_ = 0;
    QColor canvasFill_{211, 211, 211};
    QColor frame_{Qt::black};
};
