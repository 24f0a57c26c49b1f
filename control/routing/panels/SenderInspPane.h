#pragma once
// The senders' view of a sender inspector (SenderPaneProtocol): forwards to the inspector while the
// inspector's life token lives, so a sender that outlives its pane calls into nothing.
// Main thread, except setNeedsRefresh (any thread).
#include "control/routing/SenderPaneProtocol.h"

#include <memory>

class InspectorObject;

class SenderInspectorPane : public SenderPaneProtocol {
public:
    // Non-owning: `inspector` is reached only while `life` has not expired.
    SenderInspectorPane(InspectorObject& inspector, std::weak_ptr<void> life) : i_(inspector), life_(std::move(life)) {}

    void inspectThisObject(const std::shared_ptr<MIDIOSCDMXSender>& s) override;
    void inspectThisObjectToo(const std::shared_ptr<MIDIOSCDMXSender>& s) override;
    void uninspectThisObject(const MIDIOSCDMXSender* s) override;
    void uninspectAll() override;
    std::shared_ptr<MIDIOSCDMXSender> firstInspectedObject() const override;
    void setNeedsRefresh(bool flag) override;

private:
    bool alive() const { return !life_.expired(); }
    InspectorObject& i_;
    std::weak_ptr<void> life_;
};
