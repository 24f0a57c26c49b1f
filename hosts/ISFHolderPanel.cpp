/*
 * Keeps a keyed list of shader input items, or an error element in their place, behind one lock. A
 * value setter checks its argument, changes the item under itemLock_, queues the item's key in
 * triggered_ and notifies observers once the lock is released. takeTriggeredItems later drains
 * that queue, pairing each key with the value the item holds at that moment, so intermediate
 * values are never handed out. Snapshots go back in through the same setters and so meet the same
 * checks. After prepareToBeDeleted the setters return false.
 */
#include "hosts/ISFHolderPanel.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <optional>

using Kind = ISFPanelItem::Kind;

namespace {

// The kinds that carry a value to push again. Momentary buttons stay out because queuing one
// counts as a press, and dedicated inputs because they are read through dedicatedInputs() instead
// of the queue.
bool isValueItem(Kind k)
{
    return k == Kind::ToggleButton || k == Kind::PopUp || k == Kind::Slider || k == Kind::Position || k == Kind::ColorRGB;
}

bool finitePoint(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// A finite number out of a snapshot value; nullopt for anything else.
std::optional<double> number(const QVariant& v)
{
    // Tests the stored type, not whether it converts: QVariant would turn the string "12" or a
    // bool into a double, and both must be refused here.
    const auto t = v.typeId();
    if (t != QMetaType::Double && t != QMetaType::Int && t != QMetaType::LongLong && t != QMetaType::Float &&
        t != QMetaType::UInt && t != QMetaType::ULongLong)
        return std::nullopt;
    const double d = v.toDouble();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// All or nothing: the list must have exactly n entries and each must pass number(), so [0.5, "x",
// 10, 20] gives nullopt and not a partly filled point.
std::optional<QList<double>> numbers(const QVariant& v, qsizetype n)
{
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = v.toList();
    if (list.size() != n)
        return std::nullopt;
    QList<double> out;
    for (const auto& e : list) {
        const auto d = number(e);
        if (!d)
            return std::nullopt;
        out.append(*d);
    }
    return out;
}

} // namespace

void ISFHolderPanel::clearInterface()
{
    {
        std::lock_guard<std::mutex> guard(itemLock_);
        items_.clear();
        // The queue holds keys, not items, so a key left over from the old list could match an
        // item of the same name added later.
        triggered_.clear();
        if (errorElement_)
            errorElement_->prepareToBeDeleted();
        errorElement_.reset();
    }
    // Sent outside the lock: itemLock_ is not recursive, so an observer that read the panel from
    // its callback would deadlock.
    _notify(Change::Items);
}

bool ISFHolderPanel::addItem(const ISFPanelItem& item)
{
    if (deleted() || item.key.isEmpty())
        return false;
    {
        std::lock_guard<std::mutex> guard(itemLock_);
        // Keys must stay unique, since the lookups by key stop at the first match.
        if (std::any_of(items_.cbegin(), items_.cend(), [&](const ISFPanelItem& i) { return i.key == item.key; }))
            return false;
        items_.append(item);
    }
    _notify(Change::Items);
    return true;
}

std::shared_ptr<ISFCompilerErrorElement> ISFHolderPanel::createISFCompilerErrorElement()
{
    if (deleted())
        return nullptr;
    std::shared_ptr<ISFCompilerErrorElement> element = std::make_shared<ISFCompilerErrorElement>();
    {
        std::lock_guard<std::mutex> guard(itemLock_);
        // The error element replaces the items, so the panel shows one or the other after this
        // call, and an earlier element is retired before its successor takes over.
        items_.clear();
        triggered_.clear();
        if (errorElement_)
            errorElement_->prepareToBeDeleted();
        errorElement_ = element;
    }
    _notify(Change::Items);
    return element;
}

std::shared_ptr<ISFCompilerErrorElement> ISFHolderPanel::compilerErrorElement() const
{
    std::lock_guard<std::mutex> guard(itemLock_);
    return errorElement_;
}

QList<ISFPanelItem> ISFHolderPanel::items() const
{
    std::lock_guard<std::mutex> guard(itemLock_);
    return items_;
}

bool ISFHolderPanel::itemForKey(const QString& key, ISFPanelItem* out) const
{
    std::lock_guard<std::mutex> guard(itemLock_);
    for (const auto& i : items_)
        if (i.key == key) {
            if (out)
                *out = i;
            return true;
        }
    return false;
}

qsizetype ISFHolderPanel::count() const
{
    std::lock_guard<std::mutex> guard(itemLock_);
    // An error element counts as one entry, so a panel showing only an error has a count of 1, not
    // 0.
    return items_.size() + (errorElement_ ? 1 : 0);
}

// The caller holds itemLock_, and the pointer is good only while it does and the list is not
// changed. A key found with another kind gives null at once, as no second item can have that key.
ISFPanelItem* ISFHolderPanel::_item(const QString& key, Kind kind)
{
    for (auto& i : items_)
        if (i.key == key)
            return i.kind == kind ? &i : nullptr;
    return nullptr;
}

void ISFHolderPanel::_trigger(const QString& key)
{
    // A value is pushed once however often it changed; events are counted (see clickButton).
    if (!triggered_.contains(key))
        triggered_.append(key);
}

bool ISFHolderPanel::clickButton(const QString& key)
{
    if (deleted())
        return false;
    {
        std::lock_guard<std::mutex> guard(itemLock_);
        if (_item(key, Kind::MomentaryButton)) {
            // Bypasses _trigger, which would merge the two presses. No value changed, so observers
            // are not notified.
            triggered_.append(key);   // pressed twice before a render: two events
            return true;
        }
        auto* i = _item(key, Kind::ToggleButton);
        if (!i)
            return false;
        i->boolValue = !i->boolValue;
        _trigger(key);
    }
    _notify(Change::Values);
    return true;
}

bool ISFHolderPanel::setButtonState(const QString& key, bool on)
{
    if (deleted())
        return false;
    {
        std::lock_guard<std::mutex> guard(itemLock_);
        auto* i = _item(key, Kind::ToggleButton);
        if (!i)
            return false;
        i->boolValue = on;
        _trigger(key);
    }
    _notify(Change::Values);
    return true;
}

bool ISFHolderPanel::selectPopUpTag(const QString& key, qint64 tag)
{
    if (deleted())
        return false;
    {
        std::lock_guard<std::mutex> guard(itemLock_);
        auto* i = _item(key, Kind::PopUp);
        // Only a tag present in the menu is accepted; an unknown one leaves the earlier selection
        // as it was.
        if (!i || std::none_of(i->menu.cbegin(), i->menu.cend(), [&](const auto& m) { return m.second == tag; }))
            return false;
        i->selectedTag = tag;
        i->hasSelection = true;
        _trigger(key);
    }
    _notify(Change::Values);
    return true;
}

bool ISFHolderPanel::setSliderValue(const QString& key, double rangedValue)
{
    if (deleted() || !std::isfinite(rangedValue))
        return false;
    {
        std::lock_guard<std::mutex> guard(itemLock_);
        auto* i = _item(key, Kind::Slider);
        if (!i)
            return false;
        // The range may be given backwards, and std::clamp is undefined when its low bound exceeds
        // its high one. With minRange 10 and maxRange 0, a value of 12 becomes 10.
        const double lo = std::min(i->minRange, i->maxRange), hi = std::max(i->minRange, i->maxRange);
        i->rangedValue = std::clamp(rangedValue, lo, hi);
        _trigger(key);
    }
    _notify(Change::Values);
    return true;
}

bool ISFHolderPanel::setPoint(const QString& key, const QPointF& normalised)
{
    if (deleted() || !finitePoint(normalised))
        return false;
    {
        std::lock_guard<std::mutex> guard(itemLock_);
        auto* i = _item(key, Kind::Position);
        if (!i)
            return false;
        // Only the normalised point changes; pointInPixels is a separate field and is not
        // recomputed from it.
        i->point = normalised;
        _trigger(key);
    }
    _notify(Change::Values);
    return true;
}

bool ISFHolderPanel::setPointInPixels(const QString& key, const QPointF& pixels)
{
    if (deleted() || !finitePoint(pixels))
        return false;
    {
        std::lock_guard<std::mutex> guard(itemLock_);
        auto* i = _item(key, Kind::Position);
        if (!i)
            return false;
        i->pointInPixels = pixels;
        _trigger(key);
    }
    _notify(Change::Values);
    return true;
}

bool ISFHolderPanel::setColor(const QString& key, const std::array<double, 4>& rgba)
{
    if (deleted() || std::any_of(rgba.cbegin(), rgba.cend(), [](double d) { return !std::isfinite(d); }))
        return false;
    {
        std::lock_guard<std::mutex> guard(itemLock_);
        auto* i = _item(key, Kind::ColorRGB);
        if (!i)
            return false;
        i->rgba = rgba;
        _trigger(key);
    }
    _notify(Change::Values);
    return true;
}

bool ISFHolderPanel::setReceiver(const QString& key, ISFPanelItem::Receiver receiver)
{
    if (deleted())
        return false;
    std::lock_guard<std::mutex> guard(itemLock_);
    // Matches any dedicated input, whatever its exact kind, so _item does not fit. Nothing is
    // queued or notified, as a receiver is not a pushed value.
    for (auto& i : items_)
        if (i.key == key && i.isDedicatedInput()) {
            i.receiver = std::move(receiver);
            return true;
        }
    return false;
}

void ISFHolderPanel::bangAll()
{
    std::lock_guard<std::mutex> guard(itemLock_);
    // Going through _trigger keeps a key that is already waiting from being queued twice.
    for (const auto& i : items_)
        if (isValueItem(i.kind))
            _trigger(i.key);
}

void ISFHolderPanel::setSizeOfItems(const QSizeF& size)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(itemLock_);
        // Only the items without a range carry a size; a ranged point stays normalised.
        for (auto& i : items_)
            if (i.kind == Kind::Position && !i.size.isEmpty() && i.size != size) {
                // A new size does not queue the item; bangAll does that.
                i.size = size;
                changed = true;
            }
    }
    if (changed)
        _notify(Change::Values);
}

