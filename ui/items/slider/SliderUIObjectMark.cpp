/*
 * Ties a stored value to a bool receiver that sends the slider there. Trigger callbacks first ask
 * _acceptingSlider() whether the slider may take a value now, then set it; changes to the value or
 * to the receiver are reported to the slider's mark list. Each slider view gets a sprite, tracked
 * here by weak references only. Calls to the receiver, to sprite managers for removal and to views
 * are made after the mark's own locks are released.
 */
#include "ui/items/slider/SliderUIObjectMark.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/sprites/PLSprite.h"
#include "platform/sprites/PLSpriteManager.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/slider/SliderUIObjectView.h"

#include <QDebug>

#include <cmath>

std::shared_ptr<SliderUIObjectMark> SliderUIObjectMark::createWithSlider(const std::shared_ptr<SliderUIObject>& slider,
                                                                         double markValue)
{
    if (!slider) {
        qWarning("\t\terr: %s - BAIL", "SliderUIObjectMark::createWithSlider");
        return nullptr;
    }
    // The constructor is private, which rules out make_shared. The receiver is attached afterwards
    // because its delegate is given as a shared pointer, and that exists only once the object is
    // built.
    std::shared_ptr<SliderUIObjectMark> m(new SliderUIObjectMark(slider, markValue));
    auto r = BoolNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false);
    if (r)
        r->setDelegate(std::static_pointer_cast<BoolReceiverDelegateProtocol>(m));
    {
        std::lock_guard<std::mutex> lock(m->lock_);
        m->nodeReceiver_ = r;
    }
    // Views that already exist get their sprites here; one that appears later needs its own
    // createSpriteForView() call.
    for (const auto& view : slider->liveViews())
        m->createSpriteForView(view.get());
    m->setUIItemDescription(slider->uiItemDescription());
    return m;
}

SliderUIObjectMark::SliderUIObjectMark(const std::shared_ptr<SliderUIObject>& slider, double markValue)
    : markValue_(std::isfinite(markValue) ? markValue : 0.0), slider_(slider)
{
}

SliderUIObjectMark::~SliderUIObjectMark()
{
    prepareToBeDeleted();
}

// May be called repeatedly: explicitly and then again from the destructor.
void SliderUIObjectMark::prepareToBeDeleted()
{
    if (deleted_.load())
        return;
    destroySprites();
    // Of several threads that get this far, exchange() lets one through to release the receiver.
    if (deleted_.exchange(true))
        return;
    std::shared_ptr<BoolNodeReceiver> r;
    {
        std::lock_guard<std::mutex> lock(lock_);
        slider_.reset();
        // Moved out under the lock and shut down after it, so that a callback into the mark can
        // still take lock_ without deadlock.
        r = std::move(nodeReceiver_);
    }
    if (r)
        r->prepareToBeDeleted();
}

std::shared_ptr<SliderUIObject> SliderUIObjectMark::slider() const
{
    if (deleted())
        return nullptr;
    std::lock_guard<std::mutex> lock(lock_);
    // Null as well once the slider itself is gone; the mark does not keep it alive.
    return slider_.lock();
}

std::shared_ptr<BoolNodeReceiver> SliderUIObjectMark::nodeReceiver() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return nodeReceiver_;
}

void SliderUIObjectMark::setMarkValue(double value, bool andOutput)
{
    // The test for an unchanged value spares the slider a re-sort and a redraw when the same
    // number is set again.
    if (deleted() || !std::isfinite(value) || value == markValue())
        return;
    markValue_.store(value);
    if (!andOutput)
        return;
    if (auto s = slider())
        s->marks().valueChanged();
}

void SliderUIObjectMark::setUIItemDescription(const QString& itemDescription)
{
    if (deleted())
        return;
    if (auto r = nodeReceiver())
        r->setReceiverDescription(QStringLiteral("%1 Mark").arg(itemDescription));
}

