#pragma once
// The pad of a RectangleElement: the frame (the element's pixel size fitted into the pad) filled
// in the tables' frame colour, with the element's rectangle cut out of it in the background colour
// and the frame outlined. It takes no mouse: the rectangle changes through the sliders.
// Threads: main thread only, except renderAll (the UI-item render thread).
#include "ui/builder/ElementPadView.h"

#include <memory>

class PLSprite;
class RectangleElement;

class RectangleUI : public ElementPadKind<RectangleUI> {
public:
    explicit RectangleUI(const std::shared_ptr<RectangleElement>& element, QWidget* parent = nullptr);
    ~RectangleUI() override;

    std::shared_ptr<RectangleElement> rectElement() const { return element_.lock(); }

    // Where the parts sit (widget coordinates); current after the next sprite update.
    QRectF canvasRect() const;
    QRectF rectRect() const;

protected:
    void updateSprites() override;
    void drawSprite(PLSprite& sprite, QPainter& painter) override;

private:

    std::weak_ptr<RectangleElement> element_;
};
