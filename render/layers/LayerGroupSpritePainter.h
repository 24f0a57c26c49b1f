#pragma once
// How a group's layout editor draws in its view: the group picture's fill, each layer's body
// (filled while hovered) and corner handles (red while selected), the resize brackets, and after
// the sprites the rubber band and the hover text kept inside the view. The sprite manager owns one
// and forwards its sprites' draw callbacks to it; it reads the manager's public calls and the
// hover fields it is given. Main thread.
class LayerGroupMouseover;
class LayerGroupSpriteManager;
class PLSprite;
class QPainter;

class LayerGroupSpritePainter {
public:
    LayerGroupSpritePainter(const LayerGroupSpriteManager& manager, const LayerGroupMouseover& mouseover)
        : manager_(manager), mouseover_(mouseover)
    {
    }
    LayerGroupSpritePainter(const LayerGroupSpritePainter&) = delete;
    LayerGroupSpritePainter& operator=(const LayerGroupSpritePainter&) = delete;

    void drawCanvasSprite(PLSprite& sprite, QPainter& painter) const;
    void drawQuad(PLSprite& sprite, QPainter& painter) const;
    void drawHandle(PLSprite& sprite, QPainter& painter) const;
    void drawResizeSprite(PLSprite& sprite, QPainter& painter) const;
    // The rubber band and the hover text.
    void drawRect(QPainter& painter) const;

private:
    const LayerGroupSpriteManager& manager_;
    const LayerGroupMouseover& mouseover_;
};
