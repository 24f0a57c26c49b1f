#pragma once
// One Art-Net universe of 512 channels: received data for a receiving port, the send buffer for
// a sending port. The lighting manager receives into and sends from the ports in its `ports`.
//
// Threads: any thread. Channel bytes are atomics, so writers on any thread and the framework's
// threads never race on them; a writer stores its bytes, then calls setChanged(true), and the
// next send pass sends at least those bytes (it may also pick up a later writer's partial fill,
// which the next pass completes, as DMX itself allows). Setup changes go to the delegate on the
// changing thread, after the port's locks are released.
#include "platform/foundation/MirxObject.h"
#include "platform/lighting/DMXPortDelegateProtocol.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class DMXPort : public MirxObject, public std::enable_shared_from_this<DMXPort> {
public:
    using Ptr = std::shared_ptr<DMXPort>;
    static constexpr int kChannelCount = 512;
    enum PortMode : int { PortModeOff = 0, PortModeReceive = 1, PortModeSend = 2 };

    DMXPort() = default;
    ~DMXPort() override;
    DMXPort(const DMXPort&) = delete;
    DMXPort& operator=(const DMXPort&) = delete;

    QString description() const override;

    // Art-Net subnet and universe, each 0-15 on the wire; other values are kept but never match
    // a packet nor get sent.
    int subNet() const { return subNet_.load(); }
    void setSubNet(int n);
    int universe() const { return universe_.load(); }
    void setUniverse(int n);
    int portMode() const { return portMode_.load(); }
    void setPortMode(int mode);

    // The 512 channel bytes, channel 1 first.
    std::atomic<std::uint8_t>* channels() { return channels_.data(); }
    const std::atomic<std::uint8_t>* channels() const { return channels_.data(); }
    void setChanged(bool changed) { changed_.store(changed, std::memory_order_release); }
    bool changed() const { return changed_.load(std::memory_order_acquire); }
    void zero();

    std::shared_ptr<DMXPortDelegateProtocol> delegate() const;
    void setDelegate(const std::weak_ptr<DMXPortDelegateProtocol>& d);

    // Turns the port off and forgets its delegate; later calls do nothing.
    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    friend class PLLightingManager;
    void _setupChanged();

    std::atomic<int> subNet_{0};
    std::atomic<int> universe_{0};
    std::atomic<int> portMode_{PortModeOff};
    std::array<std::atomic<std::uint8_t>, kChannelCount> channels_{};
    std::atomic<bool> changed_{false};
    std::atomic<bool> deleted_{false};
    std::uint8_t sequence_ = 0;   // ArtDmx numbering; the send thread only

    mutable std::mutex delegateLock_;
    std::weak_ptr<DMXPortDelegateProtocol> delegate_;
};
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);
