/*
 * Passes string values from an OSC or MIDI node on to a typed delegate. A message goes through
 * node(), which picks one value by source type and list index and drops it unless it is a string.
 * The delegate also decides which addresses are allowed and hears of enable and echo changes.
 */
#include "control/routing/StringNodeReceiver.h"

#include "control/routing/RoutingSnapshotValue.h"

StringNodeReceiver::Ptr StringNodeReceiver::createWithSrc(const QString& src, bool enabled, const std::shared_ptr<OSCAddressSpace>& space)
{
    return _createWithSrc<StringNodeReceiver>(src, enabled, space);
}

StringNodeReceiver::StringNodeReceiver(const QString& src, const std::shared_ptr<OSCAddressSpace>& space)
    : PLNodeReceiver(src, space)
{
    setNodeType(3);
}

StringNodeReceiver::~StringNodeReceiver()
{
    // An explicit prepareToBeDeleted() has already done the work; otherwise it runs here, named
    // with its class because virtual calls in a destructor no longer reach subclasses.
    if (!deleted())
        StringNodeReceiver::prepareToBeDeleted();
}

void StringNodeReceiver::_joinClassLists()
{
    PLNodeReceiver::_joinClassLists();
    // shared_from_this() needs a shared_ptr owner, so this cannot run from the constructor.
    _joinClassList(_stringNodeArray(), std::static_pointer_cast<StringNodeReceiver>(shared_from_this()));
}

MutNRLockArray<StringNodeReceiver>& StringNodeReceiver::_stringNodeArray()
{
    static auto* list = new MutNRLockArray<StringNodeReceiver>;   // never destroyed, as the base list
    return *list;
}

QVariantMap StringNodeReceiver::createGenericSnapshot()
{
    return _createGenericSnapshot();
}

QString StringNodeReceiver::description() const
{
    return _descriptionWithClassName("StringNodeReceiver");
}

void StringNodeReceiver::setListItemIndex(std::int32_t index)
{
    if (deleted())
        return;
    listItemIndex_.store(index);
    _refreshInspector();
}

void StringNodeReceiver::node(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg)
{
    (void)node;
    if (!msg || deleted())
        return;
    refreshEchoOutPortNameIfNeeded();
    const auto value = valueForMessage(*msg, srcType(), listItemIndex());
    if (!value || value->type() != OSCValString)
        return;
    if (const auto d = stringDelegate())
        d->stringReceiverValueReceived(this, value->stringValue());
}

void StringNodeReceiver::setDelegate(const std::weak_ptr<PLNodeReceiverDelegateProtocol>& delegate)
{
    PLNodeReceiver::setDelegate(delegate);
    // The base keeps the general delegate and this the string one; both must be set together.
    stringDelegate_.set(delegate);
}

bool StringNodeReceiver::_isPathSafe(const QString& src)
{
    const auto d = stringDelegate();
    // Without a delegate every path is accepted.
    return !d || d->stringReceiverIsPathSafe(this, src);
}

void StringNodeReceiver::_echoSettingsChanged()
{
    if (const auto d = stringDelegate())
        d->stringReceiverEnableFlagChanged(this);
}

void StringNodeReceiver::enableFlagChanged()
{
    if (const auto d = stringDelegate())
        d->stringReceiverEnableFlagChanged(this);
}

QVariantMap StringNodeReceiver::createSnapshot() const
{
    QVariantMap snap = PLNodeReceiver::createSnapshot();
    snap.insert(kListItemIndexKey, qint64(listItemIndex()));
    return snap;
}

void StringNodeReceiver::loadSnapshot(const QVariantMap& snap, bool andOutput)
{
    // A missing, mistyped or out-of-range index, such as 2147483648, keeps the current one instead
    // of resetting it to 0.
    if (const auto index = RoutingSnapshotValue::int32(snap.value(kListItemIndexKey)))
        listItemIndex_.store(*index);
    PLNodeReceiver::loadSnapshot(snap, andOutput);
}
