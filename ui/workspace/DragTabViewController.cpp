#include "ui/workspace/DragTabViewController.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/workspace/DragTabWindow.h"

#include <QGuiApplication>
#include <QScreen>

// The tab-select receiver's delegate: a press selects the controller's tab on main.
class DragTabViewController::ReceiverLink : public BoolReceiverDelegateProtocol {
public:
    explicit ReceiverLink(DragTabViewController* owner) : owner_(owner) {}
    void detach()
    {
        std::lock_guard<std::mutex> lock(lock_);
        owner_ = nullptr;
    }
    void boolReceiverValueReceived(BoolNodeReceiver*, bool value) override
    {
        if (value)
            select();
    }
    void boolReceiverToggleReceived(BoolNodeReceiver*) override { select(); }

private:
    void select()
    {
        std::weak_ptr<DragTabViewController> weak;
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (!owner_)
                return;
            weak = owner_->weak_from_this();
        }
        runOnMain([weak] {
            if (auto c = weak.lock())
                c->selectMyWindowTab();
        });
    }

    std::mutex lock_;
    DragTabViewController* owner_;   // non-owning: cleared by the owner's teardown
};

DragTabViewController::DragTabViewController()
    : receiverLink_(std::make_shared<ReceiverLink>(this)),
      tabSpriteReceiver_(BoolNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false))
{
    tabSpriteReceiver_->setDelegate(std::weak_ptr<PLNodeReceiverDelegateProtocol>(receiverLink_));
}

DragTabViewController::~DragTabViewController()
{
    if (!deleted())
        DragTabViewController::prepareToBeDeleted();
    // The last owner may let go on another thread; widgets die on main.
    if (QWidget* view = contentView_.data()) {
        if (isMainThread())
            delete view;
        else
            view->deleteLater();
    }
}

void DragTabViewController::classSetUp() {}

QString DragTabViewController::description() const
{
    return QStringLiteral("<DTViewCtrlr: %1, %2>").arg(controllerTabTitle()).arg(desiredIndex());
}

void DragTabViewController::setContentView(QWidget* view)
{
    if (contentView_ == view)
        return;
    delete contentView_.data();
    contentView_ = view;
    const QSizeF size = view ? QSizeF(view->size()) : QSizeF();
    std::lock_guard<std::mutex> lock(fieldLock_);
    minViewSize_ = size;
    defaultViewSize_ = size;
}

QSizeF DragTabViewController::minViewSize() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return minViewSize_;
}

void DragTabViewController::setMinViewSize(const QSizeF& size)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        return;
    std::lock_guard<std::mutex> lock(fieldLock_);
    minViewSize_ = size;
}

QSizeF DragTabViewController::defaultViewSize() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return defaultViewSize_;
}

void DragTabViewController::setDefaultViewSize(const QSizeF& size)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        return;
    std::lock_guard<std::mutex> lock(fieldLock_);
    defaultViewSize_ = size;
}

QString DragTabViewController::controllerTabTitle() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return controllerTabTitle_;
}

void DragTabViewController::setControllerTabTitle(const QString& title)
{
    {
        std::lock_guard<std::mutex> lock(fieldLock_);
        controllerTabTitle_ = title;
    }
    std::weak_ptr<DragTabViewController> weak = weak_from_this();
    runOnMain(
        [weak] {
            auto c = weak.lock();
            if (!c)
                return;
            if (DragTabWindow* w = c->dragTabWindow())
                w->sortControllers();   // refreshes the tab titles and the window title
        },
        true);
}

int DragTabViewController::desiredIndexCompare(const DragTabViewController* other) const
{
    if (!other)
        return -1;
    const qint32 a = desiredIndex(), b = other->desiredIndex();
    return a < b ? -1 : (a > b ? 1 : 0);
}

QVariantMap DragTabViewController::lastWinFrameSnap() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return lastWinFrameSnap_;
}

void DragTabViewController::setLastWinFrameSnap(const QVariantMap& snap)
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    lastWinFrameSnap_ = snap;
}

DragTabWindow* DragTabViewController::dragTabWindow() const
{
    return dragTabWindow_.data();
}

void DragTabViewController::setDragTabWindow(DragTabWindow* window)
{
    dragTabWindow_ = window;
}

void DragTabViewController::selectMyWindowTab()
{
    if (deleted())
        return;
    if (DragTabWindow* w = dragTabWindow())
        w->selectController(this);
}

void DragTabViewController::openInNewWindow()
{
    openInNewWindowFromEventCoords(std::nullopt);
}

