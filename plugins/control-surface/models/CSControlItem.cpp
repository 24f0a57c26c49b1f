/*
 * Keeps a UI control, a send node and an OSCQuery node under one key. A use of the control runs
 * the action set in _wire and goes on to the owner; a client's value takes the opposite way, from
 * the node through the intake to the kind's _takeOSCQValue. Changes of key or sending go through
 * nodes_ first, and the drag-source offers are then rebuilt from its state. Teardown uses the same
 * setters, with sending off and a null key, before the base teardown.
 */
#include "plugins/control-surface/models/CSControlItem.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/PLUIObject.h"
#include "ui/workspace/models/InspSeams.h"

CSControlItem::CSControlItem(Kind kind, std::shared_ptr<PLUIObject> object, const char* inspectorName, int sendNodeType)
    : UIBuilderControlItem(kind, std::move(object))
    , nodes_(sendNodeType)
    , inspectorName_(inspectorName)
{
}

CSControlItem::~CSControlItem()
{
    // The kinds tear down in their own destructors; this only covers a kind that did not.
    if (!deleted()) {
        // The nodes are dropped directly, not through setKey: that calls _rebuildOffers, which has
        // no body left to run once the kind's destructor has finished.
        nodes_.setOSCQIntake({});
        nodes_.exchangeSendEnabled(false);
        nodes_.setSendNode(nullptr);
        nodes_.updateOSCQNode(QString(), {});
        UIBuilderControlItem::prepareToBeDeleted();
    }
}

void CSControlItem::_wire()
{
    // Needs an owning shared_ptr, so it cannot run in the constructor. The lambdas hold the item
    // weakly because the item keeps the object and nodes that store them; a strong capture would
    // keep it alive for good.
    const std::weak_ptr<CSControlItem> weak = shared_from_this();
    object()->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto item = weak.lock(); item && !item->deleted())
            item->_used();
    });
    nodes_.setOSCQIntake([weak](const OSCMessage::Ptr& message) {
        const auto item = weak.lock();
        if (!item || item->deleted() || item->nodes_.isOwnOSCQMessage(message))
            return;
        item->_takeOSCQValue(*message);
    });
}

void CSControlItem::_used()
{
    if (const auto owner = cs(); owner && !owner->ownerDeleted())
        owner->csItemUsed(_asBuilderItem());
}

std::shared_ptr<UIBuilderItem> CSControlItem::_asBuilderItem()
{
    return std::static_pointer_cast<UIBuilderControlItem>(shared_from_this());
}

std::shared_ptr<OSCMessage> CSControlItem::createOSCQValueMessage() const
{
    if (deleted())
        return nullptr;
    auto message = nodes_.createOSCQMessage();
    if (message)
        _addOSCQValue(*message);
    return message;
}

void CSControlItem::setKey(const QString& key)
{
    // A null key is let through even after deletion, so the nodes can still be cleared.
    if (deleted() && !key.isNull())
        return;
    nodes_.updateSendNode(key, true);
    _sendNodeChanged();
    UIBuilderControlItem::setKey(key);
    _rebuildOffers();
    updateOSCQNode();
}

void CSControlItem::setSendEnabled(bool enabled)
{
    if (!nodes_.exchangeSendEnabled(enabled))
        return;
    if (enabled)
        nodes_.updateSendNode(key(), false);
    else
        nodes_.setSendNode(nullptr);
    _sendNodeChanged();
    _rebuildOffers();
}

void CSControlItem::updateOSCQNode()
{
    if (deleted() && !key().isNull())
        return;
    nodes_.updateOSCQNode(key(), [this](OSCNode& node) { _setOSCQAttributes(node); });
}

void CSControlItem::_resetOffers(const std::function<void(PLUIObject& object, const QString& src)>& fill)
{
    if (deleted())
        return;
    const auto node = sendEnabled() ? sendNode() : nullptr;
    object()->resetDSDragSourceSnapshots(node ? node->fullName() : QString(), fill);
}

// ---- label

bool CSControlItem::useLabel() const
{
    std::lock_guard<std::mutex> lock(labelLock_);
    return useLabel_;
}

void CSControlItem::setLabel(const QString& label)
{
    // Null means no label; an empty string that is not null is still shown.
    if (label.isNull() || !useLabel() || deleted())
        return;
    const QString before = _shownName();
    _showName(label);
    if (inspected() && before != label)
        if (const auto pane = inspectorInstance())
            pane->setNeedsRefresh(true);
}

void CSControlItem::setUseLabel(bool useLabel)
{
    {
        std::lock_guard<std::mutex> lock(labelLock_);
        if (useLabel_ == useLabel)
            return;
        useLabel_ = useLabel;
    }
    // Outside the lock, which is not recursive: a kind's _showName may ask useLabel() again.
    if (!useLabel && !key().isNull())
        _showName(key());
}

void CSControlItem::_writeLabel(QVariantMap& snap) const
{
    if (useLabel())
        snap.insert(QStringLiteral("label"), _shownName());
}

void CSControlItem::_loadLabel(const QVariantMap& snap)
{
    if (const auto l = PLSnapshotValue::string(snap.value(QStringLiteral("label")))) {
        // The switch comes first, because setLabel drops its text while useLabel is off.
        setUseLabel(true);
        setLabel(*l);
    } else {
        setUseLabel(false);
        // Repeated here because setUseLabel returns early when the label was already off, and the
        // name shown may be out of step with the key.
        if (!key().isNull())
            _showName(key());
    }
}

bool CSControlItem::isReceiverPathSafe(const QString& source) const
{
    return nodes_.isPathSafe(source, deleted(), _guardName(), _guardedSubNodes());
}

// ---- inspection

std::shared_ptr<InspectorPaneProtocol> CSControlItem::inspectorInstance() const
{
    return InspectionSeams::inspectorNamed(QString::fromLatin1(inspectorName_)).value_or(nullptr);
}

void CSControlItem::setInspected(bool inspected)
{
    // Stored before the model is told, so an inspectDidChange set off by that call finds both
    // sides false and does nothing.
    inspected_.store(inspected);
    if (!inspected && object()->inspected())
        object()->setInspected(false);
}

void CSControlItem::inspectDidChange()
{
    if (deleted())
        return;
    const auto pane = inspectorInstance();
    const bool modelInspected = object()->inspected();
    if (modelInspected && !inspected()) {
        if (const auto owner = cs())
            owner->uninspectCSItems();
        if (pane)
            pane->inspectThisObject(shared_from_this());
        else
            inspected_.store(true);
        InspectionSeams::recalculateChainViews();
    } else if (!modelInspected && inspected()) {
        if (pane)
            pane->uninspectThisObject(shared_from_this());
        else
            inspected_.store(false);
    }
}

void CSControlItem::uninspectKind()
{
    if (const auto pane = inspectorInstance())
        pane->uninspectAll();
}

void CSControlItem::prepareToBeDeleted()
{
    if (deleted())
        return;
    // From a destructor the item can no longer be handed out; the pane holds it weakly anyway.
    if (inspected())
        if (const auto self = weak_from_this().lock())
            if (const auto pane = inspectorInstance())
                pane->uninspectThisObject(self);
    // The base teardown comes last: once deleted() is true, _resetOffers returns early and the old
    // offers would stay on the model.
    setSendEnabled(false);
    setKey(QString());
    nodes_.setOSCQIntake({});
    UIBuilderControlItem::prepareToBeDeleted();
}
