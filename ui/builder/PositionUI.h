#pragma once
// The pad of a PositionElement: a background, the canvas (the largest rectangle of the element's
// pixel aspect ratio that fits the pad) and an 8 x 8 marker at the element's point. Pressing or
// dragging puts the point under the pointer, clamped to the canvas, and tells the element as a
// user change. A right press (or a gesture begun with control held) opens a menu: "Disable Data
// Sources", a separator, then the point nodes of the application's OSC address space; choosing a
// node binds both sliders to its x and y children.
// The marker and the canvas outline take the label colour, or the highlight colour while the
// element is inspected.
// Threads: main thread only, except renderAll (the UI-item render thread).
#include "ui/builder/ElementPadView.h"

#include <memory>

class PLSprite;
class PositionElement;
class QMenu;

class PositionUI : public ElementPadKind<PositionUI> {
public:
    explicit PositionUI(const std::shared_ptr<PositionElement>& element, QWidget* parent = nullptr);
    ~PositionUI() override;

    std::shared_ptr<PositionElement> posElement() const { return element_.lock(); }

    // Where the parts sit (widget coordinates); current after the next sprite update.
    QRectF canvasRect() const;
    QRectF pointRect() const;

    // The context menu, made afresh; the caller owns it.
    QMenu* makeContextMenu();

protected:
    void updateSprites() override;
    void drawSprite(PLSprite& sprite, QPainter& painter) override;
    void actionSprite(PLSprite& sprite) override;

private:
    QColor markingColor() const;

    std::weak_ptr<PositionElement> element_;
};
