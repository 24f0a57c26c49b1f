#pragma once
// One published element of the HID input plugin's device: its float node "/<plugin>/<element>",
// the element's usage name, cookie and type, and the logical range its values are normalised to
// (the element's own until the user or a snapshot corrects it). The node reference is weak and
// guarded by its own lock: the HID thread reads it while main may drop it.
#include "platform/hid/PLHIDDevice.h"
#include "platform/osc/OSCNode.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class HIDInputPluginDS {
public:
    using Ptr = std::shared_ptr<HIDInputPluginDS>;
    // Null when either is missing.
    static Ptr createWithHIDDeviceElement(const std::shared_ptr<PLHIDDeviceElement>& element, const OSCNode::Ptr& node);

    OSCNode::Ptr oscNode() const;
    // A different node replaces the reference; null removes the held node from the address space.
    void setOSCNode(const OSCNode::Ptr& node);
    QString lengthyDescription() const;   // the node's name, empty without one
    // The node's address for its messages: walked again only after the address space's structure
    // changed (a rename, a move), not for every value.
    QString addressOf(const OSCNode::Ptr& node) const;

    QString usageName() const { return usageName_; }
    int32_t cookie() const { return cookie_; }
    int32_t elementType() const { return elementType_; }
    int32_t logicalMin() const { return logicalMin_.load(); }
    int32_t logicalMax() const { return logicalMax_.load(); }
    void setLogicalMin(int32_t v) { logicalMin_.store(v); }
    void setLogicalMax(int32_t v) { logicalMax_.store(v); }
    double lastValue() const { return lastValue_.load(); }
    void setLastValue(double v) { lastValue_.store(v); }
    // (v - min) / (max - min), unclamped; min itself when the range is empty.
    double normalise(double v) const;

    bool deleted() const { return deleted_.load(); }
    void prepareToBeDeleted();
    QVariantMap createSnapshot() const;   // "logicalMin", "logicalMax"
    void loadSnapshot(const QVariantMap& snapshot);

private:
    HIDInputPluginDS(const PLHIDDeviceElement& element, const OSCNode::Ptr& node);

    mutable std::mutex nodeLock_;
    std::weak_ptr<OSCNode> node_;
    QString usageName_;
    int32_t cookie_ = 0;
    int32_t elementType_ = 0;
    std::atomic<int32_t> logicalMin_{0};
    std::atomic<int32_t> logicalMax_{0};
    std::atomic<double> lastValue_{0.0};
    std::atomic<bool> deleted_{false};
    mutable std::mutex addressLock_;
    mutable const OSCNode* addressNode_ = nullptr;
    mutable std::uint64_t addressGeneration_ = 0;
    mutable QString address_;
};
