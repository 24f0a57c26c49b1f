/*
 * Shows a builder's items as child widgets, placed in a stack or on a grid. The builder reports
 * added and removed items, layout requests and grid changes; the view makes or drops widgets,
 * moves them, and writes frames and sizes back to the builder, which may call the view again.
 * shown_ links an item's address to its widget, and liveBuilder decides whether the view may still
 * act. Resizing the view or its scroll viewport starts the layout anew. Painting goes from the
 * background to the grid lines or instructions and then to the sprites.
 */
#include "ui/builder/UIBuilderView.h"

#include "app/services/TheApplication.h"
#include "platform/basics/PLSysVersion.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "ui/builder/ElementBoxView.h"
#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/models/UIBuilderLayout.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/additions/PLSafeString.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/PLNSTextLabel.h"
#include "ui/items/PLUIObject.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
using Layout = UIBuilderLayout;

Layout::Pads padsOf(const UIBuilder& builder)
{
    return Layout::Pads{builder.lPad(), builder.tPad(), builder.rPad(), builder.bPad()};
}

// A key that is absent gives an invalid variant and so an invalid colour, which drawGrid replaces
// with a fixed one.
QColor colorIn(const QVariantMap& attributes, const char* key)
{
    const QVariant v = attributes.value(QLatin1String(key));
    return v.canConvert<QColor>() ? v.value<QColor>() : QColor();
}
} // namespace

// handle_ is a shared pointer with an empty deleter: the builder can refer to the view through it
// without ever deleting it, and the destructor uses it to recognise itself.
UIBuilderView::UIBuilderView(const std::shared_ptr<UIBuilder>& builder, QWidget* parent)
    : PLSpriteView(parent)
    , builder_(builder)
    , handle_(static_cast<UIBuilderViewProtocol*>(this), [](UIBuilderViewProtocol*) {})
{
    theming_ = new LazyTheming(this,
                               {QString::fromLatin1(RedrawNotifications::kTables),
                                QString::fromLatin1(RedrawNotifications::kLabels)},
                               [this](FormatSupplier& supplier) {
                                   const QColor bg = supplier.bgColor();
                                   // A theme without a valid background leaves the last good
                                   // colour in place.
                                   if (bg.isValid())
                                       backgroundColor_ = bg;
                               });
    if (!builder)
        return;
    builder->setView(handle_);
    builder->setFrameSize(QSizeF(size()));
    // The builder may already hold items when the view is made; later ones come through
    // builderItemAdded.
    for (const auto& item : builder->itemArray())
        showItem(item);
    syncItemMouse();
}

UIBuilderView::~UIBuilderView()
{
    // Another view may have taken over the builder since, and it must not be detached by this
    // one's end.
    if (const auto b = builder_.lock(); b && b->view() == handle_)
        b->setView({});
}

// The view may act only while this is not null: the builder can be gone, or marked deleted while
// others still hold it, or the view itself may be marked deleted. The returned pointer keeps the
// builder alive while the caller works.
std::shared_ptr<UIBuilder> UIBuilderView::liveBuilder() const
{
    auto b = builder_.lock();
    if (!b || b->deleted() || deleted())
        return nullptr;
    return b;
}

// Callbacks name their builder by a raw pointer, so one from a builder this view does not show is
// ignored.
bool UIBuilderView::isOurs(const UIBuilder* builder) const
{
    const auto b = liveBuilder();
    return b && b.get() == builder;
}

QWidget* UIBuilderView::viewForItem(const UIBuilderItem* item) const
{
    const auto found = shown_.constFind(item);
    // An address can be reused once its item is freed; the expired weak pointer tells such a
    // leftover entry from a current one.
    if (found == shown_.constEnd() || found->item.expired())
        return nullptr;
    return found->widget.data();
}

void UIBuilderView::setScrollView(QAbstractScrollArea* scrollView)
{
    // The old viewport's filter goes first, or its resizes would keep arriving in eventFilter.
    if (scrollView_ && scrollView_->viewport())
        scrollView_->viewport()->removeEventFilter(this);
    scrollView_ = scrollView;
    if (scrollView_ && scrollView_->viewport())
        scrollView_->viewport()->installEventFilter(this);
}

