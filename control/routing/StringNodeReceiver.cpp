#include "control/routing/StringNodeReceiver.h"

#include "platform/foundation/PLSnapshotValue.h"

#include <limits>

namespace {

const QString kListItemKey = QStringLiteral("LII");

std::optional<std::int32_t> listItemOf(const QVariantMap& snap)
{
    const auto v = PLSnapshotValue::integer(snap.value(kListItemKey), std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max());
    return v ? std::optional<std::int32_t>(std::int32_t(*v)) : std::nullopt;
}

} // namespace

StringNodeReceiver::Ptr StringNodeReceiver::createWithSrc(const QString& src, bool enabled, const std::shared_ptr<OSCAddressSpace>& space)
{
    auto r = std::make_shared<StringNodeReceiver>(src, space);
    r->_finishInit(enabled);
    return r;
}

StringNodeReceiver::StringNodeReceiver(const QString& src, const std::shared_ptr<OSCAddressSpace>& space)
    : PLNodeReceiver(src, space)
{
    setNodeType(3);
}

StringNodeReceiver::~StringNodeReceiver()
{
    if (!deleted())
        StringNodeReceiver::prepareToBeDeleted();
}

void StringNodeReceiver::_joinClassLists()
{
    PLNodeReceiver::_joinClassLists();
    _stringNodeArray().lockAddObject(std::static_pointer_cast<StringNodeReceiver>(shared_from_this()));
}

MutNRLockArray<StringNodeReceiver>& StringNodeReceiver::_stringNodeArray()
{
    static auto* list = new MutNRLockArray<StringNodeReceiver>;   // never destroyed, as the base list
    return *list;
}

NodeReceiverInspectorSlot& StringNodeReceiver::sharedInspector()
{
    static auto* slot = new NodeReceiverInspectorSlot;
    return *slot;
}

void StringNodeReceiver::_refreshInspector() const
{
    if (inspected())
        sharedInspector().setNeedsRefresh();
}

QVariantMap StringNodeReceiver::createGenericSnapshot()
{
    return {{QStringLiteral("wantsEnbl"), true}, {QStringLiteral("src"), kNoSrcChosen}};
}

QString StringNodeReceiver::description() const
{
    const QString src = srcString();
    return QStringLiteral("<StringNodeReceiver:%1:%2:%3>")
        .arg(int(enabled()))
        .arg(int(wantsToBeEnabled()))
        .arg(src.isNull() ? QStringLiteral("(null)") : src);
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
    std::lock_guard g(stringDelegateLock_);
    stringDelegate_ = std::dynamic_pointer_cast<StringReceiverDelegateProtocol>(delegate.lock());
}

std::shared_ptr<StringReceiverDelegateProtocol> StringNodeReceiver::stringDelegate() const
{
    std::lock_guard g(stringDelegateLock_);
    return stringDelegate_.lock();
}

bool StringNodeReceiver::_isPathSafe(const QString& src)
{
    const auto d = stringDelegate();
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

bool StringNodeReceiver::defaultState() const
{
    if (const auto block = defaultStateBlock())
        return block(this);
    return _baseDefaultState() && listItemIndex() == 0;
}

void StringNodeReceiver::resetToDefault()
{
    if (const auto block = resetToDefaultBlock()) {
        block(this);
        return;
    }
    _baseResetToDefault();
    listItemIndex_.store(0);
    _refreshInspector();
}

QVariantMap StringNodeReceiver::createSnapshot() const
{
    QVariantMap snap = PLNodeReceiver::createSnapshot();
    snap.insert(kListItemKey, qint64(listItemIndex()));
    return snap;
}

void StringNodeReceiver::loadSnapshot(const QVariantMap& snap, bool andOutput)
{
    if (const auto index = listItemOf(snap))
        listItemIndex_.store(*index);
    PLNodeReceiver::loadSnapshot(snap, andOutput);
}

void StringNodeReceiver::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (inspected())
        sharedInspector().uninspectThisObject(this);
    auto& list = _stringNodeArray();
    list.wrlock();
    list.removeIdenticalPtr(this);
    list.purgeEmptyHolders();
    list.unlock();
    PLNodeReceiver::prepareToBeDeleted();
}
