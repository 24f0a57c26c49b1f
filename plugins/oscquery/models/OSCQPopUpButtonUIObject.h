#pragma once
// The model of a remote pop-up: a pop-up item linked to its remote button (OSCQLinkedUIObject)
// whose menu items carry the OSC values they stand for (represented objects holding an
// OSCValue::Ptr, see representedObjectForValue). It takes remote messages (a value selects the
// item that carries an equal value, without output) and tells its button when the menu changes.
//
// Threads: as PopUpButtonUIObject.
#include "plugins/oscquery/models/OSCQLinkedUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <QVariant>

class OSCQPopUpButton;

class OSCQPopUpButtonUIObject : public OSCQLinkedUIObject<PopUpButtonUIObject> {
public:
    static std::shared_ptr<OSCQPopUpButtonUIObject> create();

    // The represented object of a menu item that stands for `value`, and back (none when the
    // object holds no OSC value).
    static QVariant representedObjectForValue(const OSCValue::Ptr& value);
    static OSCValue::Ptr valueForRepresentedObject(const QVariant& object);
    // Numbers equal by value whatever their type (int 3 equals float 3.0), strings and chars by
    // text, other types by type and value.
    static bool valuesMatch(const OSCValue::Ptr& a, const OSCValue::Ptr& b);

    // A remote message (see the header of OSCQPopUpButton): strings and numbers select; other
    // types are ignored. Without a node the item carrying an equal value is selected without
    // output (none carrying it clears the selection); with a node a string selects by title and a
    // number by index, with output.
    void nodeReceivedOSCMessage(const OSCNode::Ptr& node, const OSCMessage::Ptr& message);
    void selectItemWithRepresentedObject(const OSCValue::Ptr& value, bool andOutput);
    // The value the selected item carries, or none.
    OSCValue::Ptr selectedValue() const;

    // Every change of the menu tells the remote button (buttonMenuContentsChanged).
    void addItemWithTitle(const QString& title, const QVariant& representedObject = QVariant()) override;
    void addSeparatorItem() override;
    void removeAllItems() override;
    void updateButtonMenuRepWithContentsOfMenuRep(const std::shared_ptr<PLMenuRep>& menu) override;

protected:
    OSCQPopUpButtonUIObject() = default;

private:
    void _menuChanged();
};