// No value means that no scroll area is known. The grid passes true and also accepts an enclosing
// scroll area; the stack passes false and falls back to the view's own width.
std::optional<double> UIBuilderView::visibleWidth(bool orParent) const
{
    if (scrollView_ && scrollView_->viewport())
        return double(scrollView_->viewport()->width());
    if (!orParent || !parentWidget())
        return std::nullopt;
    // A scroll area's content is a child of the viewport, which is a child of the area, hence the
    // grandparent. The check below makes sure the parent really is that viewport.
    const auto* area = qobject_cast<QAbstractScrollArea*>(parentWidget()->parentWidget());
    if (area && area->viewport() == parentWidget())
        return double(parentWidget()->width());
    return std::nullopt;
}

void UIBuilderView::setGridEditing(UIBuilderViewGridEditing* editing)
{
    gridEditing_ = editing;
    // The editing interface is no QObject itself, so the cast looks for one behind it whose
    // destruction can be noticed. The flag records whether there was one; without it a null
    // pointer could mean either destroyed or never a QObject.
    gridEditingObject_ = dynamic_cast<QObject*>(editing);
    gridEditingIsObject_ = gridEditingObject_ != nullptr;
    setSpritesNeedUpdate();
    update();
}

UIBuilderViewGridEditing* UIBuilderView::gridEditing() const
{
    if (gridEditingIsObject_ && !gridEditingObject_)
        return nullptr;   // destroyed without detaching
    return gridEditing_;
}

bool UIBuilderView::gridEditingActive() const
{
    const auto b = liveBuilder();
    // The edit flag can stay on after grid mode is switched off, so both are tested.
    return b && b->gridMode() && b->gridModeEditFlag();
}

// ---- items

QWidget* UIBuilderView::makeWidget(const std::shared_ptr<UIBuilderItem>& item)
{
    if (const auto control = std::dynamic_pointer_cast<UIBuilderControlItem>(item)) {
        PLUIObjectControl* view = nullptr;
        switch (control->kind()) {
        case UIBuilderControlItem::Kind::Slider: {
            auto* slider = new PLSliderControl(this);
            // The control comes with an item of its own, which must go because the builder item's
            // object takes its place in addView below.
            slider->deleteLocalSliderUIObject();
            view = slider;
            break;
        }
        case UIBuilderControlItem::Kind::Button: {
            auto* button = new PLButton(this);
            button->deleteLocalButtonUIObject();
            view = button;
            break;
        }
        case UIBuilderControlItem::Kind::PopUpButton: {
            auto* popUp = new PLPopUpButton(this);
            popUp->deleteLocalPopUpButtonUIObject();
            view = popUp;
            break;
        }
        }
        // setGeometry does not go below a widget's minimum size, so a minimum left here would keep
        // the control larger than its place in the layout.
        view->setMinimumSize(0, 0);
        control->object()->addView(view);
        return view;
    }
    // The registry decides the widget's class by the element; it may return null, and showItem
    // then records nothing.
    if (const auto box = std::dynamic_pointer_cast<ElementBox>(item))
        return ElementViewRegistry::makeElementView(box, this);
    PLLog("UIBuilderView: no view for the item '%s'", item->key().toUtf8().constData());
    return nullptr;
}

void UIBuilderView::showItem(const std::shared_ptr<UIBuilderItem>& item)
{
    if (!item || item->deleted() || viewForItem(item.get()))
        return;
    // An item that went without a word may have left its widget under the same address.
    if (const auto stale = shown_.find(item.get()); stale != shown_.end()) {
        dropWidget(stale->widget);
        shown_.erase(stale);
    }
    QWidget* widget = makeWidget(item);
    if (!widget)
        return;
    const QSizeF size = item->frameSize();
    widget->resize(qRound(size.width()), qRound(size.height()));
    // A child added to a parent that is already visible stays hidden until it is shown. Its
    // position comes from the next layout.
    widget->show();
    shown_.insert(item.get(), Shown{item, widget});
}

