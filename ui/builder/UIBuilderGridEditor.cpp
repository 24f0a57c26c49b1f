/*
 * Lets the mouse select, move and resize a builder's grid items on a sprite view. The event filter
 * turns Qt events into mouseDown, mouseDragged and mouseUp, which pass them to the view's sprite
 * manager; the box, handle and background sprites then call back into their action methods, which
 * change the selection or the grid frames. `placeSprites` derives the sprites from the selection
 * before a paint and at a press, so they hold no state of their own. Item frames are in grid cells
 * and pointer positions in pixels, with `cell()` as the factor between them.
 */
#include "ui/builder/UIBuilderGridEditor.h"

#include "app/services/TheApplication.h"
#include "platform/foundation/PLLog.h"
#include "platform/sprites/PLSpriteView.h"
#include "ui/builder/models/UIBuilderLayout.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace UIBuilderGridEdit;

namespace {
// The name was stored by the constructor's `makeHandle`. Anything that is not one of the first
// three names counts as bottom right.
Corner cornerOf(const PLSprite& sprite)
{
    const QString name = sprite.userInfo().toString();
    if (name == QLatin1String("TL"))
        return Corner::TL;
    if (name == QLatin1String("TR"))
        return Corner::TR;
    if (name == QLatin1String("BL"))
        return Corner::BL;
    return Corner::BR;
}

bool holds(const UIBuilderItemList& list, const std::shared_ptr<UIBuilderItem>& item)
{
    for (const auto& i : list)
        if (i == item)
            return true;
    return false;
}
} // namespace

UIBuilderGridEditor::UIBuilderGridEditor(PLSpriteView* view, const std::shared_ptr<UIBuilder>& builder)
    : view_(view), builder_(builder)
{
    // Without a view there are no sprites and no event filter, and `manager_` stays empty, which
    // the destructor allows for.
    if (!view)
        return;
    const auto m = view->spriteManager();
    manager_ = m;
    const auto makeHandle = [&](const char* name) {
        // The stacking follows from the order of creation: handles on top, the box at the bottom,
        // and then the background beneath the box. A handle that overlaps the box therefore gets
        // the press first. They start hidden and outside the view until `placeSprites` gives them
        // a place.
        auto s = m->makeNewSpriteAtTopForRect(QRectF(-1, -1, 1, 1));
        s->setHidden(true);
        s->setUserInfo(QString::fromLatin1(name));
        // The callbacks capture `this`, so they must not run once the editor is gone. `alive_`
        // marks its lifetime, and the destructor resets it before removing the sprites.
        s->setDelegate(alive_);
        s->setDrawCallback([this](PLSprite& sp, QPainter& p) { drawResizeSprite(sp, p); });
        s->setActionCallback([this](PLSprite& sp) { resizeSpriteAction(sp); });
        return s;
    };
    tl_ = makeHandle("TL");
    tr_ = makeHandle("TR");
    bl_ = makeHandle("BL");
    br_ = makeHandle("BR");
    box_ = m->makeNewSpriteAtBottomForRect(QRectF());
    box_->setHidden(true);
    box_->setDelegate(alive_);
    box_->setDrawCallback([this](PLSprite& sp, QPainter& p) { drawBoxSprite(sp, p); });
    box_->setActionCallback([this](PLSprite& sp) { boxSpriteAction(sp); });
    // Beneath the box, not drawn (the view draws the rubber band); locked, so only the editor
    // hands it presses.
    bg_ = m->makeNewSpriteAtBottomForRect(QRectF(view->rect()));
    bg_->setLocked(true);
    bg_->setDelegate(alive_);
    bg_->setActionCallback([this](PLSprite& sp) { bgSpriteAction(sp); });
    view->installEventFilter(this);
}

UIBuilderGridEditor::UIBuilderGridEditor(UIBuilderView* view)
    : UIBuilderGridEditor(view, view ? view->builder() : nullptr)
{
    builderView_ = view;
    if (view)
        view->setGridEditing(this);
}

