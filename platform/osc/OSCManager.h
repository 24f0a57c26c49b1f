#pragma once
// The lists of OSC inputs and outputs, and the delegate of every input. Subclasses choose the
// port kinds (inPortClass, outPortClass) and what happens to incoming messages
// (receivedOSCMessage; here they go to the application-wide address space).
// Make it with std::make_shared: inputs hold it weakly as their delegate.
// Port lists change from any thread (preferences, zero-conf); every change of the output list is
// announced with "OSCOutPortsAboutToChangeNotification" and "OSCOutPortsChangedNotification"
// (object: the manager) on the changing thread. receivedOSCMessage runs on the ports' threads.
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MirxObject.h"
#include "platform/osc/OSCInPort.h"
#include "platform/osc/OSCOutPort.h"
#include "platform/osc/OSCZeroConfManager.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class OSCManager : public MirxObject, public OSCInPortDelegateProtocol, public std::enable_shared_from_this<OSCManager> {
public:
    using InPortFactory = std::function<OSCInPort::Ptr(std::uint16_t port, const QString& label)>;
    using OutPortFactory = std::function<OSCOutPort::Ptr(const QString& address, std::uint16_t port, const QString& label)>;

    static constexpr std::uint16_t kDefaultPort = 1234;   // where new ports start looking

    OSCManager();
    ~OSCManager() override;
    OSCManager(const OSCManager&) = delete;
    OSCManager& operator=(const OSCManager&) = delete;

    // The ports in menu order. Change them through the operations below; a caller that removes
    // a port from an array itself also tears it down (prepareToBeDeleted).
    MutLockArray<OSCInPort::Ptr>& inPortArray() { return inPorts_; }
    MutLockArray<OSCOutPort::Ptr>& outPortArray() { return outPorts_; }
    QStringList inPortLabelArray() const;
    QStringList outPortLabelArray() const;

    // New inputs are started, with this manager as delegate. nullptr when the port cannot be
    // opened. Without a port number the first free port from kDefaultPort up is taken; without a
    // label a unique one is made.
    OSCInPort::Ptr createNewInput();
    OSCInPort::Ptr createNewInputForPort(std::uint16_t port);
    OSCInPort::Ptr createNewInputForPort(std::uint16_t port, const QString& withLabel);
    // From createSnapshot of an input: needs a "port" number in 0..65535.
    OSCInPort::Ptr createNewInputFromSnapshot(const QVariantMap& snapshot);

    OSCOutPort::Ptr createNewOutput();   // to 127.0.0.1, kDefaultPort, a unique label
    OSCOutPort::Ptr createNewOutputToAddress(const QString& address, std::uint16_t atPort);
    OSCOutPort::Ptr createNewOutputToAddress(const QString& address, std::uint16_t atPort, const QString& withLabel);
    // From createSnapshot of an output: needs "addressString" and a "port" number in 0..65535.
    OSCOutPort::Ptr createNewOutputFromSnapshot(const QVariantMap& snapshot);

    OSCInPort::Ptr findInputWithLabel(const QString& label) const;
    OSCInPort::Ptr findInputWithPort(std::uint16_t port) const;
    OSCOutPort::Ptr findOutputWithLabel(const QString& label) const;
    OSCOutPort::Ptr findOutputWithAddress(const QString& address, std::uint16_t andPort) const;
    // By raw IPv4 address in host byte order (as OSCMessage::txAddress), with or without port.
    OSCOutPort::Ptr findOutputWithRawAddress(std::uint32_t address) const;
    OSCOutPort::Ptr findOutputWithRawAddress(std::uint32_t address, std::uint16_t andPort) const;

    // Remove from the list and tear down.
    void removeInput(const OSCInPort::Ptr& port);
    void removeOutput(const OSCOutPort::Ptr& port);
    void deleteAllInputs();
    void deleteAllOutputs();

    // "<base>", then "<base> 2", "<base> 3" ...: never the label of an input or an output.
    QString getUniqueInputLabel() const;
    QString getUniqueOutputLabel() const;
    QString inPortLabelBase() const;
    void setInPortLabelBase(const QString& base);

    // This computer's IPv4 addresses (dotted, loopback left out unless it is the only one);
    // only "127.0.0.1" when the network is loopback-only.
    static QStringList hostIPv4Addresses();

    // The port kinds this manager makes.
    virtual InPortFactory inPortClass() const;
    virtual OutPortFactory outPortClass() const;

    // Every message of every input. Here: dispatched into the application-wide address space.
    void receivedOSCMessage(const OSCMessage::Ptr& msg) override;

    OSCZeroConfManager* zeroConfManager() const;
    void setZeroConfManager(std::unique_ptr<OSCZeroConfManager> z);

    // Tears every port down. Later calls do nothing.
    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    OSCInPort::Ptr _addInput(const OSCInPort::Ptr& p);
    OSCOutPort::Ptr _addOutput(const OSCOutPort::Ptr& p);
    QString _uniqueLabel(const QString& base) const;
    void _postAboutToChange();
    void _postChanged();

    MutLockArray<OSCInPort::Ptr> inPorts_;
    MutLockArray<OSCOutPort::Ptr> outPorts_;
    mutable std::mutex lock_;   // the label base and the zero-conf manager
    QString inPortLabelBase_ = QStringLiteral("OSC Input");
    std::unique_ptr<OSCZeroConfManager> zeroConf_;
    std::atomic<bool> deleted_{false};
};