// viewRect has y running down, as widgets do. In a view 100 high, a rect at y 10 with height 20
// gives the item y 100 - 10 - 20 = 70.
void UIBuilderView::placeItem(UIBuilderItem& item, QWidget* widget, const QRectF& viewRect)
{
    // The item keeps its frame y up, from the view's bottom edge.
    item.setFrame(QRectF(viewRect.x(), height() - viewRect.y() - viewRect.height(), viewRect.width(), viewRect.height()));
    if (!widget)
        return;
    const QRect r(qRound(viewRect.x()), qRound(viewRect.y()), qRound(viewRect.width()), qRound(viewRect.height()));
    if (widget->geometry() != r)
        widget->setGeometry(r);
}

// While the grid is edited, clicks must reach this view and its sprites, not the sliders and
// buttons above them.
void UIBuilderView::syncItemMouse()
{
    const bool editing = gridEditingActive();
    for (const Shown& s : std::as_const(shown_)) {
        if (s.widget)
            s.widget->setAttribute(Qt::WA_TransparentForMouseEvents, editing);
    }
}

void UIBuilderView::builderItemAdded(UIBuilder* builder, const std::shared_ptr<UIBuilderItem>& item)
{
    if (!isOurs(builder))
        return;
    showItem(item);
    // A widget made during editing would take clicks until the next syncItemMouse, so it gets the
    // attribute at once.
    if (QWidget* w = viewForItem(item.get()))
        w->setAttribute(Qt::WA_TransparentForMouseEvents, gridEditingActive());
}

void UIBuilderView::builderItemRemoved(UIBuilder* builder, const std::shared_ptr<UIBuilderItem>& item)
{
    (void)builder;   // a removal is carried out even once the builder is deleted
    if (!item)
        return;
    const auto found = shown_.find(item.get());
    if (found == shown_.end())
        return;
    // Copied out, because erasing the entry ends what found refers to.
    const QPointer<QWidget> widget = found->widget;
    shown_.erase(found);
    dropWidget(widget);
}

void UIBuilderView::dropWidget(const QPointer<QWidget>& widget)
{
    if (!widget)
        return;
    // Told now, because the deletion below waits for the event loop and the control would stay
    // attached until then.
    if (auto* control = dynamic_cast<PLUIObjectControl*>(widget.data()))
        control->prepareToBeDeleted();
    widget->hide();
    // Later: the widget may be the one whose event led here.
    widget->deleteLater();
}

void UIBuilderView::builderNeedsLayout(UIBuilder* builder)
{
    if (isOurs(builder))
        autoPositionInterface();
}

void UIBuilderView::builderNeedsDisplay(UIBuilder* builder)
{
    if (!isOurs(builder))
        return;
    // The grid mode or the edit flag may be what changed, so the mouse attribute is brought in
    // line before the repaint.
    syncItemMouse();
    setSpritesNeedUpdate();
    update();
}

void UIBuilderView::builderGridChanged(UIBuilder* builder)
{
    const auto b = liveBuilder();
    if (!b || b.get() != builder)
        return;
    if (b->gridMode()) {
        // The view is sized first, because the item frames are worked out from its width, and the
        // sprites are placed last.
        _pushGridSizeToViewFrame();
        _pushItemGridFramesToViewFrames();
        updateSprites();
    }
    syncItemMouse();
    setSpritesNeedUpdate();
    update();
}

// ---- layout

void UIBuilderView::autoPositionInterface()
{
    const auto b = liveBuilder();
    if (!b)
        return;
    const auto [gridMode, gridSize] = b->gridModeAndSize();
    const UIBuilderItemList items = b->itemArray();
    // Has to be set before the layout: the stacked height depends on it, and drawRect reads it
    // later.
    inspectInstructionVisible_ = items.isEmpty() && b->showInspectInstructionsIfAppropriate();
    syncItemMouse();
    if (gridMode)
        gridLayout(*b, items, gridSize);
    else
        stackedLayout(*b, items);
}

