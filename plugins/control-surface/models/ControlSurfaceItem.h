#pragma once
// What every item of a control surface answers, whatever its kind (slider, button, pop-up button,
// pop-up element, HSV colour, text, position, button group, slider group): the calls of the panel
// (ControlSurfaceView), of its publish pass and of its editing. Items are UIBuilderItems too (key,
// setKey, snapshots, setUIItemDescription, prepareToBeDeleted come from there); the panel finds
// this side with dynamic_pointer_cast. Expressions (CSExpression) answer the part marked "also
// expressions".
//
// Paths, with plugin name N and key K: the send node "/N/K" in the application-wide address space
// (OSCManager), the OSCQuery node "/OSCQUERY/N/K" in M5OSCManager::oscQueryAddressSpace() while
// OSCQuery is enabled for the item. setKey (re)builds both from the owner's current name, renaming
// nodes that exist; an empty key removes them. The owner re-sends the unchanged key after a plugin
// rename so every path follows.
//
// Variables: a dictionary of name → value (CSVariableDict), one namespace per panel; each kind
// answers its own names (a button its key, a colour "K_r" … "K_a", a position "<node>_x", "_y").
//
// Threads: setCs, setKey, setOSCQEnabled, setSendOSCQChanges on main; publishValAndOutputTo… and
// addValueToVariableDict on "ControlSurfaceDS"; setLastPublishedOSCQMsg on the thread of the value
// change. Each item guards its node references with its own non-recursive nodeLock.
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class ControlSurfaceItemOwner;

// Expression variables: doubles by name (booleans 0/1, colours and points by component).
using CSVariableDict = QHash<QString, double>;

class ControlSurfaceItem {
public:
    virtual ~ControlSurfaceItem() = default;

    // ---- also expressions
    // The plugin whose name prefixes the item's paths; set before setKey; held weakly.
    virtual void setCs(const std::shared_ptr<ControlSurfaceItemOwner>& cs) = 0;
    virtual std::shared_ptr<ControlSurfaceItemOwner> cs() const = 0;
    // Whether the item keeps an OSCQuery node at all (the plugin's state when it was made).
    virtual void setOSCQEnabled(bool enabled) = 0;
    // Whether node changes (added, renamed, changed, removed) are announced to OSCQuery clients.
    // Off for a new item of every kind but the text item.
    virtual void setSendOSCQChanges(bool send) = 0;
    virtual bool sendOSCQChanges() const = 0;
    virtual OSCNode::Ptr oscqNode() const = 0;
    virtual QStringList expressionVariableNames() const = 0;

    // ---- items only
    // The last value message sent to the item's OSCQuery node, held weakly, so the item ignores
    // that very message (identity) when the OSCQuery space delivers it back.
    virtual void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message) = 0;
    // Writes the current value of each variable name.
    virtual void addValueToVariableDict(CSVariableDict& dict) const = 0;
    // Sends the current value on the send node (and the kind's component or cell nodes below it),
    // then writes the variables. Nothing once deleted.
    virtual void publishValAndOutputToVariableDict(CSVariableDict& dict) = 0;
    // "Slider", "Button", "Pop-Up Button", … as the inspector shows it.
    virtual QString itemTypeString() const = 0;
    // Relabelling after a rename: whether the item shows a label of its own (then it keeps it),
    // and the new title otherwise.
    virtual bool useLabel() const = 0;
    virtual void setTitle(const QString& title) = 0;
    // The value message the panel sends to OSCQuery for this item's change (arguments as the
    // item's kind publishes them), addressed to oscqNode's full name; null without a node.
    virtual std::shared_ptr<OSCMessage> createOSCQValueMessage() const = 0;
    // Class-wide: ends the inspection of every item of the kind (ControlSurface::uninspectCSItems).
    virtual void uninspectKind() = 0;
};
