/*
 * Publishes the selection of a pop-up menu over OSC, as expression variables and on an OSCQuery
 * node, and applies what clients write back to the menu. The model subclass reports each edit of
 * the entries with _menuChanged(), and menuContentsChanged() then rebuilds the per-entry
 * sub-nodes. The DS publish form decides what a pass sends, whether the send node is a container
 * and which drag offers exist, so a change of form has to update all of these. Sub-nodes are held
 * weakly and their list is shared between threads under the node lock.
 */
#include "plugins/control-surface/models/CSPopUpButton.h"

#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/StringNodeReceiver.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/oscquery/DIZAZQueryAttributes.h"
#include "plugins/control-surface/models/CSPopUpElement.h"

#include <QRegularExpression>

std::shared_ptr<CSPopUpButtonUIObject> CSPopUpButtonUIObject::create()
{
    std::shared_ptr<CSPopUpButtonUIObject> p(new CSPopUpButtonUIObject());
    _setUpCreated(p);
    return p;
}

void CSPopUpButtonUIObject::addItemWithTitle(const QString& title, const QVariant& representedObject)
{
    if (deleted())
        return;
    // The base class edits the menu first, so whoever reacts to _menuChanged() reads the new
    // titles. The other three overrides keep the same order.
    PopUpButtonUIObject::addItemWithTitle(title, representedObject);
    _menuChanged();
}

void CSPopUpButtonUIObject::addSeparatorItem()
{
    if (deleted())
        return;
    PopUpButtonUIObject::addSeparatorItem();
    _menuChanged();
}

void CSPopUpButtonUIObject::removeAllItems()
{
    if (deleted())
        return;
    PopUpButtonUIObject::removeAllItems();
    _menuChanged();
}

void CSPopUpButtonUIObject::updateButtonMenuRepWithContentsOfMenuRep(const std::shared_ptr<PLMenuRep>& menu)
{
    if (deleted())
        return;
    PopUpButtonUIObject::updateButtonMenuRepWithContentsOfMenuRep(menu);
    _menuChanged();
}

std::shared_ptr<CSPopUpButton> CSPopUpButton::create()
{
    std::shared_ptr<CSPopUpButton> b(new CSPopUpButton(CSPopUpButtonUIObject::create()));
    b->_wire();
    // The model gets its link to the item only after the button is owned by a shared_ptr and
    // wired.
    b->popUp_->setItem(b->_link());
    return b;
}

// The base class is initialised before popUp_, so it must receive a copy. Moving the pointer there
// would leave nothing for popUp_.
CSPopUpButton::CSPopUpButton(std::shared_ptr<CSPopUpButtonUIObject> popUp)
    : CSControlItem(Kind::PopUpButton, popUp, kInspectorName, CSNodeNumber)
    , popUp_(std::move(popUp))
{
}

CSPopUpButton::~CSPopUpButton()
{
    if (!deleted())
        prepareToBeDeleted();
}

QString CSPopUpButton::variableSuffix(const QString& name)
{
    // Each separator becomes its own underscore, with no merging: "a, b" gives "a__b". The static
    // expression is built once, on first use.
    static const QRegularExpression separators(QStringLiteral("[,. ]"));
    return name.split(separators).join(QLatin1Char('_'));
}

void CSPopUpButton::setPublishTypeDS(std::int32_t type)
{
    const std::int32_t was = publishTypeDS_.exchange(type);
    if (was == type)
        return;
    // Only form 1 uses a container with sub-nodes, so a switch between 0 and 2 leaves the nodes
    // alone and changes just the offers. The node type is set before the rebuild, so that the new
    // sub-nodes go under a container.
    if (was == 1 || type == 1) {
        nodes_.setSendNodeType(type == 1 ? CSNodeContainer : CSNodeNumber);
        _rebuildSubNodes();
    }
    _rebuildOffers();
}