void UIBuilderView::stackedLayout(UIBuilder& builder, const UIBuilderItemList& items)
{
    QList<double> heights;
    heights.reserve(items.size());
    for (const auto& item : items)
        heights.append(item->frameSize().height());
    const Layout::Pads pads = padsOf(builder);
    const double h = Layout::stackedHeight(heights, pads, inspectInstructionVisible_, loadingLabelShown());
    double visible = width();
    // Without a scroll view of its own the stack keeps the view's present width.
    if (const auto shown = visibleWidth(false))
        visible = PLSysVersion::majorSysVersion() < 18 ? *shown - 1 : *shown;
    const QSize target{int(Layout::stackedWidth(visible)), int(h)};
    if (size() != target) {
        // A shown view lays out again from its resize; a hidden one gets that only when shown,
        // so carry on here once the size is taken.
        resize(target);
        // A size limit may keep the view from the target; frames for a size it does not have would
        // be wrong. When a shown view took the size, its resize has already placed the items and
        // this pass finds the widgets in position.
        if (size() != target)
            return;
    }
    if (h < 1)
        return;
    // frames runs parallel to heights and so to items; the loop relies on the shared index.
    const QList<QRectF> frames = Layout::stackedFrames(heights, QSizeF(target), pads);
    for (qsizetype i = 0; i < items.size(); ++i)
        placeItem(*items[i], viewForItem(items[i].get()), frames[i]);
}

void UIBuilderView::gridLayout(UIBuilder& builder, const UIBuilderItemList& items, const QSizeF& gridSize)
{
    // The repair works on copies in the order of items, so index i means the same item in both
    // lists when the results are written back.
    QList<Layout::GridItem> grid;
    grid.reserve(items.size());
    for (const auto& item : items)
        grid.append(Layout::GridItem{item->key(), item->gridFrame(), item->minGridSize(), item->initialGridSize()});
    // Numbers no editing makes are put right here; overlaps are the user's to keep.
    Layout::repairGridFrames(grid, false);
    Layout::placeNewItems(grid);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i]->gridFrame() != grid[i].gridFrame)
            items[i]->setGridFrame(grid[i].gridFrame);
    }
    // Read after the repaired frames are written back, since it asks the builder, not the local
    // copies. If the items need 8 by 4 and the grid is 6 by 4, the grid is too narrow and has to
    // change before anything is placed.
    const QSizeF least = builder.calculateMinGridSize();
    if (least.width() > gridSize.width() || least.height() > gridSize.height()) {
        builder.setGridSize(least);   // the builder tells this view to push everything
        return;
    }
    _pushGridSizeToViewFrame();
    _pushItemGridFramesToViewFrames();
}

void UIBuilderView::_pushGridSizeToViewFrame()
{
    const auto b = liveBuilder();
    if (!b)
        return;
    // The visible width of a scroll area counts before the view's own, which may itself be the
    // result of an earlier push.
    const double reference = visibleWidth(true).value_or(double(width()));
    const auto wanted = Layout::gridViewSize(b->gridSize(), reference);
    if (!wanted)
        return;
    const QSize target = wanted->toSize();
    // resize leads back here through resizeEvent and followSize. A target already reached, or
    // already asked for once, ends that circle, so a container that holds the view at another size
    // cannot keep it going. Clearing the record lets a later change push again.
    if (size() == target || b->lastPushedGridSizeToViewFrame() == QSizeF(target)) {
        b->setLastPushedGridSizeToViewFrame(QSizeF());
        return;
    }
    // Recorded before resize, because a shown view gets its resizeEvent inside that call.
    b->setLastPushedGridSizeToViewFrame(QSizeF(target));
    resize(target);
}

void UIBuilderView::_pushItemGridFramesToViewFrames()
{
    const auto b = liveBuilder();
    if (!b)
        return;
    // Uses the width the view really has, so the items fit it even if the resize above was not
    // taken in full.
    const double cell = Layout::gridCell(width(), b->gridSize().width());
    for (const auto& item : b->itemArray()) {
        const QRectF frame = Layout::itemViewFrame(item->gridFrame(), cell);
        QWidget* widget = viewForItem(item.get());
        // The reverse of the flip in placeItem: in a view 100 high, an item at y 70 with height 20
        // is back at y 10.
        const QRectF current(item->frameOrigin().x(), height() - item->frameOrigin().y() - item->frameSize().height(),
                             item->frameSize().width(), item->frameSize().height());
        // The widget is tested by itself because the item's frame can be right while its widget,
        // newly made, is still elsewhere.
        if (current != frame || (widget && widget->geometry() != frame.toRect()))
            placeItem(*item, widget, frame);
    }
}

