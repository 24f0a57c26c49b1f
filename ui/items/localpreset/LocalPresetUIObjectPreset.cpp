/*
 * Makes presets whose trigger receiver may echo, and passes the three receiver callbacks on to the
 * base preset only while the owning item exists and is not skipping received values for being out
 * of view.
 */
#include "ui/items/localpreset/LocalPresetUIObjectPreset.h"

#include "control/routing/BoolNodeReceiver.h"
#include "ui/items/PLUIObject.h"

std::shared_ptr<LocalPresetUIObjectPreset> LocalPresetUIObjectPreset::createWithObject(const std::shared_ptr<PLUIObject>& object)
{
    if (!object)
        return nullptr;
    // The constructor is protected, so make_shared could not reach it.
    std::shared_ptr<LocalPresetUIObjectPreset> p(new LocalPresetUIObjectPreset(object));
    p->generalInit();
    if (auto r = p->nodeReceiver())
        r->setEchoAllowed(true);
    return p;
}

bool LocalPresetUIObjectPreset::_itemHidden() const
{
    // A preset whose item is gone counts as hidden, so its input is dropped.
    auto item = object();
    return !item || item->skipReceivedValBecauseNotVisible();
}

void LocalPresetUIObjectPreset::boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value)
{
    if (!_itemHidden())
        PLUIObjectPreset::boolReceiverValueReceived(receiver, value);
}

void LocalPresetUIObjectPreset::boolReceiverToggleReceived(BoolNodeReceiver* receiver)
{
    if (!_itemHidden())
        PLUIObjectPreset::boolReceiverToggleReceived(receiver);
}

void LocalPresetUIObjectPreset::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver)
{
    if (!_itemHidden())
        PLUIObjectPreset::boolReceiverValReceivedButNoActionTaken(receiver);
}
