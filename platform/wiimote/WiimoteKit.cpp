/*
 * Runs the kit thread that polls a backend and passes its events to delegates. The manager keeps
 * one slot per device; a remote opened on that device is attached to its slot, and input reaches
 * the remote's delegate once it has passed the remote's filters. The manager's mutex guards the
 * slots and the newly attached remotes and is released before a delegate is called, so a callback
 * may call back into the manager.
 */
#include "platform/wiimote/WiimoteKit.h"

#include <pthread.h>

namespace {
std::mutex gBackendMutex;
WKBackend::Ptr gBackend;
} // namespace

WKBackend::Ptr WKDefaultBackend()
{
    std::lock_guard lock(gBackendMutex);
    if (!gBackend)
        gBackend = WKCreateXwiimoteBackend();
    return gBackend;
}

// Callers that already hold the old backend keep it; a null makes the next WKDefaultBackend create
// the xwiimote one.
void WKUseDefaultBackend(const WKBackend::Ptr& backend)
{
    std::lock_guard lock(gBackendMutex);
    gBackend = backend;
}

void WKDiscovery::start(int)
{
    running_.store(true);
    if (const auto d = delegate_.lock())
        d->discoveryChangedState(*this);
}

// ---------------------------------------------------------------- remote

WiiRemote::Ptr WiiRemote::initWithDevice(const WKDevice::Ptr& device, const std::shared_ptr<WKHIDManager>& manager)
{
    // The device is opened first, so a remote is built only after the backend agreed to open it;
    // otherwise the result is null.
    if (!device || !device->backend()->openRemote(device->id()))
        return nullptr;
    return Ptr(new WiiRemote(device, manager));
}

void WiiRemote::setDelegate(std::weak_ptr<WiiRemoteDelegate> delegate)
{
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<WiiRemoteDelegate> WiiRemote::delegate() const
{
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

// Needs a remote owned by a shared_ptr. wiimoteDidConnect comes later from the kit thread, not
// from inside this call.
void WiiRemote::connect()
{
    if (const auto m = manager_.lock())
        m->attach(shared_from_this());
}

bool WiiRemote::accepts(const WKEvent& e) const
{
    // Buttons and status events of the remote itself pass whatever the flags say; a Nunchuk
    // accelerometer event, source 1 and type 1, needs both extensions_ and accel_.
    if (e.source != 0 && !extensions_.load())
        return false;
    if (e.type == 1 && !accel_.load())
        return false;
    if (e.type == 2 && !ir_.load())
        return false;
    return true;
}

QString WiiRemote::address() const
{
    return device_->backend()->address(device_->id());
}

void WiiRemote::setLeds(int mask)
{
    device_->backend()->setLeds(device_->id(), mask & 0xf);
}

int WiiRemote::extensionType() const
{
    return device_->backend()->extensionType(device_->id());
}

// ---------------------------------------------------------------- manager

WKHIDManager::~WKHIDManager()
{
    close();
}

void WKHIDManager::setDelegate(std::weak_ptr<WKHIDManagerDelegate> delegate)
{
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void WKHIDManager::open()
{
    if (thread_.joinable())
        return;
    stop_.store(false);
    // The thread holds the manager only weakly: dropping the manager ends it.
    std::weak_ptr<WKHIDManager> weak = weak_from_this();
    thread_ = std::thread([weak] {
        pthread_setname_np(pthread_self(), "WiimoteKit");
        if (const auto m = weak.lock())
            for (const QString& id : m->backend_->attachedDevices())
                m->_arrived(id);
        for (;;) {
            // Held strongly for one pass, so if the last outside reference goes meanwhile, the
            // destructor runs on this thread.
            const auto m = weak.lock();
            if (!m || m->stop_.load())
                return;
            m->_run();
        }
    });
}

void WKHIDManager::close()
{
    stop_.store(true);
    if (!thread_.joinable())
        return;
    // close can run on the kit thread, from a delegate callback or the destructor, and a thread
    // cannot join itself.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
    std::lock_guard lock(mutex_);
    slots_.clear();
    connecting_.clear();
}

void WKHIDManager::attach(const WiiRemote::Ptr& remote)
{
    std::lock_guard lock(mutex_);
    for (Slot& s : slots_)
        if (s.device == remote->device())
            s.remote = remote;
    // This strong reference keeps the remote alive until _run takes it to announce it; the slot
    // holds it weakly.
    connecting_.append(remote);
}

void WKHIDManager::_run()
{
    const QList<WKBackendEvent> events = backend_->poll(50);
    QList<WiiRemote::Ptr> connected;
    {
        std::lock_guard lock(mutex_);
        // Taken after the poll, so a remote attached during the wait hears wiimoteDidConnect
        // before the events of this batch.
        connected.swap(connecting_);
    }
    for (const auto& r : connected)
        if (const auto d = r->delegate())
            d->wiimoteDidConnect(*r);
    for (const WKBackendEvent& e : events) {
        // A callback may have called close; the rest of the batch is then dropped.
        if (stop_.load())
            return;
        switch (e.kind) {
        case WKBackendEvent::Arrived: _arrived(e.deviceId); break;
        case WKBackendEvent::Removed: _removed(e.deviceId); break;
        case WKBackendEvent::Remote: {
            WiiRemote::Ptr remote;
            {
                std::lock_guard lock(mutex_);
                for (const Slot& s : slots_)
                    if (s.device->id() == e.deviceId)
                        remote = s.remote.lock();
            }
            if (remote && remote->accepts(e.event))
                if (const auto d = remote->delegate())
                    d->wiimoteSendEvent(*remote, e.event);
            break;
        }
        }
    }
}

void WKHIDManager::_arrived(const QString& id)
{
    WKDevice::Ptr device;
    std::shared_ptr<WKHIDManagerDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        // A remote plugged before open can come both from attachedDevices and as an Arrived event;
        // the second report ends here.
        for (const Slot& s : slots_)
            if (s.device->id() == id)
                return;
        int number = 1;
        const auto taken = [this](int n) {
            for (const Slot& s : slots_)
                if (s.device->number() == n)
                    return true;
            return false;
        };
        // The lowest free number is taken: with 1 and 3 in use the new device gets 2.
        while (taken(number))
            ++number;
        device = std::make_shared<WKDevice>(backend_, id, number);
        slots_.append({device, {}});
        delegate = delegate_.lock();
    }
    if (delegate)
        delegate->managerFoundDevice(*this, device);
}

void WKHIDManager::_removed(const QString& id)
{
    WKDevice::Ptr device;
    std::shared_ptr<WKHIDManagerDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        for (qsizetype i = 0; i < slots_.size(); ++i)
            if (slots_[i].device->id() == id) {
                device = slots_[i].device;
                slots_.removeAt(i);
                break;
            }
        delegate = delegate_.lock();
    }
    // An id without a slot leaves device null, and no loss is reported.
    if (device && delegate)
        delegate->managerLostDevice(*this, device);
}
