#include "ui/workspace/DragTabWindow.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/theme/ThemeColorStore.h"
#include "ui/workspace/DragTabDestView.h"
#include "ui/workspace/DragTabViewController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

namespace {
QList<DragTabWindow*>& registry()
{
    static QList<DragTabWindow*> windows;   // main thread only
    return windows;
}

QPoint screenOrigin()
{
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().topLeft() : QPoint();
}

QColor themeColor(const QString& key, const QColor& fallback)
{
    const QColor c = ThemeColorStore::windowColorDict().value(QStringLiteral("unlocked")).toMap().value(key).value<QColor>();
    return c.isValid() ? c : fallback;
}

bool windowLock()
{
    return UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("windowLock"));
}

constexpr int kTitleBar = 15;
} // namespace

const QString& DragTabWindow::selectedTabChangedNotification()
{
    static const QString n = QStringLiteral("DragTabWindowSelectedTabChanged");
    return n;
}

QString DragTabWindow::rectString(const QRect& r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect DragTabWindow::frameFromSnapshot(const QVariantMap& snapshot)
{
    const auto r = PLSnapshotValue::rect(snapshot.value(QStringLiteral("tlFrm")));
    if (!r || r->width() < 1 || r->height() < 1 || r->width() > 100000 || r->height() > 100000)
        return {};
    return r->toRect().translated(screenOrigin());
}

DragTabWindow* DragTabWindow::create()
{
    return createWithFrame(QRect(0, 0, 80, 60));
}

DragTabWindow* DragTabWindow::createWithFrame(const QRect& frame)
{
    return new DragTabWindow(frame);
}

DragTabWindow* DragTabWindow::createWithSnapshot(const QVariantMap& snapshot)
{
    const QRect f = frameFromSnapshot(snapshot);
    if (f.isEmpty())
        return nullptr;
    DragTabWindow* w = createWithFrame(f);
    w->loadSnapshot(snapshot);
    return w;
}

DragTabWindow* DragTabWindow::findWindowMatchingSnapshot(const QVariantMap& snapshot)
{
    const QRect f = frameFromSnapshot(snapshot);
    return f.isEmpty() ? nullptr : findWindowMatchingFrame(f);
}

DragTabWindow* DragTabWindow::findWindowMatchingFrame(const QRect& frame)
{
    for (DragTabWindow* w : registry())
        if (w->geometry() == frame)
            return w;
    return nullptr;
}

QList<DragTabWindow*> DragTabWindow::allWindows()
{
    return registry();
}

DragTabWindow::DragTabWindow(const QRect& frame) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(frame);
    tabView_ = new DragTabDestView(this);
    tabView_->setGeometry(3, frame.height() - 3 - 12, std::max(0, frame.width() - 3 - 3 - 15), 12);
    registry().append(this);
}

DragTabWindow::~DragTabWindow()
{
    registry().removeAll(this);
    // Hand the views back to their controllers before the window dies.
    QList<std::weak_ptr<DragTabViewController>> list;
    {
        std::lock_guard<std::mutex> lock(listLock_);
        list = controllers_;
        controllers_.clear();
    }
    for (const auto& w : list) {
        if (auto c = w.lock()) {
            if (QWidget* v = c->contentView(); v && v->parentWidget() == this) {
                v->hide();
                v->setParent(nullptr);
            }
            if (c->dragTabWindow() == this) {
                c->setLastWinFrameSnap(createSnapshot());
                c->setDragTabWindow(nullptr);
            }
        }
    }
}

QString DragTabWindow::description() const
{
    const auto s = selectedController();
    return QStringLiteral("<DTWindow %1>").arg(s ? s->description() : QStringLiteral("(null)"));
}

QVariantMap DragTabWindow::createSnapshot() const
{
    return {{QStringLiteral("tlFrm"), rectString(geometry().translated(-screenOrigin()))}};
}

void DragTabWindow::loadSnapshot(const QVariantMap& snapshot)
{
    const QRect f = frameFromSnapshot(snapshot);
    if (!f.isEmpty())
        setGeometry(f);
}

void DragTabWindow::addController(const std::shared_ptr<DragTabViewController>& controller, bool resetDesiredIndices)
{
    insertController(controller, INT_MAX, resetDesiredIndices);
}

void DragTabWindow::insertController(const std::shared_ptr<DragTabViewController>& controller, int index, bool reset)
{
    if (!controller || controller->deleted() || !tabView_ || closing_)
        return;
    if (DragTabWindow* other = controller->dragTabWindow())
        other->removeController(controller.get(), other != this, reset);
    {
        std::lock_guard<std::mutex> lock(listLock_);
        if (index < 0 || index > controllers_.size())
            controllers_.append(controller);
        else
            controllers_.insert(index, controller);
    }
    controller->setDragTabWindow(this);
    if (reset)
        _resetDesiredIndices();
    else
        sortControllers();
    tabView_->setSpritesNeedUpdate();
    updateMinControllerSize();
    if (!selectedController())
        _selectOnMain(controller.get());
    if (auto r = controller->tabSpriteReceiver())
        r->echoBoolVal(selectedController() == controller);
}

