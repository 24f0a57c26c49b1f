#pragma once
// What a slider item asks of a slider view beyond PLUIObjectViewProtocol (SliderUIObjectControl
// implements it): the sprite manager its marks put their sprites in, the marks' draw and action
// callbacks, and whether the gesture under way lets received values through.
//
// Threads: as PLUIObjectViewProtocol; the mark callbacks run where the view draws and acts.
#include <memory>

class PLSprite;
class PLSpriteManager;
class QPainter;

class SliderUIObjectView {
public:
    virtual ~SliderUIObjectView() = default;
    virtual std::shared_ptr<PLSpriteManager> markSpriteManager() const = 0;
    virtual void drawMarkSprite(PLSprite& sprite, QPainter& painter) = 0;
    virtual void actionMarkSprite(PLSprite& sprite) = 0;
    virtual bool gestureLetsReceivedValuesThrough() const = 0;
};