void DragTabViewController::openInNewWindowFromEventCoords(const std::optional<QPointF>& screenPoint)
{
    if (deleted() || dragTabWindow())
        return;
    QRect frame;
    const QVariantMap last = lastWinFrameSnap();
    if (const auto r = PLSnapshotValue::rect(last.value(QStringLiteral("tlFrm"))); r && r->width() > 0 && r->height() > 0)
        frame = r->toRect();
    if (frame.isEmpty()) {
        const QSizeF content = defaultViewSize();
        const QSize size(int(std::max(content.width(), 100.0)) + 10, int(std::max(content.height(), 100.0)) + 34);
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
        const QPoint p = screenPoint ? screenPoint->toPoint() : avail.center() - QPoint(size.width() / 2, size.height() / 2);
        frame = QRect(p, size);
    }
    DragTabWindow* w = DragTabWindow::findWindowMatchingFrame(frame);
    if (!w)
        w = DragTabWindow::createWithFrame(frame);
    w->addController(shared_from_this());
    w->selectController(this);
    w->show();
}

void DragTabViewController::setTabSpriteReceiverDescription(const QString& description)
{
    if (tabSpriteReceiver_)
        tabSpriteReceiver_->setReceiverDescription(QStringLiteral("%1 -> Window Tab").arg(description));
}

QVariantMap DragTabViewController::createSnapshot()
{
    QVariantMap snap;
    if (restoreWin())
        snap.insert(QStringLiteral("RestWin"), true);
    if (restoreContent())
        snap.insert(QStringLiteral("RestContent"), true);
    const QVariantMap last = lastWinFrameSnap();
    if (!last.isEmpty())
        snap.insert(QStringLiteral("lastWinFrameSnap"), last);
    if (DragTabWindow* w = dragTabWindow()) {
        snap.insert(QStringLiteral("wind"), w->createSnapshot());
        snap.insert(QStringLiteral("tbIndx"), w->indexOfController(this));
        if (tabSpriteReceiver_ && !tabSpriteReceiver_->defaultState())
            snap.insert(QStringLiteral("tabSnap"), tabSpriteReceiver_->createSnapshot());
        if (w->selectedController().get() == this)
            snap.insert(QStringLiteral("tbSlctd"), true);
    }
    return snap;
}

void DragTabViewController::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    if (const auto index = PLSnapshotValue::integer(snapshot.value(QStringLiteral("tbIndx")), -1, 10000))
        setDesiredIndex(qint32(*index));
    setRestoreWin(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("RestWin"))).value_or(false));
    setRestoreContent(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("RestContent"))).value_or(false));
    if (snapshot.value(QStringLiteral("lastWinFrameSnap")).typeId() == QMetaType::QVariantMap)
        setLastWinFrameSnap(snapshot.value(QStringLiteral("lastWinFrameSnap")).toMap());
    if (!restoreWin())
        return;
    if (tabSpriteReceiver_) {
        if (snapshot.value(QStringLiteral("tabSnap")).typeId() == QMetaType::QVariantMap)
            tabSpriteReceiver_->loadSnapshot(snapshot.value(QStringLiteral("tabSnap")).toMap(), false);
        else
            tabSpriteReceiver_->resetToDefault();
    }
    if (!isMainThread())
        return;   // windows are placed on main only
    const QVariant wind = snapshot.value(QStringLiteral("wind"));
    if (wind.typeId() == QMetaType::QVariantMap) {
        DragTabWindow* found = DragTabWindow::findWindowMatchingSnapshot(wind.toMap());
        if (!found) {
            PLLog("\t\tERR: couldn't find matching window (wasnt created), %s", "-[DragTabViewController loadSnapshot:]");
            return;
        }
        DragTabWindow* current = dragTabWindow();
        if (found == current) {
            if (current->indexOfController(this) != desiredIndex())
                current->sortControllers();
        } else {
            if (current)
                current->removeController(this, false, false);
            found->addController(shared_from_this(), false);
        }
        if (PLSnapshotValue::boolean(snapshot.value(QStringLiteral("tbSlctd"))).value_or(false))
            found->selectController(this);
    } else if (DragTabWindow* current = dragTabWindow()) {
        current->removeController(this, false, false);
        postCloseWindowCallback();
    }
}

void DragTabViewController::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    receiverLink_->detach();
    if (tabSpriteReceiver_)
        tabSpriteReceiver_->prepareToBeDeleted();
    if (isMainThread()) {
        if (DragTabWindow* w = dragTabWindow())
            w->removeController(this);
        return;
    }
    // The window may only be touched on main; it drops controllers that are gone or deleted.
    QPointer<DragTabWindow> w = dragTabWindow_;
    runOnMain([w] {
        if (w)
            w->sortControllers();
    });
}