UIBuilderGridEditor::~UIBuilderGridEditor()
{
    // Cleared only if the view still points to this editor, so one that was registered later stays
    // in place.
    if (builderView_ && builderView_->gridEditing() == this)
        builderView_->setGridEditing(nullptr);
    alive_.reset();
    // The manager, not the view: it may outlive a view that is going.
    if (const auto m = manager_.lock())
        for (const auto& s : {tl_, tr_, bl_, br_, box_, bg_})
            m->removeSprite(s);
}

bool UIBuilderGridEditor::editing() const
{
    const auto b = builder();
    return b && !b->deleted() && view_ && b->gridMode() && b->gridModeEditFlag();
}

double UIBuilderGridEditor::cell() const
{
    // One factor serves both directions, since it comes from the view's width and the number of
    // columns. It is 0 when the builder or the view is gone.
    const auto b = builder();
    if (!b || !view_)
        return 0;
    return UIBuilderLayout::gridCell(view_->width(), b->gridSize().width());
}

QRectF UIBuilderGridEditor::viewFrameForItem(const UIBuilderItem& item) const
{
    return UIBuilderLayout::itemViewFrame(item.gridFrame(), cell());
}

// ---- sprites

void UIBuilderGridEditor::placeSprites()
{
    const auto b = builder();
    if (!b || b->deleted() || !view_)
        return;
    // The background follows the view's size even when nothing is selected, because a rubber band
    // can start anywhere.
    bg_->setRect(QRectF(view_->rect()));
    const UIBuilderItemList selected = b->selectedItems();
    QList<QRectF> frames;
    for (const auto& item : selected)
        frames.append(item->gridFrame());
    // A zero union means that nothing is selected or that no selected item has a place yet.
    const QRectF all = UIBuilderLayout::gridFramesUnion(frames);
    // Outside grid editing a selection set from elsewhere shows nothing and takes no press.
    if (UIBuilderLayout::isZeroRect(all) || !editing()) {
        for (const auto& s : {tl_, tr_, bl_, br_, box_})
            s->setHidden(true);
        return;
    }
    const auto places = UIBuilderLayout::selectionSprites(
        UIBuilderLayout::viewRectForGridRect(all, b->gridSize(), view_->width()));
    box_->setRect(places.box);
    box_->setHidden(false);
    // Handles are for a single item, as `resizeSpriteAction` refuses any other count. With three
    // items selected, the box spans them all and the handles stay hidden.
    const bool one = selected.size() == 1;
    for (const auto& [s, r] : {std::pair{tl_, places.tl}, {tr_, places.tr}, {bl_, places.bl}, {br_, places.br}}) {
        s->setRect(r);
        s->setHidden(!one);
    }
}

QColor UIBuilderGridEditor::_selectionColor() const
{
    FormatSupplier* supplier = view_ ? nearestFormatSupplier(view_.data()) : nullptr;
    // Red stands in when no format supplier is found or the theme gives no valid selection colour.
    const QColor c = supplier ? supplier->tableAttribs().value(QString::fromLatin1(ThemeKeys::kSelection)).value<QColor>()
                              : QColor();
    return c.isValid() ? c : QColor(Qt::red);
}

void UIBuilderGridEditor::drawResizeSprite(PLSprite& sprite, QPainter& painter) const
{
    const auto b = builder();
    if (sprite.hidden() || !b || b->deleted())
        return;
    painter.fillRect(sprite.rect(), _selectionColor());
}

