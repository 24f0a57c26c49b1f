#pragma once
// The text field of a remote text item. It can take a remote message itself (as if a string
// receiver had delivered the value at its index); the client hands remote values to the item,
// which sets the text without output.
//
// Threads: as StringElementTextField.
#include "ui/builder/models/StringElementTextField.h"

class OSCQStringElementTextField : public StringElementTextField {
public:
    static std::shared_ptr<OSCQStringElementTextField> create(const QRectF& frame = QRectF());

    // Skipped for no message, the last published one or a negative index; the value at the flat
    // index (the first for index 0) is taken only when it is a string.
    void nodeReceivedOSCMessage(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg);

protected:
    explicit OSCQStringElementTextField(const QRectF& frame) : StringElementTextField(frame) {}
};
