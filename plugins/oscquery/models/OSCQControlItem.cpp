#include "plugins/oscquery/models/OSCQControlItem.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/PLUIObject.h"
#include "ui/workspace/models/InspSeams.h"

OSCQControlItem::OSCQControlItem(Kind kind, std::shared_ptr<PLUIObject> object, const char* inspectorName)
    : UIBuilderControlItem(kind, std::move(object))
    , inspectorName_(inspectorName)
{
}

OSCQControlItem::~OSCQControlItem()
{
    // The kinds' destructors tear down; what is left here needs none of their parts.
    if (!deleted()) {
        binding_.removeListener(static_cast<const void*>(this));
        binding_.setSendNode(nullptr);
        UIBuilderControlItem::prepareToBeDeleted();
    }
}

void OSCQControlItem::_wireUIObject()
{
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
    const QString old = this->key();
    std::weak_ptr<const void> listener;
    if (const auto self = weak_from_this().lock())
        listener = std::static_pointer_cast<const void>(self);
    if (listener.expired()) {
        // Teardown from the destructor: only the listener leaves.
        binding_.removeListener(static_cast<const void*>(this));
        binding_.setSendNode(nullptr);
    } else {
        binding_.rebind(old, key, listener, "setKey");
    }
    // The UI object stores the key and its value index.
    UIBuilderControlItem::setKey(key);
    if (key.isNull()) {
        object()->clearDSDragSourceSnapshotsDict();
        return;
    }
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
    auto& ui = *object();
    ui.clearDSDragSourceSnapshotsDict();
    if (!sendEnabled())
        return;
    const auto node = sendNode();
    if (!node)
        return;
    const QString src = node->fullName();
    if (!src.isEmpty())
        fill(ui, src);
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
    if (label.isNull())
        return;
    const QString before = _shownName();
    bool use = false;
    {
        std::lock_guard<std::mutex> lock(labelLock_);
        label_ = label;
        use = useLabel_;
    }
    if (use)
        _applyName();
    if (inspected() && _shownName() != before)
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
    return InspectionSeams::inspectorNamed(QString::fromLatin1(inspectorName_)).value_or(nullptr);
}

void OSCQControlItem::setInspected(bool inspected)
{
    inspected_.store(inspected);
    if (!inspected && object()->inspected())
        object()->uninspectThisItem();
}

void OSCQControlItem::inspectThisItem()
{
    if (deleted())
        return;
    if (const auto owner = cs())
        owner->uninspectOSCQClientItems();
    if (!object()->inspected())
        object()->inspectThisItem();
    if (const auto i = itemInspectorInstance())
        i->inspectThisObject(std::static_pointer_cast<MirxObject>(shared_from_this()));
    else
        setInspected(true);
}

void OSCQControlItem::inspectThisItemToo()
{
    if (deleted())
        return;
    if (const auto owner = cs())
        owner->uninspectOSCQClientItems();
    if (!object()->inspected())
        object()->inspectThisItemToo();
    if (const auto i = itemInspectorInstance())
        i->inspectThisObjectToo(std::static_pointer_cast<MirxObject>(shared_from_this()));
    else
        setInspected(true);
}

void OSCQControlItem::uninspectThisItem()
{
    if (object()->inspected())
        object()->uninspectThisItem();
    const auto self = weak_from_this().lock();
    if (const auto i = itemInspectorInstance(); i && self)
        i->uninspectThisObject(std::static_pointer_cast<MirxObject>(self));
    else
        setInspected(false);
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
    if (deleted())
        return;
    const bool inner = object()->inspected();
    if (inner && !inspected()) {
        const auto i = itemInspectorInstance();
        if (i)
            i->inspectThisObject(std::static_pointer_cast<MirxObject>(shared_from_this()));
        else
            inspected_.store(true);
        InspectionSeams::recalculateChainViews();
    } else if (!inner && inspected()) {
        uninspectThisItem();
    }
}

void OSCQControlItem::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (inspected())
        uninspectThisItem();
    setSendEnabled(false);
    setKey(QString());
    UIBuilderControlItem::prepareToBeDeleted();
}