void DragTabWindow::removeController(DragTabViewController* controller, bool closeIfEmpty, bool reset)
{
    if (!controller)
        return;
    const bool wasSelected = selectedController().get() == controller;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(listLock_);
        for (qsizetype i = 0; i < controllers_.size(); ++i) {
            if (controllers_.at(i).lock().get() == controller) {
                controllers_.removeAt(i);
                found = true;
                break;
            }
        }
    }
    if (!found)
        return;
    controller->setLastWinFrameSnap(createSnapshot());
    if (controller->dragTabWindow() == this)
        controller->setDragTabWindow(nullptr);
    if (wasSelected) {
        if (QWidget* v = controller->contentView(); v && v->parentWidget() == this) {
            v->hide();
            v->setParent(nullptr);
        }
        selected_.reset();
        shownView_ = nullptr;
    }
    if (tabView_)
        tabView_->setSpritesNeedUpdate();
    if (reset)
        _resetDesiredIndices();
    sortControllers();
    const bool empty = controllers().isEmpty();
    if (closeIfEmpty && empty) {
        _closeNow();
        return;
    }
    updateMinControllerSize();
    if (wasSelected)
        if (auto next = controllerAt(0))
            _selectOnMain(next.get());
    update();
}

void DragTabWindow::_closeNow()
{
    if (closing_)
        return;
    closing_ = true;
    registry().removeAll(this);   // out of matching from here on
    hide();
    deleteLater();
}

void DragTabWindow::removeAllControllers()
{
    while (auto c = controllerAt(0))
        removeController(c.get(), true, false);
}

void DragTabWindow::removeAllControllersAndClose()
{
    removeAllControllers();
    _closeNow();
}

void DragTabWindow::selectController(DragTabViewController* controller)
{
    if (!controller)
        return;
    if (!isMainThread()) {
        std::weak_ptr<DragTabViewController> weak = controller->weak_from_this();
        QPointer<DragTabWindow> self(this);
        runOnMain([self, weak] {
            if (auto c = weak.lock(); c && self)
                self->_selectOnMain(c.get());
        });
        return;
    }
    _selectOnMain(controller);
}

void DragTabWindow::_selectOnMain(DragTabViewController* c)
{
    if (!c || selectedController().get() == c || c->dragTabWindow() != this)
        return;
    if (tabView_)
        tabView_->setSpritesNeedUpdate();
    if (QWidget* old = shownView_.data(); old && old->parentWidget() == this) {
        old->hide();
        old->setParent(nullptr);
    }
    selected_ = c->weak_from_this();
    shownView_ = c->contentView();
    if (QWidget* v = shownView_.data()) {
        v->setParent(this);
        v->setGeometry(selectedControllerRect());
        v->show();
        formatSupplierMayHaveChanged(v);
    }
    setTitle(c->controllerWindowTitle());
    inspectShown_ = c->inspectButtonVisibility();
    previewShown_ = c->previewPopoverVisibility();
    update();
    NotificationCenter::defaultCenter().post(selectedTabChangedNotification(), this);
    for (const auto& t : controllers())
        if (auto r = t->tabSpriteReceiver())
            r->echoBoolVal(t.get() == c);
}

void DragTabWindow::inspectSelectedController()
{
    // The workspace inspector shows it once that inspector takes tab controllers.
}

void DragTabWindow::updateMinControllerSize()
{
    double mw = 8, mh = 6;
    for (const auto& c : controllers()) {
        mw = std::max(mw, c->minViewSize().width());
        mh = std::max(mh, c->minViewSize().height());
    }
    const QRect s = selectedControllerRect();
    const int dw = int(std::ceil(mw - s.width())), dh = int(std::ceil(mh - s.height()));
    setMinimumSize(int(std::ceil(mw)) + 10, int(std::ceil(mh)) + 34);
    if (dw > 0 || dh > 0) {
        // Grows right and down (the top-left stays); never shrinks.
        resize(width() + std::max(dw, 0), height() + std::max(dh, 0));
    }
}

QRect DragTabWindow::selectedControllerRect() const
{
    return QRect(5, 17, std::max(0, width() - 10), std::max(0, height() - 34));
}

void DragTabWindow::setTitle(const QString& title)
{
    if (!isMainThread()) {
        QPointer<DragTabWindow> self(this);
        runOnMain([self, title] {
            if (self)
                self->setTitle(title);
        });
        return;
    }
    setWindowTitle(title);
    update();
}

std::shared_ptr<DragTabViewController> DragTabWindow::selectedController() const
{
    auto c = selected_.lock();
    return c && !c->deleted() ? c : nullptr;
}

