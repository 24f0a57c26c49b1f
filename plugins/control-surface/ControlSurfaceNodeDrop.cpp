/*
 * Makes a control-surface item from a dropped OSCQuery value. The drop dictionary names a server
 * and carries a snapshot of a value reference; the node is then looked up in that server's address
 * space, and its value decides the kind of item. The item is created by the view, its sender is
 * handed the drop, and last it is armed for publishing and given an undo step.
 */
#include "plugins/control-surface/ControlSurfaceNodeDrop.h"

#include "control/input/M5OSCNode.h"
#include "control/input/M5OSCQueryServer.h"
#include "platform/foundation/PLLog.h"
#include "plugins/control-surface/models/CSColorElementHSV.h"
#include "plugins/control-surface/models/CSPopUpButton.h"
#include "plugins/control-surface/models/CSPopUpElement.h"
#include "plugins/control-surface/models/CSStringElement.h"
#include "plugins/control-surface/models/ControlSurfaceInspRules.h"
#include "plugins/oscquery/models/OSCQueryValRefItemType.h"
#include "ui/builder/models/StringElement.h"
#include "ui/builder/models/UIBuilderControlItem.h"
#include "ui/items/colour/ColorWheel.h"

#include <functional>

namespace {

// The pop-up of a dropped integer or string value: its entries, the current value selected quietly.
void fillPopUp(CSPopUpElement& element, const M5OSCNodeValue& value)
{
    const auto button = element.popUpButton();
    const auto popUp = button ? button->popUp() : nullptr;
    if (!popUp)
        return;
    const auto entries = ControlSurfaceInspRules::popUpEntriesForValue(value.possibleValsForIndex(0), value.minValForIndex(0),
                                                                      value.maxValForIndex(0), value.valTypeForIndex(0));
    // Entries the new element may already hold are cleared, so that entry i is also row i of the
    // pop-up, which the selection below depends on.
    popUp->removeAllItems();
    // An entry without a value gets an invalid QVariant and shows its title alone.
    for (const auto& e : entries)
        popUp->addItemWithTitle(e.title, e.value ? QVariant::fromValue(e.value) : QVariant());
    const OSCValue::Ptr current = value.currentValForIndex(0);
    if (!current)
        return;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const OSCValue::Ptr& v = entries.at(i).value;
        // Type and text must both agree, so an integer 1 does not select a string entry "1". The
        // first match wins; without one the selection is left alone.
        if (v && v->type() == current->type() && v->lengthyDescription() == current->lengthyDescription()) {
            popUp->selectItemAtIndex(i, false);
            return;
        }
    }
}

} // namespace

