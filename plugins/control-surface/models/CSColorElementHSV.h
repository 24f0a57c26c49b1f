#pragma once
// The colour item of a control surface: the HSV colour element whose wheel (CSColorWheel) takes
// OSCQuery writes. Send node "/N/K" type 4 with the colour; by publishTypeDS its components on
// number nodes below it: bit 1 "R", "G", "B", bit 2 "H", "S", "V", and "A" while either bit is
// set. OSCQuery node "/OSCQUERY/N/K": type 4, type tag "r", description "Color K". Variables
// K_r, K_g, K_b, K_h, K_s, K_v, K_a (0..1). Drag-source offer: "ColorNodeReceiver" on the send
// address while sending.
// Snapshot: the colour element's plus "sendEnabled" (missing: off) and "pubType" (missing: 0).
//
// Threads: as ControlSurfaceItem; the component nodes have their own leaf lock, changed without
// the node lock.
#include "plugins/control-surface/models/CSColorWheel.h"
#include "plugins/control-surface/models/CSElement.h"
#include "ui/builder/models/ColorElementHSV.h"

#include <QMap>

#include <atomic>
#include <memory>
#include <mutex>

class CSColorElementHSV : public CSElement<ColorElementHSV>, public ColorElementDelegate {
public:
    static constexpr const char* kClassTag = "ColorElementHSV";

    static std::shared_ptr<CSColorElementHSV> create(const QRectF& frame = QRectF());
    ~CSColorElementHSV() override;
    QString description() const override;

    std::shared_ptr<CSColorWheel> csWheel() const;

    // ---- nodes
    void setKey(const QString& key) override;
    int publishTypeDS() const { return publishTypeDS_.load(); }
    void setPublishTypeDS(int type);
    void publishModeChanged() {}
    // The component node of that name ("R", "G", "B", "H", "S", "V", "A"), or none.
    OSCNode::Ptr componentNode(const QString& name) const;
    void updateOSCQNode();

    // ---- ControlSurfaceItem
    QStringList expressionVariableNames() const override;
    void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message) override;
    void addValueToVariableDict(CSVariableDict& dict) const override;
    void publishValAndOutputToVariableDict(CSVariableDict& dict) override;
    QString itemTypeString() const override { return QStringLiteral("Color"); }
    std::shared_ptr<OSCMessage> createOSCQValueMessage() const override;

    // ---- the wheel's and the element's questions
    bool isReceiverPathSafeForColorWheel(PLNodeReceiver* receiver, const QString& path, ColorWheel* wheel) override;
    void colorElementUsed(ElementBox* element) override;

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override;

protected:
    explicit CSColorElementHSV(const QRectF& frame);
    void _sendOn() override { publishModeChanged(); }
    std::shared_ptr<ColorWheel> makeColorWheel() const override { return CSColorWheel::create(); }

private:
    void _rebuildOffers();
    // Makes (when missing) or removes the named component nodes.
    void _keepComponents(const QStringList& names, bool keep);
    // Red, green, blue, alpha, hue, saturation, value of one read of the wheel.
    bool _components(double out[7]) const;
    void _writeVariables(CSVariableDict& dict, const double c[7]) const;

    std::atomic<int> publishTypeDS_{0};
    mutable std::mutex componentLock_;   // a leaf: components_
    QMap<QString, std::weak_ptr<OSCNode>> components_;
};
