#pragma once
// A bottom bar with back and forward buttons at the right end (the back button overlaps the
// forward one by a point). Main thread only.
#include "ui/workspace/windows/BottomBarPlusMinus.h"

class BottomBarPlusMinusFwdBack : public BottomBarPlusMinus {
public:
    explicit BottomBarPlusMinusFwdBack(QWidget* parent = nullptr);
    ~BottomBarPlusMinusFwdBack() override;

    QMenu* backMenu() const { return backMenu_; }
    void setBackMenu(QMenu* menu);
    QMenu* fwdMenu() const { return fwdMenu_; }
    void setFwdMenu(QMenu* menu);

    std::shared_ptr<PLSprite> backButton() const { return backButton_.lock(); }
    std::shared_ptr<PLSprite> fwdButton() const { return fwdButton_.lock(); }

    void prepareToBeDeleted() override;

protected:
    void updateSprites() override;

private:
    void drawBackButton(PLSprite& sprite, QPainter& painter);
    void drawFwdButton(PLSprite& sprite, QPainter& painter);
    QImage glyph(bool forward) const;

    std::weak_ptr<PLSprite> backButton_;
    std::weak_ptr<PLSprite> fwdButton_;
    QPointer<QMenu> backMenu_;
    QPointer<QMenu> fwdMenu_;
};
