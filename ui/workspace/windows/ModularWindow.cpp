/*
 * Holds a content view, keeps it as large as the window, and passes titles, colours and unused
 * keys between the two. A frame change goes through setFrame, which reaches the widget on its own
 * thread, and comes back as a resizeEvent that sizes the content view. Teardown sets deleted_ and
 * alive_ before the content view is told, so frame changes that arrive late are dropped. TL frames
 * are turned into screen frames and back by the origin of the viable main-screen frame.
 */
#include "ui/workspace/windows/ModularWindow.h"

#include "platform/foundation/MainThread.h"
#include "ui/controls/UIItemKeyRouter.h"
#include "ui/controls/additions/PLSafeString.h"
#include "ui/workspace/windows/ModularWindowContentView.h"
#include "ui/workspace/windows/WindowsSeams.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QThread>

ModularWindow::ModularWindow(const QRectF& frame) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    // Closing just hides the window; the object lives on until its owner deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setGeometry(frame.toRect());
    setContentView(new ModularWindowContentView(this));
}

ModularWindow::~ModularWindow()
{
    if (!deleted())
        prepareToBeDeleted();
}

void ModularWindow::setContentView(ModularWindowContentView* view)
{
    // Installing the current view again must do nothing: the steps below would tear it down,
    // schedule its deletion and then put it back.
    if (view == contentView_)
        return;
    if (contentView_) {
        contentView_->prepareToBeDeleted();
        // Deletion waits for the event loop, because the old view may still be running one of its
        // own event handlers.
        contentView_->deleteLater();
    }
    contentView_ = view;
    if (!view)
        return;
    view->setParent(this);
    view->setGeometry(QRect(QPoint(0, 0), size()));
    view->setWindow(this);
    // setWindow fills the title only when it is empty, so a view that brings its own title gets
    // the window's here.
    view->titleString()->setString(windowTitle());
    view->show();
}

QRectF ModularWindow::frame() const
{
    return QRectF(geometry());
}

void ModularWindow::setFrame(const QRectF& frame, bool display)
{
    if (deleted())
        return;
    if (QThread::currentThread() != thread()) {
        // The queued call holds its own share of the flag, so it can test it after the window is
        // gone and touch `this` only while it is alive.
        runOnMain([this, alive = alive_, frame, display] {
            if (alive->load())
                setFrame(frame, display);
        });
        return;
    }
    // Fractions are rounded to whole pixels, so frame() may differ slightly from the value passed
    // in.
    setGeometry(frame.toRect());
    if (display)
        update();
}

QRectF ModularWindow::tlFrameForFrame(const QRectF& f)
{
    // With a viable frame starting at (0, 30), a window at (100, 130) has the TL origin (100,
    // 100). frameForTLFrame adds the same offset back.
    const QRectF v = ModularWindowContentView::viableMainScreenFrame();
    return QRectF(f.x() - v.x(), f.y() - v.y(), f.width(), f.height());
}

QRectF ModularWindow::frameForTLFrame(const QRectF& tl)
{
    const QRectF v = ModularWindowContentView::viableMainScreenFrame();
    return QRectF(v.x() + tl.x(), v.y() + tl.y(), tl.width(), tl.height());
}

QRectF ModularWindow::TLFrame() const
{
    return tlFrameForFrame(frame());
}

void ModularWindow::setTLFrame(const QRectF& tlFrame)
{
    setFrame(frameForTLFrame(tlFrame), true);
}

void ModularWindow::setTitle(const QString& title)
{
    setWindowTitle(title);
    // A null title leaves the drawn text as it was, while an empty, non-null one clears it.
    if (!title.isNull() && contentView_)
        contentView_->titleString()->setString(title);
}

QColor ModularWindow::titleBarColor() const
{
    return contentView_ ? contentView_->titleBarColor() : QColor();
}

QColor ModularWindow::frameColor() const
{
    return contentView_ ? contentView_->frameColor() : QColor();
}

QColor ModularWindow::backgroundColor() const
{
    return contentView_ ? contentView_->backgroundColor() : QColor();
}

QVariantMap ModularWindow::textLabelAttribs() const
{
    return contentView_ ? contentView_->textLabelAttribs() : QVariantMap();
}

QColor ModularWindow::bgColor() const
{
    return contentView_ ? contentView_->bgColor() : QColor();
}

QColor ModularWindow::bgColorAtPoint(const QPointF& point)
{
    return contentView_ ? contentView_->bgColorAtPoint(contentView_->mapFrom(this, point)) : QColor();
}

QVariantMap ModularWindow::tableAttribs() const
{
    return contentView_ ? contentView_->tableAttribs() : QVariantMap();
}

void ModularWindow::prepareToBeDeleted()
{
    // The exchange lets one caller through, so a second call, such as the destructor's, does not
    // repeat the teardown.
    if (deleted_.exchange(true))
        return;
    alive_->store(false);
    if (contentView_)
        contentView_->prepareToBeDeleted();
}

void ModularWindow::forwardUnusedKey(QWidget* view, QKeyEvent* event)
{
    // An accepted key is not offered to the parent widget. The content view forwards through here
    // too, and its window would otherwise route the same key a second time.
    event->accept();
    QWidget* top = view ? view->window() : nullptr;
    QWidget* focus = top ? top->focusWidget() : nullptr;
    if (qobject_cast<QAbstractItemView*>(focus))
        return;
    UIItemKeyRouter::keyPressed(event);
}

void ModularWindow::_forwardKey(QKeyEvent* event)
{
    forwardUnusedKey(this, event);
}

void ModularWindow::keyPressEvent(QKeyEvent* event)
{
    _forwardKey(event);
}

void ModularWindow::keyReleaseEvent(QKeyEvent* event)
{
    _forwardKey(event);
}

void ModularWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // While collapsed the view keeps its expanded size and the window shows its top.
    if (contentView_ && !contentView_->collapsedFlag())
        contentView_->setGeometry(QRect(QPoint(0, 0), size()));
}
