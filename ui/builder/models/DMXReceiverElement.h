#pragma once
// The element of a generator input that takes a whole DMX universe (a key ending in "_DMX"): a
// pop-up of the Art-Net universes ("Off", the dedicated inputs, the nodes found on the network),
// and, once one is chosen, a receiving port of its own on that universe. Received data goes
// straight to the delegate (dmxReceiverUpdated), never through the address space; the host then
// reads the 512 channels on its next frame.
// Menu tags: -1 for "Off", else subnet × 16 + universe.
// Snapshot: the box's keys and "PUB" (the pop-up's snapshot).
//
// Threads: any (see ElementBox). The port is an atomic handle and its bytes are atomics, so
// readChannels takes no lock; channels() builds its list under a leaf lock. The delegate is told on the thread that changed the port (the
// Art-Net receive thread for data).
#include "platform/foundation/PLObserverToken.h"
#include "platform/lighting/DMXPortDelegateProtocol.h"
#include "ui/builder/models/ElementBoxWithPopUp.h"

#include <QList>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

class DMXPort;
class DMXReceiverElement;
class M5DMXManager;
class PLMenuRep;

class DMXReceiverElementDelegate : public ElementBoxDelegate {
public:
    virtual void dmxReceiverUpdated(DMXReceiverElement* element) = 0;
};

class DMXReceiverElement : public ElementBoxWithPopUp, public DMXPortDelegateProtocol {
public:
    static constexpr qint64 kOffTag = -1;
    static constexpr int kChannelCount = 512;
    static const QString kOffTitle;   // "Off"

    static std::shared_ptr<DMXReceiverElement> create(const QRectF& frame = QRectF());
    ~DMXReceiverElement() override;
    QString description() const override;

    // The manager whose ports the element uses; the application's when none is set (tests set
    // their own before the first choice).
    static void setManagerForTests(const std::shared_ptr<M5DMXManager>& manager);

    // 512 values, channel 1 first, each the byte as a float; empty without a port, with the port
    // off, or once deleted. Rebuilt only when something changed since the last call.
    QList<float> channels();
    // The port's bytes without building a list (the render path); false where channels() is
    // empty.
    bool readChannels(std::array<std::uint8_t, kChannelCount>& out) const;
    std::shared_ptr<DMXPort> inputPort() const;

    // Applies the pop-up's choice to the port (see the menu tags). Nothing once deleted.
    void bang();
    // Refills the menu from the manager's dedicated inputs and its discovered nodes.
    void _updatePopUpButton();

    // Ignored once deleted; kept only when it answers DMXReceiverElementDelegate.
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate) override;

    QVariantMap createSnapshot() const override;
    // The box's keys, "PUB" into the pop-up without output, then bang.
    void loadSnapshot(const QVariantMap& snapshot) override;
    // Stops observing, then the pop-up's and the box's teardown, and hands the port back.
    void prepareToBeDeleted() override;

    // The port's delegate protocol.
    void portSetupChanged(const std::shared_ptr<DMXPort>& port) override;
    void portChannelsUpdated(const std::shared_ptr<DMXPort>& port) override;
    bool portWillSend(const std::shared_ptr<DMXPort>& port) override;

    // The menu the pop-up gets from a manager (exposed for tests).
    static std::shared_ptr<PLMenuRep> menuForManager(M5DMXManager& manager);

protected:
    using ElementBoxWithPopUp::ElementBoxWithPopUp;
    void generalInit() override;
    void popUpButtonUsed(const PLUISender& sender) override;

private:
    std::shared_ptr<M5DMXManager> _manager() const;
    void _tellDelegate();

    // Swapped whole, so the render thread reads the port without a lock.
    std::atomic<std::shared_ptr<DMXPort>> port_;
    std::mutex channelsLock_;   // a leaf: channels_
    QList<float> channels_;
    std::atomic<bool> changed_{false};
    std::mutex bangLock_;   // one choice applied at a time; never held by the port's threads
    PLObserverToken setupToken_;
};
