#pragma once
// Editing a builder's grid with the mouse, for the view that shows it, while the builder is in
// grid mode with its edit flag on: a click selects an item, shift-click adds or removes one, a
// drag on the empty background draws a rubber band that selects every item it touches, a drag of
// the selection moves it cell by cell and a drag of a corner handle of a single selected item
// resizes it. Frames pushed past the grid's left or top edge grow the grid there and move every
// item and the view so that the items stay under the pointer; past the right or bottom edge the
// grid grows there. Moves and resizes register no undo.
//
// The editor makes six sprites in the view's sprite manager: the four corner handles on top, the
// selection box and, beneath it, the locked background sprite the editor hands background presses
// to. placeSprites puts them where the selection is; the view calls it when it updates its
// sprites, and the editor calls it before every press and paint it sees. The view draws the
// rubber band (bgDragHighlightRect) with its grid lines.
// The selection itself is the builder's (UIBuilder's selection operations).
//
// A double click on a selected item and a right (or control) click go to overridable hooks; the
// base offers no context menu.
//
// Main thread only: made, used and destroyed there. Owned by whoever attaches it, never by the
// view; it filters the view's events and holds the view through a QPointer, the view's sprite
// manager and the builder weakly, and its sprites act only while it lives.
#include "platform/sprites/PLSprite.h"
#include "ui/builder/UIBuilderView.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/builder/models/UIBuilderGridEdit.h"

#include <QAbstractScrollArea>   // UIBuilderView.h hands out a QPointer of one
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <memory>

class PLSpriteManager;
class PLSpriteView;
class QMouseEvent;

class UIBuilderGridEditor : public QObject, public UIBuilderViewGridEditing {
public:
    using SpritePtr = std::shared_ptr<PLSprite>;

    // Attaches to the builder's view: its sprites, its events, its sprite updates and the rubber
    // band it draws. Detaches again when it goes.
    explicit UIBuilderGridEditor(UIBuilderView* view);
    // Any sprite view showing `builder` (which then calls placeSprites when it updates them).
    UIBuilderGridEditor(PLSpriteView* view, const std::shared_ptr<UIBuilder>& builder);
    ~UIBuilderGridEditor() override;

    std::shared_ptr<UIBuilder> builder() const { return builder_.lock(); }
    PLSpriteView* view() const { return view_.data(); }
    // Grid mode and the edit flag both on, the builder alive.
    bool editing() const;

    // The sprites: background to the bounds, the box over the selection's grid frames (hidden
    // without a selection or outside grid editing), the handles on its corners while exactly one
    // item is selected. The view calls it when it updates its sprites.
    void placeSprites() override;
    const SpritePtr& tl() const { return tl_; }
    const SpritePtr& tr() const { return tr_; }
    const SpritePtr& bl() const { return bl_; }
    const SpritePtr& br() const { return br_; }
    const SpritePtr& box() const { return box_; }
    const SpritePtr& bg() const { return bg_; }

    // The rubber band in view points; the zero rectangle when none shows.
    QRectF bgDragHighlightRect() const override { return bgDragHighlightRect_; }
    // The fixed corner of the resize under way, in cells.
    QPointF resizeGridOrigin() const { return resizeGridOrigin_; }
    // The cell side in points for the view's width and the grid's columns (0 without a grid).
    double cell() const;

    // ---- item lookup: the first item holding the point (half-open), or null
    std::shared_ptr<UIBuilderItem> _itemAtPixelPoint(const QPointF& p) const { return _lookup(Lookup::All, true, p); }
    std::shared_ptr<UIBuilderItem> _itemAtGridFramePoint(const QPointF& p) const { return _lookup(Lookup::All, false, p); }
    std::shared_ptr<UIBuilderItem> _selectedItemAtPixelPoint(const QPointF& p) const
    {
        return _lookup(Lookup::Selected, true, p);
    }
    std::shared_ptr<UIBuilderItem> _selectedItemAtGridFramePoint(const QPointF& p) const
    {
        return _lookup(Lookup::Selected, false, p);
    }
    std::shared_ptr<UIBuilderItem> _deselectedItemAtPixelPoint(const QPointF& p) const
    {
        return _lookup(Lookup::Deselected, true, p);
    }
    std::shared_ptr<UIBuilderItem> _deselectedItemAtGridFramePoint(const QPointF& p) const
    {
        return _lookup(Lookup::Deselected, false, p);
    }
    // An item's frame in view points, as the grid puts it.
    QRectF viewFrameForItem(const UIBuilderItem& item) const;

    // ---- the gesture (the event filter calls these in grid editing; tests may too)
    // A press at `point` (view coordinates); `right` for the right button. clickCount 2 or more
    // makes a double click.
    void mouseDown(const QPointF& point, Qt::KeyboardModifiers modifiers, bool right, int clickCount);
    void mouseDragged(const QPointF& point);
    void mouseUp(const QPointF& point);

    // ---- hooks for the builders users edit (control surface, OSCQuery client view)
    virtual void _doubleClickedGridItem(const std::shared_ptr<UIBuilderItem>& item);
    virtual void _displayCtxMenu();
    virtual void _ctxMenuDelBox(QObject* sender);
    virtual void _ctxMenuDupBox(QObject* sender);

    // ---- sprite callbacks
    void resizeSpriteAction(PLSprite& sprite);
    void boxSpriteAction(PLSprite& sprite);
    void bgSpriteAction(PLSprite& sprite);
    void drawResizeSprite(PLSprite& sprite, QPainter& painter) const;
    void drawBoxSprite(PLSprite& sprite, QPainter& painter) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Lookup { All, Selected, Deselected };
    std::shared_ptr<UIBuilderItem> _lookup(Lookup which, bool pixels, const QPointF& point) const;
    QColor _selectionColor() const;
    // No sprite gets the rest of the gesture.
    void _endGesture();
    void _startRubberBand(const QPointF& point, Qt::KeyboardModifiers modifiers);
    // After frames changed: grow the grid (and move the view) or push the frames to the view.
    void _finishFrameChange(const UIBuilderGridEdit::Growth& growth, const QSizeF& gridSize, double cell, bool move);
    void _redraw();
    // A right press on the box or the background ends the gesture and asks for the menu.
    bool _rightPressShowedMenu(const PLSprite& sprite);
    // Every placed item but `except` moves by `shift` cells (the grid grew to the left or top).
    static void _shiftPlacedItems(UIBuilder& builder, const QPointF& shift, const UIBuilderItem* except);

    QPointer<PLSpriteView> view_;
    QPointer<UIBuilderView> builderView_;   // set when attached to a builder view
    std::weak_ptr<PLSpriteManager> manager_;
    std::weak_ptr<UIBuilder> builder_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);   // the sprites' delegate
    SpritePtr tl_, tr_, bl_, br_, box_, bg_;
    QRectF bgDragHighlightRect_;
    QPointF resizeGridOrigin_;
    UIBuilderGridEdit::MoveTracker moveTracker_;
    int clickCount_ = 0;
    bool pressTaken_ = false;     // a press in grid editing is under way
    bool rightGesture_ = false;   // that press is a right (or control) one
};
