/*
 * Connects the quad editor's model to a Qt widget: the model holds the sprites, selection and
 * zoom, and this side supplies input, frame size and theme colours. A timer asks the model for
 * pending zoom, layout and redraw requests, and painting checks for a pending layout again. A
 * changed zoom or viewport leads to a new widget size, then new scroll positions, then a fresh
 * sprite layout. Teardown stops the timer, the observer and the event filter before the base class
 * ends.
 */
#include "render/layers/panels/CompositeeQuadSpriteWidget.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "render/layers/CompositeeQuadSpriteView.h"
#include "ui/controls/UIItemKeyRouter.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

CompositeeQuadSpriteWidget::CompositeeQuadSpriteWidget(const std::shared_ptr<CompositeeQuadSpriteView>& model, QWidget* parent)
    : ThreadedCallbackSpriteView(parent), model_(model)
{
    setObjectName(QStringLiteral("quadSpriteView"));
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(60, 40);
    if (model_)
        setSpriteManager(model_->spriteManager());
    poll_.setInterval(50);
    QObject::connect(&poll_, &QTimer::timeout, this, [this] { _poll(); });
    poll_.start();
    formatSupplierMayHaveChanged();
    // The notification may arrive after the widget has gone, so the callback holds a guarded
    // pointer instead of this.
    QPointer<CompositeeQuadSpriteWidget> self(this);
    themeObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kTables), nullptr, [self](const PLNotification&) {
            if (self && !self->deleted()) {
                self->formatSupplierMayHaveChanged();
                self->setNeedsRender();
            }
        }));
}

CompositeeQuadSpriteWidget::~CompositeeQuadSpriteWidget()
{
    CompositeeQuadSpriteWidget::prepareToBeDeleted();
}

void CompositeeQuadSpriteWidget::prepareToBeDeleted()
{
    if (deleted())
        return;
    poll_.stop();
    themeObserver_.reset();
    if (area_)
        area_->viewport()->removeEventFilter(this);
    // The sprites are the model's: the base's teardown gets a manager of its own to end.
    setSpriteManager(std::make_shared<PLSpriteManager>());
    ThreadedCallbackSpriteView::prepareToBeDeleted();
}

void CompositeeQuadSpriteWidget::attachToScrollArea(QScrollArea* area)
{
    if (!area || deleted())
        return;
    if (area_)
        area_->viewport()->removeEventFilter(this);
    area_ = area;
    // A resizable area would stretch the widget to the viewport and undo the zoomed size. The
    // setWidget call also gives the area ownership of the widget.
    area->setWidgetResizable(false);
    area->setWidget(this);
    area->viewport()->installEventFilter(this);
    _pushZoomToView();
}

bool CompositeeQuadSpriteWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Scroll bars that appear on zooming in shrink the viewport, and its resize comes through here
    // to fit the widget to the smaller clip.
    if (area_ && watched == area_->viewport() && event->type() == QEvent::Resize)
        _pushZoomToView();
    return ThreadedCallbackSpriteView::eventFilter(watched, event);
}

void CompositeeQuadSpriteWidget::_poll()
{
    if (deleted() || !model_)
        return;
    if (model_->takeZoomNeedsPush())
        _pushZoomToView();
    if (model_->spritesNeedUpdate())
        PLSpriteView::setSpritesNeedUpdate(true);
    if (model_->takeNeedsRender())
        setNeedsRender();
}

// The shown centre is kept as a fraction of the old size and put back at that fraction of the new
// one. Scroll bar thickness aside, going from zoom 1 to 2 in a 320 x 240 viewport gives fractions
// of 0.5, a 640 x 480 widget and offsets of 320 - 160 = 160 and 240 - 120 = 120.
void CompositeeQuadSpriteWidget::_pushZoomToView()
{
    if (deleted() || !model_ || !area_)
        return;
    const QSize clip = area_->viewport()->size();
    if (clip.isEmpty())
        return;
    // A widget without a size yet counts as viewport-sized, which keeps zero out of the divisions
    // below.
    const QSizeF old = size().isEmpty() ? QSizeF(clip) : QSizeF(size());
    const QRectF visible(QPointF(area_->horizontalScrollBar()->value(), area_->verticalScrollBar()->value()), QSizeF(clip));
    const double fx = visible.center().x() / old.width(), fy = visible.center().y() / old.height();
    const double zoom = model_->zoomFactor();
    const QSizeF fit = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(QRectF(QPointF(0, 0), QSizeF(clip)),
                                                                              QRectF(QPointF(0, 0), QSizeF(clip)), 0)
                           .size();
    // The viewport is the lower limit, so a zoom below 1 still fills it.
    const QSize next(int(std::max(std::floor(fit.width() * zoom), double(clip.width()))),
                     int(std::max(std::floor(fit.height() * zoom), double(clip.height()))));
    // Resizing comes before scrolling because a scroll bar clamps its value to its range, which
    // follows the widget's size.
    resize(next);
    // The offset is held between 1 and total - shown; when the two sizes are equal, the outer min
    // wins and gives 0.
    const auto origin = [](double frac, double total, double shown) {
        return std::min(total - shown, std::max(1.0, frac * total - shown / 2.0));
    };
    area_->horizontalScrollBar()->setValue(int(std::lround(origin(fx, next.width(), clip.width()))));
    area_->verticalScrollBar()->setValue(int(std::lround(origin(fy, next.height(), clip.height()))));
    refreshLocalCopies();
    PLSpriteView::setSpritesNeedUpdate(true);
    setNeedsRender();
    update();
}

