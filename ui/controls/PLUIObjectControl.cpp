#include "ui/controls/PLUIObjectControl.h"

#include "ui/controls/theme/FormatSupplier.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShowEvent>

PLUIObjectControl::PLUIObjectControl(QWidget* parent) : QWidget(parent) {}

PLUIObjectControl::~PLUIObjectControl()
{
    // Subclasses run their own teardown first; this covers a control deleted as a plain widget.
    PLUIObjectControl::prepareToBeDeleted();
}

std::shared_ptr<PLUIObjectProtocol> PLUIObjectControl::myUIObject() const
{
    if (deleted_.load())
        return nullptr;
    std::lock_guard<std::mutex> lock(objectLock_);
    return myObject_.lock();
}

void PLUIObjectControl::setMyObject(const std::shared_ptr<PLUIObjectProtocol>& item)
{
    {
        std::lock_guard<std::mutex> lock(objectLock_);
        myObject_ = item;
    }
    if (!deleted_.load())
        setSpritesNeedUpdate();
}

void PLUIObjectControl::setSpritesNeedUpdate()
{
    // Many flags from receiver threads collapse into one queued refresh.
    if (refreshQueued_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshQueued_.store(false);
            if (!deleted_.load())
                itemDidChange();
        },
        Qt::QueuedConnection);
}

void PLUIObjectControl::setNeedsRender()
{
    setSpritesNeedUpdate();
}

void PLUIObjectControl::itemDidChange()
{
    update();
}

void PLUIObjectControl::setTarget(const std::shared_ptr<MirxObject>& target)
{
    if (auto item = myUIObject())
        item->setTarget(target);
}

void PLUIObjectControl::setAction(PLUIAction action)
{
    if (auto item = myUIObject())
        item->setAction(std::move(action));
}

void PLUIObjectControl::setTriggerOnMain(bool onMain)
{
    if (auto item = myUIObject())
        item->setTriggerOnMain(onMain);
}

QString PLUIObjectControl::key() const
{
    auto item = myUIObject();
    return item ? item->key() : QString();
}

void PLUIObjectControl::setKey(const QString& key)
{
    if (auto item = myUIObject())
        item->setKey(key);
}

QString PLUIObjectControl::uiItemDescription() const
{
    auto item = myUIObject();
    return item ? item->uiItemDescription() : QString();
}

void PLUIObjectControl::setUIItemDescription(const QString& description)
{
    if (auto item = myUIObject())
        item->setUIItemDescription(description);
}

void PLUIObjectControl::setPreventClickInspect(bool prevent)
{
    preventClickInspect_.store(prevent);
    if (auto item = myUIObject())
        item->setPreventClickInspect(prevent);
}

bool PLUIObjectControl::inspected() const
{
    auto item = myUIObject();
    return item && item->inspected();
}

void PLUIObjectControl::setInspected(bool inspected)
{
    if (auto item = myUIObject())
        item->setInspected(inspected);
}

bool PLUIObjectControl::handleInspectClick(const QMouseEvent* event)
{
    if (!event || !(event->modifiers() & Qt::ShiftModifier))
        return false;
    if (!preventClickInspect_.load()) {
        if (auto item = myUIObject())
            item->setInspected(!item->inspected());
    }
    return true;
}

void PLUIObjectControl::formatSupplierMayHaveChanged()
{
    ::formatSupplierMayHaveChanged(this);
}

bool PLUIObjectControl::needsColors() const
{
    return theming_ && theming_->needsColors();
}

void PLUIObjectControl::setUpTheming(const QStringList& notifications, std::function<void(FormatSupplier&)> apply)
{
    if (theming_)
        return;
    theming_ = new LazyTheming(this, notifications, std::move(apply));
}

QVariantMap PLUIObjectControl::createSnapshot() const
{
    auto item = myUIObject();
    return item ? item->createSnapshot() : QVariantMap();
}

void PLUIObjectControl::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (auto item = myUIObject())
        item->loadSnapshot(snapshot, andOutput);
}

bool PLUIObjectControl::defaultState() const
{
    auto item = myUIObject();
    return item && item->defaultState();
}

void PLUIObjectControl::resetToDefault(bool andOutput)
{
    if (auto item = myUIObject())
        item->resetToDefault(andOutput);
}

void PLUIObjectControl::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    std::shared_ptr<PLUIObjectProtocol> item;
    {
        std::lock_guard<std::mutex> lock(objectLock_);
        item = myObject_.lock();
    }
    // removeView takes the item's view lock, so no item call is under way on this view after it.
    if (item)
        item->removeView(this);
    std::lock_guard<std::mutex> lock(objectLock_);
    myObject_.reset();
}

void PLUIObjectControl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _refreshVisible();
}

void PLUIObjectControl::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    _refreshVisible();
}

void PLUIObjectControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _refreshVisible();
}

void PLUIObjectControl::_refreshVisible()
{
    visible_.store(isVisible() && window() != nullptr && width() > 0 && height() > 0);
}
