#pragma once
// The application's owner of Art-Net DMX ports: the user's dedicated inputs (each publishing its
// 512 channels as /DMX/<index>/<channel>, see M5DMXInputPort) and dedicated outputs (buffers the
// DMX writers fill, addressed by position), stored under the user default "dmxManager". It is the
// delegate of every dedicated port. Posts "PLDMXSetupAboutToChangeNotification" and
// "PLDMXSetupChangedNotification" (object: the manager) on the thread that caused them.
//
// Threads: any thread for set-up (create, delete, load, save); the lists are locked arrays, copy
// them under their lock before enumerating. threadProc on the Art-Net send thread,
// portChannelsUpdated and _receivedArtNetPollReply on its receive thread.
#include "control/input/M5DMXInputPort.h"
#include "control/input/M5DMXOutputPort.h"
#include "platform/lighting/PLLightingManager.h"
#include "platform/osc/OSCNode.h"

#include <QVariantMap>

#include <memory>

class M5DMXManager : public PLLightingManager, public DMXPortDelegateProtocol {
public:
    using Ptr = std::shared_ptr<M5DMXManager>;
    // Loads are bounded: more entries than this in a stored snapshot are left out.
    static constexpr int kMaxLoadedPorts = 256;

    // The application's manager, made and started on the standard Art-Net port at first use.
    static const Ptr& mainManager();
    // Another manager, not started (tests; settings choose the ports).
    static Ptr create(const PLLightingSettings& settings = {});
    explicit M5DMXManager(const PLLightingSettings& settings);   // use create()
    ~M5DMXManager() override;

    QString description() const override;

    const OSCNode::Ptr& dmxNode() const { return dmxNode_; }
    MutLockArray<M5DMXInputPort::Ptr>& dedicatedInputs() { return dedicatedInputs_; }
    MutLockArray<M5DMXOutputPort::Ptr>& dedicatedOutputs() { return dedicatedOutputs_; }

    // {"dedicatedInputs": [...], "dedicatedOutputs": [...]}, in list order.
    QVariantMap createSnapshot() const;
    // Replaces the dedicated ports with the snapshot's, numbered from 1; may run on any thread.
    void loadSnapshot(const QVariantMap& snapshot);
    void saveDedicatedToDefaults();

    // A new port at the lowest free Art-Net address (subnet × 16 + universe over every port);
    // null when all 256 are in use.
    M5DMXInputPort::Ptr createNewDedicatedInput();
    M5DMXOutputPort::Ptr createNewDedicatedOutput();
    void deletePort(const DMXPort::Ptr& port);
    void deleteAllPorts() override;
    void startDMXDetect();

    // Posts "PLDMXSetupChangedNotification" when the reply changed the discovered nodes.
    bool _receivedArtNetPollReply(const ArtNetWire::PollReply& reply, std::uint32_t fromAddr) override;
    void threadProc() override;

    // The port-delegate protocol, for every dedicated port.
    void portSetupChanged(const std::shared_ptr<DMXPort>& port) override;
    void portChannelsUpdated(const std::shared_ptr<DMXPort>& port) override;
    bool portWillSend(const std::shared_ptr<DMXPort>& port) override;

private:
    std::weak_ptr<DMXPortDelegateProtocol> _self();
    qint64 _lowestFreeAddress() const;
    // True, after logging and posting, when v is beyond the addresses of the wire.
    bool _noFreeAddress(qint64 v);
    int _unusedInputIndex() const;
    void _post(const char* name);

    OSCNode::Ptr dmxNode_;
    MutLockArray<M5DMXInputPort::Ptr> dedicatedInputs_;
    MutLockArray<M5DMXOutputPort::Ptr> dedicatedOutputs_;
};