QList<ISFPanelItem> ISFHolderPanel::takeTriggeredItems()
{
    QList<ISFPanelItem> out;
    std::lock_guard<std::mutex> guard(itemLock_);
    if (triggered_.isEmpty())
        return out;
    // Follows the order of triggering. A slider moved to 0.2 and then 0.7 appears once with 0.7,
    // while a button pressed twice appears twice. A key without an item is skipped.
    for (const auto& key : std::as_const(triggered_))
        for (const auto& i : std::as_const(items_))
            if (i.key == key) {
                out.append(i);
                break;
            }
    // Cleared under the same lock as the read, so a change made meanwhile waits for the next call
    // and is not lost.
    triggered_.clear();
    return out;
}

QList<ISFPanelItem> ISFHolderPanel::dedicatedInputs() const
{
    QList<ISFPanelItem> out;
    std::lock_guard<std::mutex> guard(itemLock_);
    for (const auto& i : items_)
        if (i.isDedicatedInput())
            out.append(i);
    return out;
}

QVariantMap ISFHolderPanel::createSnapshot() const
{
    QVariantMap out;
    std::lock_guard<std::mutex> guard(itemLock_);
    for (const auto& i : items_) {
        switch (i.kind) {
        case Kind::ToggleButton: out.insert(i.key, i.boolValue); break;
        case Kind::PopUp:
            // A menu without a selection writes no key, so loading the snapshot leaves that item
            // alone.
            if (i.hasSelection)
                out.insert(i.key, i.selectedTag);
            break;
        case Kind::Slider: out.insert(i.key, i.rangedValue); break;
        case Kind::Position:
            out.insert(i.key, QVariantList{i.point.x(), i.point.y(), i.pointInPixels.x(), i.pointInPixels.y()});
            break;
        case Kind::ColorRGB: out.insert(i.key, QVariantList{i.rgba[0], i.rgba[1], i.rgba[2], i.rgba[3]}); break;
        default: break;
        }
    }
    return out;
}

