/*
 * Passes each sender's call on to one inspector after checking that the inspector's life token has
 * not expired, so a late call does nothing or returns null.
 */
#include "control/routing/panels/SenderInspPane.h"

#include "control/routing/MIDIOSCDMXSender.h"
#include "ui/workspace/InspObject.h"

void SenderInspectorPane::inspectThisObject(const std::shared_ptr<MIDIOSCDMXSender>& s)
{
    if (s && alive())
        i_.inspectThisObject(s);
}

void SenderInspectorPane::inspectThisObjectToo(const std::shared_ptr<MIDIOSCDMXSender>& s)
{
    if (s && alive())
        i_.inspectThisObjectToo(s);
}

void SenderInspectorPane::uninspectThisObject(const MIDIOSCDMXSender* s)
{
    if (!s || !alive())
        return;
    // The caller has a bare pointer, so the sender is matched by address; returning at once keeps
    // the loop off a list the removal may have changed.
    for (const auto& o : i_.inspectedObjects())
        if (o.get() == s) {
            i_.uninspectThisObject(o);
            return;
        }
}

void SenderInspectorPane::uninspectAll()
{
    if (alive())
        i_.uninspectAll();
}

std::shared_ptr<MIDIOSCDMXSender> SenderInspectorPane::firstInspectedObject() const
{
    return alive() ? std::dynamic_pointer_cast<MIDIOSCDMXSender>(i_.firstInspectedObject()) : nullptr;
}

void SenderInspectorPane::setNeedsRefresh(bool flag)
{
    if (alive())
        i_.setNeedsRefresh(flag);
}
