/*
 * Plays a set of remotes held in memory: calls from a test change the entries and queue events,
 * and poll hands those events out in the order they were queued. One mutex guards the entries, the
 * queue and the adapter flag, and a condition variable wakes a waiting poll. _queue takes that
 * mutex itself, so callers change the entry in an inner block and queue after it ends; queuing
 * with the mutex held would deadlock.
 */
#include "platform/wiimote/WKBackend.h"

#include <chrono>

WKScriptedBackend::Entry* WKScriptedBackend::_find(const QString& id)
{
    for (Entry& e : entries_)
        if (e.id == id)
            return &e;
    return nullptr;
}

const WKScriptedBackend::Entry* WKScriptedBackend::_find(const QString& id) const
{
    for (const Entry& e : entries_)
        if (e.id == id)
            return &e;
    return nullptr;
}

// An id that is already plugged is left as it was and queues no second arrival. The entry goes in
// before the event, so a poller that receives the arrival finds the remote to open.
void WKScriptedBackend::plug(const QString& id, const QString& address, int extension, int busyCloses)
{
    {
        std::lock_guard lock(mutex_);
        if (_find(id))
            return;
        entries_.append({id, address, extension, busyCloses, 0, 0, false});
    }
    _queue({WKBackendEvent::Arrived, id, {}});
}

void WKScriptedBackend::unplug(const QString& id)
{
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        for (qsizetype i = 0; i < entries_.size(); ++i)
            if (entries_[i].id == id) {
                entries_.removeAt(i--);
                found = true;
            }
    }
    if (found)
        _queue({WKBackendEvent::Removed, id, {}});
}

// The new value is stored even for a closed remote, where extensionType can read it, but the port
// event is queued for an open one alone.
void WKScriptedBackend::setExtension(const QString& id, int extension)
{
    {
        std::lock_guard lock(mutex_);
        Entry* e = _find(id);
        if (!e)
            return;
        e->extension = extension;
        if (!e->open)
            return;
    }
    WKEvent port;
    port.type = 6;
    port.subtype = 5;
    _queue({WKBackendEvent::Remote, id, port});
}

void WKScriptedBackend::send(const QString& id, const WKEvent& event)
{
    {
        std::lock_guard lock(mutex_);
        const Entry* e = _find(id);
        if (!e || !e->open)
            return;
    }
    _queue({WKBackendEvent::Remote, id, event});
}

void WKScriptedBackend::setAdapterPresent(bool present)
{
    std::lock_guard lock(mutex_);
    adapter_ = present;
}

int WKScriptedBackend::leds(const QString& id) const
{
    std::lock_guard lock(mutex_);
    const Entry* e = _find(id);
    // -1 tells an unknown remote from one whose LEDs are all off, which gives 0.
    return e ? e->leds : -1;
}

int WKScriptedBackend::closeCalls(const QString& id) const
{
    std::lock_guard lock(mutex_);
    const Entry* e = _find(id);
    return e ? e->closeCalls : 0;
}

bool WKScriptedBackend::isOpen(const QString& id) const
{
    std::lock_guard lock(mutex_);
    const Entry* e = _find(id);
    return e && e->open;
}

bool WKScriptedBackend::canDiscover()
{
    std::lock_guard lock(mutex_);
    return adapter_;
}

QList<QString> WKScriptedBackend::attachedDevices()
{
    std::lock_guard lock(mutex_);
    QList<QString> out;
    for (const Entry& e : entries_)
        out.append(e.id);
    return out;
}

bool WKScriptedBackend::openRemote(const QString& id)
{
    std::lock_guard lock(mutex_);
    Entry* e = _find(id);
    if (!e || e->busyCloses > 0)
        return false;
    e->open = true;
    return true;
}

int32_t WKScriptedBackend::closeDevice(const QString& id)
{
    std::lock_guard lock(mutex_);
    Entry* e = _find(id);
    if (!e)
        return kWKReturnSuccess;
    // Busy answers count too: with busyCloses 2 the first two closes answer busy, the third
    // succeeds, and closeCalls is then 3. openRemote refuses until the second close has brought
    // the count to 0.
    ++e->closeCalls;
    if (e->busyCloses > 0) {
        // A device that stays busy forever is scripted with a large count.
        if (e->busyCloses < 1000000)
            --e->busyCloses;
        return kWKReturnBusy;
    }
    e->open = false;
    return kWKReturnSuccess;
}

void WKScriptedBackend::setLeds(const QString& id, int mask)
{
    std::lock_guard lock(mutex_);
    if (Entry* e = _find(id))
        e->leds = mask;
}

int WKScriptedBackend::extensionType(const QString& id)
{
    std::lock_guard lock(mutex_);
    const Entry* e = _find(id);
    return e ? e->extension : 0;
}

QString WKScriptedBackend::address(const QString& id)
{
    std::lock_guard lock(mutex_);
    const Entry* e = _find(id);
    return e ? e->address : QString();
}

QList<WKBackendEvent> WKScriptedBackend::poll(int timeoutMs)
{
    std::unique_lock lock(mutex_);
    // The wait gives up the mutex, so other threads can plug and send meanwhile. Events already
    // queued return at once; a timeout gives an empty list.
    wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !events_.empty(); });
    QList<WKBackendEvent> out;
    while (!events_.empty()) {
        out.append(std::move(events_.front()));
        events_.pop_front();
    }
    return out;
}

void WKScriptedBackend::_queue(WKBackendEvent event)
{
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    wake_.notify_all();
}