// The checks on the dropped data come before the view is asked to create anything, so a drop they
// refuse adds no item.
std::shared_ptr<UIBuilderItem> ControlSurfaceNodeDrop::createItem(ControlSurfaceView& view, const M5OSCQueryManager::Ptr& registry,
                                                                  const QVariantMap& dict)
{
    static const char* const method = "-[ControlSurfaceViewInspector tableView:acceptDrop:row:dropOperation:]";
    const auto server = registry ? registry->findServerWithFullName(dict.value(QStringLiteral("serverName")).toString()) : nullptr;
    const QVariant snap = dict.value(QStringLiteral("snap"));
    // A missing or mistyped "snap" gives no reference, and the drop is refused just like one from
    // an unknown server.
    const auto ref = server && snap.typeId() == QMetaType::QVariantMap ? M5OSCNodeValueRef::createWithSnapshot(snap.toMap()) : nullptr;
    if (!ref)
        return nullptr;
    // The code below reads type, range and current value at index 0, so a reference to another
    // index would be given the wrong ones.
    if (ref->index() != 0) {
        PLLog("		err: dragged node value isn't the first item, %s", method);
        return nullptr;
    }
    const auto space = server->addressSpace();
    const auto node = space ? std::dynamic_pointer_cast<M5OSCNode>(space->findNodeForAddress(ref->address(), false)) : nullptr;
    const auto value = node ? node->nodeValue() : nullptr;
    // Together with the test for two or more below, this lets through only a node with exactly one
    // value.
    if (!value || value->numberOfValues() < 1)
        return nullptr;
    if (value->numberOfValues() >= 2) {
        PLLog("		err: dragged node value requires a list, %s", method);
        return nullptr;
    }
    // The key is the part after the last slash: "/synth/cutoff" gives "cutoff". If the view
    // already uses that key, the view supplies a unique one based on it.
    QString key = ref->generateKeyString().section(QLatin1Char('/'), -1);
    if (!view.isKeyUnique(key))
        key = view.uniqueKeyForBaseString(key);
    // A key string that ends in a slash has an empty last part, for example.
    if (key.isEmpty())
        return nullptr;

    std::shared_ptr<UIBuilderItem> item;
    // Whatever holds the created item's first sender takes the drop.
    std::function<void()> target;
    // The returned function refers to the caller's `dict`, so it must run before createItem
    // returns. An item that is no control, or has no object, gives an empty function.
    const auto objectOf = [&dict](const std::shared_ptr<UIBuilderItem>& made) -> std::function<void()> {
        const auto control = std::dynamic_pointer_cast<UIBuilderControlItem>(made);
        const auto object = control ? control->object() : nullptr;
        if (!object)
            return {};
        return [object, &dict] { object->oscSendDropHappened(dict); };
    };
    switch (value->valTypeForIndex(0)) {
    case OSCValInt:
    case OSCValString:
    case OSCValLongLong:
    case OSCValChar:
        // These value types share one route: the item type worked out from the reference and the
        // value picks the control, and any other item type is refused.
        switch (OSCQueryValRefItemType::itemTypeForValueRef(ref.get(), value.get())) {
        case OSCQueryValRefItemType::PopUpButton:
            item = view.createPopUpElementForKey(key);
            if (const auto element = std::dynamic_pointer_cast<CSPopUpElement>(item)) {
                // The entries and the selection are in place before `target` runs, so the sender
                // takes the drop with the pop-up already filled.
                fillPopUp(*element, *value);
                target = objectOf(element->popUpButton());
            }
            break;
        case OSCQueryValRefItemType::TextInput:
            item = view.createStringElementForKey(key);
            if (const auto text = std::dynamic_pointer_cast<CSStringElement>(item))
                if (const auto field = text->textField())
                    target = [field, &dict] { field->oscSendDropHappened(dict); };
            break;
        case OSCQueryValRefItemType::Toggle:
            item = view.createButtonForKey(key);
            target = objectOf(item);
            break;
        default:
            return nullptr;
        }
        break;
    case OSCValFloat:
    case OSCValDouble:
        item = view.createSliderForKey(key);
        target = objectOf(item);
        break;
    // The colour wheel inside the element takes the drop, not the element itself.
    case OSCValColor:
        item = view.createColorElementHSVForKey(key);
        if (const auto colour = std::dynamic_pointer_cast<CSColorElementHSV>(item))
            if (const auto wheel = colour->colorUI())
                target = [wheel, &dict] { wheel->oscSendDropHappened(dict); };
        break;
    // In OSC, nil and infinity carry no data beyond their type tag, so they get the same momentary
    // button as a bool.
    case OSCValBool:
    case OSCValNil:
    case OSCValInfinity:
        item = view.createMomentaryButtonForKey(key);
        target = objectOf(item);
        break;
    default:
        return nullptr;
    }
    if (!item)
        return nullptr;
    // An empty `target` is no failure: the item stays, but no sender takes the drop.
    if (target)
        target();
    view.armOSCQueryPublishingForItem(dynamic_cast<ControlSurfaceItem*>(item.get()));
    // The undo step takes the key from the item itself, so it names the key the item really has.
    view.registerUndoForAddedItemKeys({item->key()});
    return item;
}