void ISFHolderPanel::loadSnapshot(const QVariantMap& snapshot)
{
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        ISFPanelItem item;
        // Works on a copy because the setters below take itemLock_ themselves. They look the key
        // up again, so an item that has gone by then is merely refused.
        if (!itemForKey(it.key(), &item))
            continue;
        const QVariant& v = it.value();
        switch (item.kind) {
        case Kind::ToggleButton:
            if (v.typeId() == QMetaType::Bool)
                setButtonState(it.key(), v.toBool());
            break;
        case Kind::PopUp:
            // The tag must be whole: 3.0 selects tag 3, 3.5 is ignored. The bound lies below 2^53,
            // up to which a double holds whole numbers exactly, and keeps the cast within qint64.
            if (const auto d = number(v); d && *d == std::trunc(*d) && std::abs(*d) < 9.0e15)
                selectPopUpTag(it.key(), static_cast<qint64>(*d));
            break;
        case Kind::Slider:
            if (const auto d = number(v))
                setSliderValue(it.key(), *d);
            break;
        case Kind::Position:
            if (const auto p = numbers(v, 4)) {
                setPoint(it.key(), QPointF(p->at(0), p->at(1)));
                setPointInPixels(it.key(), QPointF(p->at(2), p->at(3)));
            }
            break;
        case Kind::ColorRGB:
            if (const auto c = numbers(v, 4))
                setColor(it.key(), {c->at(0), c->at(1), c->at(2), c->at(3)});
            break;
        default: break;
        }
    }
}

QString ISFHolderPanel::uiItemDescription() const
{
    std::lock_guard<std::mutex> guard(itemLock_);
    return uiItemDescription_;
}

void ISFHolderPanel::setUIItemDescription(const QString& description)
{
    std::lock_guard<std::mutex> guard(itemLock_);
    uiItemDescription_ = description;
}

void ISFHolderPanel::prepareToBeDeleted()
{
    // The exchange lets only the first call go on, so the teardown runs once even when two threads
    // call it.
    if (deleted_.exchange(true))
        return;
    std::lock_guard<std::mutex> guard(itemLock_);
    if (errorElement_)
        errorElement_->prepareToBeDeleted();
    // Lets go of the receivers but keeps the items, so items() and createSnapshot() still give the
    // last values.
    for (auto& i : items_)
        i.receiver = nullptr;
    triggered_.clear();
}

qint64 ISFHolderPanel::addChangeObserver(ChangeObserver observer)
{
    return observers_.add(std::move(observer));
}

qint64 ISFHolderPanel::addChangeRelay(const std::shared_ptr<HolderChangeRelay>& relay)
{
    return observers_.addRelay(relay);
}

void ISFHolderPanel::removeChangeObserver(qint64 token)
{
    observers_.remove(token);
}

// Call it without itemLock_ held.
void ISFHolderPanel::_notify(Change change) const
{
    observers_.notify(change);
}
