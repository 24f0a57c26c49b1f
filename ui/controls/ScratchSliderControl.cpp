/*
 * Turns horizontal mouse movement into changes of a media time. The mouse handlers store the
 * global pointer position, and genericSpriteAction works from it: a press records the start time,
 * rate and anchor, each drag adds its pixels to that time, and the release goes to _endScratch. If
 * a delegate is set it is told of each step; otherwise the pause button and the time slider are
 * driven directly. The item and the delegate know the control through a shared Handle with its own
 * lock.
 */
#include "ui/controls/ScratchSliderControl.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/sprites/PLSprite.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <mutex>

// Checks the stored type before converting, so a string "2" or a bool gives 1 although QVariant
// could convert it. Fractions are cut toward zero: 2.9 gives 2, 3.0 falls outside the range and
// gives 1.
int scratchSensitivityFromValue(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        break;
    default:
        return 1;
    }
    const double d = v.toDouble();
    if (!std::isfinite(d))
        return 1;
    const double i = std::trunc(d);
    return i == 0 || i == 1 || i == 2 ? int(i) : 1;
}

int ScratchSensitivityFromDefaults()
{
    return scratchSensitivityFromValue(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("MirxScratchSensitivity")));
}

double scratchPixelsPerSecondForSensitivity(int sensitivity)
{
    switch (sensitivity) {
    case 0:
        return 90;
    case 2:
        return 360;
    default:
        return 180;
    }
}

// The control as its item and delegate know it; outlives nothing it points to.
class ScratchSliderControl::Handle : public ScratchSliderControlProtocol {
public:
    // Promotes the weak pointer under the lock; the caller's shared pointer then keeps the
    // delegate alive during its call, and is null once the delegate is gone.
    std::shared_ptr<ScratchSliderControlDelegate> scratchDelegate() const override
    {
        std::lock_guard<std::mutex> lock(lock_);
        return delegate_.lock();
    }
    void setDelegate(const std::weak_ptr<ScratchSliderControlDelegate>& d)
    {
        std::lock_guard<std::mutex> lock(lock_);
        delegate_ = d;
    }

private:
    mutable std::mutex lock_;   // a leaf
    std::weak_ptr<ScratchSliderControlDelegate> delegate_;
};

ScratchSliderControl::ScratchSliderControl(QWidget* parent) : PLSliderControl(parent), handle_(std::make_shared<Handle>())
{
    setObjectName(QStringLiteral("ScratchSliderControl"));
    // Its own item is a scratch slider item (when ui/items makes them).
    if (auto made = ScratchSliderSeams::makeScratchSliderUIObject(); made && *made) {
        // The base's local item goes first, so that the control is a view of the new one alone.
        // prepareToBeDeleted undoes the addView.
        deleteLocalSliderUIObject();
        ownItem_ = *made;
        ownItem_->addView(this);
        ownItem_->setObjToPassWithTarget(this);
    }
}

ScratchSliderControl::~ScratchSliderControl()
{
    prepareToBeDeleted();
}

void ScratchSliderControl::prepareToBeDeleted()
{
    // Ended first, while the delegate, the pause button and the item can still be reached. A
    // second run, from the destructor, finds scratching_ false and ownItem_ empty.
    if (scratching_)
        _endScratch();
    if (auto scratchItem = std::dynamic_pointer_cast<ScratchSliderItemProtocol>(myUIObject()))
        scratchItem->setScratchControl({});
    if (ownItem_ && !deleted()) {
        ownItem_->removeView(this);
        ownItem_->prepareToBeDeleted();
    }
    PLSliderControl::prepareToBeDeleted();
    ownItem_.reset();
}

std::shared_ptr<ScratchSliderControlDelegate> ScratchSliderControl::scratchDelegate() const
{
    return handle_->scratchDelegate();
}

void ScratchSliderControl::setScratchDelegate(const std::weak_ptr<ScratchSliderControlDelegate>& delegate)
{
    handle_->setDelegate(delegate);
}

ScratchSliderControlProtocol* ScratchSliderControl::scratchHandle() const
{
    return handle_.get();
}