QList<std::shared_ptr<DragTabViewController>> DragTabWindow::controllers() const
{
    std::lock_guard<std::mutex> lock(listLock_);
    QList<std::shared_ptr<DragTabViewController>> out;
    for (const auto& w : controllers_)
        if (auto c = w.lock(); c && !c->deleted())
            out.append(c);
    return out;
}

std::shared_ptr<DragTabViewController> DragTabWindow::controllerAt(qsizetype index) const
{
    const auto list = controllers();
    return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}

qint64 DragTabWindow::indexOfController(const DragTabViewController* controller) const
{
    if (!controller)
        return -1;
    const auto list = controllers();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).get() == controller)
            return i;
    return -1;
}

void DragTabWindow::_resetDesiredIndices()
{
    const auto list = controllers();
    for (qsizetype i = 0; i < list.size(); ++i)
        list.at(i)->setDesiredIndex(qint32(i));
}

void DragTabWindow::sortControllers()
{
    auto list = controllers();   // drops controllers that are gone or deleted
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->desiredIndexCompare(b.get()) < 0; });
    {
        std::lock_guard<std::mutex> lock(listLock_);
        controllers_.clear();
        for (const auto& c : list)
            controllers_.append(c);
    }
    _tabsChanged();
}

void DragTabWindow::_tabsChanged()
{
    if (tabView_)
        tabView_->setSpritesNeedUpdate();
    if (auto c = selectedController())
        setTitle(c->controllerWindowTitle());
    update();
}

QRect DragTabWindow::closeButtonRect() const
{
    const int c = kTitleBar - 2;
    return QRect(width() - 1 - 2 - c, 1, c, c);
}

QRect DragTabWindow::inspectButtonRect() const
{
    return QRect(2, 1, kTitleBar - 2, kTitleBar - 2);
}

QRect DragTabWindow::previewButtonRect() const
{
    const QRect close = closeButtonRect();
    const int w = int(1.75 * close.height());
    return QRect(close.x() - 1 - w, close.y(), w, close.height());
}

void DragTabWindow::resizeEvent(QResizeEvent* event)
{
    if (tabView_)
        tabView_->setGeometry(3, height() - 3 - 12, std::max(0, width() - 21), 12);
    if (QWidget* v = shownView_.data(); v && v->parentWidget() == this)
        v->setGeometry(selectedControllerRect());
    QWidget::resizeEvent(event);
}

void DragTabWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), themeColor(QStringLiteral("ModWindowColorBG"), QColor(30, 30, 33)));
    p.fillRect(QRect(0, 0, width(), kTitleBar), themeColor(QStringLiteral("ModWindowColorTitleBar"), QColor(60, 60, 66)));
    const QColor fg = themeColor(QStringLiteral("ModWindowColorTitleText"), QColor(220, 220, 224));
    QFont f = font();
    f.setPointSizeF(9);
    p.setFont(f);
    p.setPen(fg);
    p.drawText(QRect(29, 0, std::max(0, previewButtonRect().x() - 29), kTitleBar), Qt::AlignVCenter | Qt::AlignLeft, windowTitle());
    if (!windowLock()) {
        const QRectF c = QRectF(closeButtonRect()).adjusted(2, 2, -2, -2);
        p.setPen(QPen(fg, 2));
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
    }
    p.setPen(QPen(fg, 1.5));
    if (inspectShown_) {
        const QRectF g = QRectF(inspectButtonRect()).adjusted(2, 2, -5, -5);
        p.drawEllipse(g);
        p.drawLine(g.bottomRight() - QPointF(1, 1), g.bottomRight() + QPointF(3, 3));
    }
    if (previewShown_) {
        const QRectF e = QRectF(previewButtonRect()).adjusted(2, 3, -2, -3);
        p.drawEllipse(e);
        p.setBrush(fg);
        p.drawEllipse(e.center(), 2, 2);
    }
}

void DragTabWindow::mousePressEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    if (event->button() != Qt::LeftButton)
        return;
    if (closeButtonRect().contains(pt)) {
        if (windowLock())
            return;
        if (auto c = selectedController()) {
            removeController(c.get());   // the window closes with its last tab
            c->postCloseWindowCallback();
        }
        return;
    }
    if (inspectShown_ && inspectButtonRect().contains(pt)) {
        inspectSelectedController();
        return;
    }
    moving_ = true;
    dragAnchor_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void DragTabWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (moving_ && !windowLock())
        move(event->globalPosition().toPoint() - dragAnchor_);
}

void DragTabWindow::mouseReleaseEvent(QMouseEvent*)
{
    moving_ = false;
}

void DragTabWindow::closeEvent(QCloseEvent* event)
{
    // Closed from outside (the window manager): the tabs leave and are told so.
    if (!closing_) {
        const auto list = controllers();
        for (const auto& c : list)
            removeController(c.get(), false, false);
        for (const auto& c : list)
            c->postCloseWindowCallback();
        closing_ = true;
        registry().removeAll(this);
    }
    QWidget::closeEvent(event);
}
