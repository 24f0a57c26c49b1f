#pragma once
// The UI object of a control-surface item (slider, button, pop-up) linked to its item
// (PLLinkedUIObject), which also hears when what its OSCQuery node shows may have changed (name,
// range, type, entries) and when a pop-up's entries changed.
#include "ui/items/PLLinkedUIObject.h"

class CSLinkedItem : public PLUIObjectItemLink {
public:
    // The node's attributes follow the object.
    virtual void updateOSCQNode() = 0;
    // A pop-up's entries changed (its sub-nodes follow).
    virtual void menuContentsChanged() {}
};

template <class Base>
class CSLinkedUIObject : public PLLinkedUIObject<Base, CSLinkedItem> {
protected:
    CSLinkedUIObject() = default;
    void _menuChanged()
    {
        if (const auto i = this->item()) {
            i->menuContentsChanged();
            i->updateOSCQNode();
        }
    }
    void _nodeFollows()
    {
        if (const auto i = this->item())
            i->updateOSCQNode();
    }
};
