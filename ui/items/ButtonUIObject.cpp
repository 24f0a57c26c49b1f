/*
 * Funnels changes of the button's state into setBoolValue, which decides by type whether to latch
 * or to fire. The number setters reduce their input to on or off first, and received values, local
 * snapshots and resets arrive there too. Only setButtonType writes the value past it, to clear it.
 * The type must be set before a local snapshot is loaded, because "val" is read for type 1 alone.
 */
#include "ui/items/ButtonUIObject.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/workspace/InspChainManager.h"

#include <cmath>

std::shared_ptr<ButtonUIObject> ButtonUIObject::create()
{
    std::shared_ptr<ButtonUIObject> b(new ButtonUIObject());
    b->generalInit();
    return b;
}

ButtonUIObject::ButtonUIObject() = default;

ButtonUIObject::~ButtonUIObject()
{
    // Skips the teardown when the owner has already done it. The base version is named outright
    // because no override of a subclass can be reached during destruction.
    if (!deleted())
        PLUIObject::prepareToBeDeleted();
}

QString ButtonUIObject::description() const
{
    return QStringLiteral("<ButtonUIObject %1>").arg(title());
}

void ButtonUIObject::setBoolValue(bool value, bool andOutput)
{
    if (deleted())
        return;
    if (buttonType() == 1) {
        // exchange swaps and answers the old value in one atomic step, so when two threads set the
        // same new value, one of them sees a change and updates and echoes.
        if (value_.exchange(value) != value) {
            setViewsNeedUpdate();
            _echo();
        }
        // Outside the change test on purpose of the rule: setting true on a toggle that is already
        // on fires again, but causes no redraw and no echo.
        if (andOutput)
            bang();
        return;
    }
    // Momentary: only a press acts, nothing is stored.
    if (value && andOutput)
        bang();
}

void ButtonUIObject::setIntValue(int value, bool andOutput)
{
    setBoolValue(value > 0, andOutput);
}

void ButtonUIObject::setFloatValue(double value, bool andOutput)
{
    // NaN >= 0.5 is false, so without this return a NaN would switch a toggle off.
    if (std::isnan(value))
        return;
    setBoolValue(value >= 0.5, andOutput);
}

void ButtonUIObject::toggle()
{
    if (deleted())
        return;
    if (buttonType() == 1)
        setBoolValue(!boolValue(), true);
    else
        bang();
}

void ButtonUIObject::setButtonType(qint64 type)
{
    buttonType_.store(type);
    // Other types store no state; a latched true left here would keep boolValue() on. Neither an
    // echo nor an action follows.
    if (type != 1)
        value_.store(false);
    setViewsNeedUpdate();
}

QString ButtonUIObject::title() const
{
    std::lock_guard<std::mutex> lock(titleLock_);
    return title_;
}

void ButtonUIObject::setTitle(const QString& title)
{
    {
        // The inner scope releases the lock before setViewsNeedUpdate(), which keeps titleLock_ a
        // leaf.
        std::lock_guard<std::mutex> lock(titleLock_);
        title_ = title;
    }
    setViewsNeedUpdate();
}

QString ButtonUIObject::title2() const
{
    std::lock_guard<std::mutex> lock(titleLock_);
    return title2_;
}

void ButtonUIObject::setTitle2(const QString& title)
{
    {
        std::lock_guard<std::mutex> lock(titleLock_);
        title2_ = title;
    }
    setViewsNeedUpdate();
}

void ButtonUIObject::_echo()
{
    // Read once, so that the receivers all get the same value even if another thread changes it
    // during the loop.
    const bool v = boolValue();
    for (const auto& r : receivers())
        if (r)
            r->echoBoolVal(v, echoNoteVelocities_.off(), echoNoteVelocities_.on());
}

QVariantMap ButtonUIObject::createSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap = PLUIObject::createSnapshot();
    echoNoteVelocities_.writeTo(snap);
    return snap;
}

QVariantMap ButtonUIObject::createLocalSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap = PLUIObject::createLocalSnapshot();
    if (buttonType() == 1)
        snap.insert(QStringLiteral("val"), boolValue());
    return snap;
}

void ButtonUIObject::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    // Read before the base loads, so that an echo raised during that load already carries the new
    // velocities.
    echoNoteVelocities_.readFrom(snapshot);
    PLUIObject::loadSnapshot(snapshot, andOutput);
}

void ButtonUIObject::loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    PLUIObject::loadLocalSnapshot(snapshot, andOutput);
    if (buttonType() == 1) {
        // Without a readable "val" the toggle keeps its current value.
        if (const auto v = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("val"))))
            setBoolValue(*v, andOutput);
    }
}

bool ButtonUIObject::defaultState() const
{
    return PLUIObject::defaultState() && (buttonType() != 1 || boolValue() == defaultValue());
}

void ButtonUIObject::resetToDefault(bool andOutput)
{
    if (deleted())
        return;
    PLUIObject::resetToDefault(andOutput);
    if (buttonType() == 1)
        setBoolValue(defaultValue(), andOutput);
}

std::shared_ptr<PLNodeReceiver> ButtonUIObject::_makeReceiver(const QString& src)
{
    return BoolNodeReceiver::createWithSrc(src, false);
}

void ButtonUIObject::_boolReceived(BoolNodeReceiver*, bool value)
{
    if (deleted() || skipReceivedValBecauseMouseDownOrNotVisible())
        return;
    setBoolValue(value, outputOnReceiverUpdate());
}

void ButtonUIObject::_toggleReceived(BoolNodeReceiver*)
{
    if (deleted() || skipReceivedValBecauseMouseDownOrNotVisible())
        return;
    // Does not call toggle(), which would fire whatever outputOnReceiverUpdate() says.
    if (buttonType() == 1)
        setBoolValue(!boolValue(), outputOnReceiverUpdate());
    else if (outputOnReceiverUpdate())
        bang();
}
