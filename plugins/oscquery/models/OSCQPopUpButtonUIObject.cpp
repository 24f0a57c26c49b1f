/*
 * Lets menu items carry OSC values and turns incoming messages into selections. A message passes
 * the gate and is sorted by type; with a node it selects by title or index, without one it
 * searches the menu tree for the item whose carried value matches. The overridden menu edits let
 * the base finish first and then notify the linked button, so its title nodes are made from the
 * final menu.
 */
#include "plugins/oscquery/models/OSCQPopUpButtonUIObject.h"

#include "plugins/oscquery/models/OSCQPopUpButton.h"

namespace {
bool isNumber(OSCValueType t)
{
    return t == OSCValInt || t == OSCValFloat || t == OSCValLongLong || t == OSCValDouble;
}
} // namespace

std::shared_ptr<OSCQPopUpButtonUIObject> OSCQPopUpButtonUIObject::create()
{
    std::shared_ptr<OSCQPopUpButtonUIObject> p(new OSCQPopUpButtonUIObject());
    _setUpCreated(p);   // with the navigation receivers
    return p;
}

QVariant OSCQPopUpButtonUIObject::representedObjectForValue(const OSCValue::Ptr& value)
{
    return value ? QVariant::fromValue(value) : QVariant();
}

OSCValue::Ptr OSCQPopUpButtonUIObject::valueForRepresentedObject(const QVariant& object)
{
    // The type must be exactly an OSC value pointer; a plain string or number stored as the
    // represented object gives null instead of being converted.
    if (object.metaType() != QMetaType::fromType<OSCValue::Ptr>())
        return nullptr;
    return object.value<OSCValue::Ptr>();
}

bool OSCQPopUpButtonUIObject::valuesMatch(const OSCValue::Ptr& a, const OSCValue::Ptr& b)
{
    if (!a || !b)
        return false;
    // Numbers match across types by value, so an integer 1 matches a double 1.0.
    if (isNumber(a->type()) && isNumber(b->type()))
        return a->calculateDoubleValue() == b->calculateDoubleValue();
    const auto textual = [](OSCValueType t) { return t == OSCValString || t == OSCValChar; };
    if (textual(a->type()) && textual(b->type()))
        return a->stringValue() == b->stringValue();
    // Other types have to be the same as well as compare equal, so a bool does not match a number.
    return a->type() == b->type() && a->compare(b) == 0;
}

void OSCQPopUpButtonUIObject::nodeReceivedOSCMessage(const OSCNode::Ptr& node, const OSCMessage::Ptr& message)
{
    const auto value = gate().valueFor(message);
    if (!value)
        return;
    // Values that are neither strings nor numbers fall through both branches and leave the
    // selection alone.
    if (value->type() == OSCValString) {
        if (node)
            selectItemWithTitle(value->stringValue(), true);
        else
            selectItemWithRepresentedObject(value, false);
    } else if (isNumber(value->type())) {
        // From a node, 2 selects the item at index 2 with output; without a node it selects the
        // item carrying 2, wherever it stands, silently.
        if (node)
            selectItemAtIndex(value->calculateIntValue(), true);
        else
            selectItemWithRepresentedObject(value, false);
    }
}

namespace {
// One pass over the menu (a leaf-index lookup per item would walk it again each time).
std::shared_ptr<PLMenuItemRep> itemCarrying(const std::shared_ptr<PLMenuRep>& menu, const OSCValue::Ptr& value, int depth)
{
    // The top menu has depth 0, so 17 levels are searched. The limit also ends the recursion if a
    // menu contains itself.
    if (!menu || depth > 16)
        return nullptr;
    const qint64 count = menu->numberOfItems();
    for (qint64 i = 0; i < count; ++i) {
        const auto item = menu->itemAtIndex(i);
        if (!item)
            continue;
        // An item with a submenu is not compared itself, only what lies below it. The first match
        // in menu order wins.
        if (const auto sub = item->submenu()) {
            if (auto found = itemCarrying(sub, value, depth + 1))
                return found;
        } else if (OSCQPopUpButtonUIObject::valuesMatch(OSCQPopUpButtonUIObject::valueForRepresentedObject(item->representedObject()), value)) {
            return item;
        }
    }
    return nullptr;
}
} // namespace

void OSCQPopUpButtonUIObject::selectItemWithRepresentedObject(const OSCValue::Ptr& value, bool andOutput)
{
    // A null or unmatched value is passed on as a choice of no item.
    if (const auto item = value ? itemCarrying(buttonMenuRep(), value, 0) : nullptr)
        selectItem(item, andOutput);
    else
        itemChosen(nullptr, andOutput);
}

OSCValue::Ptr OSCQPopUpButtonUIObject::selectedValue() const
{
    const auto item = selectedItem();
    // Null for no selection or an item without an OSC value, which makes writeRemoteValue skip its
    // write.
    return item ? valueForRepresentedObject(item->representedObject()) : nullptr;
}

void OSCQPopUpButtonUIObject::addItemWithTitle(const QString& title, const QVariant& representedObject)
{
    PopUpButtonUIObject::addItemWithTitle(title, representedObject);
    _menuChanged();
}

void OSCQPopUpButtonUIObject::addSeparatorItem()
{
    PopUpButtonUIObject::addSeparatorItem();
    _menuChanged();
}

void OSCQPopUpButtonUIObject::removeAllItems()
{
    PopUpButtonUIObject::removeAllItems();
    _menuChanged();
}

void OSCQPopUpButtonUIObject::updateButtonMenuRepWithContentsOfMenuRep(const std::shared_ptr<PLMenuRep>& menu)
{
    PopUpButtonUIObject::updateButtonMenuRepWithContentsOfMenuRep(menu);
    _menuChanged();
}

void OSCQPopUpButtonUIObject::_menuChanged()
{
    // Until the button has linked itself the cast gives null, so earlier menu edits notify nobody.
    if (const auto button = std::dynamic_pointer_cast<OSCQPopUpButton>(remoteItem()))
        button->buttonMenuContentsChanged();
}
