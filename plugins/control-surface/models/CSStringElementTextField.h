#pragma once
// The text field of a control-surface text item. The item hands it what an OSCQuery client writes
// to the item's OSCQuery node: a string reaches the field as if a string receiver had delivered
// it (so its action reports the item and the value is published again, equal text too); other
// value types and the message the item published itself are ignored.
//
// Threads: as StringElementTextField; OSCQuery writes on the thread that dispatches them.
#include "ui/builder/models/StringElementTextField.h"

class CSStringElementTextField : public StringElementTextField {
public:
    static std::shared_ptr<CSStringElementTextField> create(const QRectF& frame = QRectF());

    void nodeReceivedOSCMessage(const std::shared_ptr<OSCMessage>& msg);

protected:
    explicit CSStringElementTextField(const QRectF& frame) : StringElementTextField(frame) {}
};
