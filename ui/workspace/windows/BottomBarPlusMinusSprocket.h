#pragma once
// A bottom bar with a settings (sprocket) button at the right end, widened like plus and minus
// when it has a menu. Main thread only.
#include "ui/workspace/windows/BottomBarPlusMinus.h"

class BottomBarPlusMinusSprocket : public BottomBarPlusMinus {
public:
    explicit BottomBarPlusMinusSprocket(QWidget* parent = nullptr);
    ~BottomBarPlusMinusSprocket() override;

    QMenu* sprocketMenu() const { return sprocketMenu_; }
    void setSprocketMenu(QMenu* menu);
    std::shared_ptr<PLSprite> sprocket() const { return sprocket_.lock(); }

    void prepareToBeDeleted() override;

protected:
    void updateSprites() override;
    void loadBaseImagesWithTintColor(const QColor& color) override;
    void deleteBaseImages() override;

private:
    void drawSprocket(PLSprite& sprite, QPainter& painter);

    std::weak_ptr<PLSprite> sprocket_;
    QPointer<QMenu> sprocketMenu_;
    QImage sprocketImage_;
};
