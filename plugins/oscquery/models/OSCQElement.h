#pragma once
// A remote item made of a builder element kind (Base: the colour, text, position or multi
// element): the element with OSCQElementItem's binding and inspection, the element's key as the
// remote item's, label changes that refresh the kind's inspector, and the teardown steps every
// remote item takes before its element's (uninspect, stop sending, drop the key).
//
// Threads: as OSCQElementItem.
#include "plugins/oscquery/models/OSCQElementItem.h"
#include "platform/foundation/MirxObject.h"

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
