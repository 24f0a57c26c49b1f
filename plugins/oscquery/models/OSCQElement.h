#pragma once
// A remote item made of a builder element kind (Base: the colour, text, position or multi
// element): the element with OSCQElementItem's binding and inspection, the element's key as the
// remote item's, label changes that refresh the kind's inspector, the report of a user change to
// the owner (remoteItemUsed: the write-back records the item), and the teardown steps every remote
// item takes before its element's (uninspect, stop sending, drop the key).
// A kind answers its element's delegate protocol itself and is its own delegate from creation, so
// its user changes reach the owner; a builder that sets itself as the delegate instead records
// them as the element's use.
//
// Threads: as OSCQElementItem.
#include "plugins/oscquery/models/OSCQElementItem.h"
#include "plugins/oscquery/models/OSCQRemoteItemOwner.h"
#include "platform/foundation/MirxObject.h"
#include "ui/builder/models/UIBuilderItem.h"

#include <QString>

#include <memory>
#include <utility>

template <class Base>
class OSCQElement : public Base, public OSCQElementItem {
public:
    QString key() const override { return Base::key(); }
    void setUseLabel(bool useLabel) override
    {
        if (this->deleted())
            return;
        Base::setUseLabel(useLabel);
        refreshItemInspector();
    }
    void setLabel(const QString& label) override
    {
        if (this->deleted())
            return;
        Base::setLabel(label);
        refreshItemInspector();
    }

protected:
    template <class... Args>
    OSCQElement(int nodeType, const char* inspectorName, Args&&... args)
        : Base(std::forward<Args>(args)...)
        , OSCQElementItem(nodeType, inspectorName)
    {
    }

    std::shared_ptr<MirxObject> _inspectedSelf() override
    {
        return std::static_pointer_cast<MirxObject>(this->weak_from_this().lock());
    }
    bool _itemDeleted() const override { return this->deleted(); }
    // A user change: the owner records the item for its next write-back pass.
    void _reportUsed()
    {
        if (this->deleted())
            return;
        const auto owner = cs();
        const auto self = this->weak_from_this().lock();
        if (owner && self && !owner->ownerDeleted())
            owner->remoteItemUsed(std::static_pointer_cast<UIBuilderItem>(self));
    }
    // Uninspected, sending off, the key dropped (the listener leaves); kinds then tear down
    // their own nodes and the element.
    void _remoteItemTeardown()
    {
        if (itemInspected())
            uninspectItem();
        setSendEnabled(false);
        setKey(QString());
    }
};