int SliderUIObjectMark::markValueCompare(const SliderUIObjectMark* other) const
{
    if (!other || deleted())
        return -1;
    // Each value is read once, so both tests below see the same pair even if another thread
    // changes a mark meanwhile.
    const double a = markValue(), b = other->markValue();
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    return 0;
}

QVariantMap SliderUIObjectMark::createSnapshot() const
{
    QVariantMap s;
    if (auto r = nodeReceiver(); r && !r->defaultState())
        s = r->createSnapshot();
    // Inserted last, because the assignment above replaces the whole map. With a default receiver
    // this is the sole key, and loadSnapshot() relies on that.
    s.insert(QStringLiteral("mval"), markValue());
    return s;
}

void SliderUIObjectMark::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    if (auto r = nodeReceiver()) {
        // One entry can only be the value, so the receiver was in its default state when this was
        // saved and goes back to it.
        if (snapshot.size() == 1)
            r->resetToDefault();
        else
            r->loadSnapshot(snapshot);
    }
    auto v = PLSnapshotValue::number(snapshot.value(QStringLiteral("mval")));
    // The older key is consulted only when the first holds no number. If neither gives a finite
    // one, the present value stays.
    if (!v)
        v = PLSnapshotValue::number(snapshot.value(QStringLiteral("val")));
    if (v && std::isfinite(*v))
        markValue_.store(*v);
}

// The common gate for the trigger callbacks: no receiver, a deleted mark or slider, or a slider
// that skips input while not visible all give null.
std::shared_ptr<SliderUIObject> SliderUIObjectMark::_acceptingSlider(BoolNodeReceiver* receiver) const
{
    if (!receiver || deleted())
        return nullptr;
    auto s = slider();
    if (!s || s->deleted() || s->skipReceivedValBecauseNotVisible())
        return nullptr;
    return s;
}

void SliderUIObjectMark::boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value)
{
    // Only true triggers; a button that sends true on press and false on release moves the slider
    // once.
    if (!value)
        return;
    if (auto s = _acceptingSlider(receiver))
        s->setValueWithRangedValue(markValue(), true);
}

void SliderUIObjectMark::boolReceiverToggleReceived(BoolNodeReceiver* receiver)
{
    // A toggle carries no value to test, so each one sends the slider to the mark.
    if (auto s = _acceptingSlider(receiver))
        s->setValueWithRangedValue(markValue(), true);
}

void SliderUIObjectMark::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver)
{
    // The slider does not move here; the sender only gets the last echo again, and only if the
    // slider would have accepted a value.
    if (_acceptingSlider(receiver))
        receiver->resendLastEchoMsg();
}

void SliderUIObjectMark::_updated()
{
    if (auto s = slider())
        s->marks().updated();
}

void SliderUIObjectMark::boolReceiverEnableFlagChanged(BoolNodeReceiver*)
{
    _updated();
}

bool SliderUIObjectMark::boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path)
{
    auto s = slider();
    // Without a slider no path is refused; otherwise the slider decides.
    return !s || s->receiverIsPathSafe(receiver, path);
}

void SliderUIObjectMark::nodeReceiverNodeNameChanged(PLNodeReceiver*, const std::shared_ptr<OSCNode>&)
{
    _updated();
}

void SliderUIObjectMark::nodeReceiverNodeDeleted(PLNodeReceiver*, const std::shared_ptr<OSCNode>&)
{
    _updated();
}

// ---- sprites