void UIBuilderGridEditor::drawBoxSprite(PLSprite& sprite, QPainter& painter) const
{
    const auto b = builder();
    if (sprite.hidden() || !b || b->deleted())
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(_selectionColor(), 1));
    painter.setBrush(Qt::NoBrush);
    // A 1-point line on the rectangle's outermost pixels (a stroked QRect grows by the pen).
    const auto outline = [&](const QRectF& r) { painter.drawRect(r.toAlignedRect().adjusted(0, 0, -1, -1)); };
    // For example, a 20 by 20 rectangle at (10, 10) is drawn as a 19 by 19 QRect, whose line
    // covers pixels 10 to 29.
    outline(sprite.rect());
    const UIBuilderItemList selected = b->selectedItems();
    // With several items the box shows just their union, so each one also gets its own outline,
    // one pixel outside its frame. For a single item the box is enough.
    if (selected.size() > 1)
        for (const auto& item : selected)
            outline(viewFrameForItem(*item).adjusted(-1, -1, 1, 1));
}

// ---- lookup

std::shared_ptr<UIBuilderItem> UIBuilderGridEditor::_lookup(Lookup which, bool pixels, const QPointF& point) const
{
    const auto b = builder();
    if (!b || b->deleted())
        return nullptr;
    // Grid points are compared with the grid frames as they are, so the cell size is needed for
    // pixel points alone.
    const double c = pixels ? cell() : 0;
    const auto hit = [&](const std::shared_ptr<UIBuilderItem>& item) {
        const QRectF f = pixels ? UIBuilderLayout::itemViewFrame(item->gridFrame(), c) : item->gridFrame();
        return frameContainsPoint(f, point);
    };
    if (which == Lookup::Selected) {
        for (const auto& item : b->selectedItems())
            if (hit(item))
                return item;
        return nullptr;
    }
    // The list stays empty unless deselected items are wanted, so the test below then excludes
    // nothing.
    const UIBuilderItemList selected = which == Lookup::Deselected ? b->selectedItems() : UIBuilderItemList();
    std::shared_ptr<UIBuilderItem> found;
    b->forEachItem([&](const std::shared_ptr<UIBuilderItem>& item) {
        if (!holds(selected, item) && hit(item))
            found = item;
        // False ends the walk, so the first hit in the builder's order wins.
        return !found;
    });
    return found;
}

// ---- hooks

void UIBuilderGridEditor::_doubleClickedGridItem(const std::shared_ptr<UIBuilderItem>&) {}

void UIBuilderGridEditor::_displayCtxMenu()
{
    PLLog("ERR: %s", "-[UIBuilder _displayCtxMenu]");
}

void UIBuilderGridEditor::_ctxMenuDelBox(QObject* sender)
{
    PLLog("ERR: %s ... %s", "-[UIBuilder _ctxMenuDelBox:]", sender ? qPrintable(sender->objectName()) : "(null)");
}

void UIBuilderGridEditor::_ctxMenuDupBox(QObject* sender)
{
    PLLog("ERR: %s ... %s", "-[UIBuilder _ctxMenuDupBox:]", sender ? qPrintable(sender->objectName()) : "(null)");
}

// ---- the gesture

void UIBuilderGridEditor::mouseDown(const QPointF& p, Qt::KeyboardModifiers mods, bool right, int clickCount)
{
    const auto b = builder();
    if (!editing())
        return;
    const auto m = view_->spriteManager();
    clickCount_ = clickCount;
    // Control with the left button counts as a right press. The choice is kept in `rightGesture_`,
    // so that drags are ignored and the release goes to the matching manager call.
    const bool left = !right && !(mods & Qt::ControlModifier);
    rightGesture_ = !left;
    // The selection may have changed since the last paint, and the hit test below needs the box
    // and handles where they belong now.
    placeSprites();
    if (left ? m->localMouseDown(p, mods) : m->localRightMouseDown(p, mods))
        return;   // a handle, or the box under the pointer: its action runs the gesture
    TheApplication::uninspectLowLevelUIItems();
    // Taking the focus away ends an edit in progress, such as in a QLineEdit, before the selection
    // changes below.
    if (QWidget* focus = view_->window() ? view_->window()->focusWidget() : nullptr)
        focus->clearFocus();
    if (m->spriteInUse())
        return;
    if (!left) {
        _displayCtxMenu();
        return;
    }
    const auto h = _deselectedItemAtPixelPoint(p);
    if (mods & Qt::ShiftModifier) {
        // Shift toggles the item under the pointer. On empty ground it starts a rubber band and
        // keeps the selection, whereas a plain press there clears it first.
        if (h)
            b->selectThisGridItemToo(h);
        else if (const auto s = _selectedItemAtPixelPoint(p))
            b->deselectThisGridItem(s);
        else {
            _startRubberBand(p, mods);
            return;
        }
        // Ends the session, so moving the mouse after a toggle does not drag anything.
        _endGesture();
        return;
    }
    if (h) {
        // Selected alone, and the box under the pointer takes the same press: the drag that
        // starts with this click moves the item.
        b->setSelectedGridItem(h);
        placeSprites();
        m->localMouseDown(p, mods);
        _redraw();
        return;
    }
    b->setSelectedGridItem(nullptr);
    placeSprites();
    _startRubberBand(p, mods);
}

