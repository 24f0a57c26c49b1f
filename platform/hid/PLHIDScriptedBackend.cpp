/*
 * Stands in for real hardware: a test thread edits the device entries and queues events, and the
 * manager's thread collects them through poll. One mutex guards both the entries and the queue,
 * and a condition variable wakes the poller when the empty queue gets its first event. Values are
 * accepted only for devices the manager has opened.
 */
#include "platform/hid/PLHIDBackend.h"

#include <chrono>

void PLHIDScriptedBackend::plug(const PLHIDDeviceInfo& info, const QList<PLHIDElementInfo>& elements, bool openable)
{
    {
        std::lock_guard lock(mutex_);
        // An entry with the same id is replaced, and the new one starts out closed. Stepping i
        // back after a removal keeps the entry that moved into its place from being skipped.
        for (qsizetype i = 0; i < entries_.size(); ++i)
            if (entries_[i].info.id == info.id)
                entries_.removeAt(i--);
        entries_.append({info, elements, openable, false});
    }
    // The entry is in place before its event, so a poller that reacts at once finds it in
    // attachedDevices. _queue takes mutex_ itself and so must be called after the block above has
    // released it.
    _queue({PLHIDEvent::Arrived, info.id, 0, 0});
}

void PLHIDScriptedBackend::unplug(const QString& id)
{
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        for (qsizetype i = 0; i < entries_.size(); ++i)
            if (entries_[i].info.id == id) {
                entries_.removeAt(i--);
                found = true;
            }
    }
    // Unplugging an unknown id sends no event.
    if (found)
        _queue({PLHIDEvent::Removed, id, 0, 0});
}

void PLHIDScriptedBackend::move(const QString& id, uint32_t cookie, int64_t value)
{
    bool wasEmpty;
    {
        std::lock_guard lock(mutex_);
        bool open = false;
        for (const Entry& e : entries_)
            open = open || (e.info.id == id && e.open);
        // A closed device sends nothing, as a real one we could not open.
        if (!open)
            return;
        // Queued under the same lock as the check, so no close slips in between.
        wasEmpty = events_.empty();
        events_.push_back({PLHIDEvent::Value, id, cookie, value});
    }
    if (wasEmpty)
        wake_.notify_all();
}

bool PLHIDScriptedBackend::isOpen(const QString& id) const
{
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
        if (e.info.id == id)
            return e.open;
    return false;
}

QList<PLHIDDeviceInfo> PLHIDScriptedBackend::attachedDevices()
{
    std::lock_guard lock(mutex_);
    QList<PLHIDDeviceInfo> out;
    for (const Entry& e : entries_)
        out.append(e.info);
    return out;
}

bool PLHIDScriptedBackend::openDevice(const QString& id, QList<PLHIDElementInfo>* elements)
{
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_)
        if (e.info.id == id) {
            // A refusal leaves `elements` untouched and the entry closed.
            if (!e.openable)
                return false;
            e.open = true;
            if (elements)
                *elements = e.elements;
            return true;
        }
    return false;
}

// Values queued before the close are still delivered by the next poll.
void PLHIDScriptedBackend::closeDevice(const QString& id)
{
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_)
        if (e.info.id == id)
            e.open = false;
}

QList<PLHIDEvent> PLHIDScriptedBackend::poll(int timeoutMs)
{
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so events already queued are returned without a
    // wait. A timeout gives an empty list.
    wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !events_.empty(); });
    QList<PLHIDEvent> out;
    // The queue has to be emptied completely: producers notify only when they find it empty, so a
    // leftover event would silence the next wake-up.
    while (!events_.empty()) {
        out.append(std::move(events_.front()));
        events_.pop_front();
    }
    return out;
}

void PLHIDScriptedBackend::_queue(PLHIDEvent event)
{
    bool wasEmpty;
    {
        std::lock_guard lock(mutex_);
        wasEmpty = events_.empty();
        events_.push_back(std::move(event));
    }
    // A poller sleeps only on an empty queue: the event that filled it woke it already.
    if (wasEmpty)
        wake_.notify_all();
}