QRectF UIBuilderView::viewRectForGridRect(const QRectF& gridRect) const
{
    const auto b = liveBuilder();
    // Callers get a 1 by 1 rect here, not an empty one.
    if (!b)
        return QRectF(0, 0, 1, 1);
    return Layout::viewRectForGridRect(gridRect, b->gridSize(), width());
}

void UIBuilderView::resizeEvent(QResizeEvent* event)
{
    PLSpriteView::resizeEvent(event);
    const auto b = liveBuilder();
    if (!b)
        return;
    // The builder learns the new size before followSize lays anything out by it.
    b->setFrameSize(QSizeF(size()));
    if (loadingLabelShown())
        loadingLabel_->resize(width(), loadingLabel_->height());
    followSize(*b);
}

// Grid mode just scales the frames that exist and leaves their repair to gridLayout. The stack
// runs its full layout, whose own resize comes back here once and ends when the size already
// matches its target.
void UIBuilderView::followSize(UIBuilder& builder)
{
    if (builder.gridMode()) {
        _pushGridSizeToViewFrame();
        _pushItemGridFramesToViewFrames();
    } else {
        autoPositionInterface();
    }
}

bool UIBuilderView::eventFilter(QObject* watched, QEvent* event)
{
    // The visible area is the stacked width and the grid's reference width.
    if (event->type() == QEvent::Resize && scrollView_ && watched == scrollView_->viewport()) {
        if (const auto b = liveBuilder())
            followSize(*b);
    }
    // The viewport's event is observed, not consumed, so the scroll area still handles it.
    return PLSpriteView::eventFilter(watched, event);
}

// ---- drawing

void UIBuilderView::formatSupplierMayHaveChanged()
{
    if (deleted())
        return;
    theming_->applyTheme();
    // Then the items' views, as any view passes it on.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        ::formatSupplierMayHaveChanged(child);
}

void UIBuilderView::updateSprites()
{
    if (!liveBuilder())
        return;
    if (UIBuilderViewGridEditing* editing = gridEditing())
        editing->placeSprites();
}

void UIBuilderView::drawRect(QPainter& painter, const QRectF& dirty)
{
    const auto b = liveBuilder();
    if (!b)
        return;
    // The theme was read before this paint (LazyTheming) if it was due or never found.
    if (backgroundColor_.isValid())
        painter.fillRect(rect(), backgroundColor_);
    // May be null. The attribute maps are then empty: the grid falls back to fixed colours and the
    // instructions are not drawn.
    FormatSupplier* supplier = nearestFormatSupplier(this);
    const QVariantMap tableAttribs = supplier ? supplier->tableAttribs() : QVariantMap();
    const QVariantMap textAttribs = supplier ? supplier->textLabelAttribs() : QVariantMap();
    const auto [gridMode, gridSize] = b->gridModeAndSize();
    if (gridMode && b->gridModeEditFlag())
        drawGrid(painter, dirty, gridSize, tableAttribs);
    else if (inspectInstructionVisible_ && !textAttribs.isEmpty())
        drawInstructions(painter, textAttribs);
    // The sprite view's own clear colour stays unset, so this draws the sprites only.
    performDrawing(painter, QRectF(rect()));
}

void UIBuilderView::drawGrid(QPainter& painter, const QRectF& dirty, const QSizeF& gridSize, const QVariantMap& tableAttribs)
{
    // The sprites are drawn later with the same painter, so the pen and the render hint must not
    // leak out.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor fill = colorIn(tableAttribs, ThemeKeys::kFill);
    painter.setPen(QPen(fill.isValid() ? fill : QColor(Qt::red), 1));
    const double cell = Layout::gridCell(width(), gridSize.width());
    // Asks just for the lines inside the dirty area, which keeps a small repaint of a large grid
    // cheap.
    for (double x : Layout::gridLines(gridSize.width(), cell, -1, dirty.left(), dirty.left() + dirty.width()))
        painter.drawLine(QLineF(x, 0, x, height()));
    for (double y : Layout::gridLines(gridSize.height(), cell, 0, dirty.top(), dirty.top() + dirty.height()))
        painter.drawLine(QLineF(0, y, width(), y));
    UIBuilderViewGridEditing* editing = gridEditing();
    // Without an editor the band is a null rect and nothing is filled.
    const QRectF band = editing ? editing->bgDragHighlightRect() : QRectF();
    if (!Layout::isZeroRect(band))
        painter.fillRect(band, fill.isValid() ? fill : QColor(Qt::darkGray));
    painter.restore();
}