void UIBuilderGridEditor::mouseDragged(const QPointF& p)
{
    if (view_ && !rightGesture_)
        view_->spriteManager()->localMouseDragged(p);
}

void UIBuilderGridEditor::mouseUp(const QPointF& p)
{
    if (!view_)
        return;
    const auto m = view_->spriteManager();
    if (rightGesture_)
        m->localRightMouseUp(p);
    else
        m->localMouseUp(p);
    rightGesture_ = false;
}

void UIBuilderGridEditor::_endGesture()
{
    if (view_)
        view_->spriteManager()->terminatePresentMouseSession();
}

void UIBuilderGridEditor::_startRubberBand(const QPointF& p, Qt::KeyboardModifiers mods)
{
    // The manager does not hand presses to a locked sprite, so the background is made the sprite
    // in use and given its press directly. The drags and the release then reach it through the
    // manager.
    view_->spriteManager()->setSpriteInUse(bg_);
    bg_->receivedEvent(PLSprite::ActionMouseDown, p, mods);
}

void UIBuilderGridEditor::_redraw()
{
    if (!view_)
        return;
    view_->setSpritesNeedUpdate(true);
    view_->update();
}

void UIBuilderGridEditor::_finishFrameChange(const Growth& growth, const QSizeF& gridSize, double c, bool move)
{
    const auto b = builder();
    if (!b)
        return;
    if (growth.grows()) {
        // When the grid grew to the left or top, the view moves back by the same distance, so the
        // items seem to stay where they were. With a shift of 2 columns and the old cell size of
        // 30 pixels, it goes 60 pixels to the left.
        b->setGridSize(growth.grownSize(gridSize));   // pushes every frame and the sprites
        if (view_ && (growth.shiftX > 0 || growth.shiftY > 0))
            view_->move(view_->pos() - QPoint(int(growth.shiftX * c), int(growth.shiftY * c)));
        return;
    }
    if (const auto v = b->view())
        v->builderGridChanged(b.get());
    // After a resize the sprites are left to the next paint, which places them anyway.
    if (move)
        placeSprites();
    _redraw();
}

bool UIBuilderGridEditor::_rightPressShowedMenu(const PLSprite& s)
{
    if (s.lastActionType() != PLSprite::ActionRightMouseDown)
        return false;
    _endGesture();
    _displayCtxMenu();
    return true;
}

void UIBuilderGridEditor::_shiftPlacedItems(UIBuilder& builder, const QPointF& shift, const UIBuilderItem* except)
{
    builder.forEachItem([&](const std::shared_ptr<UIBuilderItem>& item) {
        const QRectF f = item->gridFrame();
        // A zero frame means that the item has no place yet and must stay zero. `except` is the
        // item being resized, whose new frame the caller shifts and stores itself.
        if (item.get() != except && !UIBuilderLayout::isZeroRect(f))
            item->setGridFrame(f.translated(shift));
        return true;
    });
}

