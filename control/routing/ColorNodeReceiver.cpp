/*
 * Turns the messages arriving at a node into colour calls on the owner. node() picks one value
 * from the message, drops it unless it is a valid colour, and hands it to the delegate. The
 * delegate is kept a second time under its colour type, and the path check and the enable and echo
 * notices go through that one too.
 */
#include "control/routing/ColorNodeReceiver.h"

#include "control/routing/RoutingSnapshotValue.h"

ColorNodeReceiver::Ptr ColorNodeReceiver::createWithSrc(const QString& src, bool enabled, const std::shared_ptr<OSCAddressSpace>& space)
{
    return _createWithSrc<ColorNodeReceiver>(src, enabled, space);
}

ColorNodeReceiver::ColorNodeReceiver(const QString& src, const std::shared_ptr<OSCAddressSpace>& space)
    : PLNodeReceiver(src, space)
{
    setNodeType(4);
}

ColorNodeReceiver::~ColorNodeReceiver()
{
    // The clean-up must start here: once the base destructor runs, virtual calls no longer reach
    // this class's overrides, such as the one that leaves the colour list.
    if (!deleted())
        ColorNodeReceiver::prepareToBeDeleted();
}

void ColorNodeReceiver::_joinClassLists()
{
    PLNodeReceiver::_joinClassLists();
    // shared_from_this() needs an owning shared_ptr, so this cannot run from the constructor.
    _joinClassList(_colorNodeArray(), std::static_pointer_cast<ColorNodeReceiver>(shared_from_this()));
}

MutNRLockArray<ColorNodeReceiver>& ColorNodeReceiver::_colorNodeArray()
{
    static auto* list = new MutNRLockArray<ColorNodeReceiver>;   // never destroyed, as the base list
    return *list;
}

QVariantMap ColorNodeReceiver::createGenericSnapshot()
{
    return _createGenericSnapshot();
}

QString ColorNodeReceiver::description() const
{
    return _descriptionWithClassName("ColorNodeReceiver");
}

void ColorNodeReceiver::setListItemIndex(std::int32_t index)
{
    if (deleted())
        return;
    listItemIndex_.store(index);
    _refreshInspector();
}

void ColorNodeReceiver::node(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg)
{
    (void)node;
    if (!msg || deleted())
        return;
    refreshEchoOutPortNameIfNeeded();
    const auto value = valueForMessage(*msg, srcType(), listItemIndex());
    // The type is checked before the colour is read. A message whose chosen item is a float or a
    // string ends here without a call.
    if (!value || value->type() != OSCValColor || !value->colorValue().isValid())
        return;
    // d shares ownership of the delegate, so it stays alive through the call.
    if (const auto d = colorDelegate())
        d->colorReceiverValueReceived(this, value->colorValue());
}

void ColorNodeReceiver::setDelegate(const std::weak_ptr<PLNodeReceiverDelegateProtocol>& delegate)
{
    PLNodeReceiver::setDelegate(delegate);
    colorDelegate_.set(delegate);
}

bool ColorNodeReceiver::_isPathSafe(const QString& src)
{
    const auto d = colorDelegate();
    // Without a delegate there is nobody to object, and every path passes.
    return !d || d->colorReceiverIsPathSafe(this, src);
}

void ColorNodeReceiver::_echoSettingsChanged()
{
    if (const auto d = colorDelegate())
        d->colorReceiverEnableFlagChanged(this);
}

void ColorNodeReceiver::enableFlagChanged()
{
    if (const auto d = colorDelegate())
        d->colorReceiverEnableFlagChanged(this);
}

QVariantMap ColorNodeReceiver::createSnapshot() const
{
    QVariantMap snap = PLNodeReceiver::createSnapshot();
    snap.insert(kListItemIndexKey, qint64(listItemIndex()));
    return snap;
}

void ColorNodeReceiver::loadSnapshot(const QVariantMap& snap, bool andOutput)
{
    // Stored before the base load, so whatever that load sets off already sees the new index. A
    // snapshot without the index leaves the present one.
    if (const auto index = RoutingSnapshotValue::int32(snap.value(kListItemIndexKey)))
        listItemIndex_.store(*index);
    PLNodeReceiver::loadSnapshot(snap, andOutput);
}