void SliderUIObjectMark::createSpriteForView(PLUIObjectViewProtocol* view)
{
    auto* sliderView = dynamic_cast<SliderUIObjectView*>(view);
    if (!sliderView || deleted())
        return;
    const auto manager = sliderView->markSpriteManager();
    if (!manager)
        return;
    std::shared_ptr<PLSprite> sprite;
    {
        // Held from the search to the append, so two calls for the same view cannot both make a
        // sprite.
        std::lock_guard<std::mutex> lock(spriteLock_);
        // A view added twice keeps its one sprite.
        for (const auto& vs : sprites_)
            if (vs.view == view && !vs.sprite.expired())
                return;
        sprite = manager->makeNewSpriteAtTopForRect(QRectF(0, 0, 1, 1));
        sprite->setNRUserInfo(this);
        sprite->setLocked(SliderUIObjectMarkList::lockedFlag());
        // The sprite lives in the view's manager, so it never outlives the view's use of it.
        sprite->setDrawCallback([sliderView](PLSprite& s, QPainter& p) { sliderView->drawMarkSprite(s, p); });
        // Captured weakly, so the sprite's callback does not prolong the life of the view.
        const std::weak_ptr<PLUIObjectViewProtocol> guarded = view->weakView();
        sprite->setActionCallback([guarded, sliderView](PLSprite& s) {
            if (guarded.lock())
                sliderView->actionMarkSprite(s);
        });
        // Only weak references are listed: once its manager lets go of the sprite, the entry goes
        // stale and is skipped or swept out later.
        sprites_.append({view, guarded, manager, sprite});
    }
    view->setSpritesNeedUpdate();
}

void SliderUIObjectMark::destroySpriteForView(const PLUIObjectViewProtocol* view)
{
    // A deleted mark has already given up its sprites in prepareToBeDeleted().
    if (!view || deleted())
        return;
    QList<ViewSprite> gone;
    {
        std::lock_guard<std::mutex> lock(spriteLock_);
        // Every entry of the view goes (a stale one of a freed view at the same address too), and
        // those whose sprite died with its view.
        for (qsizetype i = sprites_.size() - 1; i >= 0; --i)
            if (sprites_.at(i).view == view || sprites_.at(i).sprite.expired())
                gone.append(sprites_.takeAt(i));
    }
    for (const auto& vs : gone) {
        if (auto m = vs.manager.lock(); m && !vs.sprite.expired())
            m->removeSprite(vs.sprite.lock());
        // The view is reached through its weak reference, never the raw key, since a stale entry
        // can carry the address of a freed view. Entries of other views, swept out along the way,
        // notify nobody.
        if (auto live = vs.view == view ? vs.liveView.lock() : nullptr)
            live->setSpritesNeedUpdate();
    }
}

void SliderUIObjectMark::destroySprites()
{
    QList<ViewSprite> gone;
    {
        std::lock_guard<std::mutex> lock(spriteLock_);
        // The swap empties the list in one step, so a second call finds nothing left to remove.
        gone.swap(sprites_);
    }
    for (const auto& vs : gone) {
        if (auto m = vs.manager.lock(); m && !vs.sprite.expired())
            m->removeSprite(vs.sprite.lock());
        if (auto live = vs.liveView.lock())
            live->setSpritesNeedUpdate();
    }
}

std::shared_ptr<PLSprite> SliderUIObjectMark::spriteForView(const PLUIObjectViewProtocol* view) const
{
    if (!view)
        return nullptr;
    std::lock_guard<std::mutex> lock(spriteLock_);
    for (const auto& vs : sprites_)
        if (vs.view == view)
            if (auto s = vs.sprite.lock())
                return s;
    return nullptr;
}

void SliderUIObjectMark::_setSpritesLocked(bool locked)
{
    // Covers the sprites that exist now; those made later take the list's current flag when they
    // are created.
    std::lock_guard<std::mutex> lock(spriteLock_);
    for (const auto& vs : sprites_)
        if (auto s = vs.sprite.lock())
            s->setLocked(locked);
}

// Despite the name this concerns the sprites, not the mutex lock_, and so it does not make the
// mark a lockable object for a lock_guard.
void SliderUIObjectMark::lock()
{
    _setSpritesLocked(true);
}

void SliderUIObjectMark::unlock()
{
    _setSpritesLocked(false);
}
