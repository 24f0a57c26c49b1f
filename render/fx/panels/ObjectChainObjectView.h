#pragma once
// The panel of one chain object: a title bar with the object's name and a right-aligned status
// text, a collapse toggle, a resize handle, drag to reorder (Alt or forceCopyOnDrag copies) and
// a drop indicator. Base of every effect and inspector panel. Its three parts are sprites:
// rectangles in the panel's bounds (y up from the bottom of the content, as the chain model
// measures) hit-tested top first; a press, its drags and its release go to the sprite pressed.
//
// Main thread only. The panel refers to its object weakly; the object's owner owns the panel
// (Qt parent or the object). Teardown: prepareToBeDeleted drops the sprites, leaves the
// superview, stops observing; afterwards actions and drawing do nothing. The destructor runs it.
#include "control/chains/ObjectChainObject.h"
#include "platform/foundation/PLObserverToken.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class ObjectChainColorManager;
class QMimeData;

class ObjectChainObjectView : public QWidget {
    Q_OBJECT   // findChildren and qobject_cast tell panels from their controls

public:
    // What a sprite's action reports: 1 mouse down, 2 drag, 3 mouse up.
    enum ActionType { MouseDown = 1, MouseDragged = 2, MouseUp = 3 };
    struct Sprite {
        QRectF rect;   // bounds coordinates
        bool hidden = false;
        std::function<void(QPainter&, const Sprite&)> draw;
        std::function<void(const Sprite&)> action;
        int lastActionType = 0;
        QPointF mouseDownDelta;   // from the mouse-down, y up
        Qt::KeyboardModifiers mouseDownModifierFlags;
    };

    static constexpr int kBarHeight = 15;
    static constexpr double kDragThreshold = 15.0;
    static constexpr const char* kRedrawNotification = "PLRedrawObjectChainsNotification";

    explicit ObjectChainObjectView(const QSizeF& size = QSizeF(280, 100), QWidget* parent = nullptr);
    ~ObjectChainObjectView() override;

    // The panel of the object, or null (main thread).
    static ObjectChainObjectView* viewForObject(const ObjectChainObject* object);
    // ---- the class-wide theme colours (made once; main thread)
    static QVariantMap& _objectChainColorDict();
    // The defaults, overlaid with the "objectChainColorDict" entry of the user default "colors".
    static QVariantMap defaultObjectChainColorDict();
    // The class-wide editor of those colours (the theme preferences show it).
    static ObjectChainColorManager* _objectChainColorManager();

    QString description() const;
    ObjectChainObject::Ptr object() const { return object_.lock(); }
    // Connects the panel and its object both ways; the title becomes the object's name.
    void setObject(const ObjectChainObject::Ptr& object);

    // ---- geometry, in the superview's y-up coordinates
    QRectF specFrame() const;
    void setSpecFrame(const QRectF& frame);
    // The content rectangle shown, y up: (0, 0, w, h), or its top strip when collapsed.
    QRectF bounds() const;
    QPointF toBounds(const QPointF& widgetPoint) const;
    // A rectangle in bounds coordinates (y up) as the widget places children (y down).
    QRectF widgetRectForBounds(const QRectF& boundsRect) const;

    // ---- state
    bool collapsedFlag() const { return collapsedFlag_; }
    void setCollapsedFlag(bool collapsed);
    QSizeF minSize() const { return minSize_; }
    void setMinSize(const QSizeF& size) { minSize_ = size; }
    QSizeF expandedSize() const { return expandedSize_; }
    void setExpandedSize(const QSizeF& size) { expandedSize_ = size; }
    int barHeight() const { return barHeight_; }
    bool allowDrop() const { return allowDrop_; }
    void setAllowDrop(bool allow);
    bool forceCopyOnDrag() const { return forceCopyOnDrag_; }
    void setForceCopyOnDrag(bool force) { forceCopyOnDrag_ = force; }
    bool processingDrop() const { return processingDrop_; }
    bool dragTopFlag() const { return dragTopFlag_; }
    QString objectNameString() const { return objectNameString_; }
    void setObjectNameString(const QString& name);
    QString rightJustifiedString() const { return rightJustifiedString_; }
    void setRightJustifiedStringTitle(const QString& title);
    bool deleted() const { return deleted_; }

