/*
 * Lets the user choose an OSC node by its full address from a pop-up filled from the main address
 * space. A choice from the menu is stored first and then announced through bang. Only the address
 * is kept, not the node, so the node is looked up again when its value is wanted and may be gone
 * by then.
 */
#include "ui/builder/models/OSCNodeElement.h"

#include "platform/osc/OSCAddressSpace.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

namespace {
const QString kAddressKey = QStringLiteral("address");

// The full addresses of the nodes of those kinds below `node`, depth first; hidden nodes and
// everything below them are left out.
void collectAddresses(const OSCNode::Ptr& node, const QList<int>& types, int depth, QStringList& out)
{
    // Bounds the recursion, so even a very deep tree cannot exhaust the stack.
    if (depth > OSCNode::kMaxCreateDepth)
        return;
    // Walks a copy of the child list, so nodes added or removed meanwhile do not disturb the loop.
    for (const OSCNode::Ptr& child : node->nodeContents().lockCreateArrayCopy()) {
        if (!child || child->hiddenInMenu())
            continue;
        if (types.contains(child->nodeType()))
            out.append(child->fullName());
        // Runs for children of other kinds too, since a wanted node may lie below one that is not
        // listed.
        collectAddresses(child, types, depth + 1, out);
    }
}
} // namespace

std::shared_ptr<OSCNodeElement> OSCNodeElement::create(const QRectF& frame)
{
    std::shared_ptr<OSCNodeElement> element(new OSCNodeElement(frame, QStringLiteral("%1 -> OSC Node UI '%2'")));
    element->generalInit();
    return element;
}

QString OSCNodeElement::description() const
{
    return QStringLiteral("<OSCNodeElement %1>").arg(key());
}

QString OSCNodeElement::chosenNodeAddress() const
{
    std::lock_guard<std::mutex> lock(addressLock_);
    return chosenNodeAddress_;
}

void OSCNodeElement::_setAddress(const QString& address)
{
    std::lock_guard<std::mutex> lock(addressLock_);
    chosenNodeAddress_ = address;
}

void OSCNodeElement::oscNodeChosen(const QString& address)
{
    if (deleted())
        return;
    // Stored before bang, so whoever is told reads the new address.
    _setAddress(address);
    bang();
}

void OSCNodeElement::popUpButtonUsed(const PLUISender& sender)
{
    (void)sender;
    if (deleted())
        return;
    const auto item = popUpButton()->selectedItem();
    if (item && item->representedObject().typeId() == QMetaType::QString)
        oscNodeChosen(item->representedObject().toString());
}

void OSCNodeElement::refreshNodeMenu()
{
    if (deleted())
        return;
    QStringList addresses;
    collectAddresses(OSCAddressSpace::mainAddressSpace(), nodeTypeIndexes(), 0, addresses);
    const QString chosen = chosenNodeAddress();
    // A chosen address whose node is absent from the list is added at the end, so that the choice
    // can still be shown and selected.
    if (!chosen.isNull() && !addresses.contains(chosen))
        addresses.append(chosen);
    auto menu = PLMenuRep::create();
    for (const QString& address : addresses)
        menu->addItem(PLMenuItemRep::createWithTitle(address, address));
    const auto popUp = popUpButton();
    popUp->updateButtonMenuRepWithContentsOfMenuRep(menu);
    if (chosen.isNull())
        popUp->selectItemAtIndex(-1, false);
    else
        popUp->selectItemWithTitle(chosen, false);
}

std::optional<QVariantMap> OSCNodeElement::createOSCValDict() const
{
    const QString address = chosenNodeAddress();
    // Covers both no choice (null) and an empty address.
    if (address.isEmpty())
        return std::nullopt;
    const OSCNode::Ptr node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, false);
    if (!node)
        return std::nullopt;
    return node->createValDict();
}

QVariantMap OSCNodeElement::createSnapshot() const
{
    QVariantMap snap = ElementBoxWithPopUp::createSnapshot();
    const QString address = chosenNodeAddress();
    if (!deleted() && !address.isNull())
        snap.insert(kAddressKey, address);
    return snap;
}

void OSCNodeElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    ElementBoxWithPopUp::loadSnapshot(snapshot);
    const QVariant address = snapshot.value(kAddressKey);
    // A snapshot without an address, or with one that is not a string, clears the earlier choice
    // instead of keeping it.
    _setAddress(address.typeId() == QMetaType::QString ? address.toString() : QString());
}