void CSPopUpButton::setPublishTypeOSCQ(std::int32_t type)
{
    if (publishTypeOSCQ_.exchange(type) != type)
        updateOSCQNode();
}

QList<OSCNode::Ptr> CSPopUpButton::subNodes() const
{
    QList<OSCNode::Ptr> nodes;
    // Turns the weak entries into strong ones under the lock, so callers can use the nodes after
    // it is released. Nodes that have since gone are left out.
    std::lock_guard<std::mutex> lock(nodes_.nodeLock());
    for (const auto& weak : subNodes_)
        if (auto node = weak.lock())
            nodes.append(node);
    return nodes;
}

qint64 CSPopUpButton::indexNumber() const
{
    return deleted() ? -1 : popUp_->selectedItemIndex();
}

QString CSPopUpButton::indexString() const
{
    return deleted() ? QString() : popUp_->titleOfSelectedItem();
}

void CSPopUpButton::setParentElement(const std::weak_ptr<CSPopUpElement>& element)
{
    std::lock_guard<std::mutex> lock(elementLock_);
    parentElement_ = element;
}

std::shared_ptr<CSPopUpElement> CSPopUpButton::parentElement() const
{
    // The strong pointer is taken under the lock, so the element cannot disappear while the caller
    // uses it. The result is null for a button outside an element.
    std::lock_guard<std::mutex> lock(elementLock_);
    return parentElement_.lock();
}

void CSPopUpButton::_used()
{
    // Inside an element the element answers the panel.
    if (const auto element = parentElement())
        element->popUpButtonUsed();
    else
        CSControlItem::_used();
}

void CSPopUpButton::menuContentsChanged()
{
    if (!deleted())
        _rebuildSubNodes();
}

void CSPopUpButton::_rebuildSubNodes()
{
    QList<std::weak_ptr<OSCNode>> taken;
    {
        std::lock_guard<std::mutex> lock(nodes_.nodeLock());
        // The swap empties the shared list at once, so a concurrent subNodes() does not hand out
        // nodes that are about to be removed.
        taken.swap(subNodes_);
    }
    // Outside the lock: removal tells the nodes' delegates.
    for (const auto& weak : std::as_const(taken))
        nodes_.removeNode(weak.lock());
    const auto send = sendEnabled() ? sendNode() : nullptr;
    // The old sub-nodes are already gone here, so switching sending off or leaving form 1 ends
    // with none.
    if (!send || publishTypeDS() != 1 || deleted())
        return;
    const QString base = send->fullName();
    // With an empty base the entry "A" would become "/A", at the root of the address space.
    if (base.isEmpty())
        return;
    QList<std::weak_ptr<OSCNode>> made;
    for (const QString& title : popUp_->topLevelTitles())
        if (auto node = nodes_.findOrCreateNode(base + QLatin1Char('/') + title, CSNodeNumber))
            made.append(node);
    // The new nodes are created outside the lock and stored in one step, so readers see either an
    // empty list or the finished one.
    std::lock_guard<std::mutex> lock(nodes_.nodeLock());
    subNodes_ = made;
}

QStringList CSPopUpButton::expressionVariableNames() const
{
    const auto send = sendEnabled() && !deleted() ? sendNode() : nullptr;
    if (!send)
        return {};
    const QString k = send->nodeName();
    switch (publishTypeDS()) {
    case 0:
        return {k};
    case 1: {
        QStringList names;
        // Names come from the sub-nodes that exist, not from the menu, so an entry whose node
        // could not be made is not listed.
        for (const auto& node : subNodes())
            names.append(QStringLiteral("%1_%2").arg(k, variableSuffix(node->nodeName())));
        return names;
    }
    default:
        return {};
    }
}