void ScratchSliderControl::setMyObject(const std::shared_ptr<PLUIObjectProtocol>& item)
{
    // Read before the base call, which changes the bound item. The old item is released only if it
    // still holds this handle, so a control that has since taken it over keeps its place.
    const auto before = std::dynamic_pointer_cast<ScratchSliderItemProtocol>(myUIObject());
    PLSliderControl::setMyObject(item);
    const auto after = std::dynamic_pointer_cast<ScratchSliderItemProtocol>(myUIObject());
    if (before && before != after && before->scratchControl().get() == handle_.get())
        before->setScratchControl({});
    if (after)
        after->setScratchControl(handle_);
}

void ScratchSliderControl::mousePressEvent(QMouseEvent* event)
{
    // Stored before the base handler runs, so that a sprite action it sets off reads this event's
    // position.
    lastGlobal_ = event->globalPosition();
    PLUIObjectControl::mousePressEvent(event);
}

void ScratchSliderControl::mouseMoveEvent(QMouseEvent* event)
{
    lastGlobal_ = event->globalPosition();
    PLUIObjectControl::mouseMoveEvent(event);
}

void ScratchSliderControl::genericSpriteAction(PLSprite& sprite)
{
    const auto item = myObject();
    if (deleted() || !item || !item->enabled())
        return;
    const auto delegate = scratchDelegate();
    const auto time = timeSlider_.lock();
    switch (sprite.lastActionType()) {
    case PLSprite::ActionRightMouseDown:
        if (!item->inspected())
            item->inspectThisSlider();
        setMouseIsDown(false);
        openContextualMenu();
        return;
    case PLSprite::ActionMouseDown: {
        if (!delegate) {
            const auto pause = pauseButton_.lock();
            // Remembered so that _endScratch puts back the earlier state: a movie already paused
            // at the press stays paused afterwards.
            pausedOnMouseDown_ = pause && pause->boolValue();
            // The movie stands still while it is scratched.
            if (pause && !pausedOnMouseDown_)
                pause->setBoolValue(true);
        }
        initialVal_ = time ? time->rangedValue() : 0.0;
        pixelsPerSecond_ = scratchPixelsPerSecondForSensitivity(ScratchSensitivityFromDefaults());
        anchor_ = lastGlobal_;
        scratching_ = true;
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        if (delegate)
            delegate->scratchSliderBeganScratching(handle_.get());
        return;
    }
    case PLSprite::ActionDrag: {
        if (!scratching_)
            return;
        const double dx = lastGlobal_.x() - anchor_.x();
        // The cursor goes back to where it was pressed, so the next movement counts from there.
        if (dx != 0 || lastGlobal_.y() != anchor_.y()) {
            QCursor::setPos(anchor_.toPoint());
            // Also reset here, so another drag action without a new mouse event counts 0 pixels
            // instead of the same distance twice.
            lastGlobal_ = anchor_;
        }
        if (!time)
            return;
        // At sensitivity 2 (360 pixels per second), 36 pixels to the right from 10.0 give 10.1; at
        // 0 (90) they give 10.4.
        double t = initialVal_ + dx / pixelsPerSecond_;
        t = std::min(t, time->convertValToRanged(time->maxEnv()));
        t = std::max(t, time->convertValToRanged(time->minEnv()));
        if (!std::isfinite(t))
            return;
        if (delegate) {
            // Shown only: the delegate moves the movie.
            time->setValueWithRangedValue(t, false);
            delegate->scratchSliderScratchedToTime(handle_.get(), t);
        } else {
            time->setValueWithRangedValue(t);
        }
        // The next movement starts from the clamped time, so pushing past the envelope's end
        // stores up nothing and moving back takes effect at once.
        initialVal_ = t;
        return;
    }
    case PLSprite::ActionMouseUp:
        if (scratching_)
            _endScratch();
        return;
    default:
        return;
    }
}

void ScratchSliderControl::_endScratch()
{
    // Cleared first, so that a drag or release arriving during the calls below does nothing.
    scratching_ = false;
    const auto delegate = scratchDelegate();
    if (!delegate)
        if (const auto pause = pauseButton_.lock())
            pause->setBoolValue(pausedOnMouseDown_);
    QGuiApplication::restoreOverrideCursor();
    if (delegate)
        delegate->scratchSliderEndedScratching(handle_.get());
}
