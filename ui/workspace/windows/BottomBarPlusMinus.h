#pragma once
// The thin bar under a list: a plus and a minus button at the left (sprites of the bar's sprite
// manager). A button without a menu tells the delegate of every action of its sprite; a button with
// a menu pops the menu up on the press instead, and the delegate hears nothing. Colours come from
// the table theme of the nearest format supplier; without one the bar uses the palette's window,
// mid and text colours flattened to opaque, and looks for a supplier again at every draw.
// Keys go to the UI-item key router.
// Main thread only; the icon images are loaded and dropped under a lock of the bar.
#include "platform/sprites/PLSpriteView.h"
#include "ui/workspace/windows/BottomBarDelegateProtocol.h"

#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPointer>

#include <memory>
#include <mutex>

class FormatSupplier;
class LazyTheming;

class BottomBarPlusMinus : public PLSpriteView {
public:
    using SpriteDrawOp = void (BottomBarPlusMinus::*)(PLSprite&, QPainter&);

    explicit BottomBarPlusMinus(QWidget* parent = nullptr);
    ~BottomBarPlusMinus() override;

    std::shared_ptr<BottomBarDelegateProtocol> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<BottomBarDelegateProtocol>& delegate) { delegate_ = delegate; }   // weak

    // Not owned: whoever makes a menu keeps it (a menu that goes away detaches itself).
    QMenu* plusMenu() const { return plusMenu_; }
    void setPlusMenu(QMenu* menu);
    QMenu* minusMenu() const { return minusMenu_; }
    void setMinusMenu(QMenu* menu);

    std::shared_ptr<PLSprite> newButton() const { return newButton_.lock(); }
    std::shared_ptr<PLSprite> deleteButton() const { return deleteButton_.lock(); }

    bool needsColors() const;
    QColor bottomColor() const { return bottomColor_; }
    QColor frameColor() const { return frameColor_; }
    QColor iconColor() const { return iconColor_; }

    // Re-reads the table theme now.
    void tableRedrawNotification();
    void formatSupplierMayHaveChanged();

    void prepareToBeDeleted() override;

protected:
    void updateSprites() override;
    void drawRect(QPainter& painter, const QRectF& dirty) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    // A sprite made at the bottom of the stack with draw and action callbacks on this bar.
    std::shared_ptr<PLSprite> makeButtonSprite(std::function<void(PLSprite&, QPainter&)> draw,
                                               std::function<void(PLSprite&)> action);
    // The width of a button of height h: h, or h + floor(h / 2) with a menu.
    static double buttonWidth(double h, bool hasMenu);
    // A button's action: the delegate operation for every action, or, with a menu, the menu
    // popped up on the press.
    void buttonAction(PLSprite& sprite, QMenu* menu,
                      void (BottomBarDelegateProtocol::*op)(BottomBarPlusMinus*, PLSprite&));
    // A plus, minus or sprocket button: the icon in the sprite rectangle inset by `inset`.
    void drawIconButton(PLSprite& sprite, QPainter& painter, const QImage& icon, bool hasMenu, double inset);
    // A back or forward button: the glyph centred, untinted.
    void drawGlyphButton(PLSprite& sprite, QPainter& painter, const QImage& glyph);
    static bool buttonIsPressed(const PLSprite& sprite);
    void frameButton(PLSprite& sprite, QPainter& painter, bool pressed);

    // Loads every missing icon tinted with the colour / drops them; subclasses add their own.
    virtual void loadBaseImagesWithTintColor(const QColor& color);
    virtual void deleteBaseImages();
    QImage imageCopy(const QImage& image) const;

    mutable std::mutex imageLock_;

private:
    void applyTableAttribs(FormatSupplier& supplier);
    void applySystemColors();
    void drawNewButton(PLSprite& sprite, QPainter& painter);
    void drawDeleteButton(PLSprite& sprite, QPainter& painter);

    std::weak_ptr<PLSprite> newButton_;
    std::weak_ptr<PLSprite> deleteButton_;
    std::weak_ptr<BottomBarDelegateProtocol> delegate_;
    LazyTheming* theming_ = nullptr;
    QColor bottomColor_;
    QColor frameColor_;
    QColor iconColor_;
    QImage plusImage_;
    QImage minusImage_;
    QImage disclosureTriangleImage_;
    QPointer<QMenu> plusMenu_;
    QPointer<QMenu> minusMenu_;
};
