#pragma once
// A dedicated Art-Net input: its 512 channels are the hidden nodes /DMX/<portIndex>/1 to /512 of
// the application-wide address space (a named channel lives at /Dedicated DMX/<name>, shown in
// menus). Each update dispatches one normalised float to every channel whose value changed, in
// 8, 16 or 24 bits per channel, and offers up to three changed unnamed channels as a DMX-learn
// gesture ("PLDMXDetectedNotification").
//
// Threads: made, indexed, loaded and torn down by the DMX manager on any thread; updateNodeValues
// on the Art-Net receive thread, which alone writes lastChannelData and finalChannelData.
// bitDepthFlags are written by the preferences on the main thread and read by the receive thread
// without waiting; a change takes effect at the next update.
#include "platform/lighting/DMXPort.h"
#include "platform/osc/OSCNode.h"

#include <QList>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// The user-info key of "PLDMXDetectedNotification": the channel node (an OSCNode::Ptr).
inline constexpr const char* kPLDMXDetectedNodeKey = "node";

class M5DMXInputPort : public DMXPort {
public:
    using Ptr = std::shared_ptr<M5DMXInputPort>;

    M5DMXInputPort() = default;
    ~M5DMXInputPort() override;

    QString description() const override;

    // {"subNet", "universe", "oscNodesArray": [{"index", "bitDepth"[, "nodeName"]}]}: an entry
    // for every named channel and every channel wider than 8 bits.
    QVariantMap createSnapshot() const;
    // Set the port index first. Unusable values are skipped key by key.
    void loadSnapshot(const QVariantMap& snapshot);

    int portIndex() const { return portIndex_.load(); }
    // Publishes the 512 channel nodes under /DMX/<index>; nothing when unchanged.
    void setPortIndex(int index);
    void threadedUpdateNodes();
    void updateNodeValues();

    // Per channel, channel 1 first.
    const std::atomic<std::int32_t>* finalChannelData() const { return finalChannelData_.data(); }
    std::atomic<std::int32_t>* bitDepthFlags() { return bitDepthFlags_.data(); }
    const std::atomic<std::int32_t>* bitDepthFlags() const { return bitDepthFlags_.data(); }
    QList<OSCNode::Ptr> oscNodesArray() const;
    // Arms DMX learn: the next update that changes an unnamed channel reports it however many
    // channels changed.
    void startDMXDetect() { _doDMXDetect.store(true); }

    void prepareToBeDeleted() override;

private:
    std::atomic<int> portIndex_{-1};
    mutable std::mutex nodesLock_;   // the pointer only; the list it points to never changes
    std::shared_ptr<const QList<OSCNode::Ptr>> nodes_;

    std::array<std::uint8_t, kChannelCount> lastChannelData_{};
    std::array<std::atomic<std::int32_t>, kChannelCount> finalChannelData_{};
    std::array<std::atomic<std::int32_t>, kChannelCount> bitDepthFlags_{};
    std::atomic<bool> _doDMXDetect{false};
};
