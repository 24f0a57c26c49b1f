#pragma once
// The multi-button item of a control surface: a grid of buttons (CSMultiButtonGroup) published on
// each pass in one of three forms (publishTypeDS, "pubType"): 0 the group's normalised value on
// the send node "/N/K", 1 the index of the newest active button there, 2 one bool per button on
// the nodes "/N/K/<col>,<row>" (sanitised: "/N/K/1_0"; the send node then only holds them).
// Variables: K (forms 0, 1) or K_<col>_<row> (form 2). OSCQuery node "/OSCQUERY/N/K",
// described "Multi-Button K", in form publishTypeOSCQ ("pubTypeOSCQ"): 0 "f" 0..1, 1 "i" 0..count-1, 2 one "i" 0..1 per button;
// clients write the value in that form. Every button offers "BoolNodeReceiver" and
// "FloatNodeReceiver" on the send node (forms 0, 1) or its own node (2).
// Snapshot: the element's plus "sendEnabled" (missing: off), "pubType" (missing: 0),
// "pubTypeOSCQ" (missing: 2).
//
// Threads: as ControlSurfaceItem; the cell nodes have their own lock.
#include "plugins/control-surface/models/CSCellVariableNames.h"
#include "plugins/control-surface/models/CSGridElement.h"
#include "plugins/control-surface/models/MultiButtonElement.h"

#include <atomic>
#include <cstdint>
#include <memory>

// The item's group: OSCQuery writes reach it through the item's node.
class CSMultiButtonGroup : public MultiButtonGroup {
public:
    static std::shared_ptr<CSMultiButtonGroup> create();
    // Form 0 a normalised value, 1 an index, 2 one number per button; the group's own message
    // and forms other than these are ignored. Buttons change without output, then one bang.
    void takeOSCQValues(const std::shared_ptr<OSCMessage>& msg, std::int64_t form);

protected:
    CSMultiButtonGroup() = default;
};

class CSMultiButtonElement : public CSGridElement<MultiButtonElement, CSMultiButtonGroup, MultiButtonElementDelegate> {
public:
    static constexpr const char* kClassTag = "MultiButtonElement";

    static std::shared_ptr<CSMultiButtonElement> create(const QRectF& frame = QRectF());
    ~CSMultiButtonElement() override;
    QString description() const override;

    QList<OSCNode::Ptr> buttonNodes() const { return cells_.nodes(); }

    void setSendEnabled(bool enabled);
    std::int64_t publishTypeDS() const { return publishTypeDS_.load(); }
    void setPublishTypeDS(std::int64_t type);
    std::int64_t publishTypeOSCQ() const { return publishTypeOSCQ_.load(); }
    void setPublishTypeOSCQ(std::int64_t type);
    void updateOSCQNode() override;

    // ---- ControlSurfaceItem
    QStringList expressionVariableNames() const override;
    void addValueToVariableDict(CSVariableDict& dict) const override;
    void publishValAndOutputToVariableDict(CSVariableDict& dict) override;
    QString itemTypeString() const override { return QStringLiteral("Multi-Button"); }
    std::shared_ptr<OSCMessage> createOSCQValueMessage() const override;

    // ---- the group's reports
    void multiButtonGroupChanged(MultiButtonGroup* group) override
    {
        if (_regrid(group))
            MultiButtonElement::multiButtonGroupChanged(group);
    }
    bool isReceiverPathSafeForMultiButtonGroup(PLNodeReceiver* receiver, const QString& path,
                                               MultiButtonGroup* group) override;
    void multiButtonElementUsed(MultiButtonElement* element) override
    {
        (void)element;
        _reportUsed();
    }
    // A click on the element inspects its group; the item's pane follows the group.
    void multiButtonGroupInspectChanged(MultiButtonGroup* group) override { _panesFollow(group, kPaneName, kGridPaneName); }
    static constexpr const char* kPaneName = "CSMultiButtonElementInspector";
    static constexpr const char* kGridPaneName = "MBGInspector";

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;

protected:
    explicit CSMultiButtonElement(const QRectF& frame);
    void generalInit() override;
    MultiButtonGroup::Ptr makeGroup() const override { return CSMultiButtonGroup::create(); }

private:
    void _takeOSCQValues(const OSCMessage::Ptr& msg) override;
    void _sendOff() override;
    void _rebuildCells() override;
    void _refreshOffers() override;

    std::atomic<std::int64_t> publishTypeDS_{0};
    std::atomic<std::int64_t> publishTypeOSCQ_{2};
    CSCellVariableNames cellNames_;
};
