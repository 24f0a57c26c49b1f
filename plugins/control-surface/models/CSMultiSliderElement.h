#pragma once
// The multi-slider item of a control surface: a bank of sliders (CSMultiSliderGroup) sharing a
// range and fill. The send node "/N/K" only holds one node per slider, "/N/K/<col>,<row>"
// (sanitised: "/N/K/1_0"); each pass sends every slider's value there (normalised with
// publishNormalizedDS, else ranged).
// Variables K_<col>_<row>: the ranged values on a pass; a rebuilt dictionary gets what the nodes
// carry. OSCQuery node "/OSCQUERY/N/K", "Multi-Slider K", one "f" per slider, each 0..1 or the
// group's range (publishNormalizedOSCQ); clients write one number per slider in that scale.
// Snapshot: the element's plus "sendEnabled", "publishNorm", "publishNormOSCQ" (each missing: on).
//
// Threads: as ControlSurfaceItem; the cell nodes have their own lock.
#include "plugins/control-surface/models/CSCellVariableNames.h"
#include "plugins/control-surface/models/CSGridElement.h"
#include "plugins/control-surface/models/MultiSliderElement.h"

#include <atomic>
#include <memory>

class CSMultiSliderGroup : public MultiSliderGroup {
public:
    static std::shared_ptr<CSMultiSliderGroup> create();
    // One number per slider, up to the shorter list; the group's own message is ignored. Sliders
    // change without output, then one bang.
    void takeOSCQValues(const std::shared_ptr<OSCMessage>& msg, bool normalized);

protected:
    CSMultiSliderGroup() = default;
};

class CSMultiSliderElement : public CSGridElement<MultiSliderElement, CSMultiSliderGroup, MultiSliderElementDelegate> {
public:
    static constexpr const char* kClassTag = "MultiSliderElement";

    static std::shared_ptr<CSMultiSliderElement> create(const QRectF& frame = QRectF());
    ~CSMultiSliderElement() override;
    QString description() const override;

    QList<OSCNode::Ptr> sliderNodes() const { return cells_.nodes(); }

    bool publishNormalizedDS() const { return publishNormalizedDS_.load(); }
    void setPublishNormalizedDS(bool normalized);
    bool publishNormalizedOSCQ() const { return publishNormalizedOSCQ_.load(); }
    void setPublishNormalizedOSCQ(bool normalized);
    // The group's range; the OSCQuery ranges follow when they are not normalised.
    void setMinRange(double value);
    void setMaxRange(double value);
    void updateOSCQNode() override;

    // ---- ControlSurfaceItem
    QStringList expressionVariableNames() const override;
    void addValueToVariableDict(CSVariableDict& dict) const override;
    void publishValAndOutputToVariableDict(CSVariableDict& dict) override;
    QString itemTypeString() const override { return QStringLiteral("Multi-Slider"); }
    std::shared_ptr<OSCMessage> createOSCQValueMessage() const override;

    void multiSliderGroupChanged(MultiSliderGroup* group) override
    {
        if (_regrid(group))
            MultiSliderElement::multiSliderGroupChanged(group);
    }
    bool isReceiverPathSafeForMultiSliderGroup(PLNodeReceiver* receiver, const QString& path,
                                               MultiSliderGroup* group) override;
    void multiSliderElementUsed(MultiSliderElement* element) override
    {
        (void)element;
        _reportUsed();
    }
    // A click on the element inspects its group; the item's pane follows the group.
    void multiSliderGroupInspectChanged(MultiSliderGroup* group) override { _panesFollow(group, kPaneName, kBankPaneName); }
    static constexpr const char* kPaneName = "CSMultiSliderElementInspector";
    static constexpr const char* kBankPaneName = "MSGInspector";

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;

protected:
    explicit CSMultiSliderElement(const QRectF& frame);
    void generalInit() override;
    MultiSliderGroup::Ptr makeGroup() const override { return CSMultiSliderGroup::create(); }

private:
    void _takeOSCQValues(const OSCMessage::Ptr& msg) override;
    void _rebuildCells() override;
    void _refreshOffers() override;
    QString _cellName(int index, const QSize& counts) const;

    std::atomic<bool> publishNormalizedDS_{true};
    std::atomic<bool> publishNormalizedOSCQ_{true};
    CSCellVariableNames cellNames_;
};
