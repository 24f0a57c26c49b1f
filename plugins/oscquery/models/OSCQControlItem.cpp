/*
 * Holds what the remote control kinds share: binding to a key, the send node, drag offers, the
 * shown name and inspection. setKey drives most of it: it rebinds, stores the key, then has the
 * kind rebuild its offers and show its name. User changes travel the other way, from the UI
 * object's action to the owner. Label text and flag share labelLock_, which is released before any
 * virtual call.
 */
#include "plugins/oscquery/models/OSCQControlItem.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/PLUIObject.h"

OSCQControlItem::OSCQControlItem(Kind kind, std::shared_ptr<PLUIObject> object, const char* inspectorName)
    : UIBuilderControlItem(kind, std::move(object))
    , inspection_(inspectorName)
{
}

OSCQControlItem::~OSCQControlItem()
{
    // The kinds' destructors tear down; what is left here needs none of their parts.
    if (!deleted()) {
        // An empty weak pointer is passed because the object is already being destroyed and can no
        // longer be locked.
        binding_.rebindItem({}, static_cast<const void*>(this), key(), QString(), "teardown");
        UIBuilderControlItem::prepareToBeDeleted();
    }
}

void OSCQControlItem::_wireUIObject()
{
    // The UI object belongs to this item and stores the action, so capturing a shared pointer
    // would make a cycle that keeps both alive.
    const std::weak_ptr<OSCQControlItem> weak = shared_from_this();
    object()->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        const auto item = weak.lock();
        if (!item || item->deleted() || !item->_reportsChange())
            return;
        if (const auto owner = item->cs(); owner && !owner->ownerDeleted())
            owner->remoteItemUsed(item->_asBuilderItem());
    });
}

std::shared_ptr<UIBuilderItem> OSCQControlItem::_asBuilderItem()
{
    return std::static_pointer_cast<UIBuilderControlItem>(shared_from_this());
}

void OSCQControlItem::setKey(const QString& key)
{
    if (deleted() && !key.isNull())
        return;
    // Runs before the base setter, while key() still gives the old key. weak_from_this is used
    // because teardown can get here from a destructor, where shared_from_this would throw.
    binding_.rebindItem(weak_from_this(), static_cast<const void*>(this), this->key(), key, "setKey");
    // The UI object stores the key and its value index.
    UIBuilderControlItem::setKey(key);
    if (key.isNull()) {
        object()->clearDSDragSourceSnapshotsDict();
        return;
    }
    // Both steps come after the key is stored, since _applyName reads it back through key().
    _rebuildOffers();
    _applyName();
}

void OSCQControlItem::setSendEnabled(bool enabled)
{
    if (!binding_.setSendEnabledFlag(enabled))
        return;
    if (enabled)
        binding_.ensureSendNode(key(), false);
    else
        binding_.setSendNode(nullptr);
    _rebuildOffers();
}

void OSCQControlItem::_resetOffers(const std::function<void(PLUIObject& object, const QString& src)>& fill)
{
    if (deleted())
        return;
    // With sending off or no node the source name passed on is null.
    const auto node = sendEnabled() ? sendNode() : nullptr;
    object()->resetDSDragSourceSnapshots(node ? node->fullName() : QString(), fill);
}

void OSCQControlItem::_loadControlSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    setGridFrame(PLSnapshotValue::rect(snapshot.value(QStringLiteral("grdFrm"))).value_or(QRectF()));
    object()->loadSnapshot(snapshot, andOutput);
}

// ---- label

QString OSCQControlItem::label() const
{
    std::lock_guard<std::mutex> lock(labelLock_);
    return label_;
}

bool OSCQControlItem::useLabel() const
{
    std::lock_guard<std::mutex> lock(labelLock_);
    return useLabel_;
}

void OSCQControlItem::setLabel(const QString& label)
{
    // A null label is ignored; setUseLabel(false) is the way back to the key's name.
    if (label.isNull())
        return;
    const QString before = _shownName();
    bool use = false;
    {
        std::lock_guard<std::mutex> lock(labelLock_);
        label_ = label;
        use = useLabel_;
    }
    // Called after the lock is released: _applyName takes the same non-recursive mutex and would
    // deadlock inside the block.
    if (use)
        _applyName();
    // An inspector is refreshed only when the shown name really changed, unless the kind asks for
    // it always.
    if (inspected() && (_labelAlwaysRefreshes() || _shownName() != before))
        if (const auto i = itemInspectorInstance())
            i->setNeedsRefresh(true);
}

void OSCQControlItem::setUseLabel(bool useLabel)
{
    {
        std::lock_guard<std::mutex> lock(labelLock_);
        if (useLabel_ == useLabel)
            return;
        useLabel_ = useLabel;
    }
    _applyName();
}

void OSCQControlItem::_applyName()
{
    QString name;
    {
        std::lock_guard<std::mutex> lock(labelLock_);
        if (useLabel_)
            name = label_;
    }
    if (name.isNull()) {
        const QString k = key();
        const auto parsed = OSCQRemoteItemBinding::parseKey(k);
        // An address "/mixer/ch1/gain" shows as "gain"; a key that does not parse is shown whole.
        // A label that is in use but still null also ends up here.
        name = parsed ? parsed->address.section(QLatin1Char('/'), -1) : k;
    }
    if (!name.isNull())
        _showName(name);
}

bool OSCQControlItem::isReceiverPathSafe(const QString& source) const
{
    return binding_.isPathSafe(source, deleted(), "isReceiverPathSafe");
}

// ---- inspection

std::shared_ptr<InspectorPaneProtocol> OSCQControlItem::itemInspectorInstance() const
{
    return inspection_.inspector();
}

void OSCQControlItem::setInspected(bool inspected)
{
    inspection_.setInspected(inspected, *object());
}

void OSCQControlItem::inspectThisItem()
{
    if (!deleted())
        inspection_.inspect(false, shared_from_this(), *object(), cs());
}

void OSCQControlItem::inspectThisItemToo()
{
    if (!deleted())
        inspection_.inspect(true, shared_from_this(), *object(), cs());
}

void OSCQControlItem::uninspectThisItem()
{
    // In a destructor the lock gives null instead of throwing, so uninspecting works there too.
    inspection_.uninspect(weak_from_this().lock(), *object());
}

void OSCQControlItem::uninspectRemoteItem()
{
    if (inspected() || object()->inspected())
        uninspectThisItem();
}

void OSCQControlItem::uninspectUnderlyingItem()
{
    uninspectRemoteItem();
}

void OSCQControlItem::inspectDidChange()
{
    if (!deleted())
        inspection_.innerDidChange(shared_from_this(), *object());
}

bool OSCQControlItem::loadInspSnapshot(const QVariantMap& snapshot, PasteKind kind)
{
    if (deleted() || snapshot.isEmpty())
        return false;
    if (kind == PasteKind::Local)
        object()->loadLocalSnapshot(snapshot, true);
    else
        loadSnapshot(snapshot);
    return true;
}

void OSCQControlItem::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (inspected())
        uninspectThisItem();
    // Sending stops and the key is cleared before the base teardown, because _resetOffers does
    // nothing once deleted() is true.
    setSendEnabled(false);
    setKey(QString());
    UIBuilderControlItem::prepareToBeDeleted();
}
