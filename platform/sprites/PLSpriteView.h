#pragma once
// A widget that owns a PLSpriteManager, paints its sprites with QPainter and hands its mouse
// gestures to it. Subclasses lay out their sprites in updateSprites, which runs before the next
// drawing after setSpritesNeedUpdate. A press that no sprite takes is ignored, so Qt passes it on
// to the parent widget.
// Threads: a widget, so made, shown and destroyed on the main thread. The local copies
// (localCopies) are refreshed by the main thread on every geometry, visibility and window change
// and are what other threads read. performDrawing draws into any painter on any thread (the
// threaded views call it on the sprite draw thread): it reads only the sprite array and the flags.
// Teardown: prepareToBeDeleted sets deleted; later drawing and gestures do nothing.
#include "platform/sprites/PLSpriteManager.h"
#include "platform/sprites/PLViewLocalCopies.h"

#include <QColor>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

class PLSpriteView : public QWidget {
public:
    // What mouseDownEventType reports.
    enum MouseEventType : int { MouseNone = 0, MouseLeftDown = 1, MouseRightDown = 5 };
    struct MouseEventRecord {
        int type = MouseNone;   // of the press; 0 when none was seen yet
        QPointF position;
        Qt::KeyboardModifiers modifiers;
    };

    explicit PLSpriteView(QWidget* parent = nullptr);
    ~PLSpriteView() override;

    std::shared_ptr<PLSpriteManager> spriteManager() const;
    // For subclasses with a manager of their own kind; main thread, before sprites are made.
    void setSpriteManager(std::shared_ptr<PLSpriteManager> manager);

    bool spritesNeedUpdate() const { return spritesNeedUpdate_.load(); }
    virtual void setSpritesNeedUpdate(bool needed = true);

    QColor clearColor() const;
    void setClearColor(const QColor& color);

    // Clears to clearColor, runs updateSprites when asked for, draws the sprites. Any thread.
    void performDrawing(QPainter& painter, const QRectF& bounds);

    // ---- the press being tracked (main thread)
    bool mouseIsDown() const { return mouseIsDown_; }
    Qt::KeyboardModifiers mouseDownModifierFlags() const { return mouseDownModifiers_; }
    int mouseDownEventType() const { return mouseDownEventType_; }
    MouseEventRecord lastMouseEvent() const { return lastMouseEvent_; }

    // ---- copies for other threads
    const std::shared_ptr<PLViewLocalCopies>& localCopies() const { return localCopies_; }
    // Main thread; also for owners that move the view in ways Qt does not report (a scroll).
    void refreshLocalCopies();

    bool deleted() const { return deleted_.load(); }
    virtual void prepareToBeDeleted();

protected:
    // Where subclasses lay out sprites; runs on the thread that draws.
    virtual void updateSprites() {}
    // The main thread's painting; by default performDrawing into the widget.
    virtual void drawRect(QPainter& painter, const QRectF& dirty);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // Guards spriteManager_ and clearColor_ (the draw thread reads both).
    mutable std::mutex propertyLock_;

private:
    std::shared_ptr<PLSpriteManager> spriteManager_;
    std::shared_ptr<PLViewLocalCopies> localCopies_;
    std::atomic<bool> deleted_{false};
    std::atomic<bool> spritesNeedUpdate_{true};
    QColor clearColor_ = Qt::transparent;
    // Main thread only.
    bool mouseIsDown_ = false;
    bool pressTaken_ = false;
    Qt::KeyboardModifiers mouseDownModifiers_;
    int mouseDownEventType_ = MouseNone;
    MouseEventRecord lastMouseEvent_;
};
