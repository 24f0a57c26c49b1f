#include "control/routing/ColorNodeReceiver.h"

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

ColorNodeReceiver::Ptr ColorNodeReceiver::createWithSrc(const QString& src, bool enabled, const std::shared_ptr<OSCAddressSpace>& space)
{
    auto r = std::make_shared<ColorNodeReceiver>(src, space);
    r->_finishInit(enabled);
    return r;
}

ColorNodeReceiver::ColorNodeReceiver(const QString& src, const std::shared_ptr<OSCAddressSpace>& space)
    : PLNodeReceiver(src, space)
{
    setNodeType(4);
}

ColorNodeReceiver::~ColorNodeReceiver()
{
    if (!deleted())
        ColorNodeReceiver::prepareToBeDeleted();
}

void ColorNodeReceiver::_joinClassLists()
{
    PLNodeReceiver::_joinClassLists();
    _colorNodeArray().lockAddObject(std::static_pointer_cast<ColorNodeReceiver>(shared_from_this()));
}

MutNRLockArray<ColorNodeReceiver>& ColorNodeReceiver::_colorNodeArray()
{
    static auto* list = new MutNRLockArray<ColorNodeReceiver>;   // never destroyed, as the base list
    return *list;
}

NodeReceiverInspectorSlot& ColorNodeReceiver::sharedInspector()
{
    static auto* slot = new NodeReceiverInspectorSlot;
    return *slot;
}

void ColorNodeReceiver::_refreshInspector() const
{
    if (inspected())
        sharedInspector().setNeedsRefresh();
}

QVariantMap ColorNodeReceiver::createGenericSnapshot()
{
    return {{QStringLiteral("wantsEnbl"), true}, {QStringLiteral("src"), kNoSrcChosen}};
}

QString ColorNodeReceiver::description() const
{
    const QString src = srcString();
    return QStringLiteral("<ColorNodeReceiver:%1:%2:%3>")
        .arg(int(enabled()))
        .arg(int(wantsToBeEnabled()))
        .arg(src.isNull() ? QStringLiteral("(null)") : src);
}

std::int32_t ColorNodeReceiver::listItemIndex() const
{
    std::lock_guard g(configLock_);
    return listItemIndex_;
}

void ColorNodeReceiver::setListItemIndex(std::int32_t index)
{
    if (deleted())
        return;
    {
        std::lock_guard g(configLock_);
        listItemIndex_ = index;
    }
    _refreshInspector();
}

void ColorNodeReceiver::node(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg)
{
    (void)node;
    if (!msg || deleted())
        return;
    refreshEchoOutPortNameIfNeeded();
    const auto value = valueForMessage(*msg, srcType(), listItemIndex());
    if (!value || value->type() != OSCValColor || !value->colorValue().isValid())
        return;
    if (const auto d = colorDelegate())
        d->colorReceiverValueReceived(this, value->colorValue());
}

void ColorNodeReceiver::setDelegate(const std::weak_ptr<PLNodeReceiverDelegateProtocol>& delegate)
{
    PLNodeReceiver::setDelegate(delegate);
    std::lock_guard g(colorDelegateLock_);
    colorDelegate_ = std::dynamic_pointer_cast<ColorReceiverDelegateProtocol>(delegate.lock());
}

std::shared_ptr<ColorReceiverDelegateProtocol> ColorNodeReceiver::colorDelegate() const
{
    std::lock_guard g(colorDelegateLock_);
    return colorDelegate_.lock();
}

bool ColorNodeReceiver::_isPathSafe(const QString& src)
{
    const auto d = colorDelegate();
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

bool ColorNodeReceiver::defaultState() const
{
    if (const auto block = defaultStateBlock())
        return block(this);
    return _baseDefaultState() && listItemIndex() == 0;
}

void ColorNodeReceiver::resetToDefault()
{
    if (const auto block = resetToDefaultBlock()) {
        block(this);
        return;
    }
    _baseResetToDefault();
    {
        std::lock_guard g(configLock_);
        listItemIndex_ = 0;
    }
    _refreshInspector();
}

QVariantMap ColorNodeReceiver::createSnapshot() const
{
    QVariantMap snap = PLNodeReceiver::createSnapshot();
    snap.insert(kListItemKey, qint64(listItemIndex()));
    return snap;
}

void ColorNodeReceiver::loadSnapshot(const QVariantMap& snap, bool andOutput)
{
    if (const auto index = listItemOf(snap)) {
        std::lock_guard g(configLock_);
        listItemIndex_ = *index;
    }
    PLNodeReceiver::loadSnapshot(snap, andOutput);
}

void ColorNodeReceiver::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (inspected())
        sharedInspector().uninspectThisObject(this);
    auto& list = _colorNodeArray();
    list.wrlock();
    list.removeIdenticalPtr(this);
    list.purgeEmptyHolders();
    list.unlock();
    PLNodeReceiver::prepareToBeDeleted();
}