// ---- sprite actions

void UIBuilderGridEditor::boxSpriteAction(PLSprite& s)
{
    const auto b = builder();
    if (s.hidden() || s.locked() || !b || b->deleted())
        return;
    if (_rightPressShowedMenu(s))
        return;
    const QPointF p = s.lastActionCoords();
    switch (s.lastActionType()) {
    case PLSprite::ActionMouseDown:
        // Steps are counted from the press, so what is left of an earlier drag must go.
        moveTracker_.reset();
        if (s.mouseDownModifierFlags() & Qt::ShiftModifier) {
            bool changed = false;
            // The box spans the union of the selected frames and can cover items that are not
            // selected, so those are looked for first. If Shift hits no item at all, the session
            // goes on and a drag moves the selection.
            if (const auto h = _deselectedItemAtPixelPoint(p)) {
                b->selectThisGridItemToo(h);
                changed = true;
            } else if (const auto sel = _selectedItemAtPixelPoint(p)) {
                b->deselectThisGridItem(sel);
                changed = true;
            }
            if (changed)
                _endGesture();
        } else if (clickCount_ >= 2) {
            if (const auto item = _selectedItemAtPixelPoint(p))
                _doubleClickedGridItem(item);
        }
        return;
    case PLSprite::ActionDrag: {
        const double c = cell();
        const QSizeF size = b->gridSize();
        // The tracker turns the whole distance since the press into the grid cells still to be
        // moved. A null step means that the pointer has not reached another cell, and nothing is
        // touched.
        const QPoint d = moveTracker_.step(s.mouseDownDelta(), c);
        if (d.isNull())
            return;
        QList<QRectF> moved;
        for (const auto& item : b->selectedItems()) {
            if (UIBuilderLayout::isZeroRect(item->gridFrame()))
                continue;   // no place yet: the next layout gives it one
            const QRectF f = item->gridFrame().translated(d);
            item->setGridFrame(f);
            moved.append(f);
        }
        const Growth growth = growthForFrames(moved, size);
        // Growth at the left or top moves the grid's origin, so all placed items shift along, the
        // selected ones included. With a shift of 1, a frame dragged to x = -1 ends at 0 and one
        // at 3 ends at 4. The tracker is told, so the next step counts from the shifted grid.
        if (growth.shiftX > 0 || growth.shiftY > 0) {
            _shiftPlacedItems(*b, growth.shift(), nullptr);
            moveTracker_.gridShifted(growth.shift());
        }
        _finishFrameChange(growth, size, c, true);
        return;
    }
    default:
        return;
    }
}

void UIBuilderGridEditor::resizeSpriteAction(PLSprite& s)
{
    const auto b = builder();
    if (s.hidden() || s.locked() || !b || b->deleted())
        return;
    const int type = s.lastActionType();
    // A right press on a handle ends the session without a menu; other actions, such as the
    // release, need no work.
    if (type != PLSprite::ActionMouseDown && type != PLSprite::ActionDrag) {
        if (type == PLSprite::ActionRightMouseDown)
            _endGesture();
        return;
    }
    const UIBuilderItemList selected = b->selectedItems();
    if (selected.size() != 1) {
        _endGesture();
        return;
    }
    const auto& item = selected.first();
    if (type == PLSprite::ActionMouseDown) {
        // The corner that stays put is fixed once at the press, in grid cells, and the drags build
        // the frame between it and the pointer.
        resizeGridOrigin_ = fixedCornerForHandle(item->gridFrame(), cornerOf(s));
        return;
    }
    const double c = cell();
    const QSizeF size = b->gridSize();
    // No result means that this pointer position gives no usable frame, and the item keeps the one
    // it has.
    auto r = resizedFrame(resizeGridOrigin_, s.lastActionCoords(), c, item->minGridSize());
    if (!r)
        return;
    const Growth growth = growthForFrames({*r}, size);
    if (growth.shiftX > 0 || growth.shiftY > 0) {
        // The item's new frame is not stored yet, so it is left out of the shift; the frame and
        // the fixed corner are moved by hand instead. Without the latter, the next drag would
        // measure from the wrong cell.
        _shiftPlacedItems(*b, growth.shift(), item.get());
        r = r->translated(growth.shift());
        resizeGridOrigin_ += growth.shift();
    }
    // Pointer moves that give the same frame again cause no change and no redraw.
    if (!growth.grows() && *r == item->gridFrame())
        return;
    item->setGridFrame(*r);
    _finishFrameChange(growth, size, c, false);
}

