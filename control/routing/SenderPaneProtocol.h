#pragma once
// What a sender kind's one shared inspector does for the senders: the senders reach it through
// SenderSeams::inspectorInstance, by the inspector's class name. Inspecting calls the sender's
// setInspected. setNeedsRefresh is called from any thread; the rest on the main thread.
#include <memory>

class MIDIOSCDMXSender;

class SenderPaneProtocol {
public:
    virtual ~SenderPaneProtocol() = default;
    // Shows only this sender (null is ignored).
    virtual void inspectThisObject(const std::shared_ptr<MIDIOSCDMXSender>& sender) = 0;
    // Shows this sender besides the others (null is ignored).
    virtual void inspectThisObjectToo(const std::shared_ptr<MIDIOSCDMXSender>& sender) = 0;
    // By identity: the sender may be tearing down.
    virtual void uninspectThisObject(const MIDIOSCDMXSender* sender) = 0;
    virtual void uninspectAll() = 0;
    virtual std::shared_ptr<MIDIOSCDMXSender> firstInspectedObject() const = 0;
    virtual void setNeedsRefresh(bool flag) = 0;
};
