#include "ui/workspace/DragTabWindow.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "ui/workspace/DragTabViewController.h"

#include <QCloseEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QList<DragTabWindow*>& registry()
{
    static QList<DragTabWindow*> windows;   // main thread only
    return windows;
}
} // namespace

QString DragTabWindow::rectString(const QRect& r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

DragTabWindow* DragTabWindow::createWithFrame(const QRect& frame)
{
    return new DragTabWindow(frame);
}

DragTabWindow* DragTabWindow::createWithSnapshot(const QVariantMap& snapshot)
{
    const auto r = PLSnapshotValue::rect(snapshot.value(QStringLiteral("tlFrm")));
    if (!r || r->width() <= 0 || r->height() <= 0 || r->width() > 100000 || r->height() > 100000)
        return nullptr;
    return createWithFrame(r->toRect());
}

DragTabWindow* DragTabWindow::findWindowMatchingSnapshot(const QVariantMap& snapshot)
{
    const auto r = PLSnapshotValue::rect(snapshot.value(QStringLiteral("tlFrm")));
    return r ? findWindowMatchingFrame(r->toRect()) : nullptr;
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

DragTabWindow::DragTabWindow(const QRect& frame) : QWidget(nullptr, Qt::Window), tabs_(new QTabWidget(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
    tabs_->setTabsClosable(true);
    QObject::connect(tabs_, &QTabWidget::tabCloseRequested, this, [this](int i) { _tabCloseRequested(i); });
    QObject::connect(tabs_, &QTabWidget::currentChanged, this, [this](int) {
        if (!rebuilding_)
            if (auto c = selectedController())
                setWindowTitle(c->controllerWindowTitle());
    });
    setGeometry(frame);
    registry().append(this);
}

DragTabWindow::~DragTabWindow()
{
    registry().removeAll(this);
    // Hand the views back to their controllers before the tab widget dies.
    for (const auto& w : controllers_) {
        if (auto c = w.lock()) {
            if (QWidget* v = c->contentView()) {
                v->hide();
                v->setParent(nullptr);
            }
            c->setDragTabWindow(nullptr);
        }
    }
}

QVariantMap DragTabWindow::createSnapshot() const
{
    return {{QStringLiteral("tlFrm"), rectString(geometry())}};
}

void DragTabWindow::addController(const std::shared_ptr<DragTabViewController>& controller, bool resetDesiredIndices)
{
    if (!controller || controller->deleted())
        return;
    if (DragTabWindow* other = controller->dragTabWindow(); other && other != this)
        other->removeController(controller.get(), true, true);
    if (indexOfController(controller.get()) < 0)
        controllers_.append(controller);
    controller->setDragTabWindow(this);
    if (resetDesiredIndices) {
        // The new tab goes last, and every tab's desired index becomes its position.
        const auto list = controllers();
        for (qsizetype i = 0; i < list.size(); ++i)
            list.at(i)->setDesiredIndex(qint32(i));
        _rebuildTabs();
    } else {
        sortControllers();
    }
}

void DragTabWindow::removeController(DragTabViewController* controller, bool closeIfEmpty, bool resetDesiredIndices)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < controllers_.size() && index < 0; ++i)
        if (controllers_.at(i).lock().get() == controller)
            index = i;
    if (!controller || index < 0)
        return;
    controllers_.removeAt(index);
    controller->setLastWinFrameSnap(createSnapshot());
    controller->setDragTabWindow(nullptr);
    if (QWidget* v = controller->contentView()) {
        const int tab = tabs_->indexOf(v);
        if (tab >= 0)
            tabs_->removeTab(tab);
        v->hide();
        v->setParent(nullptr);
    }
    _rebuildTabs();
    if (resetDesiredIndices) {
        const auto list = controllers();
        for (qsizetype i = 0; i < list.size(); ++i)
            list.at(i)->setDesiredIndex(qint32(i));
    }
    if (closeIfEmpty && controllers_.isEmpty())
        close();
}

void DragTabWindow::removeAllControllersAndClose()
{
    for (const auto& c : controllers())
        removeController(c.get(), false, false);
    close();
}

void DragTabWindow::selectController(DragTabViewController* controller)
{
    if (!controller)
        return;
    if (QWidget* v = controller->contentView()) {
        const int tab = tabs_->indexOf(v);
        if (tab >= 0)
            tabs_->setCurrentIndex(tab);
    }
}

std::shared_ptr<DragTabViewController> DragTabWindow::selectedController() const
{
    QWidget* current = tabs_->currentWidget();
    if (!current)
        return nullptr;
    for (const auto& c : controllers())
        if (c->contentView() == current)
            return c;
    return nullptr;
}

QList<std::shared_ptr<DragTabViewController>> DragTabWindow::controllers() const
{
    QList<std::shared_ptr<DragTabViewController>> out;
    for (const auto& w : controllers_)
        if (auto c = w.lock(); c && !c->deleted())
            out.append(c);
    return out;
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

void DragTabWindow::sortControllers()
{
    auto list = controllers();   // drops controllers that are gone or deleted
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->desiredIndexCompare(b.get()) < 0; });
    controllers_.clear();
    for (const auto& c : list)
        controllers_.append(c);
    _rebuildTabs();
}

void DragTabWindow::_rebuildTabs()
{
    const auto selected = selectedController();
    rebuilding_ = true;
    while (tabs_->count() > 0)
        tabs_->removeTab(0);
    const auto list = controllers();
    for (const auto& c : list)
        if (QWidget* v = c->contentView())
            tabs_->addTab(v, c->controllerTabTitle());
    rebuilding_ = false;
    if (selected)
        selectController(selected.get());
    if (auto c = selectedController())
        setWindowTitle(c->controllerWindowTitle());
}

void DragTabWindow::_tabCloseRequested(int index)
{
    QWidget* v = tabs_->widget(index);
    for (const auto& c : controllers()) {
        if (c->contentView() == v) {
            removeController(c.get());
            c->postCloseWindowCallback();
            return;
        }
    }
}

void DragTabWindow::closeEvent(QCloseEvent* event)
{
    const auto list = controllers();
    for (const auto& c : list)
        removeController(c.get(), false, false);
    for (const auto& c : list)
        c->postCloseWindowCallback();
    QWidget::closeEvent(event);
}
