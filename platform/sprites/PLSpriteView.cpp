/*
 * Turns Qt events on a widget into sprite work: paint events end in performDrawing, and left or
 * right presses become gesture calls on the sprite manager. A taken press sets pressTaken_, and
 * moves and releases reach the manager only while it is set. The geometry, visibility and state
 * events run the QWidget handler first and then refresh the local copies. Once deleted_ is set,
 * both drawing and gestures stop at their first check.
 */
#include "platform/sprites/PLSpriteView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QThread>

PLSpriteView::PLSpriteView(QWidget* parent)
    : QWidget(parent),
      spriteManager_(std::make_shared<PLSpriteManager>()),
      localCopies_(std::make_shared<PLViewLocalCopies>())
{
    setMouseTracking(false);
    // Fills the copies at once, so a thread that reads them before the first Qt event does not get
    // the defaults.
    refreshLocalCopies();
}

PLSpriteView::~PLSpriteView()
{
    // While a destructor runs, the subclass part is already gone, so an override of
    // prepareToBeDeleted in a subclass is not reached from here.
    if (!deleted())
        PLSpriteView::prepareToBeDeleted();
}

std::shared_ptr<PLSpriteManager> PLSpriteView::spriteManager() const
{
    std::lock_guard g(propertyLock_);
    return spriteManager_;
}

void PLSpriteView::setSpriteManager(std::shared_ptr<PLSpriteManager> manager)
{
    // A null manager is ignored, so spriteManager_ keeps the one it had.
    if (!manager)
        return;
    std::lock_guard g(propertyLock_);
    spriteManager_ = std::move(manager);
}

void PLSpriteView::setSpritesNeedUpdate(bool needed)
{
    if (!needed)
        return;
    spritesNeedUpdate_.store(true);
    // Off the main thread the owner asks for the redraw its own way (a threaded view's pass).
    if (thread() == QThread::currentThread())
        update();
}

QColor PLSpriteView::clearColor() const
{
    std::lock_guard g(propertyLock_);
    return clearColor_;
}

void PLSpriteView::setClearColor(const QColor& color)
{
    std::lock_guard g(propertyLock_);
    clearColor_ = color;
}

void PLSpriteView::performDrawing(QPainter& painter, const QRectF& bounds)
{
    if (deleted())
        return;
    // The flag is read and cleared in one step before the layout runs. A request made during
    // updateSprites therefore stays set for the next drawing.
    if (spritesNeedUpdate_.exchange(false))
        updateSprites();
    const QColor clear = clearColor();
    if (clear.alpha() > 0) {
        painter.save();
        // Source mode replaces pixels instead of blending: a clear colour with alpha 128 leaves
        // alpha 128, whatever was there before. The save and restore keep this mode away from the
        // sprites. With alpha 0 nothing is filled and the painter's content stays.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(bounds, clear);
        painter.restore();
    }
    // The local shared pointer keeps the manager alive for the whole draw, even if
    // setSpriteManager replaces it meanwhile, and propertyLock_ is free while sprites draw.
    if (const auto m = spriteManager())
        m->drawSprites(painter);
}

void PLSpriteView::refreshLocalCopies()
{
    localCopies_->refreshFrom(*this);
}

void PLSpriteView::prepareToBeDeleted()
{
    // Only the first call gets past the exchange, so a later call, such as the destructor's, does
    // not reach the manager twice.
    if (deleted_.exchange(true))
        return;
    if (const auto m = spriteManager())
        m->prepareToBeDeleted();
}

void PLSpriteView::drawRect(QPainter& painter, const QRectF&)
{
    performDrawing(painter, QRectF(rect()));
}

void PLSpriteView::paintEvent(QPaintEvent* event)
{
    // Painting follows an expose, which Qt reports to the window only.
    refreshLocalCopies();
    QPainter p(this);
    drawRect(p, QRectF(event->rect()));
}

void PLSpriteView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshLocalCopies();
}
void PLSpriteView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    refreshLocalCopies();
}
void PLSpriteView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshLocalCopies();
}
void PLSpriteView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    refreshLocalCopies();
}
void PLSpriteView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::EnabledChange
        || event->type() == QEvent::WindowStateChange)
        refreshLocalCopies();
}

void PLSpriteView::mousePressEvent(QMouseEvent* event)
{
    const auto m = spriteManager();
    const QPointF p = event->position();
    const bool right = event->button() == Qt::RightButton;
    if (deleted() || !m || (event->button() != Qt::LeftButton && !right)) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int type = right ? MouseRightDown : MouseLeftDown;
    // Recorded before the outcome is known: a press that no sprite takes still shows up in
    // lastMouseEvent, while the three fields below are put back.
    lastMouseEvent_ = {type, p, event->modifiers()};
    // Set before the sprite hears the press, so that its action can read them.
    const bool wasDown = mouseIsDown_;
    const Qt::KeyboardModifiers oldMods = mouseDownModifiers_;
    const int oldType = mouseDownEventType_;
    mouseIsDown_ = true;
    mouseDownModifiers_ = event->modifiers();
    mouseDownEventType_ = type;
    pressTaken_ = right ? m->localRightMouseDown(p, event->modifiers()) : m->localMouseDown(p, event->modifiers());
    if (pressTaken_) {
        event->accept();
        update();
        return;
    }
    // Not ours: the press being tracked stays what it was, and the parent gets this one.
    mouseIsDown_ = wasDown;
    mouseDownModifiers_ = oldMods;
    mouseDownEventType_ = oldType;
    QWidget::mousePressEvent(event);
}

void PLSpriteView::mouseMoveEvent(QMouseEvent* event)
{
    const auto m = spriteManager();
    if (!pressTaken_ || deleted() || !m) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    lastMouseEvent_.position = event->position();
    // Only a left press drags. Moves of a right press just record the position and ask for a
    // repaint.
    if (mouseDownEventType_ == MouseLeftDown)
        m->localMouseDragged(event->position());
    update();
}

void PLSpriteView::mouseReleaseEvent(QMouseEvent* event)
{
    const auto m = spriteManager();
    if (!pressTaken_ || deleted() || !m) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    lastMouseEvent_.position = event->position();
    if (mouseDownEventType_ == MouseRightDown)
        m->localRightMouseUp(event->position());
    else
        m->localMouseUp(event->position());
    // Dropped after the manager call, so an action run from that call still sees mouseIsDown() as
    // true. The type and modifiers of the press stay readable after the release.
    pressTaken_ = false;
    mouseIsDown_ = false;
    update();
}