// Without a supplier nothing changes. An invalid background or fill keeps the present one, but an
// invalid frame colour falls back to black.
void CompositeeQuadSpriteWidget::formatSupplierMayHaveChanged()
{
    FormatSupplier* supplier = nearestFormatSupplier(this);
    if (!supplier)
        return;
    if (const QColor bg = supplier->bgColor(); bg.isValid())
        setClearColor(bg);
    const QVariantMap table = supplier->tableAttribs();
    const QColor frame = table.value(QString::fromLatin1(ThemeKeys::kFrame)).value<QColor>();
    borderColor_ = frame.isValid() ? frame : QColor(Qt::black);
    const QColor fill = table.value(QString::fromLatin1(ThemeKeys::kFill)).value<QColor>();
    if (model_ && fill.isValid())
        model_->setCanvasFillColor(fill);
}

void CompositeeQuadSpriteWidget::updateSprites()
{
    if (!model_)
        return;
    QRectF visible;
    if (area_) {
        const QSize clip = area_->viewport()->size();
        visible = QRectF(QPointF(area_->horizontalScrollBar()->value(), area_->verticalScrollBar()->value()), QSizeF(clip));
    }
    model_->updateSprites(QSizeF(size()), visible);
}

void CompositeeQuadSpriteWidget::showEvent(QShowEvent* event)
{
    ThreadedCallbackSpriteView::showEvent(event);
    // The theme's supplier is known once the widget sits in its tab.
    formatSupplierMayHaveChanged();
    PLSpriteView::setSpritesNeedUpdate(true);
}

void CompositeeQuadSpriteWidget::paintEvent(QPaintEvent* event)
{
    // The model may have changed since the last poll; passing its request on before the base
    // paints gets the new layout into this frame.
    if (model_ && model_->spritesNeedUpdate())
        PLSpriteView::setSpritesNeedUpdate(true);
    ThreadedCallbackSpriteView::paintEvent(event);
}

void CompositeeQuadSpriteWidget::drawRect(QPainter& painter, const QRectF& dirty)
{
    ThreadedCallbackSpriteView::drawRect(painter, dirty);
    if (!model_)
        return;
    const QRectF band = model_->selectionRect();
    if (!band.isNull()) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(band, QColor(255, 255, 255, 64));
        painter.restore();
    }
    painter.setPen(borderColor_);
    // A one pixel outline reaches one pixel past its rectangle, so a 320 x 240 widget draws 319 x
    // 239 to keep the right and bottom edges visible.
    painter.drawRect(QRectF(rect()).adjusted(0, 0, -1, -1));
}

// The model has first claim on a key. Both paths accept the event, because an ignored key would go
// on to the parent scroll area, which scrolls on arrows.
void CompositeeQuadSpriteWidget::keyPressEvent(QKeyEvent* event)
{
    if (deleted() || !event)
        return;
    if (model_ && model_->keyDown(event->key())) {
        event->accept();
        setNeedsRender();
        return;
    }
    UIItemKeyRouter::keyPressed(event);
    event->accept();
}

void CompositeeQuadSpriteWidget::keyReleaseEvent(QKeyEvent* event)
{
    if (deleted() || !event)
        return;
    const int k = event->key();
    // Arrow releases stop here whether or not the model used the press, so the router does not get
    // them.
    if (k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down) {
        event->accept();
        return;
    }
    UIItemKeyRouter::keyPressed(event);
    event->accept();
}

void CompositeeQuadSpriteWidget::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    ThreadedCallbackSpriteView::mousePressEvent(event);
    // Selection changes show at once.
    PLSpriteView::setSpritesNeedUpdate(true);
}

void CompositeeQuadSpriteWidget::mouseMoveEvent(QMouseEvent* event)
{
    ThreadedCallbackSpriteView::mouseMoveEvent(event);
    // A drag past the shown part of a zoomed editor scrolls it along.
    if (area_ && mouseIsDown() && event)
        area_->ensureVisible(int(event->position().x()), int(event->position().y()), 0, 0);
    // Moves ask for a new layout only when the model needs one, while a press or release does so
    // unconditionally.
    if (model_ && model_->spritesNeedUpdate())
        PLSpriteView::setSpritesNeedUpdate(true);
}

void CompositeeQuadSpriteWidget::mouseReleaseEvent(QMouseEvent* event)
{
    ThreadedCallbackSpriteView::mouseReleaseEvent(event);
    PLSpriteView::setSpritesNeedUpdate(true);
}
