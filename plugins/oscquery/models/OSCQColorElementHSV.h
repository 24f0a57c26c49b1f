#pragma once
// The remote colour item: a colour element whose wheel (OSCQColorWheel) shows one RGBA colour
// value of a remote node (OSCQElementItem for the binding). Send node type 4; it publishes the
// colour there and, by publishType, its parts on sub-nodes below it: bit 1 "R", "G", "B", bit 2
// "H", "S", "V", and "A" while either bit is set (sub-nodes type 2, one float each). The publish
// pass writes the colour itself at the item's index. Drag-source offer: "ColorNodeReceiver" on
// the send address.
// Snapshot: the colour element's plus "pubType".
//
// Threads: as OSCQRemoteItem; the sub-node dictionary has its own lock (a leaf) and is changed by
// setPublishType without the node lock.
#include "plugins/oscquery/models/OSCQColorWheel.h"
#include "plugins/oscquery/models/OSCQElement.h"
#include "ui/builder/models/ColorElementHSV.h"

#include <QMap>

#include <atomic>
#include <memory>
#include <mutex>

class OSCQColorElementHSV : public OSCQElement<ColorElementHSV>, public ColorElementDelegate {
public:
    static constexpr const char* kInspectorName = "OSCQColorElementHSVInspector";

    static std::shared_ptr<OSCQColorElementHSV> create(const QRectF& frame = QRectF());
    ~OSCQColorElementHSV() override;
    QString description() const override;

    std::shared_ptr<OSCQColorWheel> oscqWheel() const;

    // ---- the remote item
    void setKey(const QString& key) override;
    void setSendEnabled(bool enabled) override;
    void publishVal() override;
    void writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const override;
    void receiveRemoteMessage(const OSCMessage::Ptr& message) override;
    QString itemTypeString() const override { return QStringLiteral("Color"); }

    int publishType() const { return publishType_.load(); }
    void setPublishType(int type);
    void publishModeChanged() {}
    // The sub-node of that name ("R", "G", "B", "H", "S", "V", "A"), or none.
    OSCNode::Ptr subNode(const QString& name) const;


    // ---- the wheel's questions
    bool isReceiverPathSafeForColorWheel(PLNodeReceiver* receiver, const QString& path, ColorWheel* wheel) override;
    void inspectDidChange(ColorWheel* wheel) override;

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override;

    // A user change of the element (its own delegate): reported to the owner.
    void colorElementUsed(ElementBox* element) override
    {
        (void)element;
        _reportUsed();
    }

protected:
    explicit OSCQColorElementHSV(const QRectF& frame);
    std::shared_ptr<ColorWheel> makeColorWheel() const override { return OSCQColorWheel::create(); }

    bool _innerInspected() const override;
    void _inspectInner(bool too) override;
    void _uninspectInner() override;

private:
    void _rebuildOffers();
    // Makes (when missing) or removes the named sub-nodes.
    void _keepSubNodes(const QStringList& names, bool keep);

    std::atomic<int> publishType_{0};
    mutable std::mutex subNodeLock_;   // a leaf: subNodes_
    QMap<QString, std::weak_ptr<OSCNode>> subNodes_;
};
