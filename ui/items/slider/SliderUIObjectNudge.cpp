/*
 * Turns a press or toggle on a nudge's own receiver into one step of its slider. The receiver's
 * callbacks lead to fire, which passes the stored amount to the slider in range units; changes to
 * the receiver's node or enable flag are only reported to the slider. The slider and receiver
 * references are copied out under the lock and used after it is released. Once the nudge is marked
 * deleted, slider() gives null and later callbacks have no effect.
 */
#include "ui/items/slider/SliderUIObjectNudge.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QDebug>

#include <cmath>

std::shared_ptr<SliderUIObjectNudge> SliderUIObjectNudge::createWithSlider(const std::shared_ptr<SliderUIObject>& slider,
                                                                           double amount)
{
    if (!slider) {
        qWarning("\t\terr: %s - nil slider", "SliderUIObjectNudge::createWithSlider");
        return nullptr;
    }
    // The constructor is private, which rules out make_shared. The shared_ptr must exist first
    // because the receiver takes the nudge as its delegate.
    std::shared_ptr<SliderUIObjectNudge> n(new SliderUIObjectNudge(slider, amount));
    auto r = BoolNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false);
    if (r) {
        r->setDelegate(std::static_pointer_cast<BoolReceiverDelegateProtocol>(n));
        r->setEchoAllowed(false);
    }
    {
        std::lock_guard<std::mutex> lock(n->lock_);
        n->nodeReceiver_ = r;
    }
    // Comes after the receiver is stored, since the description is written to that receiver.
    n->setUIItemDescription(slider->uiItemDescription());
    return n;
}

SliderUIObjectNudge::SliderUIObjectNudge(const std::shared_ptr<SliderUIObject>& slider, double amount)
    : nudgeAmount_(std::isfinite(amount) ? amount : 0.0), slider_(slider)
{
}

SliderUIObjectNudge::~SliderUIObjectNudge()
{
    // Does nothing if the nudge was already retired.
    prepareToBeDeleted();
}

void SliderUIObjectNudge::prepareToBeDeleted()
{
    // The exchange lets exactly one caller through, even when two threads retire the nudge at
    // once.
    if (deleted_.exchange(true))
        return;
    std::shared_ptr<BoolNodeReceiver> r;
    {
        std::lock_guard<std::mutex> lock(lock_);
        slider_.reset();
        // Copied so that the receiver is retired outside the lock. The member stays set, so
        // nodeReceiver() still returns it afterwards.
        r = nodeReceiver_;
    }
    if (r)
        r->prepareToBeDeleted();
}

std::shared_ptr<SliderUIObject> SliderUIObjectNudge::slider() const
{
    if (deleted())
        return nullptr;
    std::lock_guard<std::mutex> lock(lock_);
    return slider_.lock();
}

std::shared_ptr<BoolNodeReceiver> SliderUIObjectNudge::nodeReceiver() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return nodeReceiver_;
}

void SliderUIObjectNudge::setNudgeAmount(double amount)
{
    if (deleted() || !std::isfinite(amount))
        return;
    nudgeAmount_.store(amount);
}

void SliderUIObjectNudge::setUIItemDescription(const QString& itemDescription)
{
    if (deleted())
        return;
    if (auto r = nodeReceiver())
        r->setReceiverDescription(QStringLiteral("%1 Nudge").arg(itemDescription));
}

QVariantMap SliderUIObjectNudge::createSnapshot() const
{
    QVariantMap s;
    // A receiver in its default state is left out, so the map holds just "nval"; loadSnapshot
    // takes that single key as the sign to reset the receiver.
    if (auto r = nodeReceiver(); r && !r->defaultState())
        s = r->createSnapshot();
    s.insert(QStringLiteral("nval"), nudgeAmount());
    return s;
}

void SliderUIObjectNudge::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    if (auto r = nodeReceiver()) {
        if (snapshot.size() == 1 && snapshot.contains(QStringLiteral("nval")))
            r->resetToDefault();
        else
            r->loadSnapshot(snapshot);
    }
    // A missing or non-numeric "nval" leaves the current amount unchanged.
    if (const auto v = PLSnapshotValue::number(snapshot.value(QStringLiteral("nval"))))
        setNudgeAmount(*v);
}

void SliderUIObjectNudge::fire()
{
    // The strong reference keeps the slider alive through the step.
    auto s = slider();
    if (!s || s->skipReceivedValBecauseNotVisible())
        return;
    s->nudgeByRangedAmount(nudgeAmount());
}

void SliderUIObjectNudge::updated()
{
    if (auto s = slider())
        s->nudgeUpdated();
}

void SliderUIObjectNudge::boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value)
{
    // Only true fires, so press and release make one step; a toggle carries no value and fires
    // each time.
    if (receiver && value)
        fire();
}

void SliderUIObjectNudge::boolReceiverToggleReceived(BoolNodeReceiver* receiver)
{
    if (receiver)
        fire();
}

void SliderUIObjectNudge::boolReceiverEnableFlagChanged(BoolNodeReceiver*)
{
    updated();
}

bool SliderUIObjectNudge::boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path)
{
    auto s = slider();
    // Without a slider there is nothing to check against, so the path is accepted.
    return !s || s->receiverIsPathSafe(receiver, path);
}

void SliderUIObjectNudge::nodeReceiverNodeNameChanged(PLNodeReceiver*, const std::shared_ptr<OSCNode>&)
{
    updated();
}

void SliderUIObjectNudge::nodeReceiverNodeDeleted(PLNodeReceiver*, const std::shared_ptr<OSCNode>&)
{
    updated();
}