void UIBuilderGridEditor::bgSpriteAction(PLSprite& s)
{
    const auto b = builder();
    // Unlike the other actions this one does not test `locked()`, because the constructor locks
    // the background on purpose.
    if (s.hidden() || !b || b->deleted())
        return;
    if (_rightPressShowedMenu(s))
        return;
    const bool shift = s.mouseDownModifierFlags() & Qt::ShiftModifier;
    switch (s.lastActionType()) {
    case PLSprite::ActionMouseDown:
        // The selection at the press is the base for each drag step with Shift: items the band
        // leaves are dropped again, while those selected before stay.
        if (shift)
            b->setSelectedItemsOnMD(b->selectedItems());
        bgDragHighlightRect_ = QRectF();
        _redraw();
        return;
    case PLSprite::ActionDrag: {
        bgDragHighlightRect_ = rubberBandRect(s.mouseDownCoords(), s.lastActionCoords());
        const UIBuilderItemList items = b->itemArray();
        const double c = cell();
        QList<QRectF> frames;
        // The frames keep the order of `items`, so the indexes returned by `rubberBandHits` can be
        // used on that list.
        for (const auto& item : items)
            frames.append(UIBuilderLayout::itemViewFrame(item->gridFrame(), c));
        UIBuilderItemList selection = shift ? b->selectedItemsOnMD() : UIBuilderItemList();
        for (int i : rubberBandHits(frames, bgDragHighlightRect_))
            if (!holds(selection, items.at(i)))
                selection.append(items.at(i));
        // The builder's selection is rebuilt only when it differs, so a band that grows over empty
        // ground does not deselect and reselect the same items.
        if (selection != b->selectedItems()) {
            b->deselectAllGridItems();
            for (const auto& item : selection)
                b->selectThisGridItemToo(item);
        }
        _redraw();
        return;
    }
    case PLSprite::ActionMouseUp:
        // Only the band goes; the selection was already set by the drags.
        bgDragHighlightRect_ = QRectF();
        _redraw();
        return;
    default:
        return;
    }
}

// ---- events

bool UIBuilderGridEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_.data())
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        // The filter runs before the view handles its paint, so the sprites are in place when they
        // are drawn. Returning false lets the painting go on.
        placeSprites();
        return false;
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press, so it has to start a gesture as well,
    // with a click count of 2.
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!editing() || (e->button() != Qt::LeftButton && e->button() != Qt::RightButton))
            return false;
        // Moves and releases are taken only after a press that was taken. The flag, rather than
        // `editing()`, decides this, so a gesture is still finished if grid editing is switched
        // off halfway.
        pressTaken_ = true;
        mouseDown(e->position(), e->modifiers(), e->button() == Qt::RightButton,
                  event->type() == QEvent::MouseButtonDblClick ? 2 : 1);
        view_->update();
        return true;
    }
    case QEvent::MouseMove:
        if (!pressTaken_)
            return false;
        mouseDragged(static_cast<QMouseEvent*>(event)->position());
        view_->update();
        return true;
    case QEvent::MouseButtonRelease:
        if (!pressTaken_)
            return false;
        pressTaken_ = false;
        mouseUp(static_cast<QMouseEvent*>(event)->position());
        view_->update();
        return true;
    default:
        return false;
    }
}
