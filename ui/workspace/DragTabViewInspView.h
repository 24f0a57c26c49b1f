#pragma once
// The panel of a DragTabViewControllerInspector: an inspector panel whose header carries two more
// buttons at its right end, the new-window button (two overlapping squares: takes the inspected
// controller out of the inspector into a drag-tab window) and the preview (eye) button, shown
// only for controllers with a live preview. Header: the top 15 points of the panel.
//
// Main thread only; the shared eye image is made and dropped under a class-wide lock.
#include "ui/workspace/InspObjectView.h"

#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QPainterPath>
#include <QRectF>

class DragTabViewInspView : public InspObjectView {
public:
    static constexpr int kHeaderHeight = 15;

    explicit DragTabViewInspView(QWidget* parent = nullptr);
    ~DragTabViewInspView() override;

    // The eye, tinted with the colour (none: untinted); cached until deleted.
    static QImage previewPopoverImage(const QColor& tint);
    static void deletePreviewPopoverImage();

    bool drawNewWindowSprite() const { return drawNewWindowSprite_; }
    void setDrawNewWindowSprite(bool draw);
    bool previewPopoverSpriteHidden() const { return previewHidden_; }
    void setPreviewPopoverSpriteHidden(bool hidden);

    // The area that receives the inspected content, kept inside the margins.
    void setContainerView(QWidget* container, const QMargins& margins);
    QWidget* containerView() const { return container_.data(); }

    // Lays the buttons out from the header and the container inside its margins (run on every
    // resize; hidden panels get theirs only when shown, so callers that resize run it too).
    void updateSprites();
    QRectF headerRect() const;
    QRectF newWindowSpriteRect() const { return newWindowRect_; }
    QRectF previewPopoverSpriteRect() const { return previewRect_; }
    const QPainterPath& openInNewWindowPath() const { return newWindowPath_; }

    // The buttons' press actions.
    void newWindowSpriteAction();
    void previewPopoverSpriteAction();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void _paintOverlay(QPainter& painter, const QRect& dirty) override;

private:
    void _drawNewWindowSprite(QPainter& painter);
    void _drawPreviewPopoverSprite(QPainter& painter);

    bool drawNewWindowSprite_ = true;
    bool previewHidden_ = true;
    QRectF newWindowRect_{1, 1, 1, 1};
    QRectF previewRect_{1, 1, 1, 1};
    QPainterPath newWindowPath_;
    QPointer<QWidget> container_;
    QMargins containerMargins_;
};
