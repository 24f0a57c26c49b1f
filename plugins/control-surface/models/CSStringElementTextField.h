#pragma once
// The text field of a control-surface text item: the delegate of the item's OSCQuery node. A
// string an OSCQuery client writes there reaches the field as if a string receiver had delivered
// it (so its action reports the item and the value is published again, equal text too); other
// value types and the message the item published itself are ignored.
//
// Threads: as StringElementTextField; OSCQuery writes on the thread that dispatches them.
#include "ui/builder/models/StringElementTextField.h"

class CSStringElementTextField : public StringElementTextField {
public:
    static std::shared_ptr<CSStringElementTextField> create(const QRectF& frame = QRectF());

    std::weak_ptr<OSCNodeDelegateProtocol> asNodeDelegate();
    void node(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg) override;

protected:
    explicit CSStringElementTextField(const QRectF& frame) : StringElementTextField(frame) {}
};