void CSPopUpButton::_entryWalk(CSVariableDict& dict, const QString& key) const
{
    // Works from the menu and needs no sub-nodes. With key K, entries "Red" and "Dark Blue" and
    // the second selected, it writes K_Red = 0 and K_Dark_Blue = 1.
    const QString selected = popUp_->titleOfSelectedItem();
    for (const QString& title : popUp_->topLevelTitles())
        if (!title.isEmpty())
            dict.insert(QStringLiteral("%1_%2").arg(key, variableSuffix(title)), !selected.isNull() && title == selected ? 1.0 : 0.0);
}

void CSPopUpButton::addValueToVariableDict(CSVariableDict& dict) const
{
    if (deleted() || popUp_->deleted())
        return;
    const QString k = key();
    if (k.isEmpty())
        return;
    // Fills the dictionary without sending anything. Form 2 adds nothing, as a title is not a
    // number.
    if (publishTypeDS() == 0)
        dict.insert(k, double(popUp_->indexOfSelectedItem()));
    else if (publishTypeDS() == 1)
        _entryWalk(dict, k);
}

void CSPopUpButton::publishValAndOutputToVariableDict(CSVariableDict& dict)
{
    if (deleted() || popUp_->deleted())
        return;
    const QString k = key();
    // Read once, so that one pass compares its sub-nodes with a single title even if the selection
    // changes meanwhile.
    const QString selected = popUp_->titleOfSelectedItem();
    const auto send = sendEnabled() ? sendNode() : nullptr;
    switch (publishTypeDS()) {
    case 0: {
        const qint64 index = popUp_->indexOfSelectedItem();
        CSItemNodes::dispatchOn(send, {OSCValue::createWithInt(std::int32_t(index))});
        if (!k.isEmpty())
            dict.insert(k, double(index));
        break;
    }
    case 1:
        // Without a send node there are no sub-nodes to walk, so the variables are taken from the
        // menu's titles instead.
        if (!send) {
            if (!k.isEmpty())
                _entryWalk(dict, k);
            break;
        }
        for (const auto& node : subNodes()) {
            const QString name = node->nodeName();
            // Qt treats a null string as equal to an empty one. Without the null test, a node with
            // an empty name would read as selected when there is no selected title.
            const bool on = !selected.isNull() && name == selected;
            CSItemNodes::dispatchOn(node, {OSCValue::createWithBool(on)});
            if (!name.isEmpty() && !k.isEmpty())
                dict.insert(QStringLiteral("%1_%2").arg(k, variableSuffix(name)), on ? 1.0 : 0.0);
        }
        break;
    case 2:
        CSItemNodes::dispatchOn(send, {OSCValue::createWithString(selected)});
        break;
    default:
        break;
    }
}

void CSPopUpButton::_rebuildOffers()
{
    const std::int32_t form = publishTypeDS();
    // Form 1 adds no offer, because its send node is a container and the values sit on the
    // sub-nodes.
    _resetOffers([form](PLUIObject& ui, const QString& src) {
        if (form == 0) {
            ui.setDSDragSourceSnapshot(CSItemNodes::offer(FloatNodeReceiver::createGenericNonNormalizedSnapshot(), src), QStringLiteral("FloatNodeReceiver"));
            ui.setDSDragSourceSnapshot(CSItemNodes::offer(FloatNodeReceiver::createGenericNonNormalizedSnapshot(), src), QStringLiteral("IndexNodeReceiver"));
        } else if (form == 2) {
            ui.setDSDragSourceSnapshot(CSItemNodes::offer(StringNodeReceiver::createGenericSnapshot(), src), QStringLiteral("StringNodeReceiver"));
        }
    });
}