    // ---- sprites
    Sprite* expandToggleSprite() { return sprite(expandToggle_); }
    Sprite* titleBarSprite() { return sprite(titleBar_); }
    Sprite* resizeHandleSprite() { return sprite(resizeHandle_); }
    virtual void updateSprites();
    void setSpritesNeedUpdate() { spritesNeedUpdate_ = true; update(); }
    // The topmost visible sprite containing the bounds point, or null.
    Sprite* spriteAtPoint(const QPointF& boundsPoint);
    // Runs a sprite's action as a gesture would (tests and the mouse handlers).
    void sendSpriteAction(Sprite* sprite, int type, const QPointF& delta, Qt::KeyboardModifiers modifiers = {});

    // ---- sprite actions
    virtual void titleBarSpriteAction(const Sprite& sprite);
    virtual void expandToggleSpriteAction(const Sprite& sprite);
    virtual void resizeSpriteAction(const Sprite& sprite);

    // ---- dragging out
    // "com.palund.Mirx6.drag.<chain type>"; empty without a chain type.
    QString dragType() const;
    QStringList writableTypesForPasteboard() const;
    // This panel for "com.palund.Mirx6.drag.NumFX", else null.
    const ObjectChainObjectView* pasteboardPropertyListForType(const QString& type) const;
    Qt::DropActions sourceOperationMask(bool insideApplication) const;

    // ---- dropping in (point in bounds coordinates; source the dragged panel)
    Qt::DropAction draggingUpdated(const QPointF& boundsPoint);
    void draggingExited();
    virtual void concludeDragOperation(ObjectChainObjectView* source);
    // Drag formats besides the panels' own that the panel takes (the base: none).
    virtual QStringList extraDropTypes() const { return {}; }
    // A drop of one of those formats, above or below the middle; answers whether it was taken.
    virtual bool _concludeAssetRefDrop(const QMimeData& data, bool before);

    // Theme refresh: re-reads the colours and redraws.
    void redrawNotification();
    virtual QVariantMap getRelevantColorDict() const { return _objectChainColorDict(); }
    QColor bgColor() const;
    QColor bgColorAtPoint(const QPointF& boundsPoint);

    virtual void prepareToBeDeleted();

protected:
    // Starts the drag of this panel with its payload; returns when it ends. Tests override it.
    virtual void _beginDraggingSession(QMimeData* mimeData, Qt::DropActions actions);
    // Sprites are made at the bottom of the stack (below the others) or at the top.
    int makeSpriteAtBottom();
    int makeSpriteAtTop();
    Sprite* sprite(int index);
    void removeSprite(int& index);
    int barHeight_ = kBarHeight;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void drawTitleBarSprite(QPainter& p, const Sprite& s);
    void drawExpandToggleSprite(QPainter& p, const Sprite& s);
    void drawResizeHandleSprite(QPainter& p, const Sprite& s);
    void refitChain();

    std::weak_ptr<ObjectChainObject> object_;
    const ObjectChainObject* objectKey_ = nullptr;
    QString objectNameString_;
    QString rightJustifiedString_;
    bool collapsedFlag_ = false;
    QSizeF minSize_;
    QSizeF expandedSize_;
    bool allowDrop_ = true;
    bool forceCopyOnDrag_ = false;
    bool processingDrop_ = false;
    bool dragTopFlag_ = false;
    bool deleted_ = false;
    bool spritesNeedUpdate_ = true;
    // Stack order: index 0 is the top. Sprite ids stay valid while sprites come and go.
    std::vector<std::pair<int, Sprite>> sprites_;
    int nextSpriteId_ = 1;
    int expandToggle_ = 0, titleBar_ = 0, resizeHandle_ = 0;
    QPainterPath collapsedPath_, expandedPath_, resizePath_;
    int pressed_ = 0;   // the sprite of the gesture under way
    QPointF pressPoint_;
    PLObserverToken redrawObserver_;
};
