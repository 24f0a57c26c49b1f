#pragma once
// The content view of a modular window: draws the 15-point title bar with the title, 3-point
// borders, the bottom move strip and the resize handle as sprites, runs the move and resize drags
// (7-point snapping to the other windows, attached groups, keeping to the main screen), collapses
// the window to its title bar and back, and supplies the window theme ("unlocked" entry of the
// window colour dictionary) to every view inside it.
// Class-level: the registry of live views (every subclass too), the main-screen geometry (menu
// bar taken off: the viable frame), the lockWindowsToMainScreen flag.
// Threads: a widget, main thread; the geometry accessors, the flags and the registry copy may be
// read from any thread (geometry under its own lock, the registry under its reader/writer lock).
// Teardown: prepareToBeDeleted leaves the registry; the destructor runs it when it has not run.
#include "platform/sprites/PLSpriteView.h"
#include "ui/controls/theme/FormatSupplier.h"

#include "ui/workspace/windows/ModularWindow.h"

#include <QPointer>
#include <QSizeF>
#include <QVariantMap>

#include <memory>

class ModularWindow;
class PLSafeString;
class WindowResizeProcessObject;

class ModularWindowContentView : public PLSpriteView, public FormatSupplier {
public:
    explicit ModularWindowContentView(QWidget* parent = nullptr);
    ~ModularWindowContentView() override;

    // ---- class level
    static QVariantMap& _windowColorDict();
    static QRectF mainScreenFrame();
    static QRectF viableMainScreenFrame();
    static double menuBarHeight();
    static QRectF moveRectSoWithinRect(const QRectF& rect, const QRectF& bounds);
    static QRectF moveRectSoWithinMainScreen(const QRectF& rect);
    static void screenChangeNotification();
    static bool lockWindowsToMainScreen();
    static void setLockWindowsToMainScreen(bool on);
    static bool windowLockFlag();
    // A copy of the registry, in registration order.
    static QList<ModularWindowContentView*> registeredViews();

    // ---- window
    ModularWindow* modWindow() const { return window_; }
    void setWindow(ModularWindow* window);
    QRectF windowFrame() const;   // zero without a window

    // ---- state
    bool collapsedFlag() const { return collapsedFlag_; }
    void setCollapsedFlag(bool collapsed);
    QSizeF minSize() const { return minSize_; }
    void setMinSize(const QSizeF& size) { minSize_ = size; }
    QSizeF expandedSize() const { return expandedSize_; }
    void setExpandedSize(const QSizeF& size) { expandedSize_ = size; }
    std::shared_ptr<PLSafeString> titleString() const { return titleString_; }
    std::shared_ptr<PLSafeString> sizeString() const { return sizeString_; }
    // The window-layout snapshot: "tlFrm", and "clps" / "exSz" while collapsed.
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    // ---- colours (invalid when the dictionary or entry is missing)
    QColor titleBarColor() const;
    QColor frameColor() const { return titleBarColor(); }
    QColor backgroundColor() const { return bgColor(); }

    // ---- sprites
    using SpritePtr = std::shared_ptr<PLSprite>;
    SpritePtr titleBarSprite() const { return titleBarSprite_.lock(); }
    SpritePtr resizeHandleSprite() const { return resizeHandleSprite_.lock(); }
    SpritePtr leftBorderSprite() const { return leftBorderSprite_.lock(); }
    SpritePtr rightBorderSprite() const { return rightBorderSprite_.lock(); }
    SpritePtr bottomBorderSprite() const { return bottomBorderSprite_.lock(); }
    SpritePtr topBorderSprite() const { return topBorderSprite_.lock(); }
    SpritePtr bottomTitleBarSprite() const { return bottomTitleBarSprite_; }
    std::shared_ptr<WindowResizeProcessObject> uxProcessObject() const { return uxProcessObject_; }

    // ---- drags
    void moveSpriteAction(PLSprite& sprite);
    void resizeSpriteAction(PLSprite& sprite);
    // Adds the views attached on the anchor's sides (and theirs, when recursive).
    void addWindowsSnappedToAnchor(int anchor, QList<ModularWindowContentView*>& array, bool callRecursively);

    // ---- FormatSupplier
    QVariantMap textLabelAttribs() const override;
    QColor bgColor() const override;
    QColor bgColorAtPoint(const QPointF& point) override;
    QVariantMap tableAttribs() const override;
    bool isWindowLevelFormatSupplier() const override { return true; }

    QString description() const;
    void prepareToBeDeleted() override;

protected:
    void updateSprites() override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // The part of the view the window shows: all of it, or the title bar while collapsed.
    QRectF visibleBounds() const;

private:
    void redrawNotification();
    void _addWindowsSnappedToAnchor(int anchor, QList<ModularWindowContentView*>& array, bool callRecursively,
                                    QList<ModularWindowContentView*>& alreadyChecked);
    void drawTitleBarSprite(PLSprite& sprite, QPainter& painter);
    void drawBorderSprite(PLSprite& sprite, QPainter& painter);
    void drawResizeHandleSprite(PLSprite& sprite, QPainter& painter);
    void updateBorderCursor(const QPointF& point);
    QVariantMap relevantColorDict() const;

    QPointer<ModularWindow> window_;
    bool collapsedFlag_ = false;
    QSizeF minSize_;
    QSizeF expandedSize_;
    std::weak_ptr<PLSprite> titleBarSprite_, resizeHandleSprite_, leftBorderSprite_, rightBorderSprite_,
        bottomBorderSprite_, topBorderSprite_;
    SpritePtr bottomTitleBarSprite_;
    QPainterPath resizePath_;
    std::shared_ptr<PLSafeString> titleString_;
    std::shared_ptr<PLSafeString> sizeString_;
    std::shared_ptr<WindowResizeProcessObject> uxProcessObject_;
    std::vector<PLObserverToken> observers_;
    bool registered_ = false;
};
