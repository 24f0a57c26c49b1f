#pragma once
// The panel of an effect object: the object panel plus an on/off button (on means not bypassed)
// and a delete cross in the title bar; effect panels cannot be resized by hand.
// Main thread only; teardown as ObjectChainObjectView's.
#include "render/fx/panels/ObjectChainObjectView.h"

class PLButton;

class FXObjectView : public ObjectChainObjectView {
public:
    explicit FXObjectView(const QSizeF& size = QSizeF(280, 100), QWidget* parent = nullptr);
    ~FXObjectView() override;

    PLButton* enableButton() const { return enableButton_; }
    Sprite* deleteSprite() { return sprite(deleteSprite_); }
    QRectF deleteRect() { return deleteSprite() ? deleteSprite()->rect : QRectF(); }

    void updateSprites() override;
    void resizeSpriteAction(const Sprite& sprite) override;
    void deleteSpriteAction(const Sprite& sprite);
    void enableButtonUsed();
    void prepareToBeDeleted() override;

private:
    void drawDeleteSprite(QPainter& p, const Sprite& s);

    PLButton* enableButton_ = nullptr;   // child widget
    int deleteSprite_ = 0;
    QPainterPath deletePath_;
};