void UIBuilderView::drawInstructions(QPainter& painter, const QVariantMap& textAttribs)
{
    const QPointF centre = QRectF(rect()).center();
    const auto text = [&textAttribs](const QString& s) {
        auto string = PLSafeString::createWithString(s);
        string->setFontAttributes(textAttribs);
        return string;
    };
    const auto whole = text(QString::fromLatin1(kInspectInstructions));
    const QSizeF size = whole->textSize();
    // The text stays on one line while 10 pixels remain: a view 200 wide takes a text narrower
    // than 190. Otherwise two lines are drawn that meet at the vertical centre, the upper ending
    // there and the lower starting there.
    if (size.width() < width() - 10) {
        whole->drawAtPoint(&painter, QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2));
        return;
    }
    const auto upper = text(QStringLiteral("(Inspect to make"));
    const auto lower = text(QStringLiteral("new UI items)"));
    const QSizeF u = upper->textSize();
    const QSizeF l = lower->textSize();
    upper->drawAtPoint(&painter, QPointF(centre.x() - u.width() / 2, centre.y() - u.height()));
    lower->drawAtPoint(&painter, QPointF(centre.x() - l.width() / 2, centre.y()));
}

// ---- mouse

void UIBuilderView::mousePressEvent(QMouseEvent* event)
{
    if (!liveBuilder()) {
        // An ignored press goes on to the parent widget.
        event->ignore();
        return;
    }
    // In editing the sprite view takes the press, and neither inspection nor focus is touched.
    if (gridEditingActive()) {
        PLSpriteView::mousePressEvent(event);
        return;
    }
    TheApplication::uninspectLowLevelUIItems();
    // The window's focus widget may lie outside this view; a click on the empty background ends
    // typing there as well.
    if (QWidget* focused = window()->focusWidget())
        focused->clearFocus();
    event->accept();
}

// ---- loading label

bool UIBuilderView::loadingLabelShown() const
{
    // Asks for the label's own flag, so it also answers true while the view itself is not on
    // screen; the stacked layout counts the label by this.
    return loadingLabel_ && !loadingLabel_->isHidden();
}

void UIBuilderView::showLoadingFieldWithString(const QString& string)
{
    // The work may run on main after the view is gone; the pointer is then null and nothing
    // happens.
    QPointer<UIBuilderView> self(this);
    runOnMain(
        [self, string] {
            if (self)
                self->_showLoadingField(string);
        },
        true);
}

void UIBuilderView::hideLoadingField()
{
    QPointer<UIBuilderView> self(this);
    runOnMain(
        [self] {
            if (self)
                self->_hideLoadingField();
        },
        true);
}

void UIBuilderView::_showLoadingField(const QString& string)
{
    // Made on first use and then kept; hiding does not delete it.
    if (!loadingLabel_) {
        loadingLabel_ = new PLNSTextLabel(this);
        loadingLabel_->setGeometry(0, 0, width(), 22);
        loadingLabel_->setReadOnly(true);
        loadingLabel_->setFrame(false);
        loadingLabel_->setAttribute(Qt::WA_NoSystemBackground);
    }
    loadingLabel_->setStringValue(string.isNull() ? QString() : string);
    // resizeEvent widens the label only while it is shown, so the width is taken afresh here.
    loadingLabel_->setGeometry(0, 0, width(), int(Layout::kLoadingLabelHeight));
    loadingLabel_->show();
    // Item widgets made after the label lie above it until it is raised.
    loadingLabel_->raise();
}

void UIBuilderView::_hideLoadingField()
{
    if (loadingLabel_)
        loadingLabel_->hide();
}