void CSPopUpButton::_setOSCQAttributes(OSCNode& node) const
{
    const auto menu = popUp_->buttonMenuRep();
    switch (publishTypeOSCQ()) {
    case 0: {
        const qint64 count = menu ? menu->hierNumberOfItems() : 0;
        node.setNodeType(CSNodeNumber);
        node.setTypeTagString(QStringLiteral("i"));
        // Indexes start at 0, so five entries give 0..4. With no entries, count - 1 is -1 and is
        // raised to 0 to keep the range valid.
        node.setRange({QVariantMap{{kPLOSCQ_OptAttr_Range_Min, 0}, {kPLOSCQ_OptAttr_Range_Max, qMax<qint64>(count - 1, 0)}}});
        break;
    }
    case 1:
        node.setNodeType(CSNodeString);
        node.setTypeTagString(QStringLiteral("s"));
        node.setRange({QVariantMap{{kPLOSCQ_OptAttr_Range_Vals, menu ? menu->allItemNamesRecursively() : QStringList()}}});
        break;
    default:
        break;
    }
    node.setOSCDescription(QStringLiteral("Pop-Up Button %1").arg(popUp_->titleOfSelectedItem()));
}

void CSPopUpButton::_addOSCQValue(OSCMessage& message) const
{
    if (publishTypeOSCQ() == 0) {
        const qint64 index = indexNumber();
        // No selection is -1 inside the program but is published as 0, which stays within the
        // range declared in _setOSCQAttributes().
        message.addInt(index < 0 ? 0 : std::int32_t(index));
    } else if (publishTypeOSCQ() == 1) {
        const QString title = indexString();
        message.addString(title.isNull() ? QString(QLatin1String("")) : title);
    }
}

void CSPopUpButton::_takeOSCQValue(const OSCMessage& message)
{
    const auto value = message.value();
    if (!value)
        return;
    switch (value->type()) {
    case OSCValInt:
    case OSCValFloat:
    case OSCValLongLong:
    case OSCValDouble:
        // Tested before the conversion, since turning NaN or an infinity into an integer has no
        // defined result in C++.
        if (CSItemNodes::finiteNumber(*value))
            popUp_->selectItemAtIndex(value->calculateIntValue(), true);
        break;
    case OSCValString:
        popUp_->selectItemWithTitle(value->stringValue(), true);
        break;
    default:
        break;
    }
}

QVariantMap CSPopUpButton::createSnapshot() const
{
    QVariantMap snap = CSControlItem::createSnapshot();
    // An empty base snapshot is passed on unchanged instead of being partly filled, and
    // loadSnapshot() ignores an empty map.
    if (snap.isEmpty())
        return snap;
    snap.insert(QStringLiteral("sendEnabled"), sendEnabled());
    snap.insert(QStringLiteral("itemNames"), popUp_->topLevelTitles());
    snap.insert(QStringLiteral("pubType"), publishTypeDS());
    snap.insert(QStringLiteral("pubTypeOSCQ"), publishTypeOSCQ());
    return snap;
}

void CSPopUpButton::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    setSendEnabled(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("sendEnabled"))).value_or(false));
    // The type test separates a missing list from an empty one: a missing list keeps the present
    // entries, an empty one clears the menu.
    if (const QVariant names = snapshot.value(QStringLiteral("itemNames")); names.typeId() == QMetaType::QVariantList
        || names.typeId() == QMetaType::QStringList) {
        popUp_->removeAllItems();
        for (const QVariant& n : names.toList())
            if (const auto title = PLSnapshotValue::string(n))
                popUp_->addItemWithTitle(*title);
    }
    // The limits 0 to 2 are the forms the publishing switch handles; the OSCQuery form below has
    // only 0 and 1.
    setPublishTypeDS(std::int32_t(PLSnapshotValue::integer(snapshot.value(QStringLiteral("pubType")), 0, 2).value_or(0)));
    setPublishTypeOSCQ(std::int32_t(PLSnapshotValue::integer(snapshot.value(QStringLiteral("pubTypeOSCQ")), 0, 1).value_or(0)));
    // The entries are loaded before the base class reads its part, so whatever it restores meets
    // the new menu.
    CSControlItem::loadSnapshot(snapshot);
    // Needed even after setPublishTypeDS(), which returns before touching the offers when the form
    // has not changed.
    _rebuildOffers();
}
