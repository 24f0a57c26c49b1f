#pragma once
// The model of a remote pop-up: a pop-up item whose menu items carry the OSC values they stand
// for (represented objects holding an OSCValue::Ptr, see representedObjectForValue). It keeps the
// OSCQuery value index and the last published OSCQuery message, takes remote messages (a value
// selects the item that carries an equal value, without output), tells its remote button when
// the menu changes, and asks it before a receiver follows a source.
//
// Threads: as PopUpButtonUIObject.
#include "plugins/oscquery/models/OSCQRemoteItemBinding.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <QVariant>

class OSCQPopUpButton;

class OSCQPopUpButtonUIObject : public PopUpButtonUIObject {
public:
    static std::shared_ptr<OSCQPopUpButtonUIObject> create();

    // The represented object of a menu item that stands for `value`, and back (none when the
    // object holds no OSC value).
    static QVariant representedObjectForValue(const OSCValue::Ptr& value);
    static OSCValue::Ptr valueForRepresentedObject(const QVariant& object);
    // Numbers equal by value whatever their type (int 3 equals float 3.0), strings and chars by
    // text, other types by type and value.
    static bool valuesMatch(const OSCValue::Ptr& a, const OSCValue::Ptr& b);

    void setKey(const QString& key) override;
    OSCQIncomingGate& gate() const { return gate_; }
    int oscqValIndex() const { return gate_.valIndex(); }
    void setOSCQValIndex(int index) { gate_.setValIndex(index); }
    // A remote message (see the header of OSCQPopUpButton): strings and numbers select; other
    // types are ignored. Without a node the item carrying an equal value is selected without
    // output (none carrying it clears the selection); with a node a string selects by title and a
    // number by index, with output.
    void nodeReceivedOSCMessage(const OSCNode::Ptr& node, const OSCMessage::Ptr& message);
    void selectItemWithRepresentedObject(const OSCValue::Ptr& value, bool andOutput);
    // The value the selected item carries, or none.
    OSCValue::Ptr selectedValue() const;
    // The top-level titles, in menu order (per-item nodes are named from them).
    QStringList topLevelTitles() const;

    // Every change of the menu tells the remote button (buttonMenuContentsChanged).
    void addItemWithTitle(const QString& title, const QVariant& representedObject = QVariant()) override;
    void addSeparatorItem() override;
    void removeAllItems() override;
    void updateButtonMenuRepWithContentsOfMenuRep(const std::shared_ptr<PLMenuRep>& menu) override;

    void setRemoteButton(const std::weak_ptr<OSCQPopUpButton>& button);
    std::shared_ptr<OSCQPopUpButton> remoteButton() const;
    void setInspected(bool inspected) override;

protected:
    OSCQPopUpButtonUIObject() = default;
    bool _receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) override;

private:
    void _menuChanged();

    mutable OSCQIncomingGate gate_;
    mutable std::mutex buttonLock_;   // a leaf
    std::weak_ptr<OSCQPopUpButton> button_;
};
