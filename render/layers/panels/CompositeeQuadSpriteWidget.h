#pragma once
// The quad-warp editor's widget in a composition tab: it draws the editor model's sprites
// (CompositeeQuadSpriteView) over the theme's background, feeds them the mouse, lays them out for
// its frame before drawing, hands the arrow keys to the model (every other key to the
// application's key handler), draws the rubber band, and sizes itself in its scroll area to the
// model's zoom. The model lives on in the composition tab when the widget goes.
// Main thread only (a widget). The model is polled at 20 frames per second for redraws and zoom.
#include "platform/foundation/PLObserverToken.h"
#include "ui/controls/render-views/ThreadedCallbackSpriteView.h"

#include <QPointer>
#include <QTimer>

#include <memory>

class CompositeeQuadSpriteView;
class QScrollArea;

class CompositeeQuadSpriteWidget : public ThreadedCallbackSpriteView {
public:
    explicit CompositeeQuadSpriteWidget(const std::shared_ptr<CompositeeQuadSpriteView>& model, QWidget* parent = nullptr);
    ~CompositeeQuadSpriteWidget() override;

    const std::shared_ptr<CompositeeQuadSpriteView>& model() const { return model_; }
    // The widget becomes the area's content; the area's size changes re-apply the zoom.
    void attachToScrollArea(QScrollArea* area);
    // Sizes the widget to the zoom inside its scroll area, keeping the shown centre.
    void _pushZoomToView();
    // Re-reads the theme's colours.
    void formatSupplierMayHaveChanged();

    void prepareToBeDeleted() override;

protected:
    void updateSprites() override;
    void drawRect(QPainter& painter, const QRectF& dirty) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _poll();

    std::shared_ptr<CompositeeQuadSpriteView> model_;
    QPointer<QScrollArea> area_;
    QTimer poll_;
    QColor borderColor_ = Qt::black;
    PLObserverToken themeObserver_;   // the tables' redraw: the theme's colours changed
};
